// Built-ins of variables, options and parameters: set, unset, export,
// readonly, read, shift, getopts.
#include <cstring>
#include <string>
#include <vector>

#include "format/format.h"
#include "fs/stream.h"
#include "shell/builtin_common.h"
#include "shell/builtin_handlers.h"
#include "shell/exec.h"
#include "shell/options.h"
#include "shell/syntax.h"
#include "variables/variables.h"

// ---- set -------------------------------------------------------------------

int builtin_set(int argc, char** argv)
{
    // Without arguments the variables are listed first, then each function as print_function
    // renders it.
    if (argc < 2) {
        for (const std::string& v : list_variables())
            format_stream(stream_stdout, "%k\n", v.c_str());
        for (function_entry* f : sorted_functions()) {
            std::string text;
            print_function(f->name.c_str(), f->body.get(), text);
            out_text(text);
        }
        return 0;
    }
    option_parse_result r;
    int first = parse_option_words(argc, argv, options_set, &r);
    if (first < 0)
        return 1;
    // Listing does not end the command: words after the options still become the positional
    // parameters below.
    if (r.list_options) {
        for (int row = 0; row < option_count; ++row)
            if (option_table[row].long_name)
                format_stream(stream_stdout, "%-16.16s%s\n", option_table[row].long_name,
                              option_on(row) ? "on" : "off");
    }
    // The parameters are replaced when words remain, or when the options ended in "--" with
    // nothing after it, so "set --" empties them while "set -x" leaves them alone.
    if (first < argc || (first > 1 && std::strcmp(argv[first - 1], "--") == 0))
        set_arguments(std::vector<std::string>(argv + first, argv + argc));
    return 0;
}

// ---- unset -----------------------------------------------------------------

int builtin_unset(int argc, char** argv)
{
    // -f: functions only, -v: variables only.
    bool functions = true, variables = true;
    int i = 1;
    // A lone "-" or an unknown option ends the option scan and is then treated as a name.
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (std::strcmp(argv[i], "-f") == 0)
            variables = false;
        else if (std::strcmp(argv[i], "-v") == 0)
            functions = false;
        else
            break;
    }
    for (; i < argc; ++i) {
        const char* name = argv[i];
        // Without options a variable goes before a function of the same name, and only a name that
        // is just a function skips this branch. A read-only name comes here even without a value,
        // so unset_variable gets to decide on it. A refusal stops the command, leaving earlier
        // names unset.
        if (variables && (get_variable(name) || is_readonly(name) || !functions || !find_function(name))) {
            if (unset_variable(name) < 0)
                return 1;
            continue;
        }
        if (functions)
            remove_function_named(name);
    }
    return 0;
}

// ---- export, readonly ------------------------------------------------------

namespace {

// Shared body of export and readonly. Words are handled from left to right, and the first bad name
// or failed assignment ends the command with 1, while names before it stay marked.
int mark_names(int argc, char** argv, bool exporting)
{
    int first = 1;
    // "-p" is recognised only as the first word and merely skipped: alone it leads to the listing,
    // with names after it they are marked as usual.
    if (argc > 1 && std::strcmp(argv[1], "-p") == 0)
        first = 2;
    if (first >= argc) {
        const std::vector<std::string>& names = exporting ? exported_names() : readonly_names();
        for (const std::string& name : names)
            format_stream(stream_stdout, exporting ? "export %k\n" : "readonly %k\n", name.c_str());
        return 0;
    }
    for (int i = first; i < argc; ++i) {
        const char* word = argv[i];
        const char* equals = std::strchr(word, '=');
        // The name ends at the first "=": "A=b=c" has length 1. Check and mark use this length,
        // while set_variable also gets the whole word with its value.
        int length = equals ? static_cast<int>(equals - word) : static_cast<int>(std::strlen(word));
        if (!is_variable_name(word, length)) {
            report_shell_error(argv[0], word, shell_error_not_identifier, 0);
            return 1;
        }
        // Assigning comes before marking, so a name whose assignment fails is not marked.
        if (equals && set_variable(word, length) < 0)
            return 1;
        if (exporting)
            export_name(word, length);
        else
            mark_readonly(word, length);
    }
    return 0;
}

}  // namespace

int builtin_export(int argc, char** argv)
{
    return mark_names(argc, argv, true);
}

int builtin_readonly(int argc, char** argv)
{
    return mark_names(argc, argv, false);
}

// ---- read ------------------------------------------------------------------

