// Formatting a screen's worth of file-list lines (5 windows of 25 lines:
// names, grouped sizes, dates) with the formatting engine, against the C
// library's snprintf making the equivalent lines in the same run.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "format/format.h"

namespace {

// The longest name made below has 23 characters, so it fits with its terminating zero.
struct listed_file {
    char name[32];
    int64_t size;
    int year, month, day, hour, minute;
};

constexpr int windows = 5;
constexpr int lines = 25;

std::vector<listed_file> make_files()
{
    std::vector<listed_file> files(windows * lines);
    // The fixed seed gives both formatters, and every run, the same files.
    uint32_t seed = 12345;
    // Advances the seed and returns a copy of its new value.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < windows * lines; i++) {
        listed_file& f = files[i];
        if (i % 4 == 3)  // some Shift JIS names, with a second byte that is "\"
            std::snprintf(f.name, sizeof f.name, "\x95\x5c\x8e\xa6%03d.txt", i);
        else
            std::snprintf(f.name, sizeof f.name, "file_%04u_long_name.dat", next() % 10000);
        // Widened before the shift: the largest value, 999 << 23, is about 8.4 billion and needs
        // more than 32 bits.
        f.size = static_cast<int64_t>(next() % 1000) << (next() % 24);
        f.year = 2000 + static_cast<int>(next() % 25) % 100;
        f.month = 1 + static_cast<int>(next() % 12);
        // Stops at 28, so the day exists in every month.
        f.day = 1 + static_cast<int>(next() % 28);
        f.hour = static_cast<int>(next() % 24);
        f.minute = static_cast<int>(next() % 60);
    }
    return files;
}

// One screen: three windows of full lines, two of short lines with units.
long engine_screen(const std::vector<listed_file>& files, char (*out)[128])
{
    long total = 0;
    for (int i = 0; i < windows * lines; i++) {
        const listed_file& f = files[i];
        // Entries 0 to 74 get the full line, 75 to 124 the short one. There the "*" takes the
        // field width from the argument before the size, here 8.
        if (i < 3 * lines)
            total += format_buffer(out[i], 128, "%-16.16k %<'13qd %02d-%02d-%02d %02d:%02d", f.name, f.size,
                                   f.year % 100, f.month, f.day, f.hour, f.minute);
        else
            total += format_buffer(out[i], 128, "%-8.8k %>'*qd", f.name, 8, f.size);
    }
    return total;
}

// Splits the entries at the same place as engine_screen and writes to the same kind of buffer. The
// casts are needed because int64_t need not be long long, which %lld expects.
long snprintf_screen(const std::vector<listed_file>& files, char (*out)[128])
{
    long total = 0;
    for (int i = 0; i < windows * lines; i++) {
        const listed_file& f = files[i];
        if (i < 3 * lines)
            total += std::snprintf(out[i], 128, "%-16.16s %'13lld %02d-%02d-%02d %02d:%02d", f.name,
                                   static_cast<long long>(f.size), f.year % 100, f.month, f.day, f.hour, f.minute);
        else
            total += std::snprintf(out[i], 128, "%-8.8s %8lld", f.name, static_cast<long long>(f.size));
    }
    return total;
}

// Best time per screen in nanoseconds over several rounds.
template <class F>
double best_of(F screen)
{
    // Timing 2000 screens per clock reading makes the cost of reading the clock negligible, and
    // the fastest of seven rounds is the one least disturbed by other work.
    constexpr int rounds = 7, screens = 2000;
    double best = 1e300;
    for (int r = 0; r < rounds; r++) {
        auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < screens; s++)
            screen();
        std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / screens);
    }
    return best;
}

}  // namespace

int main()
{
    std::vector<listed_file> files = make_files();
    static char out[windows * lines][128];
    // Volatile, so the compiler must keep the additions and cannot drop the formatted results as
    // unused.
    volatile long sink = 0;
    double engine = best_of([&] { sink = sink + engine_screen(files, out); });
    double libc = best_of([&] { sink = sink + snprintf_screen(files, out); });
    // The snprintf run wrote the buffer last; filling it again makes the sample line below the
    // engine's.
    engine_screen(files, out);
    std::printf("screen of %d lines, e.g. \"%s\"\n", windows * lines, out[0]);
    // best_of returns nanoseconds, so dividing by 1000 gives the microseconds printed.
    std::printf("formatting engine: %8.1f us per screen\n", engine / 1000);
    std::printf("snprintf:          %8.1f us per screen\n", libc / 1000);
    std::printf("ratio engine/snprintf: %.2f\n", engine / libc);
    return 0;
}
