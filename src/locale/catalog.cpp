// The message catalog reader: the language choice, loading and checking a
// catalog file, the texts by number, and the list of further languages.
//
// A catalog file holds an 8-byte header with the program's version, 16-bit
// flags (bit 0: the texts need a double-byte display), the magic number
// 23423, the number of messages N, the offsets of messages 1 to N-1, the
// size S of the text block and the S bytes of texts, each ending with a zero
// byte; all numbers are little-endian 16-bit.  A file of another version, of
// another kind, or whose offsets leave the text block is not used.
#include "locale/catalog.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/program.h"
#include "config/config.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/data_files.h"
#include "fs/stream.h"
#include "variables/variables.h"

namespace {

constexpr unsigned catalog_magic = 23423;
constexpr int version_field = 8;
constexpr int header_size = 14;
constexpr unsigned flag_double_byte = 1;
constexpr std::size_t longest_file_name = 260;
constexpr char file_prefix[] = "qv-cat.";
constexpr std::size_t file_prefix_length = sizeof file_prefix - 1;

// The loaded catalog.  catalog_offsets[n] is where message n starts in
// catalog_text; every offset lies inside the block and the block ends with a
// zero byte, so every message is a terminated string.
std::vector<char> catalog_text;
std::vector<uint16_t> catalog_offsets;
unsigned catalog_count = 0;
bool catalog_loaded = false;
std::string loaded_path;       // the file the texts came from
unsigned loaded_flags = 0;
bool loading = false;          // a request while loading gets ""

unsigned load16(const unsigned char* p) { return p[0] | p[1] << 8; }

bool english_display() { return config.language == 1; }

void reset_catalog()
{
    std::vector<char>().swap(catalog_text);
    std::vector<uint16_t>().swap(catalog_offsets);
    catalog_count = 0;
    catalog_loaded = false;
    loaded_path.clear();
    loaded_flags = 0;
}

// Reads exactly SIZE bytes; false on a short read or an error.
bool read_exactly(text_stream* stream, void* data, std::size_t size)
{
    return size == 0 || stream_read(data, size, stream) == static_cast<long>(size);
}

// The header is this program's and fits the display: version text followed
// by a zero byte, flags acceptable, magic number right, at least one message.
bool header_usable(const unsigned char* header)
{
    int length = 0;
    const char* version = version_text(&length);
    if (length <= 0 || length >= version_field)
        return false;
    if (std::memcmp(header, version, length) != 0 || header[length] != 0)
        return false;
    unsigned flags = load16(header + 8);
    if ((flags & flag_double_byte) && english_display())
        return false;
    return load16(header + 10) == catalog_magic && load16(header + 12) > 0;
}

// "qv-cat." + SUFFIX in the catalog directory; false (ERANGE) when the file
// name would exceed 260 characters.
bool catalog_path(const std::string& suffix, std::string& path)
{
    if (file_prefix_length + suffix.size() > longest_file_name) {
        errno = ERANGE;
        return false;
    }
    path = data_file_path(catalog_directory, file_prefix + suffix);
    return true;
}

enum load_result { load_done, load_refused, load_broken };

// Reads the catalog at PATH.  A file that cannot be opened or whose header
// does not fit is refused and the catalog loaded before stays; a file that
// breaks off or lies about its offsets after the header leaves nothing
// loaded.
load_result read_catalog(const std::string& path)
{
    int handle = open_data_file(path);
    text_stream* stream = handle >= 0 ? stream_fdopen(handle, "rb") : nullptr;
    if (!stream) {
        if (handle >= 0)
            fs::close(handle);
        return load_refused;
    }
    unsigned char header[header_size];
    if (!read_exactly(stream, header, sizeof header) || !header_usable(header)) {
        stream_close(stream);
        return load_refused;
    }
    unsigned count = load16(header + 12);
    std::vector<unsigned char> raw(2 * count);  // offsets 1 to N-1, then S
    std::vector<uint16_t> offsets(count, 0);
    std::vector<char> text;
    bool ok = read_exactly(stream, raw.data(), raw.size());
    unsigned size = ok ? load16(raw.data() + 2 * (count - 1)) : 0;
    if (ok) {
        text.resize(size);
        ok = size > 0 && read_exactly(stream, text.data(), size) && text[size - 1] == '\0';
    }
    for (unsigned n = 1; ok && n < count; ++n) {
        offsets[n] = static_cast<uint16_t>(load16(raw.data() + 2 * (n - 1)));
        ok = offsets[n] < size;
    }
    stream_close(stream);
    reset_catalog();
    if (!ok)
        return load_broken;
    catalog_text.swap(text);
    catalog_offsets.swap(offsets);
    catalog_count = count;
    catalog_loaded = true;
    loaded_path = path;
    loaded_flags = load16(header + 8);
    return load_done;
}

// Loads the catalog of SUFFIX; 0 or -1.  The file already loaded is kept as
// it is when it still suits the display, so its texts stay valid.
int load_language(const std::string& suffix)
{
    std::string path;
    if (!catalog_path(suffix, path))
        return -1;
    if (catalog_loaded && path == loaded_path && !((loaded_flags & flag_double_byte) && english_display()))
        return 0;
    return read_catalog(path) == load_done ? 0 : -1;
}

void reload_hook() { catalog_reload(); }

bool set(const char* text) { return text && *text; }

bool begins_with_ja(const char* locale) { return locale[0] == 'j' && locale[1] == 'a'; }

}  // namespace

