// Command lookup, program search and the command hash table; the registry of
// the built-in tables.
#include "shell/lookup.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/program.h"
#include "format/format.h"
#include "format/path_syntax.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/paths.h"
#include "host/sjis.h"
#include "shell/exec.h"
#include "shell/expand/expand.h"
#include "shell/syntax.h"
#include "variables/variables.h"

// Its find member is tested for null before use, so look_up_command works when no file manager has
// installed the hook.
manager_internal_hooks manager_internals;

// ---------------------------------------------------------------------------
// The built-in tables: rows as installed, found through an index of their
// upper-case names.

namespace {

// The index holds pointers into rows, which the installer owns. The array must therefore stay
// alive and in place for as long as the table is installed.
struct builtin_table_view {
    builtin_entry* rows = nullptr;
    int count = 0;
    std::unordered_map<std::string, builtin_entry*> index;
};

builtin_table_view shell_builtins;
builtin_table_view manager_builtins;

// Upper-cases a copy, so the caller's text is untouched. Installing and finding both pass through
// here, which is what makes built-in names match without regard to case.
std::string folded(const char* name)
{
    std::string upper = name;
    upper_case(upper.data());
    return upper;
}

// Replaces the table as a whole. Null rows give a count of 0 and an empty index, whatever count
// was passed. When two names fold to the same text, emplace keeps the earlier row, so array order
// decides between duplicates.
void install(builtin_table_view& table, builtin_entry* rows, int count)
{
    table.rows = rows;
    table.count = rows ? count : 0;
    table.index.clear();
    for (int i = 0; i < table.count; ++i)
        table.index.emplace(folded(rows[i].name), &rows[i]);
}

builtin_entry* find_in(const builtin_table_view& table, const char* name)
{
    if (!table.count)
        return nullptr;
    auto it = table.index.find(folded(name));
    return it == table.index.end() ? nullptr : it->second;
}

}  // namespace

void install_builtin_table(builtin_entry* rows, int count) { install(shell_builtins, rows, count); }
void install_manager_builtin_table(builtin_entry* rows, int count) { install(manager_builtins, rows, count); }

builtin_entry* builtin_rows(int* count)
{
    *count = shell_builtins.count;
    return shell_builtins.rows;
}

builtin_entry* manager_builtin_rows(int* count)
{
    *count = manager_builtins.count;
    return manager_builtins.rows;
}

// A disabled row reads as absent unless include_disabled is set, which lets look_up_command fall
// through to the file manager's table and then to an external program.
builtin_entry* find_builtin(const char* name, bool include_disabled)
{
    builtin_entry* row = find_in(shell_builtins, name);
    if (row && (row->flags & builtin_disabled) && !include_disabled)
        return nullptr;
    return row;
}

builtin_entry* find_manager_builtin(const char* name) { return find_in(manager_builtins, name); }

// ---------------------------------------------------------------------------
// Lookup.

namespace {

bool has_path_separator(const char* word)
{
    return find_character(word, '\\') || find_character(word, '/');
}

// "A:" or "A:\" alone: a change of drive.
bool is_drive_change(const char* word)
{
    // The tests run left to right and stop at the first mismatch, so no byte past the terminator
    // is read. "A:" and "A:\" pass; "A:/" and "A:foo" do not and end up as external words.
    if (!is_drive_letter(static_cast<unsigned char>(word[0])) || word[1] != ':')
        return false;
    return word[2] == 0 || (word[2] == '\\' && word[3] == 0);
}

}  // namespace

