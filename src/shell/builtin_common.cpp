// Helpers of the built-in commands: option words, numbers, names, output,
// and reading a line from a handle without reading past it.
#include <cerrno>
#include <climits>
#include <cstring>

#include "fs/calls.h"
#include "fs/stream.h"
#include "host/process.h"
#include "shell/builtin_common.h"
#include "shell/exec.h"
#include "shell/exec_internal.h"
#include "variables/variables.h"

// Splits a built-in's words into option letters and operands, converts numbers, writes text to the
// two streams, quotes values and reads single lines. A built-in calls the option parser first and
// gets back the index of its first operand, or -1 once the error has been reported, then walks
// argv from there. The number parser leaves its result untouched on failure, so callers must set
// their own fallback. The line reader picks block or single-byte reads by whether a seek succeeds,
// and both paths end in the same end-of-input code.
int parse_builtin_options(int argc, char** argv, const char* letters, std::string* seen, bool stop_at_unknown)
{
    int i = 1;
    for (; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] != '-' || word[1] == '\0')
            break;
        if (std::strcmp(word, "--") == 0)
            return i + 1;
        const char* bad = nullptr;
        for (const char* p = word + 1; *p; ++p) {
            if (!std::strchr(letters, *p)) {
                bad = p;
                break;
            }
        }
        // Letters are appended to seen after the whole word has passed, so a rejected word
        // contributes none of them. With letters "n" and stop_at_unknown, "-nx" leaves seen as it
        // was and its own index is returned.
        if (bad) {
            if (stop_at_unknown)
                break;
            char letter[2] = {*bad, '\0'};
            report_shell_error(argv[0], letter, shell_error_bad_option, 2);
            return -1;
        }
        if (seen)
            seen->append(word + 1);
    }
    return i;
}

bool parse_int(const char* text, int* value)
{
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9')
        return false;
    long long n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        // Checking after each digit keeps n far below the long long limit however long the text
        // is. One more than INT_MAX is let through because the sign is not applied yet:
        // "-2147483648" is valid, while "2147483648" is refused by the range test below.
        if (n > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (*p)
        return false;
    if (negative)
        n = -n;
    if (n > INT_MAX || n < INT_MIN)
        return false;
    *value = static_cast<int>(n);
    return true;
}

bool is_variable_name(const char* text, int length)
{
    return valid_name(text, length);
}

void out_text(const char* text)
{
    stream_puts(text, stream_stdout);
}

void out_text(const std::string& text)
{
    stream_write(text.data(), text.size(), stream_stdout);
}

void err_text(const char* text)
{
    stream_puts(text, stream_stderr);
}

std::string single_quoted(const std::string& value)
{
    std::string out = "'";
    for (char c : value) {
        if (c == '\'')
            out += "'\"'\"'";
        else
            out += c;
    }
    out += '\'';
    return out;
}

int read_input_line(int handle, std::string& line, bool stop_on_interrupt)
{
    line.clear();
    // A seekable input is read a block at a time and the position put back
    // just past the newline; anything else a byte at a time.
    int64_t start = fs::lseek(handle, 0, fs::seek_cur);
    // Tells end of input with nothing read (0) from a last line without its newline (2); an empty
    // line cannot serve as that test.
    bool got = false;
    if (start >= 0) {
        char block[512];
        int64_t consumed = 0;
        for (;;) {
            long n = fs::read(handle, block, sizeof block);
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            got = true;
            const char* nl = static_cast<const char*>(std::memchr(block, '\n', static_cast<std::size_t>(n)));
            if (nl) {
                line.append(block, static_cast<std::size_t>(nl - block));
                consumed += (nl - block) + 1;
                // The block usually holds text beyond the newline, which belongs to the next
                // reader. Starting at 100 with "ab\r\ncd", the newline is at index 3, consumed
                // becomes 4 and the position goes back to 104, in front of "cd".
                fs::lseek(handle, start + consumed, fs::seek_set);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return 1;
            }
            line.append(block, static_cast<std::size_t>(n));
            consumed += n;
        }
    } else {
        for (;;) {
            if (stop_on_interrupt) {
                // The read itself is started again after a signal, so the
                // wait before it is where an interrupt is seen.
                take_signals();
                if (exec_state.interrupted) {
                    errno = EINTR;
                    return -1;
                }
                if (host::wait_for_input(handle) < 0 && errno == EINTR)
                    continue;
            }
            char c;
            long n = fs::read(handle, &c, 1);
            if (n < 0) {
                // A signal that did not set the interrupted mark must not lose the part of the
                // line gathered so far, so the byte is read again.
                if (errno == EINTR && !exec_state.interrupted)
                    continue;
                return -1;
            }
            if (n == 0)
                break;
            got = true;
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return 1;
            }
            line += c;
        }
    }
    if (!got)
        return 0;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return 2;
}
