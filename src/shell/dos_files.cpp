// del/erase, ren/rename, md/mkdir, rd/rmdir, cls and dtype.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "format/format.h"
#include "fs/stream.h"
#include "format/text.h"
#include "fs/paths.h"
#include "lineedit/editor.h"
#include "shell/builtin_common.h"
#include "shell/dos_commands.h"
#include "variables/variables.h"
#include "term/terminal.h"

namespace {

// Refuses a word list of other than one argument: 0, or 1 after the report.
int exactly_one_argument(int argc)
{
    // argc counts the command word as well, so one argument means 2.
    if (argc < 2) {
        report_dos_error(dos_parameter_missing, nullptr);
        return 1;
    }
    if (argc > 2) {
        report_dos_error(dos_too_many_parameters, nullptr);
        return 1;
    }
    return 0;
}

// The question before deleting every file of a directory: true to go on.
// Read with the line editor at a terminal, else as a line of the standard
// input; an empty answer, "n" and the end of input say no.
bool confirm_delete_all()
{
    stream_puts("All files in directory will be deleted!\n", stream_stdout);
    stream_flush(stream_stdout);
    const char* prompt = "Are you sure (Y/N)?";
    // The warning is given once, but the question is repeated until the answer begins with Y or N
    // in either case. Only the first character counts, so "yes" is accepted.
    for (;;) {
        std::string answer;
        if (dos_keys_from_terminal()) {
            // The line returned must be released with free, so it is copied into answer first. A
            // null result counts as no.
            char* text = input_line(prompt, false, -1, nullptr, -1);
            if (!text)
                return false;
            answer = text;
            std::free(text);
        } else {
            stream_puts(prompt, stream_stdout);
            stream_flush(stream_stdout);
            int got = read_input_line(0, answer);
            // Input that is not typed at a terminal leaves the cursor behind the prompt, so the
            // newline is written here, even at the end of input.
            stream_puts("\n", stream_stdout);
            if (got <= 0)
                return false;
        }
        if (answer.empty())
            return false;
        char c = upper_byte(answer[0]);
        if (c == 'Y' || c == 'N') {
            stream_flush(stream_stdout);
            return c == 'Y';
        }
    }
}

}  // namespace

int dos_erase(int argc, char** argv)
{
    int i = 1;
    bool per_file = false;
    int switches = 0;
    for (; i < argc && argv[i][0] == '/'; ++i) {
        // A second switch is refused before its letter is looked at, so "/P /P" is an error too.
        if (++switches > 1) {
            report_dos_error(dos_too_many_parameters, argv[i]);
            return 1;
        }
        // For a lone "/" the first test already fails on the zero byte, and the character after it
        // is not read.
        if (upper_byte(argv[i][1]) != 'P' || argv[i][2]) {
            report_dos_error(dos_invalid_switch, argv[i]);
            return 1;
        }
        per_file = true;
    }
    if (i >= argc) {
        report_dos_error(dos_parameter_missing, nullptr);
        return 1;
    }
    if (i + 1 < argc) {
        report_dos_error(dos_too_many_parameters, argv[i + 1]);
        return 1;
    }
    std::string name = argv[i];
    std::string directory, last;
    split_dos_path(name, directory, last);
    // Only "*" and "*.*" ask about the whole directory; a pattern such as "a*" does not. With /P
    // the question is put for each file instead. Declining is not an error, so the result is 0.
    if (!per_file && (last == "*" || last == "*.*") && !confirm_delete_all())
        return 0;
    // All matches are collected before the first file is deleted, so the deletions cannot disturb
    // the search.
    std::vector<dos_match> matches;
    if (find_dos_matches(name, matches) < 0) {
        report_dos_system_error(name.c_str());
        return 1;
    }
    if (matches.empty()) {
        report_dos_error(dos_file_not_found, name.c_str());
        return 1;
    }
    for (const dos_match& m : matches) {
        // Directories that match are passed over silently; if nothing else matched, the command
        // still succeeds.
        if (fs::is_dir_mode(m.status.mode))
            continue;
        if (per_file) {
            std::string prompt;
            format_string(prompt, "%K,    Delete (Y/N)?", m.path.c_str());
            int answer = dos_ask_key_yes_no(prompt);
            // A negative answer ends the command, while 0 only spares this file. Files deleted
            // before that stay deleted.
            if (answer < 0)
                return 0;
            if (answer == 0)
                continue;
        }
        // The first failure ends the command, leaving the remaining matches untouched.
        if (fs::unlink(m.path.c_str()) < 0) {
            report_dos_system_error(m.path.c_str());
            return 1;
        }
    }
    stream_flush(stream_stdout);
    return 0;
}