namespace {

bool is_ifs_blank(char c, const char* ifs)
{
    return (c == ' ' || c == '\t' || c == '\n') && std::strchr(ifs, c);
}

bool is_ifs(char c, const char* ifs)
{
    // strchr also finds the terminating zero of its string, so a zero byte in the input would
    // count as a separator without the first test.
    return c != '\0' && std::strchr(ifs, c);
}

}  // namespace

int builtin_read(int argc, char** argv)
{
    // -N has no effect; -r neither, since "\\" is never an escape in what
    // read takes (scripts written elsewhere say `read -r` out of habit).
    int first = parse_builtin_options(argc, argv, "Nr", nullptr);
    if (first < 0)
        return 1;
    // All names are checked before any input is taken, so a bad name does not cost the script a
    // line.
    for (int i = first; i < argc; ++i) {
        if (!is_variable_name(argv[i])) {
            report_shell_error(argv[0], argv[i], shell_error_not_identifier, 2);
            return 1;
        }
    }
    std::string line;
    int got = read_input_line(0, line, true);
    if (got < 0) {
        // An interrupt gives 130, the usual 128 plus signal number 2, and is not reported as a
        // system error.
        if (exec_state.interrupted)
            return 130;
        report_system_error(argv[0], nullptr);
        return 1;
    }
    if (exec_state.interrupted)
        return 130;
    int status = got == 1 ? 0 : 1;
    // With the line emptied, the loop below still runs and gives every name an empty value, while
    // the status stays 1.
    if (got == 0)
        line.clear();

    // Blanks of IFS around the fields go; each other IFS character ends one
    // field.  The last name takes the rest, trailing IFS blanks removed.
    const char* ifs = field_separators();
    std::size_t pos = 0, n = line.size();
    while (pos < n && is_ifs_blank(line[pos], ifs))
        ++pos;
    for (int i = first; i < argc; ++i) {
        std::string value;
        // The last name keeps separators inside its text: with blank and ":" in IFS, "a : b c "
        // read into x and y gives "a" and "b c".
        if (i == argc - 1) {
            std::size_t end = n;
            while (end > pos && is_ifs_blank(line[end - 1], ifs))
                --end;
            value = line.substr(pos, end - pos);
            pos = n;
        } else {
            std::size_t start = pos;
            while (pos < n && !is_ifs(line[pos], ifs))
                ++pos;
            value = line.substr(start, pos - start);
            if (pos < n) {
                // One separator: blanks, at most one other IFS character, blanks.
                while (pos < n && is_ifs_blank(line[pos], ifs))
                    ++pos;
                // Only one non-blank separator is taken for each field, so neighbouring ones
                // enclose an empty field: with IFS ":" the line "a::b" gives "a", an empty value
                // and "b".
                if (pos < n && is_ifs(line[pos], ifs) && !is_ifs_blank(line[pos], ifs)) {
                    ++pos;
                    while (pos < n && is_ifs_blank(line[pos], ifs))
                        ++pos;
                }
            }
        }
        // A failed assignment makes the status 1, but the remaining names still get their fields.
        if (set_variable_value(argv[i], value.c_str()) < 0)
            status = 1;
    }
    return status;
}

// ---- shift -----------------------------------------------------------------

int builtin_shift(int argc, char** argv)
{
    int n = 1;
    // parse_int is called only when there is an argument; otherwise n keeps its default of 1.
    if (argc > 1 && (!parse_int(argv[1], &n) || n < 0)) {
        report_shell_error(argv[0], argv[1], shell_error_bad_number, 0);
        return 1;
    }
    if (n == 0)
        return 0;
    if (shift_positional(n) < 0) {
        report_shell_error(argv[0], argc > 1 ? argv[1] : nullptr, shell_error_cannot_shift, 0);
        return 1;
    }
    return 0;
}

// ---- getopts ---------------------------------------------------------------

namespace {

// Writes OPTIND through the store and keeps the scan's own position.
void write_optind(getopts_position position)
{
    char text[16];
    format_buffer(text, sizeof text, "%d", position.word);
    set_variable_value("OPTIND", text);
    // OPTIND holds only the word number; the offset inside a word of several letters is kept here.
    // Storing it after the assignment makes this position stand, whatever setting OPTIND does to
    // the state.
    getopts_state = position;
}

}  // namespace

