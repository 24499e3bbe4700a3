// The engine's default dialogs and screen writes: the line editor's dialogs,
// and the rows above the input row for the title, the walked directory and
// the progress bar.
#include <string>

#include "fileops/engine.h"
#include "format/format.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "locale/catalog.h"
#include "term/terminal.h"

namespace {

constexpr int escape_key = 27;

// Sizes too small to be usable fall back to 80 by 25, so the widths and rows computed below stay
// positive.
int screen_columns() { return n_columns > 1 ? n_columns : 80; }
int screen_lines() { return n_lines > 3 ? n_lines : 25; }

char* ask_line(const char* prompt, bool confirm, int cursor, const char* initial, int history_kind)
{
    return input_line(prompt, confirm, cursor, initial, history_kind);
}

// The question goes in as an argument, so a percent sign in it is not read as a conversion.
int ask(const char* question) { return ask_yes_no("%k", question); }

// What this operation drew above the message row: the title or walked
// directory (the row above the input row) and a menu (the input row).  A
// message that ends or interrupts the work clears them first, so that
// nothing of the dialog stays under it.
bool title_drawn = false;
bool menu_drawn = false;

void clear_drawn_rows()
{
    if (title_drawn) {
        locate(0, screen_lines() - 3);
        put_cap(CAP_CLEAR_EOL);
    }
    if (menu_drawn) {
        locate(0, screen_lines() - 2);
        put_cap(CAP_CLEAR_EOL);
    }
    title_drawn = menu_drawn = false;
}

int choose(const menu_choice* choices, int count, int current, int* value)
{
    menu_drawn = true;
    return select_choice(choices, count, current, value);
}

void warning(const char* text, int error)
{
    clear_drawn_rows();
    show_warning(text, 0, error);
}

int interrupted() { return check_interrupt(escape_key); }

int interrupt_pending() { return interrupt_requested(escape_key); }

void interrupt_report()
{
    clear_drawn_rows();
    report_interrupt();
}

void ring() { beep(); }

// The row above the input row.
void title_row(const char* text)
{
    title_drawn = true;
    locate(0, screen_lines() - 3);
    put_cap(CAP_CLEAR_EOL);
    term_printf("%^.*k", screen_columns() - 1, text);
    term_flush();
}

void directory_row(const char* path)
{
    title_drawn = true;
    locate(0, screen_lines() - 3);
    put_cap(CAP_CLEAR_EOL);
    term_printf("[%^.*k]", screen_columns() - 2, path);
    term_flush();
}

void notice_row(int message)
{
    locate(0, screen_lines() - 1);
    put_cap(CAP_CLEAR_EOL);
    term_printf("%^.*k", screen_columns() - 1, get_message(message));
    term_flush();
}

// CELLS must not be negative. With 3 cells of 10 the row reads "ooo.......", and the cursor rests
// at column 3.
void progress_row(int row, int cells, int width)
{
    std::string bar(static_cast<std::size_t>(cells), 'o');
    // Without the test, more cells than WIDTH would turn into a huge unsigned count.
    bar.append(static_cast<std::size_t>(width > cells ? width - cells : 0), '.');
    locate(0, row);
    term_write(bar.data(), bar.size());
    locate(cells, row);
    term_flush();
}

void remember(const char* path)
{
    if (editor_hooks.history_add_unique)
        editor_hooks.history_add_unique(1, path);
}

}  // namespace

fileops_hooks fileops_ui = {ask_line, ask,     choose,       warning, interrupted, ring, title_row, directory_row,
                            notice_row, progress_row, nullptr, nullptr, remember, interrupt_pending, interrupt_report};

void reset_fileops_ui()
{
    fileops_ui = fileops_hooks{ask_line, ask,     choose,       warning, interrupted, ring, title_row, directory_row,
                               notice_row, progress_row, nullptr, nullptr, remember, interrupt_pending, interrupt_report};
}
