// The file commands: copy, move, rename, delete, make directory, the find
// filter and the search of the tree below, and the attribute commands
// around the dialog of file_attributes.cpp.
//
// Renaming never replaces a file: the name is checked first for the
// question, and the rename itself refuses a target that appeared since.
// A symbolic link to a directory is deleted as a link; its tree is never
// walked.
#include "commands/file_commands.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/alloc.h"
#include "browser/screen.h"
#include "browser/tree_view.h"
#include "commands/commands.h"
#include "fileops/engine.h"
#include "fileops/primitives.h"
#include "format/format.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/paths.h"
#include "fs/rawfat/rawfat.h"
#include "locale/catalog.h"
#include "shell/expand/expand.h"
#include "term/terminal.h"

namespace {

// ---- dialogs through the engine's hooks ----

int bell()
{
    if (fileops_ui.beep)
        fileops_ui.beep();
    return 0;
}

void warn(const char* text, int error)
{
    if (fileops_ui.show_warning)
        fileops_ui.show_warning(text, error);
}

bool ask(const std::string& question)
{
    return fileops_ui.ask_yes_no && fileops_ui.ask_yes_no(question.c_str()) == 1;
}

// input_line through the hook: false when cancelled.
bool ask_line(int message, bool confirm, int cursor, const char* initial, int history, std::string& answer)
{
    if (!fileops_ui.input_line)
        return false;
    char* typed = fileops_ui.input_line(get_message(message), confirm, cursor, initial, history);
    if (!typed)
        return false;
    answer = typed;
    checked_free(typed);
    return true;
}

// A catalog question holding a precision and a name, the name cut to the
// room the screen leaves it.
std::string question_with_name(int message, const char* name)
{
    const char* text = get_message(message);
    int room = (n_columns > 1 ? n_columns : 80) - (static_cast<int>(std::strlen(text)) - 4);
    if (room < 1)
        room = 1;
    std::string question;
    format_string(question, text, room, name);
    return question;
}

// ---- hooks for the engine ----

bool expand_typed_name(const char* text, std::string& result) { return expand_path(text, result) == 0; }

// The entry the engine shows as the one being processed.
int shown_index = -1;

void show_processed_entry(dir_window& window, int index)
{
    if (&window != &cur_win() || list_is_empty(window) || n_lines <= 3 || console_handle < 0)
        return;
    int previous = shown_index >= 0 && shown_index < window.count ? shown_index : index;
    shown_index = index;
    redraw_cursor_move(previous);
    term_flush();
}

// ---- the window ----

bool is_dot_name(const std::string& name) { return name == "." || name == ".."; }

int count_marks(const dir_window& w)
{
    int n = 0;
    for (int i = 0; i < w.count; ++i)
        if (entry_is_marked(w.entries[static_cast<std::size_t>(i)]))
            ++n;
    return n;
}

const file_entry* first_marked(const dir_window& w)
{
    for (int i = 0; i < w.count; ++i)
        if (entry_is_marked(w.entries[static_cast<std::size_t>(i)]))
            return &w.entries[static_cast<std::size_t>(i)];
    return nullptr;
}

bool exists(const std::string& name)
{
    fs::file_status status;
    return fs::lstat(name.c_str(), &status) == 0;
}

// After a delete: INDEX as the delete left it, two back when it lies past
// the list; then the nearest entry that is still there, looking down first.
// The main loop finds it again by name after the re-read.
void place_cursor_after_delete(dir_window& w, int index)
{
    if (index >= w.count)
        index -= 2;
    if (index < 0)
        index = 0;
    if (w.count <= 0) {
        w.cursor = 0;
        return;
    }
    if (index >= w.count)
        index = w.count - 1;
    for (int i = index; i < w.count; ++i)
        if (exists(w.entries[static_cast<std::size_t>(i)].name)) {
            w.cursor = i;
            return;
        }
    for (int i = index - 1; i >= 0; --i)
        if (exists(w.entries[static_cast<std::size_t>(i)].name)) {
            w.cursor = i;
            return;
        }
    w.cursor = index;
}

bool has_separator(const char* path)
{
    return find_separator(path) != nullptr || std::strchr(path, '/') != nullptr;
}

// The last separator of PATH (double-byte aware), or null.
const char* last_separator_of(const char* path)
{
    const char* back = find_last_separator(path);
    const char* slash = std::strrchr(path, '/');
    return back > slash ? back : slash;
}

const char* base_name_of(const char* path)
{
    const char* cut = last_separator_of(path);
    if (cut)
        return cut + 1;
    return has_drive_prefix(path) ? path + 2 : path;
}

// A text typed by the user (or given as the argument) expanded; false after
// the warning when the expansion failed (the shell has said why).
bool expanded(const std::string& typed, std::string& result)
{
    if (expand_path(typed.c_str(), result) == 0)
        return true;
    warn(typed.c_str(), EINVAL);
    return false;
}

}  // namespace

