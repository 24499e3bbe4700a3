// CP932 <-> UTF-8 through glibc's converter.  The whole double-byte map is
// read from iconv once, on first use, into two tables; every later conversion
// is a table lookup, so names and console text convert without a system call.
#include "host/codeset.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace host {
namespace {

// In the two forward tables 0 means "no character", so a code without a mapping and NUL look the
// same. In `back` a stored 0 means the converter gave neither one byte nor two, and readers treat
// it like a missing key.
struct code_maps {
    char32_t single[256] = {};                     // one-byte codes
    // Covers 8100h to FCFFh, so 8160h sits at index 60h. Slots for byte pairs that the fill loop
    // skips stay 0.
    std::vector<char32_t> dbcs;                    // index (lead<<8|trail) - 0x8100
    std::unordered_map<char32_t, unsigned> back;   // Unicode -> code (1 or 2 bytes)
};

// Gives the character for one code of N bytes (1 or 2), or 0 unless the converter takes all the
// input and yields exactly one UTF-32 unit.
char32_t convert_one(iconv_t cd, const unsigned char* in, size_t n)
{
    char inbuf[2];
    std::memcpy(inbuf, in, n);
    char outbuf[8];
    char* ip = inbuf;
    char* op = outbuf;
    size_t il = n, ol = sizeof outbuf;
    // Puts the converter back into its initial state, so that a failed code before this one cannot
    // affect the result.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || op - outbuf != 4)
        return 0;
    unsigned char* b = reinterpret_cast<unsigned char*>(outbuf);
    // Joins the bytes in the order UTF-32LE fixes, whatever the host's own byte order. The cast
    // keeps the top byte from being shifted into the sign of an int.
    return static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned>(b[3]) << 24);
}

const code_maps& maps()
{
    static code_maps m;
    static std::once_flag once;
    // Threads that arrive during the first fill wait for it to end. After that the tables are only
    // read, so lookups need no lock.
    std::call_once(once, [] {
        iconv_t to = iconv_open("UTF-32LE", "CP932");
        iconv_t from = iconv_open("CP932", "UTF-32LE");
        // Sized before the converters are checked: if one is not available, lookups still index
        // within the vector and find 0.
        m.dbcs.assign(0xFD00 - 0x8100, 0);
        if (to == reinterpret_cast<iconv_t>(-1) || from == reinterpret_cast<iconv_t>(-1))
            return;
        for (unsigned c = 0; c < 256; ++c) {
            unsigned char b = static_cast<unsigned char>(c);
            m.single[c] = convert_one(to, &b, 1);
        }
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            // A0h to DFh are not lead bytes; the half-width katakana there are single-byte codes.
            if (lead >= 0xA0 && lead < 0xE0)
                continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F)
                    continue;
                unsigned char b[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
                m.dbcs[(lead << 8 | trail) - 0x8100] = convert_one(to, b, 2);
            }
        }
        // The reverse direction asks iconv too, so that many-to-one mappings
        // (U+301C and U+FF5E both to 8160h) come out as glibc has them.
        auto add_back = [&](char32_t u) {
            // Several codes can decode to one character. The stored code comes from the converter,
            // not from the code being walked, so skipping repeats loses nothing.
            if (u == 0 || m.back.count(u))
                return;
            unsigned char in[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                   static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
            char* ip = reinterpret_cast<char*>(in);
            char out[4];
            char* op = out;
            size_t il = 4, ol = sizeof out;
            iconv(from, nullptr, nullptr, nullptr, nullptr);
            if (iconv(from, &ip, &il, &op, &ol) == static_cast<size_t>(-1))
                return;
            unsigned char* o = reinterpret_cast<unsigned char*>(out);
            // The lead byte goes in the high half: 81h 60h is stored as 8160h.
            m.back[u] = op - out == 1 ? o[0] : (op - out == 2 ? (o[0] << 8 | o[1]) : 0);
        };
        for (char32_t u : m.single)
            add_back(u);
        for (char32_t u : m.dbcs)
            add_back(u);
        // Characters that only convert one way (U+301C WAVE DASH and friends).
        for (char32_t u : {U'\u301C', U'\u2016', U'\u2212', U'\u00A2', U'\u00A3', U'\u00AC', U'\u2014', U'\u00A6'})
            add_back(u);
        iconv_close(to);
        iconv_close(from);
    });
    return m;
}

bool lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

// Returns 0 for an unmapped code, a wrong length and NUL alike, so callers must deal with NUL
// themselves. The highest index, from FCh FFh, is 7BFFh, the last slot of the table.
char32_t cp932_to_unicode(const unsigned char* s, int length)
{
    const code_maps& m = maps();
    if (length == 1)
        return m.single[s[0]];
    if (length == 2 && lead(s[0]) && s[1] >= 0x40)
        return m.dbcs[(s[0] << 8 | s[1]) - 0x8100];
    return 0;
}

// Returns the number of bytes written to OUT, or 0 when the character has no code.
int unicode_to_cp932(char32_t u, unsigned char out[2])
{
    const code_maps& m = maps();
    // NUL is never entered in `back`, because 0 marks a missing mapping there.
    if (u == 0) {
        out[0] = 0;
        return 1;
    }
    auto it = m.back.find(u);
    if (it == m.back.end() || it->second == 0)
        return 0;
    if (it->second < 0x100) {
        out[0] = static_cast<unsigned char>(it->second);
        return 1;
    }
    out[0] = static_cast<unsigned char>(it->second >> 8);
    out[1] = static_cast<unsigned char>(it->second);
    return 2;
}

