// What the system command set shares: the DOS error table and reports,
// default switches from DIRCMD and COPYCMD, the key wait and the per-file
// question, DOS name matching and the wildcard target rule.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "format/format.h"
#include "fs/stream.h"
#include "format/text.h"
#include "base/errors.h"
#include "fs/paths.h"
#include "fs/rawfat/rawfat.h"
#include "host/console.h"
#include "host/files.h"
#include "shell/dos_commands.h"
#include "shell/expand/expand.h"
#include "variables/variables.h"
#include "term/keyboard.h"
#include "term/terminal.h"

namespace {

// Indexed by the error numbers of dos_commands.h, so the entries must stay in the order of that
// enum. Entry 0 is null because 0 means no error; the range test in report_dos_error has to grow
// with the table.
constexpr const char* dos_error_table[] = {
    nullptr,
    "Required parameter missing",          // 1
    "Too many parameters",                 // 2
    "File not found",                      // 3
    "Invalid parameter",                   // 4
    "Duplicate file name or file in use",  // 5
    "File cannot be copied onto itself",   // 6
    "Invalid switch",                      // 7
};

void write_name_line(const char* name)
{
    if (name)
        format_stream(stream_stderr, "%k\n", name);
}

}  // namespace

void report_dos_error(int error, const char* name)
{
    // Flushed first so that the report comes after the output already written when both streams go
    // to the same place.
    stream_flush(stream_stdout);
    write_name_line(name);
    // A number outside 1 to 7 writes the name alone and never indexes the table.
    if (error >= 1 && error <= 7)
        format_stream(stream_stderr, "%s\n", dos_error_table[error]);
    stream_flush(stream_stderr);
}

void report_dos_system_error(const char* name)
{
    // Saved before the flush and the name line, either of which may change errno.
    int error = errno;
    stream_flush(stream_stdout);
    write_name_line(name);
    format_stream(stream_stderr, "%s\n", error_text(error));
    stream_flush(stream_stderr);
    // A later test of errno, such as the one by which copy picks its failure message, must not see
    // this error again.
    errno = 0;
}

