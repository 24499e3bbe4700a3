// The customizer's screen: seven pages side by side as tabs, each a list of
// rows with a cursor, a help line for the row or page, and `customize`, the
// entry of the EDIT_CONFIG command.
#include <cerrno>

#include "browser/screen.h"
#include "config/config.h"
#include "customizer/customizer.h"
#include "customizer/internal.h"
#include "format/format.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "locale/catalog.h"
#include "term/keyboard.h"
#include "term/terminal.h"

namespace {

constexpr int page_count = 7;
constexpr int page_titles[page_count] = {293, 294, 295, 296, 297, 298, 299};
constexpr int label_width = 14;
constexpr int first_list_row = 2;  // below the tabs and the list's title

// The state of the screen while the customizer runs.
struct screen_state {
    int page = 0;
    int cursor[page_count] = {};
    std::vector<list_row> rows;    // of the current page, or of a list being chosen from
    std::vector<int> items;        // what each row of the page stands for (-1: the empty row)
    std::string title;             // the row below the tabs
    int help_message = 0;          // the help line: this message, or the row's description
    bool on_page = true;           // false while a list of choices is shown
    int cursor_row = 0;
    int top = 0;
};
screen_state screen;

int list_height() { return n_lines - first_list_row - 2 > 1 ? n_lines - first_list_row - 2 : 1; }

// The tabs from the first one on, or, on a screen too narrow for them all,
// from the one that leaves the current tab in view.
void draw_tabs()
{
    int width[page_count];
    for (int i = 0; i < page_count; ++i)
        width[i] = 1 + string_width(get_message(page_titles[i]));
    int first = 0, shown = 0;
    for (int i = 0; i <= screen.page; ++i)
        shown += width[i];
    while (first < screen.page && shown > n_columns - 1)
        shown -= width[first++];
    locate(0, 0);
    int room = n_columns - 1;
    for (int i = first; i < page_count && room > 0; ++i) {
        printf_attr("/%^.*k", i == screen.page, room - 1, get_message(page_titles[i]));
        room -= width[i];
    }
    put_cap(CAP_CLEAR_EOL);
}

void draw_list()
{
    int height = list_height();
    if (screen.cursor_row < screen.top)
        screen.top = screen.cursor_row;
    if (screen.cursor_row >= screen.top + height)
        screen.top = screen.cursor_row - height + 1;
    locate(0, 1);
    term_printf("%^.*k", n_columns - 1, screen.title.c_str());
    put_cap(CAP_CLEAR_EOL);
    int value_width = n_columns - label_width - 3;
    for (int i = 0; i < height; ++i) {
        locate(0, first_list_row + i);
        std::size_t at = static_cast<std::size_t>(screen.top + i);
        if (at < screen.rows.size()) {
            const list_row& row = screen.rows[at];
            bool current = static_cast<int>(at) == screen.cursor_row;
            if (row.value.empty() && !screen.on_page)  // a list of choices: the whole width
                printf_attr(" %^-*.*k", current, n_columns - 2, n_columns - 2, row.label.c_str());
            else
                printf_attr(" %^-*.*k %^-*.*k", current, label_width, label_width, row.label.c_str(), value_width,
                            value_width, row.value.c_str());
        }
        put_cap(CAP_CLEAR_EOL);
    }
}

void draw_help()
{
    int message = screen.help_message;
    if (screen.on_page && screen.page == 0 && !screen.items.empty())
        message = config_table[screen.items[static_cast<std::size_t>(screen.cursor_row)]].description_message;
    locate(0, n_lines - 2);
    put_cap(CAP_CLEAR_EOL);
    locate(0, n_lines - 1);
    term_printf("%^.*k", n_columns - 1, message ? get_message(message) : "");
    put_cap(CAP_CLEAR_EOL);
}

void draw()
{
    draw_tabs();
    draw_list();
    draw_help();
    term_flush();
}

// The rows of the current page.
void fill_page()
{
    screen.rows.clear();
    screen.items.clear();
    screen.title.clear();
    switch (screen.page) {
    case 0:
        for (int row = 0; row < config_count; ++row) {
            if (config.basiccustom && !(config_table[row].type & config_basic))
                continue;
            screen.rows.push_back({config_variable_name(row, true), config_row_text(row)});
            screen.items.push_back(row);
        }
        break;
    case 1:
        screen.rows = binding_rows(&screen.items);
        screen.items.push_back(-1);
        break;
    case 3:
    case 4:
        screen.rows = screen.page == 3 ? launcher_rows() : archiver_rows();
        for (std::size_t i = 0; i + 1 < screen.rows.size(); ++i)
            screen.items.push_back(static_cast<int>(i));
        screen.items.push_back(-1);
        break;
    case 6:
        for (int i = 0; i < 5; ++i) {
            screen.rows.push_back({file_action_names[i], ""});
            screen.items.push_back(i);
        }
        break;
    default:  // nothing to set on this system
        screen.rows.push_back({"", ""});
        screen.items.push_back(-1);
        break;
    }
    // The heads of the columns.
    const int heads[page_count][2] = {{357, 358}, {376, 377}, {0, 0}, {380, 381}, {380, 382}, {0, 0}, {384, 0}};
    if (heads[screen.page][0])
        format_string(screen.title, " %-*.*k %k", label_width, label_width, get_message(heads[screen.page][0]),
                      heads[screen.page][1] ? get_message(heads[screen.page][1]) : "");
    screen.help_message = screen.page ? 456 + screen.page : 0;
    int& cursor = screen.cursor[screen.page];
    if (cursor >= static_cast<int>(screen.rows.size()))
        cursor = static_cast<int>(screen.rows.size()) - 1;
    screen.cursor_row = cursor;
    screen.on_page = true;
}

// Runs the row under the cursor.
void choose_row()
{
    int item = screen.items[static_cast<std::size_t>(screen.cursor_row)];
    switch (screen.page) {
    case 0: edit_config_row(item); break;
    case 1: edit_binding(item); break;
    case 3: edit_launcher(item); break;
    case 4: edit_archiver(item); break;
    case 6: run_file_action(item); break;
    default: break;
    }
}

// A key that moves the cursor of a list; true when it was one.
bool move_cursor(int key, int count)
{
    int& at = screen.cursor_row;
    int height = list_height();
    switch (key) {
    case KEY_UP: at = at > 0 ? at - 1 : count - 1; return true;
    case KEY_DOWN: at = at + 1 < count ? at + 1 : 0; return true;
    case KEY_PPAGE: at = at > height ? at - height : 0; return true;
    case KEY_NPAGE: at = at + height < count ? at + height : count - 1; return true;
    case KEY_HOME: case KEY_BEG: at = 0; return true;
    case KEY_END: case KEY_EOL: at = count - 1; return true;
    default: return false;
    }
}

// The screen changed size: the file manager's windows are laid out again
// for when the customizer ends, and the customizer is drawn afresh.
void screen_resized()
{
    wait_screen_size(-1, -1);
    put_cap(CAP_ATTR_OFF);
    put_cap(CAP_CLEAR_SCREEN);
    draw();
}

// The next key; a change of the screen's size draws the customizer again.
int next_key()
{
    int key;
    while ((key = read_edit_key(0, 1)) == KEY_NONE)
        if (take_screen_resize())
            screen_resized();
    return key;
}

// While the pages are up, a dialog on their rows that sees the screen change
// size, or that covered more than its own rows, has the customizer drawn
// again instead of the file lists it would otherwise draw.
struct customizer_editor_hooks {
    void (*kept_resized)() = editor_hooks.screen_resized;
    void (*kept_redraw)() = editor_hooks.redraw_screen;
    customizer_editor_hooks()
    {
        editor_hooks.screen_resized = screen_resized;
        editor_hooks.redraw_screen = draw;
    }
    ~customizer_editor_hooks()
    {
        editor_hooks.screen_resized = kept_resized;
        editor_hooks.redraw_screen = kept_redraw;
    }
    customizer_editor_hooks(const customizer_editor_hooks&) = delete;
    customizer_editor_hooks& operator=(const customizer_editor_hooks&) = delete;
};

void run_pages()
{
    fill_page();
    put_cap(CAP_CLEAR_SCREEN);
    for (;;) {
        draw();
        int key = next_key();
        if (move_cursor(key, static_cast<int>(screen.rows.size()))) {
            screen.cursor[screen.page] = screen.cursor_row;
            continue;
        }
        if (key == KEY_ESC)
            return;
        if (key == KEY_RIGHT || key == KEY_TAB || key == KEY_LEFT) {
            screen.page = (screen.page + (key == KEY_LEFT ? page_count - 1 : 1)) % page_count;
            fill_page();
            continue;
        }
        if (key == KEY_RET || key == KEY_ENTER) {
            choose_row();
            fill_page();
            continue;
        }
        beep();
    }
}

}  // namespace

int choose_from_list(const std::string& title, const std::vector<list_row>& rows, int current)
{
    screen_state kept = screen;
    screen.rows = rows;
    screen.title = title;
    screen.on_page = false;
    screen.help_message = 0;
    screen.cursor_row = current;
    screen.top = 0;
    int chosen = -1;
    for (;;) {
        draw();
        int key = next_key();
        if (move_cursor(key, static_cast<int>(rows.size())))
            continue;
        if (key == KEY_ESC)
            break;
        if (key == KEY_RET || key == KEY_ENTER) {
            chosen = screen.cursor_row;
            break;
        }
        beep();
    }
    screen = kept;
    return chosen;
}

void redraw_customizer() { draw(); }

int customize(const char* name)
{
    if (name && *name) {
        int row = config_lookup(name, -1);
        if (row < 0) {
            errno = EINVAL;
            show_warning(name, 0, EINVAL);
            return 1;
        }
        edit_config_row(row);
        return 4;
    }
    take_snapshot();
    screen = screen_state();
    customizer_editor_hooks hooks;
    run_pages();
    return 4;
}