void install_file_command_hooks()
{
    if (!fileops_ui.expand_name)
        fileops_ui.expand_name = expand_typed_name;
    if (!fileops_ui.show_entry)
        fileops_ui.show_entry = show_processed_entry;
}

// ---- copy and move ----

namespace {

// The start of every command that hands files to the engine.
void begin(dir_window& w)
{
    install_file_command_hooks();
    shown_index = w.cursor;
}

// Nothing marked and the cursor on "." or "..": nothing to take.
bool nothing_to_take(dir_window& w)
{
    if (count_marks(w) > 0)
        return false;
    const file_entry* e = cursor_entry(w);
    return !e || is_dot_name(e->name);
}

// The tree forms: the destination chosen in the tree view.
int by_tree(int (*work)(dir_window&, const char*, int))
{
    dir_window& w = cur_win();
    if (nothing_to_take(w))
        return bell();
    int hold = 0;
    char* chosen = choose_by_tree(1, &hold);
    if (!chosen)
        return 2;
    std::string destination = chosen;
    checked_free(chosen);
    begin(cur_win());
    int result = work(cur_win(), destination.c_str(), 1);
    rawfat::release_drive_hold(hold);
    return result;
}

const char* given_text(const char* argument) { return argument && *argument ? argument : nullptr; }

}  // namespace

int copy_file_command(const char* argument)
{
    dir_window& w = cur_win();
    begin(w);
    return copy_marked_or_tree(w, given_text(argument), 0);
}

int move_file_command(const char* argument)
{
    dir_window& w = cur_win();
    begin(w);
    return move_marked_or_tree(w, given_text(argument), 0);
}

int copy_tree_command(const char*) { return by_tree(copy_marked_or_tree); }

int move_tree_command(const char*) { return by_tree(move_marked_or_tree); }

// ---- rename ----

namespace {

enum { name_free = 0, name_taken = 1, name_error = -1 };

// Whether NAME may become the new name of CURRENT: free when nothing of
// that name exists (a link to nothing exists too), or when it is CURRENT's
// own name in other letter case (the rename then changes the case).
// name_taken and name_error leave the error number for the warning.
int check_new_name(const std::string& current, const std::string& name)
{
    fs::file_status there;
    if (fs::access(name.c_str(), fs::f_ok) < 0) {
        if (errno != ENOENT)
            return name_error;
        if (fs::lstat(name.c_str(), &there) < 0)
            return name_free;
    } else {
        fs::file_status own;
        if (equal_ignore_case(current.c_str(), name.c_str()) && fs::lstat(current.c_str(), &own) == 0 &&
            fs::lstat(name.c_str(), &there) == 0 && own.dev == there.dev && own.ino == there.ino &&
            (own.dev || own.ino))
            return name_free;
    }
    errno = EEXIST;
    return name_taken;
}

}  // namespace

int rename_file_command(const char* argument)
{
    dir_window& w = cur_win();
    file_entry* e = cursor_entry(w);
    if (!e || is_dot_name(e->name))
        return bell();
    std::string current = e->name;
    std::string name;
    if (given_text(argument)) {
        if (!expanded(argument, name))
            return 1;
        if (name.empty() || name == current)
            return 1;
        int check = check_new_name(current, name);
        if (check != name_free) {
            warn(name.c_str(), -1);
            return 1;
        }
    } else {
        std::string typed = current;
        for (;;) {
            if (!ask_line(50, true, 0, typed.c_str(), -1, typed) || typed.empty())
                return 1;
            if (!expanded(typed, name))
                continue;
            if (name.empty() || name == current)
                return 1;
            int check = check_new_name(current, name);
            if (check == name_free)
                break;
            if (check == name_error)
                warn(name.c_str(), -1);
            else
                warn(get_message(62), 0);
        }
    }
    if (fs::rename_noreplace(current.c_str(), name.c_str()) < 0) {
        warn(name.c_str(), -1);
        return 1;
    }
    set_target_name(has_separator(name.c_str()) ? ".." : name.c_str());
    return 4;
}

// ---- delete ----

