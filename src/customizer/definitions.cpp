// The pages of key bindings, launchers and archivers: their rows, and the
// editing of one entry through the operations of `bind`, `launch` and
// `arch`, so that the same checks apply.
#include <cstring>

#include "archive/launchers.h"
#include "archive/macro.h"
#include "browser/screen.h"
#include "customizer/customizer.h"
#include "customizer/internal.h"
#include "format/format.h"
#include "lineedit/dialogs.h"
#include "locale/catalog.h"
#include "term/keyboard.h"
#include "term/terminal.h"

namespace {

// Builds the list rows of the binding, launcher and archiver pages and edits one entry at a time
// through menus and questions. The launcher and archiver editors let the answers change a copy of
// the entry, turn that copy back into argument words and have run_definition pass them to the
// table's own command; bindings go through binding_hooks instead. Giving up on a question that
// must be answered returns before the table is touched. Each row function ends its list with an
// extra row for adding, which reaches the editors as a negative key or item.
constexpr int command_names = 69;  // the internal commands

std::string printed_key(int key) { return quote_name(key_to_name(key, false)); }

// KEY_F0 is left out because labels are stored from KEY_F1 on: callers index function_labels with
// key - KEY_F1 after this test, so letting KEY_F0 through would index before the first label.
bool is_function_key(int key) { return key > KEY_F0 && key <= KEY_F20; }

// A command as a page shows it: its name, or the command line.
std::string command_text(int key, bool directory)
{
    std::string line;
    int command = binding_hooks.command(key, directory, &line);
    if (command < 0)
        return "";
    // Numbers from 69 up have no name, so nullptr here means a command line, whose text the hook
    // has put in `line`.
    if (const char* name = binding_hooks.command_name(command))
        return name;
    return line;
}

// Chooses a command for KEY: an internal command's name, a command line,
// "" for the deletion of the binding (asked and answered yes), or nullopt.
std::optional<std::string> choose_command(int key, bool directory, bool* deleted)
{
    std::string title;
    format_string(title, get_message(directory ? 402 : 396), key_to_name(key, false));
    std::vector<list_row> rows;
    // The row index equals the command number for 0-68, so the choice can be used directly as a
    // command. Row 69 asks for a command line; row 70, offered for files but not for directories,
    // deletes the binding.
    for (int i = 0; i < command_names; ++i)
        rows.push_back({binding_hooks.command_name(i), ""});
    rows.push_back({get_message(398), ""});
    if (!directory)
        rows.push_back({get_message(399), ""});
    std::string current = command_text(key, directory);
    int at = 0;
    // A command line, or no command at all, matches no name and leaves the cursor on row 0.
    for (int i = 0; i < command_names; ++i)
        if (current == binding_hooks.command_name(i))
            at = i;
    int chosen = choose_from_list(title, rows, at);
    redraw_customizer();
    if (chosen < 0)
        return std::nullopt;
    if (chosen < command_names)
        return std::string(binding_hooks.command_name(chosen));
    if (chosen == command_names) {
        // The present text is offered for editing when it is a command line; the name of an
        // internal command is not, and the question starts empty.
        bool is_line = !current.empty() && binding_hooks.command(key, directory, nullptr) >= command_names;
        return ask_text(directory ? 403 : 397, is_line ? current : "");
    }
    // Deletion is reported through *deleted together with nullopt, the value that also means
    // cancelled, so a caller must test the flag first. Answering no leaves the flag alone and
    // counts as cancelling.
    if (ask_yes_no(400))
        *deleted = true;
    return std::nullopt;
}

// The words of a launcher as `launch` takes them.
std::vector<std::string> launcher_words(const launcher_entry& row)
{
    std::vector<std::string> words = {"launch"};
    // Turns the stored pattern back into the typed form: "*.zip" gives ".zip", or "/.zip" when
    // pattern_exact is set. The first character is skipped without a test, so the pattern must
    // already be normalised and not empty.
    words.push_back(((row.flags & pattern_exact) ? "/" : "") + std::string(row.pattern.c_str() + 1));
    words.push_back(row.command);
    for (const std::string& f : row.formats)
        words.insert(words.end(), {"-f", f});
    for (const std::string& p : row.ignore_patterns)
        words.insert(words.end(), {"-i", p});
    for (const std::string& p : row.error_patterns)
        words.insert(words.end(), {"-e", p});
    // A skip of 0 is expressed by leaving the option out.
    if (row.top_skip)
        words.insert(words.end(), {"-t", std::to_string(row.top_skip)});
    if (row.bottom_skip)
        words.insert(words.end(), {"-b", std::to_string(row.bottom_skip)});
    return words;
}

// Both commands are passed even when empty, because position tells them apart: an entry that can
// only unpack still needs the empty word in the pack command's place.
std::vector<std::string> archiver_words(const archiver_entry& row)
{
    return {"arch", ((row.flags & pattern_exact) ? "/" : "") + std::string(row.pattern.c_str() + 1),
            row.pack_command, row.unpack_command};
}

// Runs a table command on WORDS; 0 or -1 (the command wrote its error).
int run_definition(int (*command)(int, char**), std::vector<std::string> words)
{
    // The command takes writable char pointers, so they point into this function's own copy of the
    // words, which must not change while argv is in use. The closing nullptr is not counted in the
    // size passed.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return command(static_cast<int>(words.size()), argv.data());
}

// A list asked for entry by entry; an empty answer ends it.
std::optional<std::vector<std::string>> ask_list(int prompt, const std::vector<std::string>& current)
{
    std::vector<std::string> list;
    for (std::size_t i = 0;; ++i) {
        // Old items are offered one by one, then empty text. An empty answer also drops the old
        // items not yet reached: with a, b, c, keeping a and clearing b returns just a. Cancelling
        // discards the whole list.
        std::optional<std::string> item = ask_text(prompt, i < current.size() ? current[i] : "");
        if (!item)
            return std::nullopt;
        if (item->empty())
            return list;
        list.push_back(*item);
    }
}

std::string joined(const std::vector<std::string>& list)
{
    std::string text;
    for (const std::string& item : list)
        text += (text.empty() ? "" : " ") + quote_name(item.c_str());
    return text;
}

// The pattern asked for a new definition ("/" in front when it is to stay
// exact); nullopt when cancelled or empty.
std::optional<std::string> ask_pattern(int prompt, int exact_question, const std::string& current)
{
    std::optional<std::string> pattern = ask_text(prompt, current);
    if (!pattern || pattern->empty())
        return std::nullopt;
    // A pattern typed with "/" is already marked exact, so the question is skipped and no second
    // slash is added.
    if ((*pattern)[0] != '/' && ask_yes_no(exact_question))
        *pattern = "/" + *pattern;
    return pattern;
}

// A menu of the fields of a definition, its question on the message row.
int ask_menu_under(int question, const std::vector<int>& fields)
{
    locate(0, n_lines - 1);
    put_string(get_message(question));
    put_cap(CAP_CLEAR_EOL);
    return ask_menu(fields, 0);
}

std::string shown_pattern(const std::string& pattern, unsigned char flags)
{
    // Unlike launcher_words, this drops the first character only if it is "*", so an empty pattern
    // is accepted too. The result is in the form ask_pattern takes and returns.
    return ((flags & pattern_exact) ? "/" : "") + pattern.substr(pattern[0] == '*' ? 1 : 0);
}

}  // namespace

