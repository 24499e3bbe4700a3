// The title line with its clock, and the tick signal that drives the clock
// while the file manager's screen shows it.
#include "browser/clock.h"
#include "browser/screen.h"

#include <cerrno>
#include <csignal>
#include <string>

#include "base/program.h"
#include "config/config.h"
#include "format/text.h"
#include "fs/rawfat/volume.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/process.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "locale/catalog.h"
#include "term/keyboard.h"
#include "term/terminal.h"

int signal_mode = 0;
int64_t clock_time = 0;
int clock_countdown = 0;

namespace {
constexpr const char distributor[] = "";
// The title line's two texts: 23 and 24 characters.
constexpr const char description[] = ": Keyboard File Manager";
constexpr const char second_text[] = " (C) the Quvola authors ";
static_assert(sizeof description - 1 == 23 && sizeof second_text - 1 == 24);

void ignore_tick(int)
{
    host::set_signal_handler(host::tick_signal, ignore_tick);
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

}  // namespace

// ---- the tick signal ------------------------------------------------------

int set_signal_mode(int mode)
{
    int previous = signal_mode;
    if (mode == signal_mode)
        return previous;
    main_process();  // remember which process owns the screen
    if (mode) {
        host::set_signal_handler(host::tick_signal, clock_handler);
        edit_tick_signal = host::tick_signal;
        rawfat::before_mount_hook = raw_status_hook;
        rawfat::count_interrupt_hook = raw_abort_hook;
        rawfat::read_interrupt_hook = raw_read_interrupt_hook;
        rawfat::damage_warning_hook = raw_damage_hook;
    } else {
        host::set_signal_handler(host::tick_signal, ignore_tick);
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