int dos_rename(int argc, char** argv)
{
    if (argc < 3) {
        report_dos_error(dos_parameter_missing, nullptr);
        return 1;
    }
    if (argc > 3) {
        report_dos_error(dos_too_many_parameters, argv[3]);
        return 1;
    }
    const char* target = argv[2];
    // The new name may not contain a directory: a file is renamed where it is and never moved.
    if (find_character(target, '\\') || find_character(target, '/')) {
        report_dos_error(dos_invalid_parameter, target);
        return 1;
    }
    // The list is complete before the first rename, so a file under its new name is not picked up
    // again as a further match.
    std::vector<dos_match> matches;
    if (find_dos_matches(argv[1], matches) < 0) {
        report_dos_system_error(argv[1]);
        return 1;
    }
    if (matches.empty()) {
        report_dos_error(dos_file_not_found, argv[1]);
        return 1;
    }
    std::string directory, pattern;
    // The directory part goes in front of each new name, and the pattern part tells
    // wildcard_target_name how the old name was matched.
    split_dos_path(argv[1], directory, pattern);
    for (const dos_match& m : matches) {
        // A target without wildcards is the same for every match, so a second matching file runs
        // into the duplicate check below.
        std::string name = has_dos_wildcards(target) ? wildcard_target_name(pattern.c_str(), target, m.name.c_str())
                                                      : std::string(target);
        std::string new_path = directory + name;
        fs::file_status existing;
        // lstat does not follow links, so a link whose target is gone still counts as an existing
        // name. Only ENOENT means the name is free; any other error ends the command.
        if (fs::lstat(new_path.c_str(), &existing) == 0) {
            // Another spelling of the file's own name only changes its case;
            // a hard link of it is another name all the same.
            bool own_name = existing.dev == m.status.dev && existing.ino == m.status.ino &&
                            equal_ignore_case(name.c_str(), m.name.c_str());
            if (!own_name) {
                report_dos_error(dos_duplicate_name, new_path.c_str());
                return 1;
            }
        } else if (errno != ENOENT) {
            report_dos_system_error(new_path.c_str());
            return 1;
        }
        // A name that came into being after the lstat is not overwritten either: the call fails
        // with EEXIST and is reported as a duplicate.
        if (fs::rename_noreplace(m.path.c_str(), new_path.c_str()) < 0) {
            if (errno == EEXIST)
                report_dos_error(dos_duplicate_name, new_path.c_str());
            else
                report_dos_system_error(m.path.c_str());
            return 1;
        }
    }
    return 0;
}

int dos_mkdir(int argc, char** argv)
{
    if (exactly_one_argument(argc))
        return 1;
    if (fs::mkdir(argv[1], 0777) < 0) {
        report_dos_system_error(argv[1]);
        return 1;
    }
    return 0;
}

int dos_rmdir(int argc, char** argv)
{
    if (exactly_one_argument(argc))
        return 1;
    if (fs::rmdir(argv[1]) < 0) {
        report_dos_system_error(argv[1]);
        return 1;
    }
    return 0;
}

int dos_cls(int, char**)
{
    // Earlier output goes out first; written after the clearing, it would appear on the empty
    // screen.
    stream_flush(stream_stdout);
    // The clearing goes to the console and not to standard output, so redirecting the command does
    // not put control codes into a file. Without a console nothing is cleared and the result is
    // still 0.
    if (console_handle >= 0 || open_console() == 0) {
        // TERM is looked up on every call, so a changed value takes effect with the next cls; when
        // unset, an empty name is passed.
        const char* term = get_variable("TERM");
        term_caps_init(term ? term : "");
        put_cap(CAP_CLEAR_SCREEN);
        term_flush();
    }
    stream_flush(stream_stderr);
    return 0;
}

int dos_dtype(int argc, char** argv)
{
    if (exactly_one_argument(argc))
        return 1;
    int in = fs::open(argv[1], fs::o_rdonly);
    if (in < 0) {
        report_dos_system_error(argv[1]);
        return 1;
    }
    stream_flush(stream_stdout);
    // The buffer is static to keep 64 kilobytes off the stack.
    static char data[64 * 1024];
    // Holds the start of a line whose newline has not been read yet.
    std::string pending;
    bool done = false;
    while (!done) {
        long n = fs::read(in, data, sizeof data);
        if (n <= 0)
            break;
        std::size_t count = static_cast<std::size_t>(n);
        // The byte 0x1A, Ctrl-Z, marks the end of a DOS text. It and everything after it are
        // dropped, and reading stops after this block.
        if (const void* mark = std::memchr(data, 0x1A, count)) {
            count = static_cast<std::size_t>(static_cast<const char*>(mark) - data);
            done = true;
        }
        pending.append(data, count);
        // Whole lines go out as soon as they are read.
        std::size_t nl = pending.rfind('\n');
        // Output goes up to the last newline and the rest waits: after reading "one\ntw", "one\n"
        // is written and "tw" is kept for the next block.
        if (nl != std::string::npos) {
            if (stream_write(pending.data(), nl + 1, stream_stdout) < 0 || stream_flush(stream_stdout) < 0)
                break;
            pending.erase(0, nl + 1);
        }
    }
    // A last line without a newline is still waiting here and is written as it is.
    if (!pending.empty())
        stream_write(pending.data(), pending.size(), stream_stdout);
    stream_flush(stream_stdout);
    if (fs::close(in) < 0) {
        report_dos_system_error(argv[1]);
        return 1;
    }
    return 0;
}