// The closing row has no entry in *keys; the caller adds a -1 for it so that rows and keys stay
// the same length.
std::vector<list_row> binding_rows(std::vector<int>* keys)
{
    *keys = binding_hooks.keys();
    std::vector<list_row> rows;
    for (int key : *keys) {
        std::string value = command_text(key, false);
        std::string directory = command_text(key, true);
        if (!directory.empty())
            value += "  / " + directory;
        if (is_function_key(key) && !function_labels[key - KEY_F1].empty())
            value += "  :" + function_labels[key - KEY_F1];
        rows.push_back({printed_key(key), value});
    }
    rows.push_back({"", get_message(405)});
    return rows;
}

void edit_binding(int key)
{
    if (key < 0) {
        locate(0, n_lines - 2);
        put_string(get_message(394));
        put_cap(CAP_CLEAR_EOL);
        term_flush();
        int pressed;
        do
            pressed = read_key(0, 0);
        while (pressed == KEY_NONE);
        // ESC is fixed and cannot be bound, so pressing it gives a warning, not just a silent
        // cancel.
        if (pressed == KEY_ESC) {
            show_warning(nullptr, 395, 0);
            return;
        }
        key = pressed;
    }
    bool deleted = false;
    std::optional<std::string> file_command = choose_command(key, false, &deleted);
    // Tested before file_command, which is nullopt after a deletion as well.
    if (deleted) {
        binding_hooks.unbind(key);
        return;
    }
    if (!file_command)
        return;
    std::optional<std::string> dir_command;
    if (ask_yes_no(401)) {
        // The directory list has no deletion row, so this flag stays false. Cancelling here does
        // not stop the binding: bind then gets nullptr, meaning no directory command was given. A
        // cancelled label is treated the same way.
        bool unused = false;
        dir_command = choose_command(key, true, &unused);
    }
    std::optional<std::string> label;
    if (is_function_key(key)) {
        label = ask_text(404, function_labels[key - KEY_F1]);
    }
    binding_hooks.bind(key, file_command->c_str(), dir_command ? dir_command->c_str() : nullptr,
                       label ? label->c_str() : nullptr);
}

