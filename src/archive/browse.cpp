// The `browse` command: levels of commands whose output is listed like an
// archive and walked level by level, with its options and "-@" word files.
#include "archive/browse.h"

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_browser.h"
#include "archive/launchers.h"
#include "base/program.h"
#include "fs/stream.h"
#include "shell/builtin_error.h"
#include "shell/startup.h"

namespace {

// The words of a "-@" file: "#" lines are comments; blanks split words;
// quotes (which may span lines) and "%" quote as in the shell; a backslash
// at the end of a line continues it.
bool read_word_file(text_stream* in, std::vector<std::string>& words)
{
    // All lines are joined into one text before words are split, so a quoted string can run on
    // over a line end. Comment lines are dropped at this stage, before quotes are looked at.
    std::string text;
    for (std::string line; stream_read_line(in, line);) {
        std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '#')
            continue;
        text += line;
        text += '\n';
    }
    std::string word;
    // Kept apart from WORD because a quoted empty string is a word too: "" sets in_word while
    // adding nothing, and the next blank stores an empty word.
    bool in_word = false;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            // Single quotes keep every character up to the closing one. Double quotes let "%"
            // quote only a double quote, "%", "$" or a backquote; before other characters the "%"
            // stays in the word.
            if (c == quote) {
                quote = 0;
            } else if (quote == '"' && c == '%' && i + 1 < text.size() && std::strchr("\"%$`", text[i + 1])) {
                word += text[++i];
            } else {
                word += c;
            }
            continue;
        }
        // Both characters go and the word stays open, so "ab\" at a line end followed by "cd"
        // gives "abcd".
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word)
                words.push_back(std::move(word));
            word.clear();
            in_word = false;
            continue;
        }
        in_word = true;
        if (c == '\'' || c == '"')
            quote = c;
        else if (c == '%' && i + 1 < text.size() && text[i + 1] != '\n')
            word += text[++i];
        else
            word += c;
    }
    // Every kept line was given a new line, so a word is still open here only after an unclosed
    // quote or a backslash at the end of the last line.
    if (in_word)
        words.push_back(std::move(word));
    return true;
}

// ARGV with each "-@ FILE" ("-" the standard input) or "-@FILE" replaced by
// the file's words: 0, or -1 after the error.
int expand_word_files(int argc, char** argv, std::vector<std::string>& out)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-@", 2) != 0) {
            out.emplace_back(argv[i]);
            continue;
        }
        const char* file = argv[i][2] ? argv[i] + 2 : i + 1 < argc ? argv[++i] : nullptr;
        if (!file) {
            builtin_error(argv, argv[i], builtin_no_argument);
            return -1;
        }
        bool standard = std::strcmp(file, "-") == 0;
        text_stream* in = standard ? stream_stdin : stream_open(file, "r");
        if (!in) {
            builtin_error(argv, file, builtin_system_error);
            return -1;
        }
        // The words land where the option stood. They are not expanded again: a "-@" among them
        // reaches browse_command as it is and, unless it is the value of another option, is
        // refused there.
        read_word_file(in, out);
        if (!standard)
            stream_close(in);
    }
    return 0;
}

}  // namespace

int browse_command(int argc, char** argv)
{
    // The refusals come before expand_word_files, so a refused command has not consumed any
    // standard input.
    if (!file_manager_mode) {
        builtin_error(argv, nullptr, builtin_not_in_shell_mode);
        return -1;
    }
    if (reading_startup) {
        builtin_error(argv, nullptr, builtin_not_in_startup_file);
        return -1;
    }
    if (browse_active()) {
        builtin_error(argv, nullptr, builtin_not_recursively);
        return -1;
    }
    std::vector<std::string> words;
    if (expand_word_files(argc, argv, words) < 0)
        return -1;
    std::vector<launcher_entry> levels;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.empty() || word[0] != '-') {
            launcher_entry level;
            level.command = word;
            levels.push_back(std::move(level));
            continue;
        }
        char letter = word.size() > 1 ? word[1] : 0;
        // strchr also finds the terminating zero, so a lone "-" needs its own test. An option
        // before the first command has no level to belong to and is refused too.
        if (!letter || !std::strchr("fietbpdn", letter) || levels.empty()) {
            builtin_error(argv, word.c_str(), builtin_unknown_option);
            return -1;
        }
        std::string value = word.substr(2);
        if (value.empty()) {
            if (i + 1 >= words.size()) {
                builtin_error(argv, word.c_str(), builtin_no_argument);
                return -1;
            }
            value = words[++i];
        }
        launcher_entry& level = levels.back();
        unsigned char skip = 0;
        switch (letter) {
        case 'f': level.formats.push_back(value); break;
        case 'i': level.ignore_patterns.push_back(value); break;
        case 'e': level.error_patterns.push_back(value); break;
        case 'p': level.pattern = value; break;  // given twice: the last
        case 't':
        case 'b':
            if (read_skip(argv, value.c_str(), &skip) < 0)
                return -1;
            (letter == 't' ? level.top_skip : level.bottom_skip) = skip;
            break;
        case 'd':
        case 'n': {
            bool directory = letter == 'd';
            if (value == "loop") {
                level.flags |= directory ? browse_dir_loop : browse_file_loop;
            } else if (value == "noprep") {
                level.flags |= directory ? browse_dir_noprep : browse_file_noprep;
            } else {
                builtin_error(argv, value.c_str(), builtin_syntax_error);
                return -1;
            }
            break;
        }
        }
    }
    // The first level needs a format even when it is the only one, and so does each level but the
    // last. With A, B and C, A and B must have formats and C may go without.
    bool fits = !levels.empty() && !levels.front().formats.empty();
    for (std::size_t i = 0; fits && i + 1 < levels.size(); ++i)
        fits = !levels[i].formats.empty();
    if (!fits) {
        builtin_error(argv, nullptr, builtin_argument_count);
        return -1;
    }
    return browse_levels_begin(std::move(levels)) < 0 ? -1 : 0;
}