// Returns the bytes used, 0 when the input ends inside a so far valid sequence, or -1 when it is
// malformed. OUT is set only on success. E3h 81h alone gives 0, while E3h 41h gives -1.
int decode_utf8(const char* s, int n, char32_t& out)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(s);
    if (n <= 0)
        return 0;
    int len;
    char32_t u;
    if (b[0] < 0x80) {
        out = b[0];
        return 1;
    } else if (b[0] >= 0xC2 && b[0] <= 0xDF) {
        len = 2, u = b[0] & 0x1F;
    } else if (b[0] >= 0xE0 && b[0] <= 0xEF) {
        len = 3, u = b[0] & 0x0F;
    } else if (b[0] >= 0xF0 && b[0] <= 0xF4) {
        len = 4, u = b[0] & 0x07;
    } else {
        return -1;
    }
    for (int i = 1; i < len; ++i) {
        if (i >= n)
            return 0;
        if ((b[i] & 0xC0) != 0x80)
            return -1;
        u = u << 6 | (b[i] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values above 10FFFFh: E0h 80h 80h would otherwise
    // decode to 0. Two-byte forms need no check, since a first byte of C2h already means at least
    // 80h.
    if ((len == 3 && u < 0x800) || (len == 4 && (u < 0x10000 || u > 0x10FFFF)) || (u >= 0xD800 && u <= 0xDFFF))
        return -1;
    out = u;
    return len;
}

// Appends without checking the range, so the caller must pass a valid character. U+3042 becomes
// E3h 81h 82h.
void encode_utf8(char32_t u, std::string& out)
{
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | u >> 6);
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | u >> 12);
        out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | u >> 18);
        out += static_cast<char>(0x80 | (u >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

std::string to_utf8(std::string_view cp932, bool keep_invalid)
{
    std::string out;
    out.reserve(cp932.size() + cp932.size() / 2);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(cp932.data());
    size_t n = cp932.size();
    for (size_t i = 0; i < n;) {
        // ASCII bypasses the tables. This also keeps NUL away from the test for 0 below, where it
        // would count as invalid.
        if (s[i] < 0x80) {
            out += static_cast<char>(s[i++]);
            continue;
        }
        int len = (lead(s[i]) && i + 1 < n) ? 2 : 1;
        char32_t u = cp932_to_unicode(s + i, len);
        // When a pair has no mapping only its first byte is given up, and the second is read again
        // on its own. In 81h 20h the space therefore survives.
        if (u == 0 && len == 2) {
            len = 1;
            u = cp932_to_unicode(s + i, 1);
        }
        if (u != 0)
            encode_utf8(u, out);
        else if (keep_invalid)
            out.append(reinterpret_cast<const char*>(s + i), len);
        else
            encode_utf8(0xFFFD, out);
        i += len;
    }
    return out;
}

// Stops at the first malformed, cut-off or unmappable character; OUT then holds what was converted
// before it.
bool to_cp932(std::string_view utf8, std::string& out)
{
    out.clear();
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t u;
        int len = decode_utf8(utf8.data() + i, static_cast<int>(utf8.size() - i), u);
        if (len <= 0)
            return false;
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            unsigned char b[2];
            int k = unicode_to_cp932(u, b);
            if (k == 0)
                return false;
            out.append(reinterpret_cast<char*>(b), k);
        }
        i += len;
    }
    return true;
}

// False also for text that converts but comes back different. U+301C and U+FF5E share 8160h, which
// decodes to just one of them, so the other fails here.
bool round_trips(std::string_view utf8)
{
    std::string local;
    return to_cp932(utf8, local) && to_utf8(local) == utf8;
}

namespace {
struct range { char32_t first, last; };

// Characters a terminal draws two columns wide.
constexpr range wide_ranges[] = {
    {0x1100, 0x115F}, {0x2329, 0x232A}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD},
};

// The ambiguous-width blocks that CP932 reaches: Latin-1 symbols, Greek,
// Cyrillic, punctuation, letterlike and number forms, arrows, mathematics,
// enclosed alphanumerics, box drawing, shapes and miscellaneous symbols.
constexpr range ambiguous_ranges[] = {
    {0x00A1, 0x00FF}, {0x0391, 0x03C9}, {0x0401, 0x0451}, {0x2010, 0x203E}, {0x2100, 0x21FF},
    {0x2200, 0x22FF}, {0x2300, 0x23FF}, {0x2460, 0x24FF}, {0x2500, 0x257F}, {0x2580, 0x25FF},
    {0x2600, 0x27BF},
};

// The ranges must be sorted and must not overlap, because only the last one starting at or below U
// is tested. For U+3040 in the wide table that is 2E80h to 303Eh, so the answer is false.
bool in(const range* r, size_t n, char32_t u)
{
    const range* end = r + n;
    const range* it = std::upper_bound(r, end, u, [](char32_t v, const range& x) { return v < x.first; });
    return it != r && u <= (it - 1)->last;
}
}  // namespace

bool is_wide_unicode(char32_t u) { return in(wide_ranges, std::size(wide_ranges), u); }
// U+2329 and U+232A lie in both tables and are reported as wide and as ambiguous, so the order of
// the two tests matters to a caller.
bool is_ambiguous_unicode(char32_t u) { return in(ambiguous_ranges, std::size(ambiguous_ranges), u); }

}  // namespace host