std::vector<list_row> launcher_rows()
{
    std::vector<list_row> rows;
    for (const launcher_entry& row : launchers)
        rows.push_back({shown_pattern(row.pattern, row.flags), row.command + (row.formats.empty() ? "" : "  -f " + joined(row.formats))});
    rows.push_back({"", get_message(406)});
    return rows;
}

std::vector<list_row> archiver_rows()
{
    std::vector<list_row> rows;
    for (const archiver_entry& row : archivers)
        rows.push_back({shown_pattern(row.pattern, row.flags),
                        (row.pack_command.empty() ? get_message(440) : row.pack_command) + "  /  " +
                            (row.unpack_command.empty() ? get_message(440) : row.unpack_command)});
    rows.push_back({"", get_message(407)});
    return rows;
}

void edit_launcher(int item)
{
    launcher_entry row;
    if (item < 0) {
        std::optional<std::string> pattern = ask_pattern(408, 416, "");
        if (!pattern)
            return;
        std::optional<std::string> command = ask_text(409, "");
        if (!command || command->empty())
            return;
        row.command = *command;
        if (ask_yes_no(410)) {
            show_warning(nullptr, 428, 0);
            auto formats = ask_list(411, {});
            // Each question is asked only if the one before was answered; a cancel passes nullopt
            // down the chain, so testing `bottom` covers all five.
            auto ignore = formats ? ask_list(412, {}) : std::nullopt;
            auto errors = ignore ? ask_list(413, {}) : std::nullopt;
            auto top = errors ? ask_number(414, 0) : std::nullopt;
            auto bottom = top ? ask_number(415, 0) : std::nullopt;
            if (!bottom)
                return;
            row.formats = *formats;
            row.ignore_patterns = *ignore;
            row.error_patterns = *errors;
            // Clamped before narrowing: 300 becomes 255, where a bare cast would give 44.
            row.top_skip = static_cast<unsigned char>(std::min(*top, 255));
            row.bottom_skip = static_cast<unsigned char>(std::min(*bottom, 255));
        }
        row.pattern = normalise_pattern(pattern->c_str(), &row.flags);
        run_definition(define_launcher, launcher_words(row));
        return;
    }
    // A copy: the table itself changes only when define_launcher runs.
    row = launchers[static_cast<std::size_t>(item)];
    // Built before any field changes, since the old pattern is what finds the entry to remove. A
    // pattern without a command is the form used for removal.
    std::vector<std::string> old_words = {"launch", shown_pattern(row.pattern, row.flags)};
    int field = ask_menu_under(417, {418, 419, 420, 421, 422, 423, 424, 425});
    switch (field) {
    case 0: {
        std::optional<std::string> pattern = ask_pattern(408, 416, shown_pattern(row.pattern, row.flags));
        if (!pattern)
            return;
        // Cleared so that an exact mark from the old pattern does not carry over to the new one.
        row.flags = 0;
        row.pattern = normalise_pattern(pattern->c_str(), &row.flags);
        // The old entry has to go first, or it would remain beside the one defined under the new
        // pattern.
        run_definition(define_launcher, old_words);
        break;
    }
    case 1: {
        std::optional<std::string> command = ask_text(409, row.command);
        if (!command || command->empty())
            return;
        row.command = *command;
        break;
    }
    case 2: case 3: case 4: {
        auto& list = field == 2 ? row.formats : field == 3 ? row.ignore_patterns : row.error_patterns;
        show_warning(nullptr, 428, 0);
        // Fields 2, 3 and 4 map to prompts 411, 412 and 413, the same ones a new launcher uses.
        auto changed = ask_list(411 + field - 2, list);
        if (!changed)
            return;
        list = *changed;
        break;
    }
    case 5: case 6: {
        unsigned char& skip = field == 5 ? row.top_skip : row.bottom_skip;
        std::optional<int> n = ask_number(field == 5 ? 414 : 415, skip);
        if (!n)
            return;
        skip = static_cast<unsigned char>(std::min(*n, 255));
        break;
    }
    case 7:
        if (ask_yes_no(426))
            run_definition(define_launcher, old_words);
        // Returns instead of breaking, as the call after the switch would define the launcher
        // again.
        return;
    default:
        return;
    }
    // The whole entry is defined again, with the unchanged fields taken from the copy.
    run_definition(define_launcher, launcher_words(row));
}

