// The title line at line 0 with the clock, and the tick signal's owner.
#pragma once
#include <cstdint>

// The tick signal's owner: 1 while the file manager's screen shows the
// clock, 0 for the shell.  Returns the previous mode.
extern int signal_mode;
int set_signal_mode(int mode);

// The clock on the title line.
extern int64_t clock_time;     // the clock's idea of the time (seconds)
extern int clock_countdown;    // ticks until the time is read again
// Called once a second: advances the clock and, unless `suppress`, draws it
// (every 10 ticks, or every tick with seconds shown).
void draw_clock(int suppress);
// The title line at line 0, then the clock read afresh.
void draw_title_line();
// The clock's column on the title line.
int clock_column();
