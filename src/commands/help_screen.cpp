// The help screen and the file-system information command: key_label,
// show_help, and the HELP_MESSAGE and INFO_FILESYS handlers.
//
// Every internal command but the bell and the no-operation owns one slot of
// the help page, left and right halves in turn; a slot shows the command's
// first two key labels and its help text, or stays empty (a command without
// a labelled key, or one not allowed in the archive window shown).
#include "commands/help_screen.h"

#include <string>

#include "base/alloc.h"
#include "browser/dir_list.h"
#include "browser/info_screen.h"
#include "browser/screen.h"
#include "commands/commands.h"
#include "format/format.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "locale/catalog.h"
#include "shell/expand/expand.h"
#include "term/keyboard.h"
#include "term/terminal.h"

namespace {

// The messages naming the four arrow keys.
constexpr struct {
    int key;
    int message;
} arrow_labels[] = {
    {KEY_UP,    195},
    {KEY_DOWN,  196},
    {KEY_RIGHT, 197},
    {KEY_LEFT,  198},
};

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Appends the labels of the first two keys bound to COMMAND (the rows for
// files first, then those for directories); the number of labels.
int command_labels(int command, std::string labels[2])
{
    int count = 0;
    for (int pass = 0; pass < 2 && count < 2; ++pass)
        for (const bind_entry& b : key_bindings) {
            if (count >= 2)
                break;
            if ((pass == 0 ? b.file_cmd : b.dir_cmd) == command && key_label(labels[count], b.key))
                ++count;
        }
    return count;
}

}  // namespace

int key_label(std::string& buffer, int key)
{
    std::string label;
    if (key >= KEY_F0 + 1 && key <= KEY_F0 + 20) {
        format_string(label, "F%-6d", key - KEY_F0);
    } else if (key >= KEY_ALT + 'a' && key <= KEY_ALT + 'z') {
        format_string(label, "Alt-%c  ", key - KEY_ALT - 'a' + 'A');
    } else if (key >= 128 && key <= 255 && is_letter(key & 0x7F)) {
        format_string(label, "Alt-%c  ", key & 0x7F);
    } else {
        const char* name = nullptr;
        for (const auto& a : arrow_labels)
            if (a.key == key)
                name = get_message(a.message);
        if (!name)
            name = key_short_name(key);
        if (name)
            format_string(label, "%-*.*k", 7, 7, name);
        else if (key > 255 || key < 0)
            return 0;
        else if (key >= 0xA1 && key <= 0xDF)
            format_string(label, "'%c'    ", key);
        else if (key < 32 || key == 127)
            format_string(label, "Ctrl-%c ", (key + 64) & 127);
        else if (key & 0x80)
            return 0;
        else
            format_string(label, "'%c'    ", key);
    }
    buffer += label;
    return 1;
}

namespace {

bool help_archive_mode = false;  // only the archive window's commands show

// The page of slots that begins with command FIRST, as many as the window's
// rows hold.
int draw_help_page(int first, int* next)
{
    int row = begin_window_page();
    bool left = true;
    int command = first;
    for (; command < command_count; ++command) {
        if (command == WARNING_BELL || command == NO_OPERATION)
            continue;
        if (left && window_page_full(row))
            break;
        int column = left ? 0 : n_columns / 2;
        locate_window_row(row, left);
        locate(column, window_top(current_window) + row);
        std::string labels[2];
        int count = (help_archive_mode && !(command_table[command].cmd_flags & cmd_archive))
                        ? 0 : command_labels(command, labels);
        if (count > 0) {
            // Cut to its half, so that a long help text never runs into
            // the right slot or wraps at the screen's edge.
            std::string entry;
            format_string(entry, "%*s%k%k: %k", count == 1 ? 9 : 2, "",
                          labels[0].c_str(), labels[1].c_str(), get_message(command_table[command].help_message));
            std::string shown;
            format_string(shown, "%.*k", n_columns / 2 - 1, entry.c_str());
            put_string(shown.c_str());
        }
        if (!left)
            ++row;
        left = !left;
    }
    // A last entry in a left slot still belongs to the page shown.
    if (!left)
        ++row;
    *next = command;
    return row;
}

}  // namespace

void show_help(bool archive_mode)
{
    help_archive_mode = archive_mode;
    show_window_pages(command_count, draw_help_page);
}

int help_message(const char*)
{
    show_help(in_archive(cur_win()));
    return 2;
}

int info_filesys(const char* argument)
{
    std::string path;
    if (argument && *argument) {
        path = argument;
    } else {
        char* answer = input_line(get_message(100), false, -1, "", 1);
        if (!answer)
            return 1;
        std::string typed = answer;
        checked_free(answer);
        if (expand_path(typed.c_str(), path) < 0) {
            show_warning(typed.c_str(), 0, -1);
            return 1;
        }
        if (path.empty())
            path = ".";
    }
    return show_fs_info(path.c_str()) ? 3 : 1;
}
