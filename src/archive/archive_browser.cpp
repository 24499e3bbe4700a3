// The archive browser: entering and leaving archives with the saved
// states of each window, the listing run, the window's list inside an
// archive, moves between its directories, and members extracted for use.
#include "archive/archive_browser.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <unordered_set>

#include "archive/launchers.h"
#include "archive/listing.h"
#include "archive/macro.h"
#include "base/program.h"
#include "browser/dir_list.h"
#include "format/path_syntax.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "fs/stream.h"
#include "fs/temp.h"
#include "host/codeset.h"
#include "host/fs_support.h"
#include "host/sjis.h"
#include "lineedit/completion.h"
#include "lineedit/dialogs.h"
#include "shell/command_line.h"
#include "variables/variables.h"

namespace {

// What a window keeps about the archive it browses beyond its
// archive_browsing fields.
struct archive_level {
    launcher_entry launcher;
    std::string file;                 // the archive's full path (browse: the item the command ran for)
    std::vector<std::string> listed;  // per archive entry: its name as listed
    std::vector<launcher_entry> browse;  // the levels of a `browse`; empty for an archive
    int level = 0;                       // the level of this listing
};

// One saved state: the window as it was before an archive was entered.
struct saved_state {
    std::vector<file_entry> entries;
    int count = 0;
    int cursor = 0;
    std::string path;
    archive_browsing archive;
    archive_level level;
};

archive_level levels[max_windows];
std::vector<saved_state> saved_states[max_windows];

// The names selected at each level of a `browse`, the most recent first.
std::vector<std::string> browse_path;

// Temporary directories made for nested archives, still in use (removed at
// the program's end if still there).
std::vector<std::string> live_temp_directories;

void forget_temp_directory(const std::string& path)
{
    for (std::size_t i = 0; i < live_temp_directories.size(); ++i)
        if (live_temp_directories[i] == path) {
            live_temp_directories.erase(live_temp_directories.begin() + static_cast<long>(i));
            break;
        }
}

void remove_all_temp_directories()
{
    for (const std::string& path : live_temp_directories)
        remove_temp_directory(path.c_str());
    live_temp_directories.clear();
}

// The locale of a listing run: the archiver prints untranslated text, and
// names in the host's own encoding.
constexpr const char* locale_names[] = {"LC_COLLATE", "LC_CTYPE", "LC_MESSAGES", "LC_MONETARY",
                                        "LC_NUMERIC", "LC_TIME",  "LANG",        "LC_ALL"};

struct listing_locale {
    struct saved {
        bool set = false;
        bool exported = false;
        std::string value;
    } old[std::size(locale_names)];

