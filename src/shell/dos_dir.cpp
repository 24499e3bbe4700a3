// dir: the listing of a directory in the normal, four-digit-year, verbose,
// bare and wide formats, sorted, filtered by attributes, with its
// subdirectories, paused per screen, and the summary with the free space.
//
// The walk of /S goes into real directories only (never through a link to
// one) and never into a directory it is already inside, so it ends on any
// tree.  Sizes and totals are 64-bit.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "format/format.h"
#include "fs/stream.h"
#include "format/text.h"
#include "fs/paths.h"
#include "fs/rawfat/rawfat.h"
#include "host/clock.h"
#include "shell/dos_commands.h"
#include "term/terminal.h"

namespace {

// One instance collects the switches of DIRCMD and then those of the command line, so a later
// switch overrides an earlier one. format holds a single letter, so the last format switch wins.
// stop is no switch: write_line sets it when the user ends the listing at a pause.
struct dir_settings {
    char format = 'N';  // 'N' normal, '4', 'V', 'B', 'W'
    bool lower = false;
    bool pause = false;
    bool subdirectories = false;
    bool stop = false;
    std::string order;             // letters of "NSEDGA", each maybe after "-"
    std::string filter = "-H-S";   // letters of "DRHSA", each maybe after "-"
};

// status describes the target when the entry is a link that can be followed, so real_directory is
// worked out before that replacement. short_form is filled only for entries that are shown.
struct dir_entry_info {
    std::string name;   // long name
    std::string short_form;
    fs::file_status status;
    bool real_directory = false;  // a directory itself, not a link to one
    bool shown = false;
};

// Fills a letter list from TEXT: every letter in ALLOWED, each maybe after
// one "-"; a letter already present is left out.  False on anything else.
bool parse_letters(const char* text, const char* allowed, std::string& list)
{
    // A second /O or /A therefore replaces the earlier list, and empty TEXT succeeds with an empty
    // list.
    list.clear();
    for (const char* p = text; *p; ++p) {
        bool reverse = *p == '-';
        if (reverse)
            ++p;
        char letter = upper_byte(*p);
        // strchr also finds the terminating zero, so a "-" at the end of TEXT has to be caught by
        // the test for a zero letter. Every "-" in a finished list is thus followed by a letter,
        // which passes_filter and sort_entries rely on when they step over it.
        if (!letter || !std::strchr(allowed, letter))
            return false;
        // Only letters are compared, so the first mention decides the direction: "N-N" gives "N".
        bool present = false;
        for (char c : list)
            present = present || c == letter;
        if (!present) {
            if (reverse)
                list += '-';
            list += letter;
        }
    }
    return true;
}

// One switch word of dir: 0 or an error number.
int parse_dir_switch(const char* word, void* data)
{
    dir_settings& s = *static_cast<dir_settings*>(data);
    const char* p = word + 1;
    // The "-" before the letter turns a switch off, as in "/-P"; a "-" after it belongs to the
    // letter list, as in "/O-D".
    bool negated = *p == '-';
    if (negated)
        ++p;
    char letter = upper_byte(*p);
    if (!letter || letter == '-')
        return dos_invalid_switch;
    const char* rest = p + 1;
    switch (letter) {
    case '4':
    case 'V':
    case 'B':
    case 'W':
        if (*rest)
            return dos_invalid_switch;
        // Turning a format off matters only while that format is in force: "/W /-W" returns to
        // 'N', but "/W /-B" stays wide.
        if (!negated)
            s.format = letter;
        else if (s.format == letter)
            s.format = 'N';
        return 0;
    case 'L':
    case 'S':
    case 'P':
        if (*rest)
            return dos_invalid_switch;
        (letter == 'L' ? s.lower : letter == 'S' ? s.subdirectories : s.pause) = !negated;
        return 0;
    case 'O':
        if (negated) {
            if (*rest)
                return dos_invalid_switch;
            s.order.clear();
            return 0;
        }
        // A bare /O sorts by name, while /-O empties the list and so keeps the order in which the
        // directory is read.
        if (!*rest) {
            s.order = "N";
            return 0;
        }
        return parse_letters(rest, "NSEDGA", s.order) ? 0 : dos_invalid_switch;
    case 'A':
        if (negated) {
            if (*rest)
                return dos_invalid_switch;
            s.filter = "-H-S";
            return 0;
        }
        // The list replaces the default "-H-S" as a whole. A bare /A leaves it empty, which lets
        // hidden and system entries through; "/AD" shows hidden directories too, because nothing
        // forbids H any more.
        return parse_letters(rest, "DRHSA", s.filter) ? 0 : dos_invalid_switch;
    default:
        return dos_invalid_switch;
    }
}

// The attribute letter's bit of mode_to_attributes.
unsigned attribute_bit(char letter)
{
    switch (letter) {
    case 'R': return 0x01;
    case 'H': return 0x02;
    case 'S': return 0x04;
    case 'D': return 0x10;
    default: return 0x20;  // 'A'
    }
}

// All letters must agree at once. With "-H-S" and attributes 0x22 the H bit is present but
// forbidden, so has equals forbid and the entry is rejected; with "D" and 0x20 the wanted bit is
// absent and the result is the same. An empty filter passes everything.
bool passes_filter(const std::string& filter, unsigned attributes)
{
    for (std::size_t i = 0; i < filter.size(); ++i) {
        bool forbid = filter[i] == '-';
        if (forbid)
            ++i;
        bool has = (attributes & attribute_bit(filter[i])) != 0;
        if (has == forbid)
            return false;
    }
    return true;
}

// The extension of NAME: the text after its last ".", "" for none (and for
// "." and "..", and for names beginning with ".").
std::size_t extension_dot(const std::string& name)
{
    return name.empty() || name[0] == '.' ? std::string::npos : name.rfind('.');
}
// "a.tar.gz" gives "gz", and base_of gives "a.tar" for it.
std::string extension_of(const std::string& name)
{
    std::size_t dot = extension_dot(name);
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}
std::string base_of(const std::string& name)
{
    // Without a dot the position is npos, and substr then returns the whole name.
    return name.substr(0, extension_dot(name));
}

// Orders two entries by one order letter: <0, 0 or >0.
int compare_by(char letter, bool by_extension_too, const dir_entry_info& a, const dir_entry_info& b)
{
    // The differences are 64-bit; cutting them down to int could lose the sign, so only -1, 0 or 1
    // is returned.
    auto sign = [](int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; };
    switch (letter) {
    case 'N':
        // When the order also holds E, N compares the base alone. Otherwise "NE" would already
        // tell a.c from a.txt by N, and E would never get to decide.
        if (by_extension_too)
            return compare_ignore_case(base_of(a.name).c_str(), base_of(b.name).c_str());
        return compare_ignore_case(a.name.c_str(), b.name.c_str());
    case 'E':
        return compare_ignore_case(extension_of(a.name).c_str(), extension_of(b.name).c_str());
    case 'S': {
        // Only files have a size of their own.
        auto size = [](const dir_entry_info& e) { return fs::is_file_mode(e.status.mode) ? e.status.size : 0; };
        return sign(size(a) - size(b));
    }
    // Older times come first; a "-" before the letter puts the newest on top.
    case 'D':
        return sign(a.status.mtime - b.status.mtime);
    case 'A':
        return sign(a.status.atime - b.status.atime);
    // Directories come before everything else: with only b a directory the result is 1, which
    // places a after it. A followed link to a directory counts as one here.
    default:  // 'G'
        return static_cast<int>(fs::is_dir_mode(b.status.mode)) - static_cast<int>(fs::is_dir_mode(a.status.mode));
    }
}

void sort_entries(const std::string& order, std::vector<dir_entry_info>& entries)
{
    // No letters means no sorting, so the entries stay as readdir delivered them.
    if (order.empty())
        return;
    bool by_extension = order.find('E') != std::string::npos;
    // The sort is stable, so entries that tie on every letter keep their reading order.
    std::stable_sort(entries.begin(), entries.end(), [&](const dir_entry_info& a, const dir_entry_info& b) {
        // The letters are tried from left to right and the first that tells the two apart decides.
        // For "G-S" directories come first, and entries within a group go from large to small.
        for (std::size_t i = 0; i < order.size(); ++i) {
            bool reverse = order[i] == '-';
            if (reverse)
                ++i;
            int c = compare_by(order[i], by_extension, a, b);
            if (c)
                return reverse ? c > 0 : c < 0;
        }
        // Equal entries must compare as not less in both directions, or the ordering would be
        // invalid for the sort.
        return false;
    });
}

// Sizes of the summary: bytes below 1024 megabytes, else megabytes with
// two decimals; blanks for an amount that is not known.
std::string size_text(int64_t bytes, bool known)
{
    std::string text;
    constexpr int64_t megabyte = 1024 * 1024;
    if (!known)
        format_string(text, "%15s bytes", "");
    else if (bytes < 1024 * megabyte)
        format_string(text, "%'15qd bytes", bytes);
    else
        format_string(text, "%'12qd.%02qd MB", bytes / megabyte, bytes % megabyte * 100 / megabyte);
    return text;
}

// Whether NAME is already a valid 8.3 name (in either case): then it is
// its own short name.
bool fits_short_name(const std::string& name)
{
    if (name == "." || name == "..")
        return true;
    std::size_t dot = name.find('.');
    // The first and the last dot must be the same one, which refuses "a.tar.gz". Without any dot
    // both searches give npos and the name goes on to the length test.
    if (dot != name.rfind('.') || dot == 0)
        return false;
    std::size_t base = dot == std::string::npos ? name.size() : dot;
    std::size_t extension = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (base > 8 || extension > 3)
        return false;
    // The characters are taken as unsigned so that bytes from 0x80 up are recognised and refused.
    // A zero byte falls under the first test and never reaches strchr, which would find it at the
    // end of the set.
    for (unsigned char c : name)
        if (c <= ' ' || c >= 0x80 || std::strchr("\"*+,/:;<=>?[\\]|", c))
            return false;
    return true;
}

// The short (8.3) name of the entry NAME at PATH: on image drives the
// alias stored beside a long name; on host drives the long name itself
// (programs there know no aliases).
std::string short_form_of(const std::string& path, const std::string& name)
{
    // Names that already fit need no lookup on the drive.
    if (fits_short_name(name))
        return name;
    char buffer[1024];
    const char* short_path = is_raw_class(name_class(path.c_str()))
                                 ? rawfat::fat_short_path(path.c_str(), buffer, sizeof buffer)
                                 : short_name(path.c_str(), buffer, sizeof buffer);
    std::string directory, last;
    // If the lookup gives no path, last stays empty and the long name is used instead.
    if (short_path)
        split_dos_path(short_path, directory, last);
    return last.empty() ? name : last;
}

// One object serves one dir command. run prepares the screen and cluster sizes, list_directory
// writes a directory and calls itself for those below, adding to the same totals, and
// write_summary prints these at the end. Listing text goes through write_line, which counts screen
// rows and sets s_.stop; the other methods look at that flag to unwind early.
class dir_listing {
public:
    explicit dir_listing(const dir_settings& s) : s_(s) {}
    // Lists DIRECTORY (as typed, or "."), its names matching PATTERN; with
    // /S the subdirectories after it.  0, or 1 after a reported failure.
    int run(const std::string& directory, const std::string& pattern);

private:
    int list_directory(const std::string& directory, const std::string& pattern,
                       std::vector<std::pair<uint64_t, uint64_t>>& inside);
    void write_entry(const dir_entry_info& e);
    void write_summary(const std::string& directory);
    void write_line(const std::string& text);
    bool counted_line(int rows);

