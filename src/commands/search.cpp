// Incremental search in the list: the two commands that start it and the
// step that takes every key while it runs.  The text typed is matched
// against the start of the names, letter case ignored; the cursor goes to
// the first match from the cursor on in the search direction, never
// wrapping.  The text stays for the next search: a search key given first
// searches again for it.
#include <cstdlib>
#include <string>

#include "browser/dir_list.h"
#include "browser/screen.h"
#include "commands/commands.h"
#include "commands/main_loop.h"
#include "format/format.h"
#include "format/text.h"
#include "lineedit/editor.h"
#include "locale/catalog.h"
#include "term/keyboard.h"
#include "term/terminal.h"

namespace {

constexpr std::size_t search_limit = 254;
std::string search_text;

int direction() { return search_active < 0 ? -1 : 1; }
int phase() { return std::abs(search_active); }

// The prompt (forward or backward, matched or failed) and the text, in
// standout at the start of the function-key line; the override cursor
// after it.
void draw_search_prompt(bool failed)
{
    int message = direction() > 0 ? (failed ? 113 : 111) : (failed ? 114 : 112);
    int row = n_lines - 2;
    locate(0, row);
    put_kanji_attr(get_message(message), 1);
    put_kanji(search_text.c_str());
    put_cap(CAP_CLEAR_EOL);
    override_x = string_width(get_message(message)) + string_width(search_text.c_str());
    if (override_x > n_columns - 1)
        override_x = n_columns - 1;
    override_y = row;
}

// The search ends: the function-key line comes back.
void end_search()
{
    search_active = 0;
    override_x = override_y = -1;
    draw_function_line();
}

// Looks for the text from entry `from` on in the search direction; the
// index found, or -1.
int find_from(int from)
{
    dir_window& w = cur_win();
    for (int i = from; i >= 0 && i < w.count; i += direction()) {
        const std::string& name = w.entries[static_cast<std::size_t>(i)].name;
        if (name.size() >= search_text.size() &&
            compare_ignore_case(name.c_str(), search_text.c_str(), search_text.size()) == 0)
            return i;
    }
    return -1;
}

// Removes the last character (both bytes of a double-byte one).
void drop_last_character()
{
    std::size_t i = 0, last = 0;
    while (i < search_text.size()) {
        last = i;
        int bytes = 1, columns = 0;
        char_width(search_text.c_str(), static_cast<int>(i), &bytes, &columns);
        i += static_cast<std::size_t>(bytes > 0 ? bytes : 1);
    }
    search_text.erase(last);
}

int start_search(int dir)
{
    search_active = dir;
    draw_search_prompt(false);
    return 0;
}

}  // namespace

void redraw_search_prompt()
{
    if (search_active)
        draw_search_prompt(std::abs(search_active) == 2);
}

int search_forw(const char*) { return start_search(1); }
int search_back(const char*) { return start_search(-1); }

int search_step(int key)
{
    int command = command_for_key(key);
    bool again = false;   // search from the next entry
    bool quiet = false;   // no bell when nothing matches
    if (key == KEY_BS) {
        if (!search_text.empty())
            drop_last_character();
        if (search_text.empty()) {
            end_search();
            return 0;
        }
        quiet = true;
    } else if (!search_text.empty() && (command == SEARCH_FORW || command == SEARCH_BACK)) {
        search_active = (command == SEARCH_FORW ? 1 : -1) * phase();
        again = true;
    } else {
        if (phase() == 1)
            search_text.clear();
        if (key < 0x20 || key >= KEY_NONE) {
            end_search();
            if (key == KEY_RET)
                return -1;
            if (key != KEY_ESC)
                beep();
            return 0;
        }
        if (search_text.size() < search_limit)
            search_text.push_back(static_cast<char>(key));
    }
    if (phase() == 2)
        quiet = true;
    dir_window& w = cur_win();
    int found = list_is_empty(w) ? -1 : find_from(w.cursor + (again ? direction() : 0));
    search_active = direction() * (found >= 0 ? 3 : 2);
    draw_search_prompt(found < 0);
    if (found < 0) {
        if (!quiet)
            beep();
        return 0;
    }
    w.cursor = found;
    return 1;
}
