// Small built-ins: echo, times, umask, ulimit, kill, addcr, alias, unalias.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "format/format.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/stream.h"
#include "host/creation_mask.h"
#include "shell/alias.h"
#include "shell/builtin_common.h"
#include "shell/builtin_handlers.h"
#include "shell/exec.h"
#include "shell/expand/expand.h"

// ---- echo ------------------------------------------------------------------

int builtin_echo(int argc, char** argv)
{
    std::string letters;
    int first = parse_builtin_options(argc, argv, "nN", &letters, true);
    // The last option letter decides the line ending, so "-nN" ends with "\r\n" and "-Nn" with
    // nothing. Zero means no option was given and a plain newline follows.
    char ending = letters.empty() ? 0 : letters.back();
    // Two bytes cover the longest ending, and each word adds its length and one space. For "ab"
    // and "c" that makes 2 + 3 + 2 = 7, enough for the 6 bytes of "ab c\r\n".
    std::size_t size = 2;
    for (int i = first; i < argc; ++i)
        size += std::strlen(argv[i]) + 1;
    std::string line;
    line.reserve(size);
    for (int i = first; i < argc; ++i) {
        if (i > first)
            line += ' ';
        line += argv[i];
    }
    if (ending == 'N')
        line += "\r\n";
    else if (ending != 'n')
        line += '\n';
    out_text(line);
    return 0;
}

// ---- times -----------------------------------------------------------------

int builtin_times(int, char**)
{
    format_stream(stream_stdout, "%dm%ds %dm%ds\n", 0, 0, 0, 0);
    return 0;
}

// ---- umask -----------------------------------------------------------------

int builtin_umask(int argc, char** argv)
{
    if (argc < 2) {
        format_stream(stream_stdout, "%04o\n", host::file_creation_mask());
        return 0;
    }
    const char* p = argv[1];
    unsigned mask = 0;
    int digits = 0;
    // Each digit shifts the mask by three bits: "22" gives 2, then 2 * 8 + 2 = 18, which is octal
    // 022. Masking at each step keeps a long row of digits from growing without bound, and reading
    // stops at the first other character.
    for (; *p >= '0' && *p <= '7'; ++p, ++digits)
        mask = (mask << 3 | static_cast<unsigned>(*p - '0')) & 07777u;
    if (digits == 0) {
        // Without a single octal digit the word names no mask: keep the one
        // in force rather than silently allowing everything.
        report_shell_error(argv[0], argv[1], shell_error_bad_number, 2);
        return 1;
    }
    // Only the nine permission bits are handed on, so "1022" sets 022.
    host::set_file_creation_mask(mask & 0777u);
    return 0;
}

// ---- ulimit ----------------------------------------------------------------

int builtin_ulimit(int, char** argv)
{
    // No limit can be shown or set: the command refuses with status 1 whatever its arguments are.
    report_shell_error(argv[0], nullptr, shell_error_bad_ulimit, 1);
    return 1;
}

// ---- kill ------------------------------------------------------------------

namespace {

int kill_usage()
{
    err_text("usage: kill [ -sig ] pid ...\n");
    err_text("for a list of signals: kill -l\n");
    return 2;
}

std::vector<const signal_row*> rows_in_order()
{
    std::vector<const signal_row*> rows;
    // A negative number marks the end of the table. Rows flagged signal_host_row are kept out of
    // the listing, as they are in the search by name below.
    for (const signal_row* r = signal_table; r->number >= 0; ++r)
        if (!(r->flags & signal_host_row))
            rows.push_back(r);
    // An insertion sort by number. Only a strictly greater neighbour is swapped, so rows with
    // equal numbers keep their order from the table.
    for (std::size_t i = 1; i < rows.size(); ++i)
        for (std::size_t j = i; j > 0 && rows[j - 1]->number > rows[j]->number; --j)
            std::swap(rows[j - 1], rows[j]);
    return rows;
}

}  // namespace

