// A terminal-layer viewer for the screen tests: a full-screen session over
// the terminal and keyboard layers that shows the screen size and the names
// of the keys pressed; "q" leaves with the terminal restored.  It lets the
// tests watch the key decoder and the size query in a real terminal without
// the file manager on top.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/program.h"
#include "host/console.h"
#include "main/session.h"
#include "term/keyboard.h"
#include "term/terminal.h"

namespace {

// A hang-up or a kill must still leave the terminal as it was found.
void on_fatal_signal(int signal_number)
{
    std::signal(signal_number, SIG_DFL);
    host::console_restore();
    std::raise(signal_number);
}

std::string keys_line = "Keys:";

void draw_screen(const char* size_message)
{
    put_cap(CAP_ATTR_OFF);
    put_cap(CAP_CLEAR_SCREEN);
    locate(0, 0);
    int length = 0;
    const char* version = version_text(&length);
    std::string title = " " + program_name + " Ver." + std::string(version, static_cast<size_t>(length));
    if (static_cast<int>(title.size()) < n_columns)
        title.append(static_cast<size_t>(n_columns - static_cast<int>(title.size())), ' ');
    put_attr(title.substr(0, static_cast<size_t>(n_columns)).c_str(), 1);
    locate(0, 1);
    if (size_message)
        put_string(size_message);
    else
        term_printf("Screen: %dx%d", n_columns, n_lines);
    locate(0, 2);
    put_string(keys_line.c_str());
    locate(0, 3);
    put_string("Press q to quit.");
    locate(0, 2);
    term_flush();
}

void show_key(int key)
{
    std::string name = key_to_name(key, false);
    if (static_cast<int>(keys_line.size() + 1 + name.size()) >= n_columns)
        keys_line = "Keys:";
    keys_line += " " + name;
    locate(0, 2);
    put_string(keys_line.c_str());
    put_cap(CAP_CLEAR_EOL);
    term_flush();
}

int run_screen_session()
{
    for (int s : {SIGHUP, SIGTERM, SIGQUIT, SIGABRT, SIGFPE})
        std::signal(s, on_fatal_signal);
    term_setup(0);
    term_caps_init(std::getenv("TERM"));
    raw_mode_on(0);
    screen_mode_on();
    if (const char* message = check_screen_size(34, 8)) {
        errno = 0;
        fatal_error(message);
    }
    draw_screen(nullptr);
    for (;;) {
        int key = read_key(0, 0);
        if (key == 'q')
            break;
        if (key == KEY_NONE) {
            if (take_screen_resize())
                draw_screen(check_screen_size(34, 8));
            continue;
        }
        show_key(key);
    }
    locate(0, n_lines - 1);
    put_newline();
    term_exit(0);
}

}  // namespace

int main()
{
    fill_hook_tables();
    program_name = "qv";
    return run_screen_session();
}
