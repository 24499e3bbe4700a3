// The translation tables of CD-ROM directories: reading "TRANS.TBL" into a
// ring of records (one directory cached at a time, with its long form and
// a search cursor), and the translations both ways, component by component
// below the QV_RRPATH element a path lies under.
//
// A table's long name ends at a TAB or the line's end (names hold blanks;
// the writer puts a TAB after the padded recorded name), and so does a link
// target.  A recorded name without extension ("FIFO1.;1") is presented
// without its dot.  The six table names are told apart by their exact case:
// a lookup of "TRANS.TBL" that a drive answers without regard to case is
// checked against the directory's listing.
#include "fs/cdrom_names.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "config/config.h"
#include "format/path_syntax.h"
#include "format/text.h"
#include "fs/codetable.h"
#include "fs/paths.h"

int reading_table = 0;

namespace {

struct table_name {
    const char* file;
    int naming;
};
// Tried in this order; the first found fixes how the drive presents names.
constexpr table_name table_names[] = {
    {"TRANS.TBL",   1},
    {"TRANS.TBL;1", 5},
    {"TRANS.TBL-1", 13},
    {"trans.tbl",   3},
    {"trans.tbl;1", 7},
    {"trans.tbl-1", 15},
};
// A directory path this long has no table.
constexpr std::size_t longest_table_dir = 258;

struct trans_cache {
    bool valid = false;
    std::string table_dir;       // the directory, in the drive's names
    std::vector<trans_record> table;  // a ring: the search starts at cursor
    std::size_t cursor = 0;
    bool has_long = false;
    std::string table_dir_long;  // the long form of table_dir
} cache;

int resolving = 0;  // a full path is being made for a translation

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether PATH is PREFIX followed by nothing or a separator, without regard to case.
bool under(const std::string& path, const std::string& prefix)
{
    if (prefix.empty() || path.size() < prefix.size() ||
        compare_ignore_case(path.c_str(), prefix.c_str(), prefix.size()) != 0)
        return false;
    return path.size() == prefix.size() || path[prefix.size()] == '\\' || ends_with_separator(prefix);
}

// The first QV_RRPATH element PATH lies under, without its trailing
// separator; "" when none.  An element's drive colon does not separate.
std::string element_of(const std::string& path)
{
    const std::string& list = config.rrpath;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t from = start;
        if (list.size() - start >= 2 && list[start + 1] == ':' && is_drive_letter(static_cast<unsigned char>(list[start])))
            from = start + 2;
        std::size_t end = list.find(':', from);
        if (end == std::string::npos)
            end = list.size();
        std::string element = list.substr(start, end - start);
        while (element.size() > 1 && ends_with_separator(element) && !(element.size() == 3 && element[1] == ':'))
            element.pop_back();
        if (element.size() == 3 && element[1] == ':')
            element.pop_back();  // "Q:\" is the drive's root: "Q:" then components
        if (!element.empty() && under(path, element))
            return element;
        start = end + 1;
    }
    return "";
}

// The recorded name as the drive presents it.
std::string presented(const std::string& recorded, int naming)
{
    std::size_t semicolon = recorded.find(';');
    std::string base = recorded.substr(0, semicolon);
    if (!base.empty() && base.back() == '.')
        base.pop_back();
    if (naming & naming_lower)
        lower_case(base.data());
    if (semicolon == std::string::npos || !(naming & naming_version))
        return base;
    base += (naming & naming_dash) ? '-' : ';';
    if (semicolon + 1 < recorded.size())
        base += recorded[semicolon + 1];
    return base;
}

// The field from AT to the next TAB or the line's end.
std::string field_to_tab(const std::string& line, std::size_t& at)
{
    std::size_t end = line.find('\t', at);
    if (end == std::string::npos)
        end = line.size();
    std::string field = line.substr(at, end - at);
    at = end < line.size() ? end + 1 : end;
    return field;
}

// Finds a record of the cached table by PREDICATE, going once round the
// ring from the cursor, which stays on the record found.
template <class P>
const trans_record* find_record(P predicate)
{
    std::size_t n = cache.table.size();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t i = (cache.cursor + k) % n;
        if (predicate(cache.table[i])) {
            cache.cursor = i;
            return &cache.table[i];
        }
    }
    return nullptr;
}

// Whether DIR holds an entry named exactly NAME (the drive may have
// answered for another case).
bool listed_exactly(const std::string& dir, const char* name)
{
    fs::dir_stream* stream = fs::opendir(dir.c_str());
    if (!stream)
        return false;
    bool found = false;
    while (fs::dir_entry* entry = fs::readdir(stream))
        if (!std::strcmp(entry->d_name, name)) {
            found = true;
            break;
        }
    fs::closedir(stream);
    return found;
}

