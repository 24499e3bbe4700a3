// The wait for a large enough screen, and the window heights shared again
// after a change of its size.
#include "browser/screen.h"

#include <cerrno>
#include <string>

#include "base/program.h"
#include "format/format.h"
#include "term/keyboard.h"
#include "term/terminal.h"
#include "variables/variables.h"

namespace {

int lines_needed()
{
    int needed = header_lines + 3 - 1;
    for (int i = 0; i < window_count; ++i) {
        int minimum = 1;
        if (i == current_window && !windows[i].tree_path.empty())
            minimum = 3;
        needed += minimum + 1;
    }
    return needed;
}

int minimum_height(int w)
{
    return (w == current_window && !windows[w].tree_path.empty()) ? 3 : 1;
}

void share_heights_again()
{
    int count = window_count;
    if (count < 1)
        return;
    int room = n_lines - header_lines - 3;
    for (int i = count - 1; i >= 0; --i) {
        int before = 0;
        for (int j = 0; j < i; ++j)
            before += windows[j].height + 1;
        int height = room - before;
        int minimum = minimum_height(i);
        if (height >= minimum) {
            windows[i].height = height;
            return;
        }
        windows[i].height = minimum;
        room = room - minimum - 1;
    }
}

}  // namespace

void export_screen_size()
{
    std::string number;
    if (get_variable("LINES")) {
        format_string(number, "%d", n_lines);
        set_variable_value("LINES", number.c_str());
    }
    if (get_variable("COLUMNS")) {
        format_string(number, "%d", n_columns);
        set_variable_value("COLUMNS", number.c_str());
    }
}

// ---- the screen size --------------------------------------------------------

void wait_screen_size(int min_columns, int min_lines)
{
    if (console_handle < 0)
        return;
    int saved_raw = raw_level;
    if (!raw_level)
        raw_mode_on(0);
    int remembered = -1;
    bool recheck = min_columns < 0 || min_lines < 0;
    if (recheck) {
        min_columns = 34;
        min_lines = 0;
        remembered = n_lines;
        ++suppress_modes;
    }
    bool resized = false;  // the size changed while the messages were shown
    for (int attempt = 0;; ++attempt) {
        const char* message = check_screen_size(min_columns, min_lines);
        if (!message && lines_needed() > n_lines)
            message = "Line size is too small for operation.";
        if (!message)
            break;
        // A terminal that changed size keeps its old rows wherever they
        // land: the messages start again on a clear screen.
        if (attempt == 0 || resized) {
            put_cap(CAP_ATTR_OFF);
            put_cap(CAP_CLEAR_SCREEN);
            put_cap(CAP_CURSOR_HOME);
            if (attempt == 0)
                flush_keys();
        }
        if (attempt % 2 == 0)
            put_attr(message, 1);
        else
            put_string("Terminate with the ESC key, or widen a screen.");
        put_cap(CAP_BELL);
        put_newline();
        term_flush();
        // Wait for a key or a change of size (a second at most) before the
        // next look, so the wait uses no processor time.
        if (wait_for_key(1000) > 0 && key_available(0)) {
            int key = read_key(0, 0);
            if (key == KEY_ESC) {
                if (recheck)
                    --suppress_modes;
                errno = 0;
                fatal_error("Interrupted by the ESC key.");
            }
        }
        resized = take_screen_resize();
    }
    if (recheck)
        --suppress_modes;
    if (!saved_raw)
        raw_mode_off();
    export_screen_size();
    update_header_lines();
    if (n_lines != remembered)
        share_heights_again();
}

bool handle_screen_resize()
{
    if (!take_screen_resize())
        return false;
    wait_screen_size(-1, -1);
    redraw_everything();
    return true;
}
