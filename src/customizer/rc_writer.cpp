// The start-up file writer: a new file with one section per category, and
// the rewriting of an existing file in which every command that sets a
// configuration variable, a binding, a launcher or an archiver of a chosen
// category takes the current value, and what the file did not hold yet is
// appended.
#include <cerrno>
#include <cstring>
#include <set>

#include "archive/launchers.h"
#include "archive/macro.h"
#include "config/config.h"
#include "customizer/customizer.h"
#include "customizer/internal.h"
#include "fs/calls.h"
#include "fs/replace_file.h"
#include "format/text.h"
#include "fs/stream.h"
#include "lineedit/dialogs.h"
#include "shell/expand/expand.h"
#include "shell/syntax.h"
#include "term/keyboard.h"
#include "variables/variables.h"

binding_table_hooks binding_hooks;

namespace {

// What was written already, so that every item is written once.
struct written_marks {
    bool full[config_count] = {};
    bool brief[config_count] = {};  // under the name without "QV_"
    std::set<int> keys;
    std::vector<bool> launcher_rows = std::vector<bool>(launchers.size());
    std::vector<bool> archiver_rows = std::vector<bool>(archivers.size());
    // Deletions of built-in rows already written.
    std::vector<std::string> gone_launchers, gone_archivers;

    bool& variable(int row, bool short_form) { return short_form ? brief[row] : full[row]; }
};

bool is_text_row(int row)
{
    int type = config_table[row].type & config_type_mask;
    return type == config_text || type == config_text13;
}

// The value of a row under one of its names that is worth a line: set, and
// for a text row not its default under the short name (the shell's own PS1
// and PS2 are always set).
const char* value_to_write(int row, bool short_form)
{
    const char* value = get_variable(config_variable_name(row, short_form));
    if (value && short_form && is_text_row(row) && config_table[row].default_text &&
        std::strcmp(value, config_table[row].default_text) == 0)
        return nullptr;
    return value;
}

std::string assignment(const char* name, const char* value)
{
    std::string text = name;
    text += '=';
    text += quote_name(value);
    return text;
}

bool listed(const std::vector<std::string>& patterns, const std::string& pattern)
{
    for (const std::string& p : patterns)
        if (equal_ignore_case(p.c_str(), pattern.c_str()))
            return true;
    return false;
}

void deletions(const std::vector<missing_default>& missing, std::vector<std::string>& written, std::string& section)
{
    for (const missing_default& row : missing)
        if (!listed(written, row.pattern)) {
            written.push_back(row.pattern);
            section += row.deletion;
        }
}

// The sections of write_rc_new for the items not yet marked; each section
// with a line of its own begins with an empty line and its title.
std::string sections(unsigned categories, written_marks& marks)
{
    std::string out, section;
    auto close_section = [&](const char* title) {
        if (!section.empty()) {
            out += '\n';
            out += title;
            out += '\n';
            out += section;
        }
        section.clear();
    };
    if (categories & category_variables) {
        for (int row = 0; row < config_count; ++row)
            for (bool short_form : {false, true}) {
                const char* value = value_to_write(row, short_form);
                if (!value || marks.variable(row, short_form))
                    continue;
                marks.variable(row, short_form) = true;
                section += assignment(config_variable_name(row, short_form), value);
                section += '\n';
            }
        close_section("# shell variables definition");
    }
    // The built-in rows that are gone are deleted first, so that the file
    // read over the defaults gives the same tables.
    if (categories & category_bindings) {
        for (int key : binding_hooks.default_keys())
            if (binding_hooks.definition(key).empty() && marks.keys.insert(key).second)
                section += "bind " + quote_name(key_to_name(key, false)) + '\n';
        for (int key : binding_hooks.keys())
            if (marks.keys.insert(key).second)
                section += binding_hooks.definition(key);
        close_section("# key bind definition");
    }
    if (categories & category_launchers) {
        deletions(missing_default_launchers(), marks.gone_launchers, section);
        for (std::size_t i = 0; i < launchers.size(); ++i)
            if (!marks.launcher_rows[i]) {
                marks.launcher_rows[i] = true;
                section += launcher_definition(launchers[i]);
            }
        close_section("# launcher definition");
    }
    if (categories & category_archivers) {
        deletions(missing_default_archivers(), marks.gone_archivers, section);
        for (std::size_t i = 0; i < archivers.size(); ++i)
            if (!marks.archiver_rows[i]) {
                marks.archiver_rows[i] = true;
                section += archiver_definition(archivers[i]);
            }
        close_section("# archiver definition");
    }
    return out;
}

// ---------------------------------------------------------------------------
// Merging.

// The command text as read with "# " in front of its first line.
std::string commented_out(const std::string& text) { return "# " + text; }

std::string word_value(const syntax_word& word) { return quote_removal(word.text.data(), static_cast<int>(word.text.size())); }

// The configuration row an assignment or a name sets (of a chosen
// category), or -1.
int chosen_row(const char* name, int length, unsigned categories, bool* short_form)
{
    if (!(categories & category_variables))
        return -1;
    return config_lookup(name, length, short_form);
}

// Whether the row counts as set now under that form of its name (for a
// text row, a value other than the default).
const char* current_value(int row, bool short_form)
{
    const char* value = get_variable(config_variable_name(row, short_form));
    if (value && is_text_row(row) && config_table[row].default_text &&
        std::strcmp(value, config_table[row].default_text) == 0)
        return nullptr;
    return value;
}

// A command of nothing but assignments.
std::string merge_assignments(const command_record& command, unsigned categories, written_marks& marks)
{
    std::string written, unset_names, set_aside;
    auto append = [](std::string& to, const std::string& part) {
        if (!to.empty())
            to += ' ';
        to += part;
    };
    for (const syntax_word& word : command.words) {
        const std::string& text = word.text;
        std::size_t equals = text.find('=');
        bool short_form = false;
        int row = chosen_row(text.c_str(), static_cast<int>(equals), categories, &short_form);
        if (row < 0) {
            append(written, text);
            continue;
        }
        bool& done = marks.variable(row, short_form);
        std::string name = text.substr(0, equals);
        if (done) {
            append(set_aside, text);
            continue;
        }
        done = true;
        if (const char* value = current_value(row, short_form))
            append(written, assignment(name.c_str(), value));
        else if (config_table[row].type & config_prompt)
            append(set_aside, text);
        else
            append(unset_names, name);
    }
    std::string out;
    if (!written.empty())
        out += written + '\n';
    if (!unset_names.empty())
        out += "unset " + unset_names + '\n';
    if (!set_aside.empty())
        out += "# " + set_aside + '\n';
    return out;
}

// An `unset` command: the chosen variables now set become assignments.
std::string merge_unset(const command_record& command, const std::string& text, unsigned categories,
                        written_marks& marks)
{
    std::string assignments, rest;
    for (std::size_t i = 1; i < command.words.size(); ++i) {
        std::string name = word_value(command.words[i]);
        if (name.empty() || name[0] == '-')
            return text;  // options: copied as they stand
        bool short_form = false;
        int row = chosen_row(name.c_str(), -1, categories, &short_form);
        const char* value = row >= 0 && !marks.variable(row, short_form) ? current_value(row, short_form) : nullptr;
        if (row >= 0)
            marks.variable(row, short_form) = true;
        std::string& to = value ? assignments : rest;
        if (!to.empty())
            to += ' ';
        to += value ? assignment(name.c_str(), value) : command.words[i].text;
    }
    std::string out;
    if (!assignments.empty())
        out += assignments + '\n';
    if (!rest.empty())
        out += "unset " + rest + '\n';
    return out;
}

// A `bind`, `launch` or `arch` command: the entry's current line, the old
// text commented out when the entry is gone; nullptr when the command is
// not of a chosen category (copied as it stands).
bool merge_definition(const command_record& command, const std::string& text, unsigned categories,
                      written_marks& marks, std::string& out)
{
    std::string name = word_value(command.words[0]);
    if (command.words.size() < 2)
        return false;
    std::string subject = word_value(command.words[1]);
    bool removal = command.words.size() == 2;  // "bind KEY", "launch PATTERN": a deletion
    std::string line;
    bool first = true;
    if (name == "bind" && (categories & category_bindings)) {
        int key = key_from_name(subject.c_str(), false);
        if (key < 0)
            return false;
        line = binding_hooks.definition(key);
        first = marks.keys.insert(key).second || line.empty();
    } else if ((name == "launch" && (categories & category_launchers)) ||
               (name == "arch" && (categories & category_archivers))) {
        bool launcher = name == "launch";
        int row = launcher ? launcher_row(subject.c_str()) : archiver_row(subject.c_str());
        if (row < 0 && removal) {
            unsigned char flags = 0;
            std::string pattern = normalise_pattern(subject.c_str(), &flags);
            auto& gone = launcher ? marks.gone_launchers : marks.gone_archivers;
            if (!listed(gone, pattern))
                gone.push_back(pattern);
        }
        if (row >= 0) {
            auto& rows = launcher ? marks.launcher_rows : marks.archiver_rows;
            first = !rows[static_cast<std::size_t>(row)];
            rows[static_cast<std::size_t>(row)] = true;
            line = launcher ? launcher_definition(launchers[static_cast<std::size_t>(row)])
                            : archiver_definition(archivers[static_cast<std::size_t>(row)]);
        }
    } else {
        return false;
    }
    if (line.empty())
        out += removal ? text : commented_out(text);  // a deletion of what is gone stays true
    else
        out += first ? line : commented_out(text);    // the line written before holds it
    return true;
}

// One complete command of the old file (TEXT as read, new line included).
std::string merge_command(const std::string& text, const syntax_node* tree, unsigned categories,
                          written_marks& marks)
{
    if (!tree || tree->next || tree->kind != node_command || !tree->command ||
        tree->command->kind != command_simple || !tree->command->redirections.empty() ||
        tree->command->words.empty() || (tree->flags & node_negate) || tree->op == list_background)
        return text;
    const command_record& command = *tree->command;
    bool only_assignments = true;
    for (const syntax_word& word : command.words)
        if (!(word.flags & word_assignment))
            only_assignments = false;
    if (only_assignments)
        return merge_assignments(command, categories, marks);
    if (command.words[0].text == "unset")
        return merge_unset(command, text, categories, marks);
    std::string out;
    if (merge_definition(command, text, categories, marks, out))
        return out;
    return text;
}

// Splits TEXT into lines, each with its new line ("" after the last).
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Writes TEXT over PATH; 0, or -1 after the warning naming the file.
int write_file(const char* path, const std::string& text)
{
    if (replace_file_text(path, text, 0) == 0)  // a new file: 0666 less the process's mask
        return 0;
    show_warning(path, 0, -1);
    return -1;
}

}  // namespace

