// Program entry.  The program's name decides what it is: the stand-alone
// shell under the shell's names, the file manager under every other name.
//
// Until the file manager's main loop exists, the file manager's side is a
// small full-screen session over the terminal layer: the title with the
// program's name and version, the screen size, and the names of the keys
// pressed; "q" leaves with the terminal restored.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/console.h"
#include "main/session.h"
#include "term/keyboard.h"
#include "term/terminal.h"

namespace {

// The last component of the program's path, without its extension.
std::string name_of_program(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    std::string name(base);
    size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

// vezu, qvsh and su, each also with "-" (login) and then "r" or "R" (restricted).
bool is_shell_name(std::string name)
{
    if (!name.empty() && name[0] == '-')
        name.erase(0, 1);
    if (!name.empty() && (name[0] == 'r' || name[0] == 'R'))
        name.erase(0, 1);
    return name == "vezu" || name == "qvsh" || name == "su";
}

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

int main(int, char** argv)
{
    program_name = name_of_program(argv[0] ? argv[0] : "qv");
    if (is_shell_name(program_name)) {
        std::string message = program_name + ": the shell is not available in this build\n";
        std::fputs(message.c_str(), stderr);
        return 2;
    }
    return run_screen_session();
}