int builtin_kill(int argc, char** argv)
{
    if (argc < 2)
        return kill_usage();
    int i = 1;
    int sig = 0;
    if (std::strcmp(argv[1], "-l") == 0) {
        int n = 0;
        for (const signal_row* r : rows_in_order()) {
            format_stream(stream_stdout, "%s ", r->name);
            // A line is ended after every sixteenth name. The test after the loop ends a partly
            // filled last line: 20 names need it, 32 do not.
            if (++n % 16 == 0)
                out_text("\n");
        }
        if (n % 16 != 0)
            out_text("\n");
        return 0;
    }
    // A lone "-" is not taken as a signal and falls through to the pids, where it fails as a
    // number and gives the usage text.
    if (argv[1][0] == '-' && argv[1][1]) {
        const char* word = argv[1] + 1;
        int number;
        if (parse_int(word, &number)) {
            if (number < 0 || number >= kill_signal_count) {
                report_shell_error(argv[0], word, shell_error_out_of_range, 1);
                return 1;
            }
            sig = number;
        } else {
            // The name must match the table exactly, in case and without a "SIG" prefix, unlike
            // the names trap accepts.
            const signal_row* found = nullptr;
            for (const signal_row* r = signal_table; r->number >= 0; ++r)
                if (!(r->flags & signal_host_row) && std::strcmp(r->name, word) == 0)
                    found = r;
            if (!found) {
                report_shell_error(argv[0], word, shell_error_unknown_signal, 1);
                return 1;
            }
            sig = found->number;
        }
        i = 2;
    }
    if (i >= argc)
        return kill_usage();
    int status = 0;
    for (; i < argc; ++i) {
        int pid;
        // A word that is no number ends the command with the usage text, although pids before it
        // have already been dealt with.
        if (!parse_int(argv[i], &pid))
            return kill_usage();
        // Pid 0 and the shell's own pid both mean this shell. With signal 0 nothing is sent and
        // the pid counts as a success.
        if (pid == 0 || pid == exec_state.shell_pid) {
            if (sig != 0)
                signal_shell(sig);
            continue;
        }
        // Any other process is refused with a fixed error code instead of the current errno. The
        // loop goes on, so the remaining pids still get their turn.
        report_system_error(argv[0], argv[i], EACCES);
        status = 1;
    }
    return status;
}

// ---- addcr -----------------------------------------------------------------

int builtin_addcr(int argc, char** argv)
{
    std::string letters;
    int first = parse_builtin_options(argc, argv, "1", &letters);
    if (first < 0)
        return 1;
    bool only_first = !letters.empty();
    const char* name = first < argc ? argv[first] : nullptr;
    // Handle 0, the standard input, is read when no file is named. It is not opened here, so only
    // a named file is closed at the end.
    int handle = 0;
    if (name) {
        handle = fs::open(name, fs::o_rdonly);
        if (handle < 0) {
            report_system_error(argv[0], name);
            return 1;
        }
    }
    int status = 0;
    std::string line;
    for (;;) {
        int got = read_input_line(handle, line);
        if (got < 0) {
            report_system_error(argv[0], name);
            status = 1;
            break;
        }
        if (got == 0)
            break;
        // Every line read gets the ending, including a last one that had none in the input.
        line += "\r\n";
        out_text(line);
        // A result of 2 still carries a line, so it is written first and the loop stops
        // afterwards. An interrupt is noticed here too, between lines.
        if (only_first || got == 2 || exec_state.interrupted)
            break;
    }
    if (name)
        fs::close(handle);
    return status;
}

// ---- alias, unalias --------------------------------------------------------

namespace {

void print_alias(const alias_entry& a)
{
    // The value is quoted so that the line can be given back to the shell as a command.
    std::string text = "alias " + a.name + "=" + single_quoted(a.value) + "\n";
    out_text(text);
}

}  // namespace

int builtin_alias(int argc, char** argv)
{
    if (argc < 2) {
        for (alias_entry* a : sorted_aliases())
            print_alias(*a);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        const char* equals = std::strchr(word, '=');
        // The first "=" divides the word: "a=b=c" defines a as "b=c", and "a=" gives it an empty
        // value. With nothing before the sign the word is refused.
        if (equals) {
            std::string name(word, static_cast<std::size_t>(equals - word));
            if (name.empty()) {
                report_shell_error(argv[0], word, shell_error_not_identifier, 2);
                return 1;
            }
            set_alias(name.c_str(), equals + 1);
            continue;
        }
        alias_entry* a = find_alias(word);
        if (!a) {
            // Only an interactive shell prints the message; a script sees just status 1. Words
            // before this one have already been defined or printed.
            if (shell_interactive()) {
                err_text("alias: ");
                report_shell_error(nullptr, word, shell_error_not_found, 2);
            }
            return 1;
        }
        print_alias(*a);
    }
    return 0;
}

int builtin_unalias(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        // The matching names are copied before anything is removed, so no removal happens while
        // the list of entries is being walked and no name is read from an entry that is gone.
        std::vector<std::string> names;
        for (alias_entry* a : sorted_aliases())
            if (pattern_match(argv[i], a->name.c_str()))
                names.push_back(a->name);
        if (names.empty()) {
            if (shell_interactive()) {
                err_text("alias: ");
                report_shell_error(nullptr, argv[i], shell_error_not_alias, 2);
            }
            return 1;
        }
        for (const std::string& n : names)
            remove_alias(n.c_str());
    }
    return 0;
}