const char* config_variable_name(int row, bool short_form)
{
    const char* name = config_table[row].name;
    return short_form ? name + 3 : name;
}

std::string rc_new_text(unsigned categories)
{
    written_marks marks;
    return "# configurations by customizer\n" + sections(categories, marks);
}

std::string rc_merge_text(const std::string& old, unsigned categories)
{
    written_marks marks;
    std::string out;
    parse_state* state = new_parse_state();
    std::string command;
    for (const std::string& line : lines_of(old)) {
        command += line;
        int result = parse_line(state, line, false);
        if (result == parse_open)
            continue;
        std::unique_ptr<syntax_node> tree;
        if (result == parse_complete)
            tree = take_tree(state);
        if (command.back() != '\n')
            command += '\n';
        out += result == parse_complete ? merge_command(command, tree.get(), categories, marks) : command;
        command.clear();
    }
    if (!command.empty()) {  // a command left open at the end: kept as it was
        if (command.back() != '\n')
            command += '\n';
        out += command;
    }
    free_parse_state(state);
    std::string rest = sections(categories, marks);
    if (!rest.empty())
        out += old.empty() ? "# configurations by customizer\n" + rest
                           : "\n# additional configurations by customizer\n" + rest;
    return out;
}

int write_rc_new(const char* path, unsigned categories) { return write_file(path, rc_new_text(categories)); }

int write_rc_merge(const char* path, unsigned categories)
{
    std::string old;
    text_stream* stream = stream_open(path, "r");
    if (!stream && errno != ENOENT) {
        show_warning(path, 0, -1);
        return -1;
    }
    if (stream) {
        char buffer[4096];
        long n;
        while ((n = stream_read(buffer, sizeof buffer, stream)) > 0)
            old.append(buffer, static_cast<std::size_t>(n));
        bool failed = n < 0 || stream_error(stream);
        int saved = errno;
        stream_close(stream);
        if (failed) {
            errno = saved;
            show_warning(path, 0, -1);
            return -1;
        }
    }
    return write_file(path, rc_merge_text(old, categories));
}