std::string choose_catalog_language(const catalog_language_settings& settings)
{
    if (settings.message_code != 0)
        return settings.message_code == 1 ? "C" : "ja";
    if (set(settings.message_text))
        return settings.message_text;
    if (settings.display_code == 1)
        return "C";
    if (set(settings.display_text))
        return "ja";
    // Neither setting given: the host's locale decides, as for any program.
    for (const char* locale : {settings.lc_all, settings.lc_messages, settings.lang})
        if (set(locale))
            return begins_with_ja(locale) ? "ja" : "C";
    return "C";
}

catalog_language_settings current_language_settings()
{
    catalog_language_settings settings;
    settings.message_code = config.messagelang;
    settings.message_text = config.messagelang_text.c_str();
    settings.display_code = config.language;
    int row = config_lookup("QV_LANGUAGE", -1);
    settings.display_text = row >= 0 ? config_value_text(row) : nullptr;
    settings.lc_all = get_variable("LC_ALL");
    settings.lc_messages = get_variable("LC_MESSAGES");
    settings.lang = get_variable("LANG");
    return settings;
}

int load_catalog()
{
    if (loading)
        return -1;
    loading = true;
    config_reload_catalog = reload_hook;
    int saved_errno = errno;
    std::string chosen = choose_catalog_language(current_language_settings());
    int result = load_language(chosen);
    if (result < 0 && chosen != "ja")
        result = load_language("ja");
    if (result < 0 && chosen != "C")
        result = load_language("C");
    errno = saved_errno;
    loading = false;
    return result;
}

int catalog_reload()
{
    if (!catalog_loaded)
        return 0;  // loaded on the next request anyway
    return load_catalog();
}

void catalog_free()
{
    reset_catalog();
}

const char* get_message(int number)
{
    if (!catalog_loaded && load_catalog() < 0)
        return "";
    if (number < 0 || static_cast<unsigned>(number) >= catalog_count)
        return "";
    return catalog_text.data() + catalog_offsets[number];
}

std::vector<std::string> list_catalog_languages()
{
    std::vector<std::string> suffixes, names;
    int saved_errno = errno;
    data_file_names(catalog_directory, names);
    for (const std::string& entry : names) {
        const char* name = entry.c_str();
        if (std::strlen(name) <= file_prefix_length ||
            !equal_ignore_case(name, file_prefix_length, file_prefix, file_prefix_length))
            continue;
        const char* suffix = name + file_prefix_length;
        if (equal_ignore_case(suffix, "C") || equal_ignore_case(suffix, "ja"))
            continue;
        suffixes.emplace_back(suffix);
    }
    errno = saved_errno;
    return suffixes;
}
