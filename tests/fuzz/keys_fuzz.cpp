// Fuzz target: the key decoder, which turns what a terminal sends into key
// entries.  The first byte chooses its settings; the rest is fed in pieces.
#include <cstddef>
#include <cstdint>

#include "host/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    host::key_decoder d;
    d.set_utf8(data[0] & 1);
    d.set_help_key_28(data[0] & 2);
    d.set_erase_byte(data[0] & 4 ? 0x08 : 0x7F);
    d.answers_due = data[0] >> 4 & 3;
    size_t at = 1, piece = (data[0] >> 6) + 1;
    while (at < size) {
        size_t n = size - at < piece ? size - at : piece;
        d.feed(data + at, static_cast<int>(n));
        at += n;
        if (d.entries.size() > 1000)
            d.entries.clear();
    }
    d.expire();
    return 0;
}
