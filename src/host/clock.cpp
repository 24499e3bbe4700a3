// The clock: system time through clock_gettime, local time through
// localtime_r, the tick signal (SIGALRM, raised synchronously by the key
// wait, never by a timer), and the replaceable time source for tests; the
// environment variable QVCLOCK sets the starting time of a whole run.
#include "host/clock.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

namespace host {

namespace {

clock_source fake_source = nullptr;

int64_t system_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// QVCLOCK=<seconds since 1970> in the environment at start sets the clock
// to that time, running on from there: screen tests show a known date.
int64_t start_offset_ms()
{
    static const int64_t offset = clock_offset_ms(std::getenv("QVCLOCK"), system_ms());
    return offset;
}

// The zone is read at the first local time and again only when TZ has
// changed since (unset and set count as different): the system zone file is
// not looked at for every time shown.
void zone_in_use()
{
    static bool read = false;
    static bool was_set = false;
    static std::string was;
    const char* tz = std::getenv("TZ");
    if (read && was_set == (tz != nullptr) && (!tz || was == tz))
        return;
    tzset();
    read = true;
    was_set = tz != nullptr;
    was = tz ? tz : "";
}

}  // namespace

int64_t clock_offset_ms(const char* text, int64_t now_ms)
{
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    long long seconds = std::strtoll(text, &end, 10);
    return *end ? 0 : static_cast<int64_t>(seconds) * 1000 - now_ms;
}

int64_t time_now_ms()
{
    if (fake_source)
        return fake_source();
    return system_ms() + start_offset_ms();
}

int64_t time_now()
{
    int64_t ms = time_now_ms();
    // Floor division, so that times before 1970 stay in their own second.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

int local_time_of(int64_t t, local_time* out)
{
    time_t value = static_cast<time_t>(t);
    tm parts{};
    zone_in_use();
    if (!localtime_r(&value, &parts))
        return -1;
    out->year = parts.tm_year + 1900;
    out->month = parts.tm_mon + 1;
    out->day = parts.tm_mday;
    out->hour = parts.tm_hour;
    out->minute = parts.tm_min;
    out->second = parts.tm_sec;
    out->weekday = parts.tm_wday;
    out->yearday = parts.tm_yday;
    return 0;
}

int time_of_local(const local_time& in, int64_t* t)
{
    zone_in_use();
    // mktime moves a time in the gap of a change of the clocks and takes a
    // time that happens twice by the dst hint: try both hints and keep the
    // earliest value whose wall-clock reading comes back unchanged.
    bool found = false;
    time_t best = 0;
    for (int dst = 0; dst <= 1; ++dst) {
        tm parts{};
        parts.tm_year = in.year - 1900;
        parts.tm_mon = in.month - 1;
        parts.tm_mday = in.day;
        parts.tm_hour = in.hour;
        parts.tm_min = in.minute;
        parts.tm_sec = in.second;
        parts.tm_isdst = dst;
        time_t value = mktime(&parts);
        // A leap second reads back as the second before it plus one.
        time_t check = in.second == 60 ? value - 1 : value;
        tm back{};
        if (!localtime_r(&check, &back))
            continue;
        if (back.tm_year != in.year - 1900 || back.tm_mon != in.month - 1 || back.tm_mday != in.day ||
            back.tm_hour != in.hour || back.tm_min != in.minute || back.tm_sec != (in.second == 60 ? 59 : in.second))
            continue;
        if (!found || value < best)
            best = value;
        found = true;
    }
    if (!found)
        return -1;
    *t = static_cast<int64_t>(best);
    return 0;
}

int ms_to_next_second()
{
    int64_t ms = time_now_ms() % 1000;
    if (ms < 0)
        ms += 1000;
    return static_cast<int>(1000 - ms);
}

const int tick_signal = SIGALRM;

int raise_signal(int signal_number)
{
    return std::raise(signal_number);
}

clock_source set_clock_source(clock_source source)
{
    clock_source previous = fake_source;
    fake_source = source;
    return previous;
}

}  // namespace host