void edit_archiver(int item)
{
    archiver_entry row;
    std::vector<std::string> old_words;
    int field = -1;  // a new one: every field
    if (item >= 0) {
        row = archivers[static_cast<std::size_t>(item)];
        old_words = {"arch", shown_pattern(row.pattern, row.flags)};
        field = ask_menu_under(433, {434, 435, 436, 437});
        // A cancelled menu must leave here, because below this point a negative field means a new
        // entry.
        if (field < 0)
            return;
        if (field == 3) {
            if (ask_yes_no(438))
                run_definition(define_archiver, old_words);
            return;
        }
    }
    if (field < 0 || field == 0) {
        std::optional<std::string> pattern = ask_pattern(429, 432, item < 0 ? "" : shown_pattern(row.pattern, row.flags));
        if (!pattern)
            return;
        row.flags = 0;
        row.pattern = normalise_pattern(pattern->c_str(), &row.flags);
    }
    // A new entry is asked for both commands, an existing one for the chosen command alone, and a
    // pattern change (field 0) for neither. An empty answer is accepted and clears that command.
    for (int f : {1, 2}) {
        if (field >= 0 && field != f)
            continue;
        std::string& command = f == 1 ? row.pack_command : row.unpack_command;
        std::optional<std::string> text = ask_text(f == 1 ? 430 : 431, command);
        if (!text)
            return;
        command = *text;
    }
    // One command may be missing but not both. The test comes before the old definition is
    // removed, so a refused edit leaves the entry in place.
    if (row.pack_command.empty() && row.unpack_command.empty()) {
        show_warning(nullptr, 439, 0);
        return;
    }
    if (field == 0)
        run_definition(define_archiver, old_words);
    run_definition(define_archiver, archiver_words(row));
}