    listing_locale()
    {
        for (std::size_t i = 0; i < std::size(locale_names); ++i) {
            const char* v = get_variable(locale_names[i]);
            old[i].set = v != nullptr;
            old[i].value = v ? v : "";
            old[i].exported = is_exported(locale_names[i]);
            const char* value = std::string_view(locale_names[i]) == "LC_ALL"     ? nullptr
                                : std::string_view(locale_names[i]) == "LC_CTYPE" ? "C.UTF-8"
                                                                                  : "C";
            set_variable_value(locale_names[i], value, value != nullptr);
        }
    }
    ~listing_locale()
    {
        for (std::size_t i = 0; i < std::size(locale_names); ++i) {
            if (!old[i].set) {
                set_variable_value(locale_names[i], nullptr);
                continue;
            }
            set_variable_value(locale_names[i], old[i].value.c_str(), false);
            if (old[i].exported)
                export_name(locale_names[i]);
        }
    }
};

// A line of the listing in the program's code: converted from the host's
// encoding when it has a Shift JIS form, else kept as printed.
void to_program_code(std::string& line)
{
    bool plain = true;
    for (unsigned char c : line)
        if (c >= 0x80) {
            plain = false;
            break;
        }
    std::string converted;
    if (!plain && host::to_cp932(line, converted))
        line = std::move(converted);
}

// The parent of an archive path: "" at the top.
std::string_view parent_of(const std::string& name)
{
    const char* last = find_last_separator(name.c_str());
    return last ? std::string_view(name.c_str(), static_cast<std::size_t>(last - name.c_str())) : std::string_view();
}

const char* base_of(const std::string& name)
{
    const char* last = find_last_separator(name.c_str());
    return last ? last + 1 : name.c_str();
}

// Fills the window's list from its archive's entries in archive_path.
int fill_from_archive(dir_window& w)
{
    const archive_browsing& a = w.archive;
    w.entries.clear();
    if (a.archive_entries.size() <= 1)
        return 0;  // nothing but "..": the empty list's line
    for (const file_entry& e : a.archive_entries) {
        if (&e != &a.archive_entries.front() && parent_of(e.name) != a.archive_path)
            continue;
        file_entry shown = e;
        shown.name = base_of(e.name);
        shown.tflag = entry_status_valid;
        w.entries.push_back(std::move(shown));
    }
    return 0;
}

// A move inside the current window's archive by a relative PATH.
int move_in_archive(const char* path, bool* left_top, std::string* cursor)
{
    dir_window& w = cur_win();
    if (w.archive.browse_levels > 0) {
        // A browse listing has no directories to walk: ".." goes back a
        // level, any other item is chosen.
        if (std::string_view(path) == "..") {
            *left_top = true;
            return 0;
        }
        const file_entry* e = cursor_entry(w);
        if (!e || e->name != path) {
            errno = ENOENT;
            return -1;
        }
        file_entry item = *e;
        *cursor = "..";
        return browse_select(item) < 0 ? -1 : 0;
    }
    std::string at = w.archive.archive_path;
    std::string text = path;
    std::size_t start = 0;
    while (start <= text.size()) {
        const char* sep = find_separator(text.c_str() + start);
        std::size_t end = sep ? static_cast<std::size_t>(sep - text.c_str()) : text.size();
        std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (at.empty()) {
                *left_top = true;
                return 0;
            }
            *cursor = base_of(at);
            std::string_view up = parent_of(at);
            at = std::string(up);
            continue;
        }
        std::string inner = at.empty() ? part : at + "\\" + part;
        bool found = false;
        for (const file_entry& e : w.archive.archive_entries)
            if (entry_is_dir(e) && e.name == inner) {
                found = true;
                break;
            }
        if (!found) {
            errno = ENOENT;
            return -1;
        }
        at = std::move(inner);
        *cursor = "..";
    }
    w.archive.archive_path = std::move(at);
    return 0;
}

void pop_state(int index)
{
    dir_window& w = windows[index];
    std::vector<saved_state>& stack = saved_states[index];
    if (stack.empty())
        return;
    if (!w.archive.archive_temp_dir.empty()) {
        remove_temp_directory(w.archive.archive_temp_dir.c_str());
        forget_temp_directory(w.archive.archive_temp_dir);
    }
    bool browsing = !levels[index].browse.empty();
    saved_state& s = stack.back();
    w.entries = std::move(s.entries);
    w.count = s.count;
    w.cursor = s.cursor;
    w.path = std::move(s.path);
    w.archive = std::move(s.archive);
    levels[index] = std::move(s.level);
    stack.pop_back();
    // Back at the level before: the cursor on the item that was chosen.
    if (browsing && !browse_path.empty()) {
        if (!levels[index].browse.empty()) {
            set_target_name(base_of(browse_path.front()));
        }
        browse_path.erase(browse_path.begin());
    }
}

void leave_one_level() { leave_archive(); }

// Saves the current window's state and clears its browsing fields.
void push_state()
{
    dir_window& w = cur_win();
    saved_state s;
    s.entries = w.entries;
    s.count = w.count;
    s.cursor = w.cursor;
    s.path = w.path;
    s.archive = std::move(w.archive);
    s.level = std::move(levels[current_window]);
    saved_states[current_window].push_back(std::move(s));
    w.archive = archive_browsing();
}

void leave_all_levels()
{
    while (leave_archive()) {
    }
}

// Reads the next line for the parser, in the program's code; stops when the
// user presses the interrupt key while the command is silent.  The pipe is
// read in large blocks: a small buffer would make the archiver and this
// program take turns for every kilobyte.
struct output_reader {
    text_stream* stream = nullptr;
    bool interrupted = false;
    std::string buffer;
    std::size_t position = 0;
    bool ended = false;