// Reads the table of DIR into RECORDS: false when it has none.
bool read_table(const std::string& dir, std::vector<trans_record>& records)
{
    std::string prefix = ends_with_separator(dir) ? dir : dir + "\\";
    for (const table_name& t : table_names) {
        std::string file = prefix + t.file;
        if (fs::access(file.c_str(), fs::f_ok) < 0 || !listed_exactly(dir, t.file))
            continue;
        int handle = fs::open(file.c_str(), fs::o_rdonly);
        if (handle < 0)
            return false;
        std::string text;
        char block[4096];
        long n;
        while ((n = fs::read(handle, block, sizeof block)) > 0)
            text.append(block, static_cast<std::size_t>(n));
        fs::close(handle);
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            trans_record record;
            if (parse_table_line(text.substr(at, end - at), t.naming, record))
                records.push_back(std::move(record));
            at = end + 1;
        }
        return true;
    }
    return false;
}

// The table of DIR (in the drive's names), or null when it has none.
const std::vector<trans_record>* table_for(const std::string& dir)
{
    if (cache.valid && equal_ignore_case(cache.table_dir.c_str(), dir.c_str()))
        return &cache.table;
    if (dir.size() >= longest_table_dir)
        return nullptr;
    std::vector<trans_record> records;
    ++reading_table;
    bool found = read_table(dir, records);
    --reading_table;
    if (!found)
        return nullptr;
    cache.valid = true;
    cache.table = std::move(records);
    cache.cursor = 0;
    cache.table_dir = dir;
    cache.has_long = false;
    cache.table_dir_long.clear();
    return &cache.table;
}

// The components of PATH after its first FROM bytes.
std::vector<std::string> components_after(const std::string& path, std::size_t from)
{
    std::vector<std::string> parts;
    std::size_t at = from;
    while (at < path.size()) {
        if (path[at] == '\\') {
            ++at;
            continue;
        }
        const char* sep = find_separator(path.c_str() + at);
        std::size_t end = sep ? static_cast<std::size_t>(sep - path.c_str()) : path.size();
        parts.push_back(path.substr(at, end - at));
        at = end;
    }
    return parts;
}

std::size_t component_count(const std::string& path)
{
    return components_after(path, 0).size();
}

// The first N components of PATH (with the separators between them).
std::string first_components(const std::string& path, std::size_t n)
{
    std::size_t at = 0, seen = 0;
    while (at < path.size() && seen < n) {
        while (at < path.size() && path[at] == '\\')
            ++at;
        const char* sep = find_separator(path.c_str() + at);
        at = sep ? static_cast<std::size_t>(sep - path.c_str()) : path.size();
        ++seen;
    }
    return path.substr(0, at);
}

std::string joined(const std::string& dir, const std::string& name)
{
    return dir.empty() || ends_with_separator(dir) ? dir + name : dir + "\\" + name;
}

// Translates the absolute PATH to the drive's names: the result, *last the
// record of its last component (null when none); false when nothing changed.
bool to_drive(const std::string& path, std::string& result, const trans_record** last)
{
    *last = nullptr;
    std::string element = element_of(path);
    if (element.empty())
        return false;
    std::size_t from;
    if (cache.has_long && under(path, cache.table_dir_long) && cache.table_dir_long.size() >= element.size()) {
        result = cache.table_dir;
        from = cache.table_dir_long.size();
    } else {
        result = path.substr(0, element.size());
        from = element.size();
    }
    std::vector<std::string> parts = components_after(path, from);
    for (const std::string& part : parts) {
        const trans_record* found = nullptr;
        if (table_for(result))
            found = find_record([&](const trans_record& r) { return equal_ignore_case(r.long_name.c_str(), part.c_str()); });
        result = joined(result, found ? found->drive_name : part);
        *last = found;
    }
    if (cache.valid && under(result, cache.table_dir)) {
        cache.table_dir_long = first_components(path, component_count(cache.table_dir));
        cache.has_long = true;
    }
    return !equal_ignore_case(result.c_str(), path.c_str()) || result != path;
}

// PATH made absolute by the system's current directory; false when it cannot be.
bool absolute(const char* path, std::string& out)
{
    ++resolving;
    bool made = full_path(path, out, full_path_system);
    --resolving;
    return made;
}

bool translation_off()
{
    return config.rrpath.empty() || reading_table > 0 || table_opening > 0 || resolving > 0;
}

// The record of PATH's last component in its directory's table (PATH in
// the drive's names), or null.
const trans_record* record_of(const char* path)
{
    if (translation_off())
        return nullptr;
    std::string full;
    if (!absolute(path, full) || element_of(full).empty())
        return nullptr;
    const char* sep = find_last_separator(full.c_str());
    if (!sep)
        return nullptr;
    std::size_t cut = static_cast<std::size_t>(sep - full.c_str());
    std::string dir = full.substr(0, cut == 2 ? 3 : cut);
    std::string name = full.substr(cut + 1);
    if (!table_for(dir))
        return nullptr;
    return find_record([&](const trans_record& r) { return equal_ignore_case(r.drive_name.c_str(), name.c_str()); });
}

}  // namespace

