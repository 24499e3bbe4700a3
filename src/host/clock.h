// The clock: the time of day in seconds and milliseconds since 1970, local
// time under the process's TZ, the wait up to the next second boundary, and
// the tick signal that the key wait raises once a second.  Tests replace the
// time source with a fake clock.
#pragma once
#include <cstdint>

namespace host {

// Seconds and milliseconds since 1970-01-01 00:00 UTC.  With QVCLOCK set
// (seconds since 1970) when the program starts, the clock starts there.
int64_t time_now();
// What QVCLOCK's text adds to the system time read as `now_ms`: 0 when it
// is unset, empty or not a whole number.
int64_t clock_offset_ms(const char* text, int64_t now_ms);
int64_t time_now_ms();

// Broken-down local time: year as 1999, month 1-12, weekday 0 = Sunday.
struct local_time {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;
    int yearday = 0;
};
// Converts `t` under TZ (read again at every call, so an exported TZ takes
// effect).  Returns 0, or -1 when the time cannot be represented.
int local_time_of(int64_t t, local_time* out);
// The reverse: the time of a local date and time under TZ (weekday and
// yearday are not read; a second of 60 is the next minute's first).  A date
// that does not exist (31 April), or a time the clocks skip over, is
// refused; a time that happens twice is its first.  0 with *t set, or -1.
int time_of_local(const local_time& in, int64_t* t);

// Milliseconds from now up to the next whole second (1-1000).
int ms_to_next_second();

// The signal the key wait raises on every new second while it waits, and the
// synchronous raise of it (the handler runs before this returns).
extern const int tick_signal;
int raise_signal(int signal_number);

// Replaces the time source (milliseconds since 1970); null restores the
// system clock.  Returns the previous source (null for the system clock).
using clock_source = int64_t (*)();
clock_source set_clock_source(clock_source source);

}  // namespace host