    bool operator()(std::string& line)
    {
        for (;;) {
            std::size_t end = buffer.find('\n', position);
            if (end != std::string::npos || (ended && position < buffer.size())) {
                if (end == std::string::npos)
                    end = buffer.size();
                line.assign(buffer, position, end - position);
                position = end + 1;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                to_program_code(line);
                return true;
            }
            if (ended)
                return false;
            buffer.erase(0, position);
            position = 0;
            static char block[65536];
            long got;
            while ((got = read_command_output(stream, block, sizeof block)) < 0 && errno == EAGAIN) {
                // Nothing yet: wait a while, looking for the interrupt key.
                while (command_output_ready(stream, 100) == 0)
                    if (interrupt_requested(0, 0)) {
                        interrupted = true;
                        return false;
                    }
            }
            if (got <= 0) {
                ended = true;
            } else {
                buffer.append(block, static_cast<std::size_t>(got));
                // A writer that sends a line at a time is given a moment to
                // send more: one read per line costs both sides a switch.
                if (got < 4096)
                    host::sleep_milliseconds(1);
            }
        }
    }
};

}  // namespace

bool member_stays_inside(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':'))
        return false;
    int depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        std::string_view part(name.c_str() + start, end - start);
        if (part == "..") {
            if (--depth < 0)
                return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

int list_archive(const launcher_entry& launcher, const char* file, std::vector<file_entry>& entries,
                 std::vector<std::string>& listed, bool quiet)
{
    macro_state state;
    state.flags = name_used | no_edit | no_marked;
    std::string line = expand_macros(launcher.command.c_str(), file, &state);
    int result = 0;
    {
        listing_locale locale;
        text_stream* stream = open_command_output(line.c_str());
        if (!stream)
            return -1;
        output_reader reader;
        reader.stream = stream;
        listing_reader read = std::ref(reader);
        result = read_listing(launcher, read, entries, &listed);
        if (reader.interrupted || result == -2) {
            abort_command_output(stream);  // the screen is back: the report shows on it
            entries.clear();
            listed.clear();
            report_interrupt();
            return -2;
        }
        int status = close_command_output(stream);
        if (result == 0 && status != 0)
            result = -3;
    }
    if (result < 0) {
        entries.clear();
        listed.clear();
        // What the lister said of its failure went onto the screen.
        redraw_request = 1;
        if (!quiet)
            show_warning(nullptr, 82, 0);
        return -1;
    }
    return 0;
}

int enter_archive(const launcher_entry& launcher, int)
{
    dir_window& w = cur_win();
    file_entry* e = cursor_entry(w);
    if (!e)
        return -1;
    std::string temp;
    std::string file;
    if (in_archive(w)) {
        temp = extract_for_use(true);
        if (temp.empty())
            return -1;
        file = temp + "\\" + member_path(w, *e);
        live_temp_directories.push_back(temp);
    } else if (!full_path(e->name.c_str(), file, 0)) {
        show_warning(e->name.c_str(), 0, -1);
        return -1;
    }
    std::string name = e->name;
    std::string label;  // a nested archive: the outer one's path line and the member's path
    if (in_archive(w)) {
        label = w.archive.archive_label;
        if (label.empty()) {
            label = current_dir;
            if (!label.empty() && !ends_with_separator(label))
                label += '\\';
            label += w.archive.archive_name;
        }
        label += ':';
        label += member_path(w, *e);
    }
    std::vector<file_entry> entries;
    std::vector<std::string> listed;
    int listed_ok = list_archive(launcher, file.c_str(), entries, listed);
    if (listed_ok < 0) {
        if (!temp.empty()) {
            remove_temp_directory(temp.c_str());
            forget_temp_directory(temp);
        }
        return -1;
    }
    push_state();
    dir_window& now = cur_win();
    now.archive.archive_name = name;
    now.archive.archive_label = std::move(label);
    now.archive.archive_temp_dir = temp;
    now.archive.archive_entries = std::move(entries);
    levels[current_window] = {launcher, file, std::move(listed), {}, 0};
    set_target_name("..");
    return 1;
}

namespace {

// The path line of a browse: the names chosen, first to last, joined by ">".
std::string browse_label()
{
    std::string text;
    for (auto i = browse_path.rbegin(); i != browse_path.rend(); ++i) {
        if (!text.empty())
            text += '>';
        text += *i;
    }
    return text;
}

// Lists LEVEL of LEVELS for ITEM (the cursor's file at the first level) as
// a new state of the current window: 1, or -1 after the warning.
int enter_browse_level(std::vector<launcher_entry> levels_given, int level, const std::string& item)
{
    std::vector<file_entry> entries;
    std::vector<std::string> listed;
    const launcher_entry& l = levels_given[static_cast<std::size_t>(level)];
    if (list_archive(l, item.c_str(), entries, listed) < 0)
        return -1;
    push_state();
    dir_window& w = cur_win();
    w.archive.archive_entries = std::move(entries);
    w.archive.browse_levels = static_cast<int>(levels_given.size());
    w.archive.browse_level = level;
    w.archive.archive_label = browse_label();
    levels[current_window] = {l, item, std::move(listed), std::move(levels_given), level};
    set_target_name("..");
    return 1;
}

}  // namespace

int browse_levels_begin(std::vector<launcher_entry> levels_given)
{
    dir_window& w = cur_win();
    const file_entry* e = cursor_entry(w);
    std::string item = e ? e->name : std::string();
    return enter_browse_level(std::move(levels_given), 0, item);
}

bool browse_active() { return cur_win().archive.browse_levels > 0; }

int browse_select(const file_entry& item)
{
    dir_window& w = cur_win();
    const archive_level& now = levels[current_window];
    if (now.browse.empty())
        return -1;
    std::size_t index = static_cast<std::size_t>(item.ent);
    std::string name = index < now.listed.size() && !now.listed[index].empty() ? now.listed[index]
                                                                                : member_path(w, item);
    const launcher_entry& here = now.browse[static_cast<std::size_t>(now.level)];
    bool directory = entry_is_dir(item);
    unsigned loop = directory ? browse_dir_loop : browse_file_loop;
    unsigned noprep = directory ? browse_dir_noprep : browse_file_noprep;
    browse_path.insert(browse_path.begin(), name);
    if (!(here.flags & noprep) && !here.pattern.empty())
        run_macro_command(here.pattern.c_str(), name.c_str(), wait_key | name_used | no_edit | no_marked);
    int next = now.level;
    if (!(here.flags & loop) && static_cast<std::size_t>(next) + 1 < now.browse.size())
        ++next;
    const launcher_entry& target = now.browse[static_cast<std::size_t>(next)];
    if (target.formats.empty()) {
        // The last level lists nothing: its command runs for the item.
        run_macro_command(target.command.c_str(), name.c_str(), wait_key | name_used | no_edit | no_marked);
        browse_path.erase(browse_path.begin());
        return 0;
    }
    std::vector<launcher_entry> all = now.browse;
    if (enter_browse_level(std::move(all), next, name) < 0) {
        browse_path.erase(browse_path.begin());
        return -1;
    }
    return 1;
}

bool leave_archive()
{
    pop_state(current_window);
    return in_archive(cur_win());
}

std::string member_path(const dir_window& w, const file_entry& e)
{
    const auto& all = w.archive.archive_entries;
    if (e.ent >= 0 && static_cast<std::size_t>(e.ent) < all.size())
        return all[static_cast<std::size_t>(e.ent)].name;
    return w.archive.archive_path.empty() ? e.name : w.archive.archive_path + "\\" + e.name;
}

int unpack_members(const char* destination, bool single, int flags, std::vector<std::string>* paths_out)
{
    dir_window& w = cur_win();
    const archive_level& level = levels[current_window];
    int unpacker = find_unpacker(w.archive.archive_name.c_str());
    if (unpacker < 0) {
        beep();
        return -1;
    }
    // The members, by the names the archiver listed.
    std::vector<const file_entry*> chosen;
    if (!single)
        for (const file_entry& e : w.entries)
            if (entry_is_marked(e))
                chosen.push_back(&e);
    if (chosen.empty() && cursor_entry(w))
        chosen.push_back(cursor_entry(w));
    // Members under a symbolic link of the archive would be written through it.
    std::unordered_set<std::string> links;
    for (const file_entry& e : w.archive.archive_entries)
        if (e.flags & entry_symlink)
            links.insert(e.name);
    std::vector<file_entry> members;
    std::vector<std::string> paths;
    std::unordered_set<std::string> taken;
    for (const file_entry* e : chosen) {
        std::string path = member_path(w, *e);
        std::size_t index = static_cast<std::size_t>(e->ent);
        std::string listed = index < level.listed.size() && !level.listed[index].empty() ? level.listed[index] : path;
        bool through_link = false;
        for (std::size_t at = 0; (at = path.find('\\', at)) != std::string::npos; ++at)
            if (!is_second_byte(path.c_str(), at) && links.count(path.substr(0, at)))
                through_link = true;
        if (!member_stays_inside(listed) || through_link) {
            show_warning(listed.c_str(), 0, EACCES);
            continue;
        }
        if (!taken.insert(listed).second)
            continue;  // named once: the archiver would ask before writing it again
        file_entry m;
        m.name = listed;
        m.tflag = entry_marked;
        members.push_back(std::move(m));
        paths.push_back(path);
    }
    if (members.empty())
        return 0;
    // The unpack command runs in the destination on a list of the members.
    std::string command = archivers[static_cast<std::size_t>(unpacker)].unpack_command;
    std::vector<file_entry> shown = std::move(w.entries);
    int count = w.count, cursor = w.cursor, marked = marked_count;
    w.entries = std::move(members);
    w.count = static_cast<int>(w.entries.size());
    w.cursor = 0;
    marked_count = w.count;
    int status = -1;
    if (fs::chdir(destination) == 0) {
        status = run_macro_command(command.c_str(), level.file.c_str(), flags | name_used | archive_members);
        fs::chdir(current_dir);
    } else {
        show_warning(destination, 0, -1);
    }
    w.entries = std::move(shown);
    w.count = count;
    w.cursor = cursor;
    marked_count = marked;
    if (paths_out)
        *paths_out = std::move(paths);
    if (status > 0 && status < 127)
        show_warning(nullptr, 2, 0);
    return status == 0 ? 1 : 0;
}

std::string extract_for_use(bool single)
{
    std::string temp;
    if (make_temp_directory("AR", temp) < 0) {
        show_warning(nullptr, 0, -1);
        return "";
    }
    std::vector<std::string> paths;
    int done = unpack_members(temp.c_str(), single, slash_separator | no_edit | wait_key, &paths);
    for (const std::string& path : paths) {
        fs::file_status st;
        std::string file = temp + "\\" + path;
        if (done < 1 || fs::lstat(file.c_str(), &st) < 0) {
            if (done == 1)
                show_warning(path.c_str(), 0, -1);
            done = 0;
            break;
        }
    }
    if (done < 1) {
        remove_temp_directory(temp.c_str());
        return "";
    }
    return temp;
}

void remove_extracted(const std::string& directory)
{
    if (!directory.empty())
        remove_temp_directory(directory.c_str());
}

namespace {

// Completion inside the archive the current window browses: the members of
// the directory the word names (from the window's place in the archive)
// whose names begin with the word's last component.
bool archive_completion_names(const char* word, std::vector<completion_candidate>& names)
{
    const dir_window& w = cur_win();
    if (w.archive.archive_name.empty() || w.archive.browse_levels > 0)
        return false;
    std::string text = word;
    std::string at = w.archive.archive_path;
    std::size_t start = 0;
    for (;;) {
        const char* sep = find_separator(text.c_str() + start);
        if (!sep)
            break;
        std::size_t end = static_cast<std::size_t>(sep - text.c_str());
        std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            at = at.empty() ? at : std::string(parent_of(at));
        else
            at = at.empty() ? part : at + "\\" + part;
    }
    std::string base = text.substr(start);
    for (const file_entry& e : w.archive.archive_entries) {
        if (&e == &w.archive.archive_entries.front() || parent_of(e.name) != at)
            continue;
        const char* name = base_of(e.name);
        if (std::strlen(name) >= base.size() && compare_ignore_case(name, base.c_str(), base.size()) == 0)
            names.push_back({name, entry_is_dir(e)});
    }
    return true;
}

}  // namespace

void install_archive_browser()
{
    completion_hooks.archive_names = archive_completion_names;
    archive_read_hook = fill_from_archive;
    window_hooks.archive_move = move_in_archive;
    window_hooks.leave_archive_level = leave_one_level;
    window_hooks.leave_all_archive_levels = leave_all_levels;
    add_exit_cleanup(remove_all_temp_directories);
}