void dos_switches_from(const char* variable, int (*parse)(const char* word, void* settings), void* settings)
{
    const char* value = get_variable(variable);
    if (!value || !*value)
        return;
    std::string text = value;
    std::size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(" \t\n", at);
        if (at == std::string::npos)
            break;
        std::size_t end = text.find_first_of(" \t\n", at);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(at, end - at);
        at = end;
        // With "/Y foo /V", "/Y" is passed to PARSE, "foo" gives dos_too_many_parameters and "/V"
        // is never reached. The word has at least one character here, because the search stopped
        // on a non-blank.
        int error = word[0] == '/' ? parse(word.c_str(), settings) : dos_too_many_parameters;
        if (error) {
            report_dos_error(error, word.c_str());
            stream_puts("(Error occurred in environment variable)\n\n", stream_stderr);
            stream_flush(stream_stderr);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Keys.

bool dos_keys_from_terminal()
{
    // The order matters: with redirected input the console is not opened at all, and a handle that
    // is already open is reused.
    return host::is_terminal(0) && (console_handle >= 0 || open_console() == 0);
}

int dos_wait_key()
{
    stream_flush(stream_stdout);
    stream_flush(stream_stderr);
    if (!dos_keys_from_terminal()) {
        char c;
        // One byte a call, straight from the handle, so the rest of the input is left for the next
        // question. A read error counts as the end of input.
        long n = fs::read(0, &c, 1);
        return n == 1 ? static_cast<int>(static_cast<unsigned char>(c)) : static_cast<int>(dos_key_end);
    }
    // A caller already in raw mode keeps it; only a level entered here is left again.
    bool entered_raw = raw_level == 0;
    if (entered_raw)
        raw_mode_on(1);
    int key = read_raw_key();
    // The check keeps a lone 0 byte from waiting for a second one that does not come.
    if (key == 0 && key_available(0))
        read_raw_key();  // the scan code of a special key
    if (entered_raw)
        raw_mode_off();
    if (key < 0)
        return dos_key_end;
    // Tested only for terminal keys, after raw mode is left; the same byte from redirected input
    // is returned as an ordinary key.
    if (key == host::console_interrupt_byte()) {
        stream_puts("^C\n", stream_stderr);
        stream_flush(stream_stderr);
        return dos_key_stop;
    }
    return key;
}

int dos_ask_key_yes_no(const std::string& prompt)
{
    // Decides whether line ends are skipped: redirected "x\ny\n" asks again after "x", passes over
    // the newline and takes "y". On the terminal, Enter is a wrong key and brings the prompt back.
    bool from_terminal = dos_keys_from_terminal();
    for (;;) {
        stream_puts(prompt.c_str(), stream_stdout);
        int key;
        // Answers read from the standard input may come one a line.
        do
            key = dos_wait_key();
        while (!from_terminal && (key == '\n' || key == '\r'));
        if (key == dos_key_stop)
            return -1;
        if (key == dos_key_end) {
            stream_puts("\n", stream_stdout);
            return 0;
        }
        if (key >= ' ' && key != 0x7F)
            stream_putc(key, stream_stdout);
        stream_puts("\n", stream_stdout);
        stream_flush(stream_stdout);
        char c = upper_byte(static_cast<char>(key));
        if (c == 'Y' || c == 'N')
            return c == 'Y';
    }
}

// ---------------------------------------------------------------------------
// Names.

bool has_dos_wildcards(const std::string& text)
{
    return text.find_first_of("*?") != std::string::npos;
}

bool dos_name_matches(const char* pattern, const char* name)
{
    if (pattern_match(pattern, name))
        return true;
    std::size_t length = std::strlen(pattern);
    // For "READ*.*" and the name "README" the stem "READ*" is tried. A name with a dot has only
    // the first test.
    if (length >= 2 && pattern[length - 2] == '.' && pattern[length - 1] == '*' && !find_character(name, '.')) {
        std::string stem(pattern, length - 2);
        return pattern_match(stem.c_str(), name);
    }
    return false;
}

void split_dos_path(const std::string& path, std::string& directory, std::string& name)
{
    const char* text = path.c_str();
    const char* back = find_last_character(text, '\\');
    const char* slash = find_last_character(text, '/');
    const char* cut = back > slash ? back : slash;
    // The cut falls after the separator, so directory and name joined give PATH again:
    // "C:\a/b.txt" splits into "C:\a/" and "b.txt", and "C:b.txt" into "C:" and "b.txt".
    std::size_t at = cut ? static_cast<std::size_t>(cut - text + 1) : has_drive_prefix(text) ? 2 : 0;
    directory.assign(path, 0, at);
    name.assign(path, at, std::string::npos);
}

int find_dos_matches(const std::string& path, std::vector<dos_match>& matches)
{
    std::string directory, pattern;
    split_dos_path(path, directory, pattern);
    if (!has_dos_wildcards(pattern)) {
        dos_match m;
        // A missing name is no error: the result is still 0 and callers must look for an empty
        // list.
        if (!pattern.empty() && fs::lstat(path.c_str(), &m.status) == 0) {
            m.path = path;
            m.name = pattern;
            matches.push_back(m);
        }
        return 0;
    }
    fs::dir_stream* stream = fs::opendir(directory.empty() ? "." : directory.c_str());
    if (!stream)
        return -1;
    // The directory is read to its end before the caller acts, so files the command then creates
    // there do not turn up as matches.
    std::vector<dos_match> found;
    while (fs::dir_entry* entry = fs::readdir(stream)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || !dos_name_matches(pattern.c_str(), name))
            continue;
        dos_match m;
        m.name = name;
        m.path = directory + name;
        if (fs::lstat(m.path.c_str(), &m.status) == 0)
            found.push_back(std::move(m));
    }
    fs::closedir(stream);
    // Only the new entries are sorted, by byte value; what MATCHES held before stays in front.
    std::sort(found.begin(), found.end(), [](const dos_match& a, const dos_match& b) { return a.name < b.name; });
    matches.insert(matches.end(), found.begin(), found.end());
    return 0;
}

// The length of the common tail of A and B, compared backwards from their
// ends up to the first difference (single-byte letters folded).
static std::size_t common_tail(const char* a, const char* b)
{
    std::size_t i = std::strlen(a), j = std::strlen(b), n = 0;
    while (i > 0 && j > 0 && upper_byte(a[i - 1]) == upper_byte(b[j - 1])) {
        --i;
        --j;
        ++n;
    }
    return n;
}

std::string wildcard_target_name(const char* pattern, const char* target, const char* name)
{
    std::string result;
    std::size_t length = std::strlen(name);
    std::size_t p = 0;
    // P walks NAME in step with the target, one character for each "?" or literal: "a?c" against
    // "12345" gives "a2c".
    for (const char* t = target; *t; ++t) {
        if (*t == '?') {
            if (p < length)
                result += name[p];
        } else if (*t == '*') {
            // "*" takes NAME up to the tail it shares with the old pattern. For "*.txt", "*.bak"
            // and "report.txt" the tail is 4 of 10 characters, so "report" is copied and the
            // literals make "report.bak".
            std::size_t end = length - std::min(length, common_tail(name, pattern));
            // Literals may have moved P past END already; without the test the unsigned difference
            // would wrap.
            if (end > p)
                result.append(name + p, end - p);
            p = std::max(p, end);
            // Without a dot right after it, "*" ends the new name and the rest of the target is
            // ignored.
            if (t[1] != '.')
                break;
            // Skips the step below, since P already stands behind the copied part.
            continue;
        } else {
            result += *t;
        }
        if (p < length)
            ++p;
    }
    return result;
}

int run_holding_drives(int (*command)(int, char**), int argc, char** argv)
{
    std::vector<int> holds;
    auto hold = [&](const char* path) {
        // Taking a hold must not change the errno the command starts with.
        int errno_before = errno;
        int h = rawfat::hold_drive_of(path);
        errno = errno_before;
        if (h > 0 && std::find(holds.begin(), holds.end(), h) == holds.end())
            holds.push_back(h);
        else if (h > 0)
            rawfat::release_drive_hold(h);  // held already: one hold a drive
    };
    hold(".");  // also the drive of a path from its root, and of a switch
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '/')
            hold(argv[i]);
    int status = command(argc, argv);
    // Releasing the holds may change errno, so the command's value is kept across it.
    int errno_after = errno;
    for (auto h = holds.rbegin(); h != holds.rend(); ++h)
        rawfat::release_drive_hold(*h);
    errno = errno_after;
    return status;
}