// Handles one option letter per call and resumes from getopts_state. Status 0 means a letter was
// dealt with, even a bad one, so a loop goes on; 1 means the options are over or the call itself
// was wrong.
int builtin_getopts(int argc, char** argv)
{
    if (argc < 3) {
        report_shell_error(argv[0], nullptr, shell_error_missing_argument, 1);
        return 1;
    }
    const char* optstring = argv[1];
    const char* name = argv[2];
    if (!is_variable_name(name)) {
        report_shell_error(argv[0], name, shell_error_not_identifier, 0);
        return 1;
    }
    bool silent = optstring[0] == ':';
    if (silent)
        ++optstring;

    std::vector<std::string> own;
    const std::vector<std::string>* words;  // [0] unused: indexes are 1-based
    if (argc > 3) {
        // The empty first element makes the first word index 1, as in the positional parameters,
        // so count is also the last valid index.
        own.emplace_back();
        own.insert(own.end(), argv + 3, argv + argc);
        words = &own;
    } else {
        words = &positional_parameters();
    }
    int count = static_cast<int>(words->size()) - 1;

    getopts_position at = getopts_state;
    if (at.word < 1)
        at = {1, 0};

    // From here on each return goes through finish, so the position is saved on every path.
    auto finish = [&](int status) {
        write_optind(at);
        return status;
    };
    auto end_scan = [&]() {
        at.offset = 0;
        set_variable_value(name, "?");
        return finish(1);
    };

    // The words may differ from those of the previous call, so a saved offset can lie past the end
    // of its word or the word can be gone. The scan then moves to the next word. The word check
    // must come first, as it guards the index.
    if (at.offset > 0 && (at.word > count || at.offset >= static_cast<int>((*words)[at.word].size()))) {
        ++at.word;
        at.offset = 0;
    }
    if (at.offset == 0) {
        if (at.word > count)
            return end_scan();
        const std::string& w = (*words)[at.word];
        // A lone "-" or a word without a dash is an operand and stays unconsumed, so OPTIND points
        // at it.
        if (w.size() < 2 || w[0] != '-')
            return end_scan();
        if (w == "--") {
            // "--" is consumed, which leaves OPTIND at the first operand after it.
            ++at.word;
            return end_scan();
        }
        at.offset = 1;
    }

    const std::string& w = (*words)[at.word];
    unsigned char letter = static_cast<unsigned char>(w[at.offset++]);
    char letter_text[2] = {static_cast<char>(letter), '\0'};
    // For "-ab" the first call takes "a" and leaves word 1, offset 2; the second takes "b",
    // reaches the size 3 and moves on to word 2, offset 0.
    bool word_done = at.offset >= static_cast<int>(w.size());
    // ":" is excluded because in optstring it marks an argument and is no option letter.
    const char* option_entry = letter < 0x80 && letter != ':' ? std::strchr(optstring, letter) : nullptr;

    if (!option_entry) {
        set_variable_value(name, "?");
        if (silent) {
            set_variable_value("OPTARG", letter_text);
        } else {
            report_shell_error(argv[0], letter_text, shell_error_bad_option, 2);
            set_variable_value("OPTARG", nullptr);
        }
        if (word_done) {
            ++at.word;
            at.offset = 0;
        }
        return finish(0);
    }

    if (option_entry[1] == ':') {
        // The rest of the word is the argument: with "o:" the word "-ofile" gives OPTARG "file".
        if (!word_done) {
            std::string argument = w.substr(static_cast<std::size_t>(at.offset));
            ++at.word;
            at.offset = 0;
            set_variable_value("OPTARG", argument.c_str());
            set_variable_value(name, letter_text);
            return finish(0);
        }
        ++at.word;
        at.offset = 0;
        // The next word is taken as the argument whatever it looks like, even with a leading dash.
        if (at.word <= count) {
            std::string argument = (*words)[at.word];
            ++at.word;
            set_variable_value("OPTARG", argument.c_str());
            set_variable_value(name, letter_text);
            return finish(0);
        }
        // Silent mode tells a missing argument (":") from an unknown letter ("?") and passes the
        // letter in OPTARG. Otherwise both give "?" and a message.
        if (silent) {
            set_variable_value(name, ":");
            set_variable_value("OPTARG", letter_text);
        } else {
            set_variable_value(name, "?");
            report_shell_error(argv[0], letter_text, shell_error_missing_argument, 2);
            set_variable_value("OPTARG", nullptr);
        }
        return finish(0);
    }

    set_variable_value(name, letter_text);
    // An argument from an earlier option must not appear to belong to this one.
    set_variable_value("OPTARG", nullptr);
    if (word_done) {
        ++at.word;
        at.offset = 0;
    }
    return finish(0);
}
