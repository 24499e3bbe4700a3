// Unique characters for temporary names: a linear congruential generator
// (unsigned 32-bit, x := x * 1103515245 + 12345) seeded once from the clock
// and the process number, drawing from "0-9A-Z_".
#include <cstdint>

#include "fs/temp.h"
#include "host/clock.h"
#include "host/fs_support.h"

namespace {

char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
constexpr int alphabet_size = 37;

uint32_t lcg_state = 0;
bool lcg_seeded = false;

uint32_t next_random()
{
    if (!lcg_seeded) {
        lcg_seeded = true;
        lcg_state = static_cast<uint32_t>(host::time_now_ms()) ^
                    (static_cast<uint32_t>(host::current_process_id()) * 2654435761u);
    }
    lcg_state = lcg_state * 1103515245u + 12345u;
    return lcg_state >> 16;  // the high bits: the low ones of this generator repeat quickly
}

}  // namespace

void unique_characters(char* buffer, int n)
{
    if (!buffer) {
        for (int i = alphabet_size - 1; i > 0; --i) {
            int j = static_cast<int>(next_random() % static_cast<uint32_t>(i + 1));
            char c = alphabet[i];
            alphabet[i] = alphabet[j];
            alphabet[j] = c;
        }
        return;
    }
    for (int i = 0; i < n; ++i)
        buffer[i] = alphabet[next_random() % alphabet_size];
}
