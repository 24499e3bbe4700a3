// The clock: local time under TZ, the wait to the next second, the fake source.
#include "host/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The clock source is a plain function pointer with no argument, so a test hands it the time
// through this variable and must set it before each reading.
int64_t fixed_ms = 0;
int64_t fixed_clock() { return fixed_ms; }

TEST(Clock, LocalTimeFollowsTZ)
{
    struct row {
        const char* tz;
        int64_t t;
        int year, month, day, hour, minute, second, weekday;
    };
    // 951782399 is one second before midnight UTC; nine hours ahead that is 08:59:59 on the 29th.
    // 1710054000 is 07:00 UTC, the instant when 02:00 EST becomes 03:00 EDT. Weekdays count from
    // Sunday as 0.
    constexpr row rows[] = {
        {"UTC", 0, 1970, 1, 1, 0, 0, 0, 4},
        {"UTC", 951782400, 2000, 2, 29, 0, 0, 0, 2},           // leap day
        {"JST-9", 951782399, 2000, 2, 29, 8, 59, 59, 2},
        {"EST5EDT,M3.2.0,M11.1.0", 1710054000, 2024, 3, 10, 3, 0, 0, 0},  // just after the change
        {"UTC", 4102444800, 2100, 1, 1, 0, 0, 0, 5},           // beyond 32 bits
    };
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv; afterwards `old` only tells an
    // unset TZ from an empty one.
    std::string saved = old ? old : "";
    for (const row& r : rows) {
        // Only the environment changes, with no tzset here, so the conversion itself has to notice
        // the new zone.
        setenv("TZ", r.tz, 1);
        host::local_time lt;
        ASSERT_EQ(host::local_time_of(r.t, &lt), 0) << r.tz << " " << r.t;
        EXPECT_EQ(lt.year, r.year) << r.t;
        EXPECT_EQ(lt.month, r.month) << r.t;
        EXPECT_EQ(lt.day, r.day) << r.t;
        EXPECT_EQ(lt.hour, r.hour) << r.t;
        EXPECT_EQ(lt.minute, r.minute) << r.t;
        EXPECT_EQ(lt.second, r.second) << r.t;
        EXPECT_EQ(lt.weekday, r.weekday) << r.t;
    }
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
}

// The zone is read again only when TZ changes: every change (set, another
// value, unset) still shows at once, as a fresh read of the zone shows it.
TEST(Clock, LocalTimeSeesEveryChangeOfTZ)
{
    const char* zones[] = {"UTC", "JST-9", "EST5EDT,M3.2.0,M11.1.0", "NPT-5:45", nullptr};
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    std::srand(19);
    for (int step = 0; step < 300; ++step) {
        const char* zone = zones[std::rand() % 5];
        if (zone)
            setenv("TZ", zone, 1);
        else
            unsetenv("TZ");
        time_t t = static_cast<time_t>(std::rand()) * 3;
        host::local_time lt;
        ASSERT_EQ(host::local_time_of(t, &lt), 0);
        tzset();
        tm fresh{};
        ASSERT_NE(localtime_r(&t, &fresh), nullptr);
        EXPECT_EQ(lt.hour * 60 + lt.minute, fresh.tm_hour * 60 + fresh.tm_min) << (zone ? zone : "(unset)") << " " << t;
        EXPECT_EQ(lt.day, fresh.tm_mday) << (zone ? zone : "(unset)") << " " << t;
    }
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
}

TEST(Clock, LocalDateAndTimeBackToATimeValue)
{
    struct row {
        const char* tz;
        int year, month, day, hour, minute, second;
        int result;
        int64_t t;
    };
    // Status and value are separate since -1 is also a valid time. For the repeated 01:30, the
    // first pass is still EDT, 05:30 UTC; the second would be 3600 seconds later.
    constexpr row rows[] = {
        {"UTC", 1970, 1, 1, 0, 0, 0, 0, 0},
        {"UTC", 1969, 12, 31, 23, 59, 59, 0, -1},                      // the one value mktime also uses for errors
        {"JST-9", 2000, 2, 29, 8, 59, 59, 0, 951782399},
        {"UTC", 1999, 12, 31, 23, 59, 60, 0, 946684800},               // a leap second is the next minute
        {"UTC", 2023, 4, 31, 12, 0, 0, -1, 0},                         // no 31 April
        {"UTC", 2023, 2, 29, 12, 0, 0, -1, 0},
        {"EST5EDT,M3.2.0,M11.1.0", 2024, 3, 10, 2, 30, 0, -1, 0},      // skipped by the change
        {"EST5EDT,M3.2.0,M11.1.0", 2024, 11, 3, 1, 30, 0, 0, 1730611800},  // twice: the first
        {"UTC", 2100, 1, 1, 0, 0, 0, 0, 4102444800},
    };
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    for (const row& r : rows) {
        setenv("TZ", r.tz, 1);
        host::local_time lt;
        lt.year = r.year;
        lt.month = r.month;
        lt.day = r.day;
        lt.hour = r.hour;
        lt.minute = r.minute;
        lt.second = r.second;
        // A value that no row expects, so a success that stores nothing is caught.
        int64_t t = 12345;
        EXPECT_EQ(host::time_of_local(lt, &t), r.result) << r.tz << " " << r.year << "-" << r.month << "-" << r.day;
        if (r.result == 0) {
            EXPECT_EQ(t, r.t) << r.tz << " " << r.year << "-" << r.month << "-" << r.day;
        }
    }
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
}

TEST(Clock, FakeSourceAndSecondBoundary)
{
    host::set_clock_source(fixed_clock);
    struct row {
        int64_t ms;
        int64_t seconds;
        int to_next;
    };
    // Seconds round down, also below zero: -1 ms lies in second -1 with 1 ms left, where plain
    // division would give 0. On an exact boundary the wait is a full 1000, not 0.
    constexpr row rows[] = {{1000, 1, 1000}, {1999, 1, 1}, {2250, 2, 750}, {-1, -1, 1}, {-1000, -1, 1000}};
    for (const row& r : rows) {
        fixed_ms = r.ms;
        EXPECT_EQ(host::time_now(), r.seconds) << r.ms;
        EXPECT_EQ(host::ms_to_next_second(), r.to_next) << r.ms;
    }
    // Setting a source returns the one it replaces; null brings back the real clock, which later
    // tests would otherwise not get.
    EXPECT_EQ(host::set_clock_source(nullptr), &fixed_clock);
    EXPECT_GT(host::time_now(), 1700000000);
}

}  // namespace

namespace {

// QVCLOCK starts a run's clock at a known time (screen tests show dates; the
// screen tests also run it end to end).
TEST(Clock, StartTimeFromTheEnvironment)
{
    struct row {
        const char* text;
        int64_t now_ms;
        int64_t offset;
    };
    // The offset is the wanted start in milliseconds minus now: "-5" at 0 gives -5000. Unset,
    // empty or partly numeric text gives 0, leaving the clock unshifted.
    constexpr row rows[] = {
        {nullptr, 1700000000123, 0},
        {"", 1700000000123, 0},
        {"12x", 1700000000123, 0},
        {"1000000000", 1700000000123, 1000000000000 - 1700000000123},
        {"-5", 0, -5000},
    };
    for (const row& r : rows)
        EXPECT_EQ(host::clock_offset_ms(r.text, r.now_ms), r.offset) << (r.text ? r.text : "(unset)");
}

}  // namespace
