// make_codetable OUTPUT: writes the conversion table qv-unicd.tbl from the C
// library's CP932 converter.  Every double-byte code the converter maps to
// one UTF-16 unit gives that unit a record; the record's local code is the
// code after the variant table, so each unit appears once and maps back to
// the code the program looks it up as.  Records are sorted by the unit.
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "fs/codetable_variants.h"

namespace {

// The UTF-16 unit of one double-byte code, or 0 when the converter has none.
unsigned convert(iconv_t cd, unsigned code)
{
    char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    unsigned char out[8];
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 2, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || sizeof out - ol != 2)
        return 0;
    return out[0] | out[1] << 8;
}

bool is_lead(unsigned c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool is_trail(unsigned c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_codetable OUTPUT\n");
        return 2;
    }
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("make_codetable: iconv_open CP932");
        return 1;
    }
    std::map<unsigned, unsigned> records;  // unit -> normalised local code
    int problems = 0;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!is_lead(lead))
            continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (!is_trail(trail))
                continue;
            unsigned code = lead << 8 | trail;
            unsigned unit = convert(cd, code);
            if (!unit)
                continue;
            unsigned local = variant_code(code, false);
            if (local != code && convert(cd, local) != unit) {
                std::fprintf(stderr, "make_codetable: %04X and its variant %04X differ\n", code, local);
                ++problems;
            }
            auto [it, added] = records.emplace(unit, local);
            if (!added && it->second != local) {
                std::fprintf(stderr, "make_codetable: U+%04X from %04X and %04X\n", unit, it->second, local);
                ++problems;
            }
        }
    }
    iconv_close(cd);
    if (problems || records.empty() || records.size() > 0xFFFF)
        return 1;
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    auto put16 = [f](unsigned v) {
        std::fputc(static_cast<int>(v & 0xFF), f);
        std::fputc(static_cast<int>(v >> 8), f);
    };
    put16(static_cast<unsigned>(records.size()));
    for (auto [unit, local] : records) {
        put16(unit);
        put16(local);
    }
    if (std::fclose(f) != 0) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