bool parse_table_line(const std::string& text, int naming, trans_record& record)
{
    std::string line = text;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() < 3 || !std::strchr("FDLBCPS", line[0]) || !is_blank(line[1]))
        return false;
    std::size_t at = 1;
    while (at < line.size() && is_blank(line[at]))
        ++at;
    std::size_t name_start = at;
    while (at < line.size() && !is_blank(line[at]))
        ++at;
    std::string recorded = line.substr(name_start, at - name_start);
    // The padding, then one TAB before the long name; a table without TABs
    // separates it by blanks alone.
    while (at < line.size() && line[at] == ' ')
        ++at;
    if (at < line.size() && line[at] == '\t')
        ++at;
    std::string long_name = field_to_tab(line, at);
    if (recorded.empty() || long_name.empty())
        return false;
    record = trans_record();
    record.type = line[0];
    record.drive_name = presented(recorded, naming);
    record.long_name = long_name;
    if (record.type == 'L') {
        record.link_target = field_to_tab(line, at);
    } else if (record.type == 'B' || record.type == 'C') {
        unsigned major = 0, minor = 0;
        int used = 0;
        if (std::sscanf(line.c_str() + at, "%u %u%n", &major, &minor, &used) == 2)
            record.device = static_cast<int>(major * 256 + minor);
    }
    return true;
}

const char* system_name(const char* path, std::string& buffer, std::string* translated_out, int flags)
{
    if (translation_off() || !path || !std::strcmp(path, ".") || !std::strcmp(path, ".."))
        return path;
    bool bare = (flags & name_bare) && !find_separator(path) && !std::strchr(path, '/') &&
                !(path[0] && path[1] == ':');
    std::string full, result;
    const trans_record* last = nullptr;
    if (!absolute(path, full) || !to_drive(full, result, &last))
        return path;
    if (translated_out)
        *translated_out = result;
    if ((flags & name_follow_link) && last && last->type == 'L' && !last->link_target.empty()) {
        std::string target = last->link_target;
        for (char& c : target)
            if (c == '/')
                c = '\\';
        std::string dir = full.substr(0, static_cast<std::size_t>(find_last_separator(full.c_str()) - full.c_str()));
        std::string linked = target[0] == '\\' || (target.size() > 1 && target[1] == ':') ? target : joined(dir, target);
        std::string again;
        if (absolute(linked.c_str(), full)) {
            if (!to_drive(full, again, &last))
                again = full;
            result = again;
            bare = false;
        }
    }
    if (bare) {
        const char* sep = find_last_separator(result.c_str());
        buffer = sep ? sep + 1 : result;
    } else {
        buffer = result;
    }
    return buffer.c_str();
}

void display_name(std::string& path)
{
    if (translation_off())
        return;
    std::string element = element_of(path);
    if (element.empty())
        return;
    std::string drive, shown;
    std::size_t from;
    if (cache.has_long && under(path, cache.table_dir) && cache.table_dir.size() >= element.size()) {
        drive = cache.table_dir;
        shown = cache.table_dir_long;
        from = cache.table_dir.size();
    } else {
        drive = shown = path.substr(0, element.size());
        from = element.size();
    }
    for (const std::string& part : components_after(path, from)) {
        const trans_record* found = nullptr;
        if (table_for(drive))
            found = find_record([&](const trans_record& r) { return equal_ignore_case(r.drive_name.c_str(), part.c_str()); });
        drive = joined(drive, part);
        shown = joined(shown, found ? found->long_name : part);
    }
    if (shown.size() > 259)
        shown.resize(cut_bytes(shown.c_str(), 259));
    path = shown;
}

int trans_lstat(const char* path, fs::file_status* status)
{
    const trans_record* record = record_of(path);
    if (!record)
        return -1;
    unsigned type;
    switch (record->type) {
    case 'D': type = fs::mode_dir; break;
    case 'B': type = fs::mode_block; break;
    case 'C': type = fs::mode_char; break;
    case 'L': type = fs::mode_link; break;
    case 'S': type = fs::mode_socket; break;
    case 'P': type = fs::mode_fifo; break;
    default: type = fs::mode_file; break;
    }
    status->mode = (status->mode & ~fs::mode_type) | type;
    if ((record->type == 'B' || record->type == 'C') && record->device >= 0)
        status->dev = static_cast<uint64_t>(record->device);
    return 0;
}

long trans_readlink(const char* path, char* buffer, std::size_t size)
{
    const trans_record* record = record_of(path);
    if (!record || record->type != 'L' || record->link_target.empty())
        return -1;
    std::size_t n = record->link_target.size() < size ? record->link_target.size() : size;
    std::memcpy(buffer, record->link_target.data(), n);
    return static_cast<long>(n);
}

bool names_translated() { return !config.rrpath.empty(); }

void forget_translation_table() { cache = trans_cache(); }