int delete_file_command(const char*)
{
    dir_window& w = cur_win();
    begin(w);
    reset_operation();
    int marks = count_marks(w);
    int index;
    if (marks > 0) {
        if (!ask(get_message(64)))
            return 1;
        if (prepare_for_delete(w, false, marks) < 0) {
            reset_operation();
            return 1;
        }
        index = apply_to_marked(w, delete_one, 0);
    } else {
        file_entry* e = cursor_entry(w);
        if (!e || entry_is_dir(*e))
            return bell();
        if (!ask(question_with_name(63, e->name.c_str())))
            return 1;
        if (prepare_for_delete(w, false, 1) < 0) {
            reset_operation();
            return 1;
        }
        index = apply_to_marked(w, delete_one, 0);
    }
    reset_operation();
    place_cursor_after_delete(w, index);
    return 4;
}

int delete_dir_command(const char*)
{
    dir_window& w = cur_win();
    file_entry* e = cursor_entry(w);
    if (!e || !entry_is_dir(*e) || is_dot_name(e->name))
        return bell();
    std::string name = e->name;
    fs::file_status status;
    if (fs::lstat(name.c_str(), &status) < 0) {
        warn(name.c_str(), -1);
        return 1;
    }
    begin(w);
    reset_operation();
    int result;
    if (!fs::is_dir_mode(status.mode)) {
        // A link to a directory: the link goes, what it points to stays.
        if (!ask(question_with_name(63, name.c_str())))
            return 1;
        if (prepare_for_delete(w, false, 1) < 0) {
            reset_operation();
            return 1;
        }
        result = delete_one(name.c_str(), &status);
        if (result == -1)
            warn(name.c_str(), -1);
    } else {
        if (!ask(question_with_name(65, name.c_str())))
            return 1;
        if (prepare_for_delete(w, true, 1) < 0) {
            reset_operation();
            return 1;
        }
        result = walk_tree(name.c_str(), delete_one, nullptr, delete_leave_dir, walk_no_enter, 0);
    }
    reset_operation();
    int index = w.cursor;
    if (result == 0)
        ++index;
    place_cursor_after_delete(w, index);
    return 4;
}

// ---- make directory ----

int make_dir_command(const char* argument)
{
    std::string typed;
    if (argument) {
        typed = argument;
    } else if (!ask_line(41, true, -1, "", 1, typed)) {
        return 1;
    }
    std::string name;
    if (!expanded(typed, name) || name.empty())
        return 1;
    if (make_directories(name.c_str(), 0777) < 0) {
        warn(name.c_str(), -1);
        return 4;
    }
    // The cursor onto the new directory (or the first level made) when it
    // is in this directory.
    if (!has_drive_prefix(name.c_str()) && !is_path_separator(name[0])) {
        std::string first = name;
        const char* cut = find_separator(first.c_str());
        const char* slash = std::strchr(first.c_str(), '/');
        if (!cut || (slash && slash < cut))
            cut = slash;
        if (cut)
            first.resize(static_cast<std::size_t>(cut - first.c_str()));
        if (!first.empty() && !is_dot_name(first))
            set_target_name(first.c_str());
    }
    return 4;
}

// ---- find filter ----

int find_file_command(const char* argument)
{
    std::string pattern;
    if (argument) {
        pattern = argument;
    } else if (!ask_line(73, false, 0, "", -1, pattern)) {
        return 1;
    }
    if (!pattern.empty() && pattern[0] != '/' && has_separator(pattern.c_str())) {
        warn(pattern.c_str(), ENOENT);
        return 1;
    }
    dir_window& w = cur_win();
    w.find_mask = pattern;
    return 4;
}

// ---- finding a name in the tree below ----

namespace {

compiled_pattern find_pattern;
std::string found_path;
bool at_top = false;  // the next directory entered is where the search starts

// The path as the status row shows it: without a leading ".\".
const char* shown_path(const char* path)
{
    return path[0] == '.' && is_path_separator(path[1]) ? path + 2 : path;
}

int offer_match(const char* path)
{
    const char* name = base_name_of(path);
    if (!match_pattern(find_pattern, name, static_cast<int>(std::strlen(name))))
        return 0;
    if (fileops_ui.show_directory)
        fileops_ui.show_directory(shown_path(path));
    if (!ask(get_message(75)))
        return 0;
    found_path = path;
    return -2;
}

int match_file(const char* path, const fs::file_status*) { return offer_match(path); }

int match_dir(const char* path, const fs::file_status*)
{
    if (at_top) {
        at_top = false;  // where the search starts is not a find
        return 0;
    }
    return offer_match(path);
}

}  // namespace

