// Session globals, the two exits (the fatal error and the orderly end), the
// tick signal's owner, the clock and title line, the wait for a large
// enough screen, and the start and end records of the operation log.
//
// On the host a hang-up or a termination signal ends the session like the
// abort signal does: the terminal is restored and the end record written, so
// a closed terminal window leaves nothing behind.
#include "main/session.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/dir_list.h"
#include "browser/screen.h"
#include "config/config.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/errors.h"
#include "fs/log.h"
#include "fs/paths.h"
#include "fs/rawfat/volume.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/fs_support.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "locale/catalog.h"
#include "shell/variables.h"
#include "term/keyboard.h"
#include "term/terminal.h"

std::string program_name = "qv";
std::string program_directory;
std::string catalog_directory;
std::string code_table_directory;
std::string start_directory;
char current_dir[current_dir_size];
bool file_manager_mode = false;
bool interactive = false;
bool reading_startup = false;
int fatal_depth = 0;
int redraw_request = 0;
int signal_mode = 0;
int64_t clock_time = 0;
int clock_countdown = 0;
session_hook_table session_hooks;

namespace {
constexpr const char identification[] = "QV 0.1.0 (Quvola)";
constexpr const char distributor[] = "";
// The title line's two texts: 23 and 24 characters.
constexpr const char description[] = ": Keyboard File Manager";
constexpr const char second_text[] = " (C) the Quvola authors ";
static_assert(sizeof description - 1 == 23 && sizeof second_text - 1 == 24);

void (*cleanups[32])();
int cleanup_count = 0;
int main_pid = 0;

void ignore_tick(int)
{
    std::signal(host::tick_signal, ignore_tick);
}

void clock_handler(int)
{
    int saved = errno;
    if (main_process())
        draw_clock(redraw_request);
    errno = saved;
}

// The raw FAT layer's hooks while the screen is up: the status line before a
// mount, the key check during a long free-space count.
void raw_status_hook()
{
    if (console_handle < 0 || n_lines <= 0)
        return;
    locate(0, n_lines - 1);
    put_kanji(get_message(9));
    put_cap(CAP_CLEAR_EOL);
    place_cursor();
}

bool raw_abort_hook() { return key_available(0) != 0; }

// The reading of a long directory ends at the interrupt key or ESC.
bool raw_read_interrupt_hook() { return check_interrupt(27) != 0; }

// A damaged raw volume is told on the message row.
void raw_damage_hook(const char* text) { show_warning(text, 0, 0); }

// The minimum heights the windows need, with their separator lines.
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

namespace {

void leave_screen()
{
    if (console_handle < 0)
        return;
    if (term_flags & TERM_SCREEN_MODE) {
        put_cap(CAP_ATTR_OFF);
        if (n_lines > 0)
            locate(0, n_lines - 1);
        put_newline();
    }
    screen_mode_off();
    raw_mode_off();
    term_flush();
}

void current_directory_text(std::string& out)
{
    char buffer[current_dir_size];
    if (fs::getcwd(buffer, sizeof buffer))
        out = buffer;
    else
        out = "\\";
}

}  // namespace

bool main_process()
{
    if (main_pid == 0)
        main_pid = host::current_process_id();
    return host::current_process_id() == main_pid;
}

void add_exit_cleanup(void (*cleanup)())
{
    for (int i = 0; i < cleanup_count; ++i)
        if (cleanups[i] == cleanup)
            return;
    if (cleanup_count < 32)
        cleanups[cleanup_count++] = cleanup;
}

void run_exit_cleanups()
{
    while (cleanup_count > 0)
        cleanups[--cleanup_count]();
}

const char* version_text(int* length)
{
    // The second word of the identification string.
    const char* p = std::strchr(identification, ' ');
    while (p && *p == ' ')
        ++p;
    int n = 0;
    while (p[n] && p[n] != ' ')
        ++n;
    if (length)
        *length = n;
    return p;
}

// ---- the tick signal ------------------------------------------------------

int set_signal_mode(int mode)
{
    int previous = signal_mode;
    if (mode == signal_mode)
        return previous;
    main_process();  // remember which process owns the screen
    if (mode) {
        std::signal(host::tick_signal, clock_handler);
        edit_tick_signal = host::tick_signal;
        rawfat::before_mount_hook = raw_status_hook;
        rawfat::count_interrupt_hook = raw_abort_hook;
        rawfat::read_interrupt_hook = raw_read_interrupt_hook;
        rawfat::damage_warning_hook = raw_damage_hook;
    } else {
        std::signal(host::tick_signal, ignore_tick);
        edit_tick_signal = 0;
        rawfat::before_mount_hook = nullptr;
        rawfat::count_interrupt_hook = nullptr;
        rawfat::read_interrupt_hook = nullptr;
        rawfat::damage_warning_hook = nullptr;
    }
    signal_mode = mode;
    return previous;
}

// ---- the clock and the title line ------------------------------------------

int clock_column()
{
    return n_columns - 15 - (config.second ? 3 : 0) - (n_columns >= 80 ? 1 : 0);
}

void draw_clock(int suppress)
{
    bool read_now = false;
    if (clock_countdown != 0) {
        ++clock_time;
    } else {
        clock_time = host::time_now();
        clock_countdown = 10;
        read_now = true;
    }
    --clock_countdown;
    if (!read_now && !config.second)
        return;
    if (suppress || console_handle < 0 || !(term_flags & TERM_SCREEN_MODE))
        return;
    host::local_time t{};
    if (host::local_time_of(clock_time, &t) < 0)
        return;
    int column = clock_column();
    if (column < 0)
        return;
    // The cursor goes back where it was: on the entry, or in a prompt that
    // is being typed.
    put_cap(CAP_SAVE_CURSOR);
    locate(column, 0);
    put_cap(CAP_STANDOUT_ON);
    term_printf("%02d-%02d-%02d %02d:%02d", t.year % 100, t.month, t.day, t.hour, t.minute);
    if (config.second)
        term_printf(":%02d", t.second);
    put_cap(CAP_STANDOUT_OFF);
    put_cap(CAP_RESTORE_CURSOR);
    term_flush();
}

void draw_title_line()
{
    std::string line;
    if (n_columns >= 80)
        line += ' ';
    line += " QV";
    if (n_columns >= 58)
        line += description;
    line += " Ver.";
    int length = 0;
    const char* version = version_text(&length);
    line.append(version, static_cast<std::size_t>(length));
    if (distributor[0])
        line += '#';
    if (n_columns >= 78)
        line += second_text;
    int width = string_width(line.c_str());
    int last = n_columns;  // blanks up to the last column
    if (width < last)
        line.append(static_cast<std::size_t>(last - width), ' ');
    else
        line.resize(cut_columns(line.c_str(), last));
    locate(0, 0);
    put_cap(CAP_STANDOUT_ON);
    term_write(line.data(), line.size());
    put_cap(CAP_STANDOUT_OFF);
    clock_countdown = 0;
    draw_clock(0);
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
    for (int attempt = 0;; ++attempt) {
        const char* message = check_screen_size(min_columns, min_lines);
        if (!message && lines_needed() > n_lines)
            message = "Line size is too small for operation.";
        if (!message)
            break;
        if (attempt == 0) {
            put_cap(CAP_ATTR_OFF);
            put_cap(CAP_CLEAR_SCREEN);
            put_cap(CAP_CURSOR_HOME);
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
        take_screen_resize();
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

// ---- the operation log --------------------------------------------------------

void log_session_start(int argc, const char* const* argv)
{
    std::string args;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            args += ' ';
        args += quote_for_line(argv[i]);
    }
    args.resize(cut_bytes(args.c_str(), 255));
    int length = 0;
    const char* version = version_text(&length);
    log_message(3, "%s (%-*.*s) starts; PWD=%k; ARGS=%k", program_name.c_str(), length, length, version,
                start_directory.c_str(), args.c_str());
}

void log_session_end(int status)
{
    std::string pwd;
    current_directory_text(pwd);
    log_message(3, "%s ends; PWD=%k; STATUS=%d", program_name.c_str(), pwd.c_str(), status);
    log_close();
}

// ---- the exits ------------------------------------------------------------------

void session_end(int status)
{
    log_session_end(status);
    if (interactive && session_hooks.save_histories)
        session_hooks.save_histories();
    std::string remembered;
    bool go_back = false;
    if (!start_directory.empty()) {
        if (has_drive_prefix(start_directory.c_str()))
            change_drive(start_directory[0], false);
        if (fs::chdir(start_directory.c_str()) < 0) {
            int error = errno;
            std::fprintf(stderr, "%s: %s\n", start_directory.c_str(), error_text(error));
            std::fflush(stderr);
            char buffer[current_dir_size];
            remembered = fs::getcwd(buffer, sizeof buffer) ? buffer : "";
            go_back = !remembered.empty();
            fs::chdir("\\");
        }
    }
    start_directory.clear();
    program_name.clear();
    code_table_directory.clear();
    catalog_directory.clear();
    program_directory.clear();
    catalog_free();
    if (go_back)
        fs::chdir(remembered.c_str());
}

void session_exit(int status)
{
    if (file_manager_mode && main_process() && fatal_depth == 0)
        session_end(status);
    run_exit_cleanups();
    std::exit(status);
}

void fatal_error(const char* message)
{
    if (fatal_depth > 1)
        std::_Exit(2);
    if (fatal_depth == 1) {
        term_restore_at_exit();
        std::_Exit(2);
    }
    int error = errno;
    ++fatal_depth;
    set_signal_mode(0);
    bool main = main_process();
    if (main) {
        if (session_hooks.remove_archive_temp)
            session_hooks.remove_archive_temp();
        leave_screen();
    }
    std::string name = program_name;
    std::fputc('\a', stderr);
    std::fputs(message ? message : name.c_str(), stderr);
    if (error != 0) {
        std::fputs(": ", stderr);
        std::fputs(error_text(error), stderr);
    }
    std::fputc('\n', stderr);
    std::fflush(stderr);
    ++fatal_depth;
    if (main) {
        term_restore_at_exit();
        flush_keys();
        if (file_manager_mode)
            session_end(2);
    }
    run_exit_cleanups();
    std::exit(2);
}

// ---- signals --------------------------------------------------------------------

namespace {

void ignore_interrupt(int)
{
    std::signal(SIGINT, ignore_interrupt);
}

void fatal_signal(int signal_number)
{
    std::signal(signal_number, SIG_IGN);
    if (main_process() && fatal_depth == 0) {
        ++fatal_depth;
        if (session_hooks.remove_archive_temp)
            session_hooks.remove_archive_temp();
        if (file_manager_mode)
            log_session_end(128 + signal_number);
        leave_screen();
        term_restore_at_exit();
        flush_keys();
        run_exit_cleanups();
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// A crash (bad memory access, illegal instruction): nothing of the
// program's state can be trusted, so only the terminal is given back (with
// calls that are safe in a signal handler) before the default action.
void crash_signal(int signal_number)
{
    host::console_restore();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void install_signal_handlers()
{
    std::signal(SIGINT, ignore_interrupt);
    for (int s : {SIGABRT, SIGFPE, SIGHUP, SIGTERM, SIGQUIT})
        std::signal(s, fatal_signal);
    for (int s : {SIGSEGV, SIGBUS, SIGILL})
        std::signal(s, crash_signal);
}