    // A copy of its own, because stop changes during the listing.
    dir_settings s_;
    int screen_lines_ = 25;
    int screen_columns_ = 80;
    int column_ = 0;        // where the line being written has got to
    // Screen rows written since the last pause.
    int line_count_ = 0;
    std::string current_;   // the directory being listed, for the pause
    int64_t files_ = 0, dirs_ = 0;
    int64_t bytes_ = 0, allocated_ = 0;
    // Allocation unit of the drive in bytes; 0 when it is unknown, and then the allocated size is
    // taken as the plain file size.
    long cluster_ = 0;
    int wide_column_ = 0;
    // Whether any entry was written in any directory of the run; it chooses between the totals and
    // "File not found".
    bool anything_ = false;
};

// Writes TEXT; every newline counts towards the pause with the screen
// rows its line took (a line wider than the screen wraps).
void dir_listing::write_line(const std::string& text)
{
    std::size_t from = 0;
    // Once stop is set, later calls write nothing, so callers may finish a step without testing it
    // after every line.
    while (!s_.stop && from < text.size()) {
        std::size_t nl = text.find('\n', from);
        std::size_t to = nl == std::string::npos ? text.size() : nl + 1;
        stream_write(text.data() + from, to - from, stream_stdout);
        // Widths matter only for the pause. Text without a newline leaves its width in column_,
        // and the next call goes on from there, as the cells of the wide format need.
        if (s_.pause) {
            std::string part = text.substr(from, (nl == std::string::npos ? to : nl) - from);
            // Each tab moves to the next multiple of 8: a 12-column cell from column 0 gives 12 /
            // 8 * 8 + 8 = 16.
            for (std::size_t tab; (tab = part.find('\t')) != std::string::npos; part.erase(0, tab + 1))
                column_ = (column_ + string_width(part.substr(0, tab).c_str())) / 8 * 8 + 8;
            column_ += string_width(part.c_str());
        }
        from = to;
        if (nl != std::string::npos) {
            // Rounds up to whole rows. On an 80-column screen 80 columns take one row and 81 take
            // two; an empty line still takes one.
            int rows = column_ > 0 ? (column_ + screen_columns_ - 1) / screen_columns_ : 1;
            column_ = 0;
            if (!counted_line(rows))
                s_.stop = true;
        }
    }
}

// Counts the ROWS of a written line; at a full screen waits for a key.
// False when the listing is to stop.
bool dir_listing::counted_line(int rows)
{
    // Rows are added only when pausing is on. With 25 screen lines the wait comes as soon as 23 or
    // more rows have been counted.
    if (!s_.pause || (line_count_ += rows) < screen_lines_ - 2)
        return true;
    line_count_ = 0;
    // The prompt and the "continuing" line bypass write_line; going through it would count them
    // and could start another pause from within this one.
    stream_puts("Press any key to continue . . .", stream_stdout);
    int key = dos_wait_key();
    // Both keys end the listing; only for dos_key_end is the prompt's line finished here.
    if (key == dos_key_stop || key == dos_key_end) {
        if (key == dos_key_end)
            stream_puts("\n", stream_stdout);
        return false;
    }
    format_stream(stream_stdout, "\n(continuing %K)\n", current_.c_str());
    return true;
}

void dir_listing::write_entry(const dir_entry_info& e)
{
    std::string text;
    const fs::file_status& st = e.status;
    bool is_dir = fs::is_dir_mode(st.mode);
    // The bare format leaves out "." and ".." and adds no other columns. With /S each name is
    // preceded by its directory, since no header tells where it belongs.
    if (s_.format == 'B') {
        if (e.name == "." || e.name == "..")
            return;
        if (s_.subdirectories) {
            format_string(text, "%K", current_.c_str());
            // A root such as "C:\" already ends in a separator and must not get a second one.
            if (text.empty() || !ends_with_separator(text))
                text += '\\';
        }
        std::string name;
        format_string(name, "%K\n", e.name.c_str());
        write_line(text + name);
        return;
    }
    std::string short_form = e.short_form;
    // The case functions change a zero-terminated text in place, so the name goes through a
    // writable copy.
    std::vector<char> buffer(short_form.begin(), short_form.end());
    buffer.push_back('\0');
    s_.lower ? lower_case(buffer.data()) : upper_case(buffer.data());
    short_form = buffer.data();
    std::string base = base_of(short_form), extension = extension_of(short_form);
    if (s_.format == 'W') {
        // Short names on host drives can be longer than 8.3, so both parts are cut by screen
        // columns to keep the cells even.
        std::string cell = base.substr(0, cut_columns(base.c_str(), 8));
        if (!extension.empty())
            cell += "." + extension.substr(0, cut_columns(extension.c_str(), 3));
        if (is_dir)
            cell = "[" + cell + "]";
        format_string(text, "%-12K", cell.c_str());
        // Five cells make a row. A cell of 12 to 15 columns and its tab fill 16, and the fifth
        // ends with a newline instead of a tab. list_directory closes a row that is left
        // unfinished.
        text += ++wide_column_ % 5 == 0 ? "\n" : "\t";
        write_line(text);
        return;
    }
    format_string(text, "%-8K %-3K ", base.c_str(), extension.c_str());
    std::string part;
    // This column is 13 wide in all three cases, so the dates after it line up; entries that are
    // neither directory nor file get blanks.
    if (is_dir)
        part = "  <DIR>      ";
    else if (fs::is_file_mode(st.mode))
        format_string(part, "%'13qd", st.size);
    else
        part.assign(13, ' ');
    text += part;
    if (s_.format == 'V') {
        // Rounds up to whole clusters: 5000 bytes with a cluster of 4096 give (5000 + 4095) / 4096
        // = 2 clusters, that is 8192. An empty file stays at 0.
        if (fs::is_file_mode(st.mode) && cluster_ > 0)
            format_string(part, "%'14qd", (st.size + cluster_ - 1) / cluster_ * cluster_);
        else if (fs::is_file_mode(st.mode))
            format_string(part, "%'14qd", st.size);
        else
            part.assign(14, ' ');
        text += part;
    }
    host::local_time t;
    host::local_time_of(st.mtime, &t);
    // Only the '4' format writes the full year; the verbose one keeps two digits like the normal
    // one.
    if (s_.format == '4')
        format_string(part, "  %04d-%02d-%02d  %2d:%02d ", t.year, t.month, t.day, t.hour, t.minute);
    else
        format_string(part, "  %02d-%02d-%02d  %2d:%02d ", t.year % 100, t.month, t.day, t.hour, t.minute);
    text += part;
    if (s_.format == 'V') {
        host::local_time a;
        host::local_time_of(st.atime, &a);
        format_string(part, " %02d-%02d-%02d  ", a.year % 100, a.month, a.day);
        text += part;
        unsigned attributes = mode_to_attributes(st.mode);
        // Each attribute has a fixed place among the first six, so a missing one leaves a blank.
        // The other five blanks separate the field from the long name.
        std::string field(11, ' ');
        const char marks[] = {'R', 'H', 'S', 'L', 'D', 'A'};
        const unsigned bits[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};
        for (int i = 0; i < 6; ++i)
            if (attributes & bits[i])
                field[static_cast<std::size_t>(i)] = marks[i];
        text += field;
    }
    format_string(part, "%K\n", e.name.c_str());
    write_line(text + part);
}

int dir_listing::list_directory(const std::string& directory, const std::string& pattern,
                                std::vector<std::pair<uint64_t, uint64_t>>& inside)
{
    std::string canonical;
    // The full path is only for display, in the header, the bare names and the pause; the
    // directory is opened under the name it was given, which also stands in when no full path can
    // be formed.
    if (!full_path(directory.c_str(), canonical, 0))
        canonical = directory;
    fs::dir_stream* stream = fs::opendir(directory.c_str());
    if (!stream) {
        report_dos_system_error(directory.c_str());
        return 1;
    }
    std::string prefix = directory;
    // "C:" gets no separator, because "C:name" lies in the current directory of the drive and
    // "C:\name" in its root.
    if (!prefix.empty() && !ends_with_separator(prefix) && !(prefix.size() == 2 && prefix[1] == ':'))
        prefix += '\\';
    // The whole directory is read and its stream closed before anything is written. Sorting needs
    // all entries, and the walk of /S then keeps no stream open for each level.
    std::vector<dir_entry_info> entries;
    while (fs::dir_entry* d = fs::readdir(stream)) {
        dir_entry_info e;
        e.name = d->d_name;
        // The entry's status from the stream where it can tell, else by name.
        auto status = [&](fs::file_status* out, bool follow) {
            if (fs::readdir_status(stream, out, follow) == 0)
                return true;
            std::string path = prefix + e.name;
            return (follow ? fs::stat(path.c_str(), out) : fs::lstat(path.c_str(), out)) == 0;
        };
        // An entry whose status cannot be had is left out without a message.
        if (!status(&e.status, false))
            continue;
        e.real_directory = fs::is_dir_mode(e.status.mode);
        // Size, times and attributes shown for a link are those of its target. If the target
        // cannot be reached, the link's own status stays.
        if (fs::is_link_mode(e.status.mode)) {
            fs::file_status target;
            if (status(&target, true))
                e.status = target;
        }
        entries.push_back(std::move(e));
    }
    fs::closedir(stream);
    sort_entries(s_.order, entries);

    int shown = 0;
    // Pattern and filter decide only what is shown. Entries that fail them remain in the list,
    // because with /S the walk below still has to enter such directories.
    for (dir_entry_info& e : entries) {
        e.shown = dos_name_matches(pattern.c_str(), e.name.c_str()) &&
                  passes_filter(s_.filter, mode_to_attributes(e.status.mode));
        if (!e.shown)
            continue;
        ++shown;
        // The bare format never prints the short name, so the lookup is spared.
        e.short_form = s_.format == 'B' ? e.name : short_form_of(prefix + e.name, e.name);
    }

    current_ = canonical;
    // With /S a directory without matches gets no header. Without /S the header comes in any case,
    // and "File not found" can follow it.
    if (shown > 0 || !s_.subdirectories) {
        if (s_.format != 'B') {
            std::string header;
            format_string(header, s_.subdirectories ? "\nDirectory of %K\n" : " Directory of %K\n", canonical.c_str());
            write_line(header);
            if (s_.format == 'V')
                write_line("File Name         Size        Allocated      Modified      Accessed  Attrib\n\n\n");
            write_line("\n");
        }
        wide_column_ = 0;
        for (const dir_entry_info& e : entries) {
            // A stop at a pause is no error, so the result is 0; run sees the flag and leaves out
            // the summary.
            if (s_.stop)
                return 0;
            if (!e.shown)
                continue;
            write_entry(e);
            anything_ = true;
            if (fs::is_dir_mode(e.status.mode)) {
                ++dirs_;
            } else {
                ++files_;
                // Whatever is not a directory counts as a file, but only regular files add to the
                // byte totals.
                if (fs::is_file_mode(e.status.mode)) {
                    bytes_ += e.status.size;
                    allocated_ += cluster_ > 0 ? (e.status.size + cluster_ - 1) / cluster_ * cluster_ : e.status.size;
                }
            }
        }
        if (s_.format == 'W' && wide_column_ % 5 != 0)
            write_line("\n");
    }
    if (!s_.subdirectories || s_.stop)
        return 0;

    // inside holds device and inode of the directories that lead down to this one, so that the
    // loop below can recognise one of them.
    fs::file_status self;
    if (fs::stat(directory.c_str(), &self) == 0)
        inside.emplace_back(self.dev, self.ino);
    for (const dir_entry_info& e : entries) {
        if (s_.stop)
            break;
        if (!e.real_directory || e.name == "." || e.name == "..")
            continue;
        // Only the chain of enclosing directories is compared, not every directory seen so far, so
        // the list grows with the depth of the tree and not with its size.
        if (std::find(inside.begin(), inside.end(), std::make_pair(e.status.dev, e.status.ino)) != inside.end())
            continue;
        // A subdirectory that cannot be opened ends the whole listing with 1; its message has been
        // written by then.
        if (list_directory(prefix + e.name, pattern, inside) != 0)
            return 1;
    }
    if (!inside.empty())
        inside.pop_back();
    return 0;
}

void dir_listing::write_summary(const std::string& directory)
{
    int64_t total = 0, free = 0;
    long block = 0;
    // Asked again after the listing, for total and free space; run needed only the cluster size.
    bool space_known = system_free_space(path_drive(directory.c_str()), &total, &free, &block) == 0;
    std::string text;
    bool dirs_written = false;
    if (anything_) {
        if (s_.subdirectories)
            write_line("\nTotal files listed:\n");
        // The count and its label take 18 columns, 10 and 8, as do the directory count and the
        // blanks used further down, so the sizes stand under each other.
        format_string(text, "%10qd file(s)", files_);
        write_line(text + size_text(bytes_, true) + "\n");
        // The verbose format puts the directory count beside the allocated bytes, and dirs_written
        // keeps it from appearing again on the line with the free space.
        if (s_.format == 'V') {
            format_string(text, "%10qd dir(s) ", dirs_);
            write_line(text + size_text(allocated_, true) + " allocated\n");
            dirs_written = true;
        }
    } else {
        write_line("File not found\n");
    }
    if (!space_known)
        return;
    if (anything_ && !dirs_written)
        format_string(text, "%10qd dir(s) ", dirs_);
    else
        text.assign(18, ' ');
    write_line(text + size_text(free, true) + " free\n");
    if (s_.format == 'V') {
        // Multiplied before dividing, as the plain quotient would be 0 for any disk not full. A
        // total of 200 with 50 free gives 150 * 100 / 200 = 75.
        int used = total > 0 ? static_cast<int>((total - free) * 100 / total) : 0;
        format_string(text, "%18s%s total disk space, %3d%% in use\n", "", size_text(total, true).c_str(), used);
        write_line(text);
    }
}

int dir_listing::run(const std::string& directory, const std::string& pattern)
{
    // The screen size matters only for the pause. It is asked for only when keys come from a
    // terminal; otherwise 25 by 80 stays in force.
    if (s_.pause) {
        if (dos_keys_from_terminal())
            query_screen_size(&screen_lines_, &screen_columns_);
        // With fewer than 3 lines the limit in counted_line would fall to 0 or below, and with no
        // columns write_line would divide by zero.
        if (screen_lines_ < 3)
            screen_lines_ = 25;
        if (screen_columns_ < 1)
            screen_columns_ = 80;
    }
    int64_t total = 0, free = 0;
    if (system_free_space(path_drive(directory.c_str()), &total, &free, &cluster_) < 0)
        cluster_ = 0;
    if (s_.format != 'B')
        write_line("\n");
    std::vector<std::pair<uint64_t, uint64_t>> inside;
    int status = list_directory(directory, pattern, inside);
    // No totals after a failure or a stop, since they would cover only part of the tree.
    if (status == 0 && !s_.stop && s_.format != 'B')
        write_summary(directory);
    stream_flush(stream_stdout);
    return status;
}

}  // namespace