// The first match wins: drive change, path, alias, function, shell built-in, file-manager
// built-in, internal command. Reordering the steps changes which command a shared name runs.
lookup_result look_up_command(const char* word, int flags)
{
    lookup_result result;
    if (!word || !*word)
        return result;
    if (is_drive_change(word)) {
        result.kind = kind_change_drive;
        result.drive = static_cast<unsigned char>(word[0]);
        return result;
    }
    // External is the fallback from here on; each later step overwrites the kind only on a match,
    // so a word nobody claims leaves with this value.
    result.kind = kind_external;
    // A word with a path or drive prefix skips the tables below, so writing ".\name" reaches a
    // program even when a function or built-in has the same name.
    if (has_path_separator(word) || has_drive_prefix(word))
        return result;
    if (flags & lookup_aliases) {
        if ((result.alias = find_alias(word))) {
            result.kind = kind_alias;
            return result;
        }
    }
    if (flags & lookup_functions) {
        if ((result.function = find_function(word))) {
            result.kind = kind_function;
            return result;
        }
    }
    if ((result.builtin = find_builtin(word))) {
        result.kind = kind_builtin;
        return result;
    }
    if ((result.builtin = find_manager_builtin(word))) {
        result.kind = kind_manager_builtin;
        return result;
    }
    // Internal command numbers start at 0, so a negative number means no match and the kind stays
    // external.
    if (file_manager_mode && !shell_mode && manager_internals.find) {
        if ((result.internal = manager_internals.find(word)) >= 0) {
            result.kind = kind_manager_internal;
            return result;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// The hash table.

namespace {

hash_entry* buckets[hash_bucket_count];

// Names with a path from a root, as the search found them, so that a loop
// running "\\bin\\tool" does not try the three extensions every time.  The
// key is the word as written with the full path it names (on the current
// drive, for a word without a drive).  A relative name is searched every
// time: the directory it starts from may change in ways the shell is not
// told of.  Like an entry of the table, one is taken again only while the
// program it found is still such a program (the file removed, made a
// directory or, for a host program, no longer executable: searched again),
// and all are forgotten with the table (hash -r, PATH assigned).  Also like
// the table, a program made later that the search would take first (FOO.COM
// beside foo) is not seen until then.
struct remembered_path {
    std::string path;
    unsigned flags = 0;
};
std::unordered_map<std::string, remembered_path> remembered_paths;
constexpr std::size_t remembered_path_limit = 256;  // past this many, the memory starts again

// 32-bit FNV-1a over upper-cased bytes. Folding here must agree with the comparison in find_link,
// or one name in two spellings would land in different buckets. The final shift mixes the high
// half into the low bits, since the remainder by 64 keeps just six of them.
unsigned bucket_of(const char* name)
{
    unsigned h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        h = (h ^ static_cast<unsigned char>(upper_byte(static_cast<char>(*p)))) * 16777619u;
    return (h ^ (h >> 16)) % hash_bucket_count;
}

// Returns the link that points at the entry, not the entry itself, so remove_at can unlink it
// without knowing its predecessor. For an absent name this is the null link at the end of the
// chain, never a null pointer.
hash_entry** find_link(const char* name)
{
    hash_entry** link = &buckets[bucket_of(name)];
    while (*link && !equal_ignore_case((*link)->name.c_str(), name))
        link = &(*link)->next;
    return link;
}

// The link must point at an entry. Afterwards it holds the successor, and pointers to the removed
// entry, such as one in an earlier search_result, are dangling.
void remove_at(hash_entry** link)
{
    hash_entry* gone = *link;
    *link = gone->next;
    delete gone;
}

// Keeps one entry per name by deleting an old one first, so its hit count is lost and the new
// entry starts at 0 hits. The table owns the entry; callers get a borrowed pointer.
hash_entry* enter(const char* name, const std::string& path, unsigned cost, unsigned flags)
{
    hash_entry** link = find_link(name);
    if (*link)
        remove_at(link);
    hash_entry* entry = new hash_entry;
    entry->name = name;
    entry->path = path;
    entry->cost = cost;
    entry->flags = flags | search_found;
    entry->next = buckets[bucket_of(name)];
    buckets[bucket_of(name)] = entry;
    return entry;
}

bool regular_file(const std::string& path)
{
    fs::file_status status;
    return fs::stat(path.c_str(), &status) == 0 && fs::is_file_mode(status.mode);
}

// The extension of the last component (after its last "."), or nullptr.
const char* extension_of(const std::string& path)
{
    const char* text = path.c_str();
    // The second byte of a Shift-JIS character can equal a backslash, so the scan steps over whole
    // characters. Without that, such a character would be taken for a separator and the last
    // component would start too late.
    const char* last = text;
    for (const char* p = text; *p; ++p) {
        if (is_double_byte(p))
            ++p;
        else if (*p == '\\' || *p == '/' || (*p == ':' && p == text + 1))
            last = p + 1;
    }
    const char* dot = find_last_character(last, '.');
    // A leading dot starts a name, not an extension: ".profile" gives nullptr, while "tool." gives
    // an empty extension and so gets none appended later.
    return dot && dot != last ? dot + 1 : nullptr;
}

unsigned program_extension(const char* extension)
{
    if (equal_ignore_case(extension, "COM"))
        return search_found;
    if (equal_ignore_case(extension, "EXE"))
        return search_exe;
    if (equal_ignore_case(extension, "BAT"))
        return search_batch;
    return search_not_found;
}

// A regular file with the owner's execute bit (as fs::access with x_ok
// tells it, from the same status).
bool host_program(const std::string& path)
{
    fs::file_status status;
    return fs::stat(path.c_str(), &status) == 0 && fs::is_file_mode(status.mode) && (status.mode & 0100);
}

// The extension rules on one candidate: flags (search_not_found when it is
// no program); `found` receives the path to run.  *seen is set when a file
// existed that was no program.
unsigned try_candidate(const std::string& candidate, std::string& found, bool* seen)
{
    if (const char* extension = extension_of(candidate)) {
        unsigned kind = program_extension(extension);
        if (kind != search_not_found && regular_file(candidate)) {
            found = candidate;
            // search_found is stripped because enter adds it for table entries. A COM file thus
            // returns 0, which is a success; callers must test search_not_found and not compare
            // with zero.
            return kind & ~search_found;
        }
        if (kind == search_not_found && host_program(candidate)) {
            found = candidate;
            return search_host_program;
        }
        // Reached by a file with some other extension and no execute permission; the caller turns
        // the mark into EACCES.
        if (regular_file(candidate))
            *seen = true;
        return search_not_found;
    }
    static const char* const extensions[] = {".COM", ".EXE", ".BAT"};
    for (const char* extension : extensions) {
        std::string with = candidate + extension;
        if (regular_file(with)) {
            found = with;
            // The + 1 skips the dot. For "edit" with EDIT.EXE present the result is 0x10 | 0x20 =
            // 0x30; for a BAT file it is 0x08 | 0x20 = 0x28.
            return (program_extension(extension + 1) & ~search_found) | search_extension_added;
        }
    }
    if (host_program(candidate)) {
        found = candidate;
        return search_host_program;
    }
    if (regular_file(candidate))
        *seen = true;
    return search_not_found;
}

std::string absolute(const std::string& path)
{
    std::string full;
    return full_path(path.c_str(), full, 0) ? full : path;
}

// The next element of a ":"-separated list starting at *position; a colon
// right after a drive letter belongs to the element.
bool next_element(const char* list, std::size_t* position, std::string& element)
{
    // For "C:\bin:D:\tools" the colon at 1 follows a drive letter and is kept, the one at 6 ends
    // "C:\bin", and the next call starts at 7. After the last element the position is length + 1,
    // which ends the loop; a trailing colon still yields one empty element.
    std::size_t length = std::strlen(list);
    if (*position > length)
        return false;
    std::size_t start = *position, i = start;
    while (i < length) {
        if (list[i] == ':' && !(i == start + 1 && is_drive_letter(static_cast<unsigned char>(list[start]))))
            break;
        ++i;
    }
    element.assign(list + start, i - start);
    *position = i + 1;
    return true;
}

}  // namespace

hash_entry* hash_bucket(int index) { return buckets[index]; }

hash_entry* find_hash_entry(const char* name) { return *find_link(name); }

void forget_all_hash_entries()
{
    for (hash_entry*& head : buckets)
        while (head)
            remove_at(&head);
    remembered_paths.clear();
}

// Such an entry holds the full path in the old directory, and the new one may offer another
// program of that name. The mark makes the next search_program drop the entry and search again.
void mark_current_directory_entries()
{
    for (hash_entry* head : buckets)
        for (hash_entry* e = head; e; e = e->next)
            if (e->flags & search_current_dir)
                e->flags |= search_verify;
}

namespace {

// "\\x", "/x", "c:\\x": not relative to a directory, nor a network path.
bool names_from_root(const char* name)
{
    const char* tail = has_drive_prefix(name) ? name + 2 : name;
    return is_path_separator(tail[0]) && !is_path_separator(tail[1]);
}

}  // namespace

namespace {

// Whether a remembered program need not be looked at before a start: one
// the host runs itself (a batch file runs through an interpreter, which
// would only report it missing) fails to start when the look would have
// failed, and the look is made then (still_found).
bool skip_check(unsigned flags, bool for_start) { return for_start && !(flags & search_batch); }

// The look at a remembered name with a path: still a program of its kind.
bool still_there(const std::string& path, unsigned flags)
{
    return flags & search_host_program ? host_program(path) : regular_file(path);
}

}  // namespace

bool still_found(const char* name, const search_result& result)
{
    if (!(result.flags & search_unchecked))
        return true;
    if (result.flags & search_has_path) {
        if (still_there(result.path, result.flags))
            return true;
        std::string key;
        if (full_path(name, key, 0))
            remembered_paths.erase(key.insert(0, 1, '\n').insert(0, name));
        return false;
    }
    if (regular_file(result.path))
        return true;
    hash_entry** link = find_link(name);
    if (*link && *link == result.entry)
        remove_at(link);
    return false;
}

search_result search_program(const char* name, const char* path_text, bool for_start)
{
    search_result result;
    bool seen = false;
    if (find_character(name, '\\') || find_character(name, '/') || has_drive_prefix(name)) {
        std::string key;
        if (!path_text && names_from_root(name) && full_path(name, key, 0)) {
            key.insert(0, 1, '\n').insert(0, name);
            auto it = remembered_paths.find(key);
            if (it != remembered_paths.end()) {
                const remembered_path& kept = it->second;
                if (skip_check(kept.flags, for_start) || still_there(kept.path, kept.flags)) {
                    result.path = kept.path;
                    result.flags = kept.flags | (skip_check(kept.flags, for_start) ? unsigned{search_unchecked} : 0u);
                    return result;
                }
                remembered_paths.erase(it);
            }
        }
        unsigned flags = try_candidate(name, result.path, &seen);
        result.flags = flags | search_has_path;
        if (flags & search_not_found) {
            errno = seen ? EACCES : ENOENT;
            return result;
        }
        result.path = absolute(result.path);
        if (!key.empty()) {
            if (remembered_paths.size() >= remembered_path_limit)
                remembered_paths.clear();
            remembered_paths[key] = {result.path, result.flags};
        }
        return result;
    }
    if (!path_text) {
        hash_entry** link = find_link(name);
        if (*link) {
            unsigned flags = (*link)->flags;
            if (!(flags & search_verify) && (skip_check(flags, for_start) || regular_file((*link)->path))) {
                result.entry = *link;
                result.path = result.entry->path;
                result.flags = flags | (skip_check(flags, for_start) ? unsigned{search_unchecked} : 0u);
                return result;
            }
            remove_at(link);
        }
    }
    std::string found;
    unsigned flags = try_candidate(std::string(".\\") + name, found, &seen);
    unsigned cost = 0;
    if (!(flags & search_not_found)) {
        flags |= search_current_dir;
    } else {
        const char* list = path_text ? path_text : get_variable("PATH");
        std::size_t position = 0;
        std::string element;
        for (unsigned index = 1; list && next_element(list, &position, element); ++index) {
            if (element.empty())
                continue;
            std::string directory;
            if (expand_path(element.c_str(), directory) < 0 || directory.empty())
                continue;
            if (!ends_with_separator(directory))
                directory += '\\';
            flags = try_candidate(directory + name, found, &seen);
            if (!(flags & search_not_found)) {
                cost = index;
                break;
            }
        }
    }
    if (flags & search_not_found) {
        result.flags = search_not_found;
        errno = seen ? EACCES : ENOENT;
        return result;
    }
    result.path = absolute(found);
    result.entry = enter(name, result.path, cost, flags);
    result.flags = result.entry->flags;
    return result;
}

void print_hash_table()
{
    format_stdout("hits    cost    command\n");
    for_each_hash_entry([](const hash_entry& e) {
        // Ten digits, the star for a current-directory entry and the terminator need 12 bytes, so
        // 16 are enough.
        char field[16];
        format_buffer(field, sizeof field, "%u%s", e.hits, (e.flags & search_current_dir) ? "*" : "");
        format_stdout("%-7s %-7d %k\n", field, static_cast<int>(e.cost), e.path.c_str());
    });
}

const char* batch_interpreter()
{
    // An empty value counts as unset, so an empty QV_COMSPEC falls back to COMSPEC.
    for (const char* name : {"QV_COMSPEC", "COMSPEC"}) {
        const char* value = get_variable(name);
        if (value && *value)
            return value;
    }
    return nullptr;
}

namespace {

// Looks at the first word that is no assignment, as that is the command name. Returns 0 for a name
// that needs no search and -1 after reporting one that was not found.
int hash_one(const command_record& command, void*)
{
    for (const syntax_word& word : command.words) {
        if (word.flags & word_assignment)
            continue;
        if (word.flags & word_expands)
            return 0;  // known only when it runs
        std::string name = quote_removal(word.text.c_str(), static_cast<int>(word.text.size()));
        if (look_up_command(name.c_str(), lookup_functions).kind != kind_external)
            return 0;
        // Called for its side effect: a successful search enters the name in the hash table.
        if (search_program(name.c_str()).flags & search_not_found) {
            report_shell_error(nullptr, name.c_str(), shell_error_command_not_found, 1);
            return -1;
        }
        return 0;
    }
    return 0;
}

}  // namespace

int hash_command_names(const syntax_node* tree) { return for_each_simple_command(tree, hash_one, nullptr) < 0 ? -1 : 0; }

namespace {

bool starts_with_ignoring_case(const char* name, const char* prefix)
{
    std::size_t n = std::strlen(prefix);
    return std::strlen(name) >= n && compare_ignore_case(name, prefix, n) == 0;
}

}  // namespace

void program_names(const char* prefix, std::vector<std::string>& names)
{
    const char* list = get_variable("PATH");
    std::size_t position = 0;
    std::string element;
    while (list && next_element(list, &position, element)) {
        std::string directory;
        if (element.empty() || expand_path(element.c_str(), directory) < 0 || directory.empty())
            continue;
        if (!ends_with_separator(directory))
            directory += '\\';
        fs::dir_stream* stream = fs::opendir(directory.c_str());
        if (!stream)
            continue;
        while (fs::dir_entry* e = fs::readdir(stream)) {
            if (!starts_with_ignoring_case(e->d_name, prefix) || e->d_name[0] == '.')
                continue;
            std::string path = directory + e->d_name;
            const char* extension = extension_of(path);
            if (extension && program_extension(extension) != search_not_found) {
                if (regular_file(path))
                    names.emplace_back(e->d_name, static_cast<std::size_t>(extension - 1 - path.c_str()) - directory.size());
            } else if (host_program(path)) {
                names.emplace_back(e->d_name);
            }
        }
        fs::closedir(stream);
    }
}

void command_names(const char* prefix, std::vector<std::string>& names)
{
    int count = 0;
    builtin_entry* rows = builtin_rows(&count);
    for (int i = 0; i < count; ++i)
        if (!(rows[i].flags & builtin_disabled) && starts_with_ignoring_case(rows[i].name, prefix))
            names.emplace_back(rows[i].name);
    rows = manager_builtin_rows(&count);
    for (int i = 0; i < count; ++i)
        if (starts_with_ignoring_case(rows[i].name, prefix))
            names.emplace_back(rows[i].name);
    for (const function_entry* f : sorted_functions())
        if (starts_with_ignoring_case(f->name.c_str(), prefix))
            names.push_back(f->name);
    for (const alias_entry* a : sorted_aliases())
        if (starts_with_ignoring_case(a->name.c_str(), prefix))
            names.push_back(a->name);
    program_names(prefix, names);
}
