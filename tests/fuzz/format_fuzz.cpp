// Fuzz target: the formatting engine and the scanning routine.  The input is
// a format, a zero byte, then a text scanned under a second format that
// follows another zero byte.  The arguments are fixed: integers of several
// widths, texts and a pointer, as callers pass them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/format.h"
#include "format/scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1024)
        return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t a = input.find('\0');
    std::string format = input.substr(0, a);
    std::string rest = a == std::string::npos ? "" : input.substr(a + 1);
    size_t b = rest.find('\0');
    std::string text = rest.substr(0, b), scan_format = b == std::string::npos ? "%d" : rest.substr(b + 1);

    std::string out;
    int64_t big = -1234567890123;
    format_string(out, format.c_str(), 42, "text \x93\xfa\x96\x7b", big, 7u, std::string("ab\x1b"), &big, -5);
    char buffer[40];
    format_buffer(buffer, sizeof buffer, format.c_str(), 300000, "x", 0xFFFFFFFFu);

    int32_t i32 = 0;
    int64_t i64 = 0;
    uint16_t u16 = 0;
    unsigned char byte = 0;
    scan_formatted(text.c_str(), scan_format.c_str(), &i32, &i64, 4, &u16, &byte, 'x');
    return 0;
}
