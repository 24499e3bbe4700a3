// Provides: convert_code, to_unicode, from_unicode, table_close,
// normalise_variant, is_double_byte_at.
//
// The table file is opened through the logged calls at the first lookup that
// needs it and stays open until table_close; with QV_UNICODEBUFFER the
// records are read into memory once and the file is closed at once.
#include "fs/codetable.h"
#include "fs/codetable_variants.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "base/program.h"
#include "config/config.h"
#include "fs/calls.h"
#include "fs/data_files.h"
#include "host/sjis.h"

int table_opening = 0;

namespace {

struct conversion_table_state {
    int handle = -2;          // -2 not opened yet, -1 failed, else open
    unsigned record_count = 0;
    unsigned char* records = nullptr;  // 4 x record_count bytes, or none
};
conversion_table_state table;


unsigned load16(const unsigned char* p) { return p[0] | p[1] << 8; }

// Opens the table file when it is not open; 0, or -1 when it cannot be had.
int open_table()
{
    if (table.handle >= 0)
        return 0;
    if (table.handle == -1)
        return -1;
    std::string path = data_file_path(code_table_directory, "qv-unicd.tbl");
    int saved = errno;
    ++table_opening;
    int handle = open_data_file(path);
    --table_opening;
    if (handle < 0) {
        table.handle = -1;
        errno = saved;
        return -1;
    }
    table.handle = handle;
    if (table.record_count == 0) {
        unsigned char n[2];
        if (fs::read(handle, n, 2) != 2) {
            fs::close(handle);
            table.handle = -1;
            errno = saved;
            return -1;
        }
        table.record_count = load16(n);
    }
    errno = saved;
    return 0;
}

// Makes the in-memory copy when QV_UNICODEBUFFER asks for one; true when
// lookups may use it.
bool memory_copy()
{
    if (table.records)
        return true;
    if (!config.unicodebuffer || open_table() < 0)
        return false;
    int saved = errno;
    size_t bytes = 4 * static_cast<size_t>(table.record_count);
    void* block = bytes ? std::malloc(bytes) : nullptr;
    if (!block) {
        fs::close(table.handle);
        table.handle = -2;
        if (bytes)
            config.unicodebuffer = 0;  // later lookups go to the file
        errno = saved;
        return false;
    }
    auto* copy = static_cast<unsigned char*>(block);
    if (fs::lseek(table.handle, 2, fs::seek_set) != 2 ||
        fs::read(table.handle, copy, bytes) != static_cast<long>(bytes)) {
        std::free(copy);
        errno = saved;
        return false;
    }
    table.records = copy;
    fs::close(table.handle);
    table.handle = -2;
    errno = saved;
    return true;
}

// Reads record i from the file into rec; false when it cannot be read.
bool file_record(unsigned i, unsigned char rec[4])
{
    return fs::lseek(table.handle, 2 + 4 * static_cast<int64_t>(i), fs::seek_set) == 2 + 4 * static_cast<int64_t>(i) &&
           fs::read(table.handle, rec, 4) == 4;
}

// The UTF-16 unit of a normalised double-byte code from the table, or 0.
unsigned table_unicode(unsigned code)
{
    if (memory_copy()) {
        for (unsigned i = 0; i < table.record_count; ++i)
            if (load16(table.records + 4 * i + 2) == code)
                return load16(table.records + 4 * i);
        return 0;
    }
    if (open_table() < 0)
        return 0;
    int saved = errno;
    unsigned result = 0;
    // The records one after the other from the start, a block at a time.
    unsigned char block[1024];
    if (fs::lseek(table.handle, 2, fs::seek_set) == 2) {
        unsigned left = table.record_count;
        while (left > 0 && !result) {
            unsigned want = left < 256 ? left : 256;
            long got = fs::read(table.handle, block, 4 * want);
            if (got < 4)
                break;
            for (long i = 0; i + 4 <= got; i += 4)
                if (load16(block + i + 2) == code) {
                    result = load16(block + i);
                    break;
                }
            left -= static_cast<unsigned>(got / 4);
        }
    }
    errno = saved;
    return result;
}

// The local code of a UTF-16 unit by binary search of the table, or 0.
unsigned table_local(unsigned unit)
{
    bool memory = memory_copy();
    if (!memory && open_table() < 0)
        return 0;
    int saved = errno;
    unsigned low = 0, high = table.record_count, result = 0;
    while (low < high) {
        unsigned mid = low + (high - low) / 2;
        unsigned char file_rec[4];
        const unsigned char* rec = file_rec;
        if (memory)
            rec = table.records + 4 * mid;
        else if (!file_record(mid, file_rec))
            break;
        unsigned u = load16(rec);
        if (u == unit) {
            result = load16(rec + 2);
            break;
        }
        if (u < unit)
            low = mid + 1;
        else
            high = mid;
    }
    errno = saved;
    return result;
}

}  // namespace

// The code after the variant table.
unsigned normalise_variant(unsigned code, bool fold) { return variant_code(code, fold); }

// Local code to UTF-16; U+3013 when it has none.
unsigned to_unicode(unsigned code)
{
    if (code < 0x80)
        return code;
    if (code >= 0xA1 && code <= 0xDF)
        return code - 0x40 + 0xFF00;
    if (code >= 0x8260 && code <= 0x8279)
        return code - 0x8260 + 0xFF21;
    if (code >= 0x8281 && code <= 0x829A)
        return code - 0x8281 + 0xFF41;
    if (code < 0x8140 || code > 0xFC4B)
        return unicode_failure;
    unsigned u = table_unicode(normalise_variant(code, false));
    return u ? u : unicode_failure;
}

// UTF-16 unit to local code; 0x81AC when it has none.
unsigned from_unicode(unsigned unit)
{
    if (unit >= 0xFF00 && unit <= 0xFFFF) {
        unsigned low = unit & 0xFF;
        if (low >= 0x21 && low <= 0x3A)
            return low - 0x21 + 0x8260;
        if (low >= 0x41 && low <= 0x5A)
            return low - 0x41 + 0x8281;
        if (low >= 0x61 && low <= 0x9F)
            return low - 0x61 + 0xA1;
    }
    if (unit < 0x80)
        return unit;
    if (unit < 0xA7 || unit > 0xFFE5)
        return local_failure;
    if (unit == 0x3099)
        return 0x814A;
    if (unit == 0x309A)
        return 0x814B;
    unsigned code = table_local(unit);
    return code ? code : local_failure;
}

// Both directions and the close behind one entry.
unsigned convert_code(unsigned code, int direction)
{
    if (direction > 0)
        return to_unicode(code);
    if (direction == 0)
        return from_unicode(code);
    table_close();
    return 0;
}

// Closes the file, forgets a failed open, and drops the copy unless it is wanted.
void table_close()
{
    int saved = errno;
    if (table.handle >= 0)
        fs::close(table.handle);
    table.handle = -2;
    if (!config.unicodebuffer && table.records) {
        std::free(table.records);
        table.records = nullptr;
    }
    errno = saved;
}

// Whether a double-byte character starts at position, counting characters from the start.
int is_double_byte_at(const char* text, int position)
{
    if (!text || position < 0)
        return 0;
    int i = 0;
    while (text[i] && i < position)
        i += is_double_byte(text + i) ? 2 : 1;
    return i == position && text[i] && is_double_byte(text + i) ? 1 : 0;
}