int find_dir_command(const char* argument)
{
    std::string pattern;
    if (argument) {
        pattern = argument;
    } else if (!ask_line(74, false, -1, "", -1, pattern)) {
        return 1;
    }
    if (pattern.empty())
        return 1;
    dir_window& w = cur_win();
    begin(w);
    compile_pattern(pattern.c_str(), static_cast<int>(pattern.size()), nullptr, find_pattern);
    found_path.clear();
    const file_entry* e = cursor_entry(w);
    std::string top = e && entry_is_dir(*e) ? e->name : std::string(".");
    at_top = true;
    walk_tree(top.c_str(), match_file, match_dir, nullptr, walk_depth, 76);
    find_pattern = compiled_pattern{};
    std::string found = found_path;
    found_path.clear();
    if (found.empty())
        return 1;

    const char* cut = last_separator_of(found.c_str());
    std::string name = cut ? cut + 1 : found;
    if (cut) {
        std::string directory(found.c_str(), static_cast<std::size_t>(cut - found.c_str()));
        if (directory.empty())
            directory = "\\";
        if (directory != "." && enter_directory(directory.c_str(), true) != 4)
            return 1;
    }
    set_target_name(name.c_str());
    return 4;
}

// ---- attributes ----

namespace {

attribute_request dialog_request;

int apply_attributes_one(const char* path, const fs::file_status*)
{
    int result = set_attributes(path, dialog_request);
    if (result < 0)
        return -1;
    return result == 1 ? 1 : 0;
}

// The choice of what to change for several files: 1 the mode, 2 the time
// stamp, -1 cancelled.
int attribute_menu(int title)
{
    if (fileops_ui.show_notice)
        fileops_ui.show_notice(title);
    menu_choice choices[2] = {{get_message(95), attributes_mode_only}, {get_message(96), attributes_time_only}};
    int value = 0;
    if (!fileops_ui.select_choice || fileops_ui.select_choice(choices, 2, 0, &value) < 0)
        return -1;
    return value;
}

// The archive position means something only where the raw FAT layer keeps
// the attribute; host files never carry it.
bool archive_settable_here()
{
    int cls = name_class(nullptr);
    return cls == class_raw || cls == class_bios;
}

// The dialog until it is accepted or cancelled; an invalid date or time is
// reported and edited again.  1 accepted, 0 cancelled.
int run_dialog(attribute_editor& editor)
{
    for (;;) {
        int result = attribute_dialog(editor, dialog_request);
        if (result >= 0)
            return result;
        warn(get_message(98), 0);
    }
}

int cancelled_result(const dir_window& w) { return w.height >= 6 ? 2 : 4; }

bool anything_requested() { return (dialog_request.flags & (request_mode | request_mtime)) != 0; }

}  // namespace

int attr_file_command(const char*)
{
    dir_window& w = cur_win();
    int marks = count_marks(w);
    const file_entry* shown;
    int flags = 0;
    if (marks > 0) {
        shown = first_marked(w);
        int choice = attribute_menu(93);
        if (choice < 0)
            return 1;
        flags = choice | attributes_several;
    } else {
        shown = cursor_entry(w);
        if (!shown)
            return bell();
        fs::file_status status;
        if ((shown->flags & entry_symlink) ||
            (fs::lstat(shown->name.c_str(), &status) == 0 && fs::is_link_mode(status.mode)))
            return bell();  // a link has no attributes of its own here
    }
    attribute_editor editor;
    start_attribute_editor(editor, *shown, flags, archive_settable_here());
    if (!run_dialog(editor))
        return cancelled_result(w);
    if (!anything_requested())
        return 4;
    begin(w);
    reset_operation();
    apply_to_marked(w, apply_attributes_one, 0);
    reset_operation();
    return 4;
}

int attr_dir_command(const char*)
{
    dir_window& w = cur_win();
    file_entry* e = cursor_entry(w);
    if (!e || !entry_is_dir(*e))
        return bell();
    std::string name = e->name;
    fs::file_status status;
    if ((e->flags & entry_symlink) || fs::lstat(name.c_str(), &status) < 0 || !fs::is_dir_mode(status.mode))
        return bell();  // a link to a directory: never the tree it points to
    int choice = attribute_menu(94);
    if (choice < 0)
        return 1;
    attribute_editor editor;
    start_attribute_editor(editor, *e, choice | attributes_several | attributes_tree, archive_settable_here());
    if (!run_dialog(editor))
        return cancelled_result(w);
    if (!anything_requested())
        return 4;
    begin(w);
    reset_operation();
    walk_tree(name.c_str(), apply_attributes_one, nullptr, apply_attributes_one, walk_no_enter, 0);
    reset_operation();
    return 4;
}