int dos_dir(int argc, char** argv)
{
    dir_settings s;
    // DIRCMD is read first so that the command line can undo it: with /W there, "/-W" brings back
    // the normal format.
    dos_switches_from("DIRCMD", parse_dir_switch, &s);
    int i = 1;
    // Switches must come before the name. The first word without a leading "/" ends them, and only
    // one word may follow.
    for (; i < argc && argv[i][0] == '/'; ++i) {
        if (parse_dir_switch(argv[i], &s)) {
            report_dos_error(dos_invalid_switch, argv[i]);
            return 1;
        }
    }
    if (i + 1 < argc) {
        report_dos_error(dos_too_many_parameters, argv[i + 1]);
        return 1;
    }
    std::string directory = ".", pattern = "*.*";
    if (i < argc) {
        fs::file_status st;
        std::string path = argv[i];
        // A name that is an existing directory lists its contents; anything else is split into
        // directory and pattern, so "src\*.c" lists the matches in "src".
        if (fs::stat(path.c_str(), &st) == 0 && fs::is_dir_mode(st.mode)) {
            directory = path;
        } else {
            // The separator left at the end of the directory part is dropped, "C:\src\" becoming
            // "C:\src", but "\" and "C:\" keep theirs, as they would no longer name the root
            // without it.
            split_dos_path(path, directory, pattern);
            if (directory.empty())
                directory = ".";
            else if (directory.size() > 1 && ends_with_separator(directory) &&
                     !(directory.size() == 3 && directory[1] == ':'))
                directory.pop_back();
            if (pattern.empty())
                pattern = "*.*";
        }
    }
    dir_listing listing(s);
    return listing.run(directory, pattern);
}
