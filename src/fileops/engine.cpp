// The engine's common parts: the operation state, applying an action to the
// marked files, the tree walk, the progress bar, destinations, conflicts and
// the write-protect question.
//
// Where a file goes is worked out from where it comes from: the
// destination, then the target name of each directory entered above it (a
// directory renamed on a conflict included), then its own name.  The walk
// lists each directory once (one lstat per entry), never follows a
// symbolic link, never enters a directory that is already on its way down
// (a bind mount can make a loop without links), and never enters a
// directory that the copy itself made or merged into.
#include "fileops/engine.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "config/config.h"
#include "fileops/internal.h"
#include "fileops/primitives.h"
#include "format/format.h"
#include "format/text.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "fs/rawfat/rawfat.h"
#include "locale/catalog.h"
#include "term/terminal.h"

// Carries file operations from the marked entries or a directory tree down to one action call per
// item, and settles where each item lands. The shared state is operation, the entered records with
// their index, and the made-directory identities; reset_operation clears them between operations.
// A caller typically sets the destination, runs prepare_progress to count the work, then goes
// through apply_to_marked or walk_tree. The actions call target_path and resolve_conflict, which
// read the records that enter_record left for the directories above. Screen and keyboard are
// reached through the fileops_ui callbacks, and failures are reported by warn_failure after an
// action returns.
operation_state operation;

namespace fileops_internal {

// Records stay in the order the directories were first entered, and entered_index holds positions
// in this vector, so both must be filled and cleared together and no record may be taken out of
// the middle.
std::vector<directory_record> entered;
std::map<std::string, std::size_t> entered_index;
std::set<std::pair<uint64_t, uint64_t>> made_directories;
bool defer_directory_attributes = false;

void warn(const char* text, int error)
{
    if (fileops_ui.show_warning)
        fileops_ui.show_warning(text ? shown_separators(text).c_str() : nullptr, error);
}

namespace {
// Set by blame_failure during an action and used up by the next warn_failure, which lets an action
// name another file than the one it was called for.
std::string blamed_path;  // blame_failure's name; empty: the action's own
int blamed_message = 0;
}  // namespace

// Reports a failed action under NAME unless blame_failure named another path. A message number
// with a catalog text gives "path: text" with error 0. The blame is cleared at the end so that it
// cannot stick to a later, unrelated failure.
void warn_failure(const char* name)
{
    if (blamed_path.empty()) {
        warn(name, -1);
    } else if (blamed_message > 0 && *get_message(blamed_message)) {
        std::string text = shown_separators(blamed_path.c_str()) + ": " + get_message(blamed_message);
        warn(text.c_str(), 0);
    } else if (blamed_message > 0) {
        warn(blamed_path.c_str(), EINVAL);  // no catalog: the system's nearest text
    } else {
        warn(blamed_path.c_str(), -1);
    }
    blamed_path.clear();
    blamed_message = 0;
}

bool interrupted_now() { return fileops_ui.check_interrupt && fileops_ui.check_interrupt(); }

// Sizes of 1 or less count as unknown and become 80. lines() wants at least 4, so the progress
// row, at most 4 above the bottom, never goes negative.
int columns() { return n_columns > 1 ? n_columns : 80; }
int lines() { return n_lines > 3 ? n_lines : 25; }

// Both separators count and the later one wins: in "a\b/c" it is the slash. Null when there is
// neither.
const char* last_separator(const char* path)
{
    const char* back = find_last_character(path, '\\');
    const char* slash = find_last_character(path, '/');
    return back > slash ? back : slash;
}

// Returns a pointer into PATH, so it lives no longer than PATH does. "C:f" gives "f", and a path
// that ends in a separator gives an empty name.
const char* base_name(const char* path)
{
    const char* cut = last_separator(path);
    if (cut)
        return cut + 1;
    return has_drive_prefix(path) ? path + 2 : path;
}

// The lookup is by exact spelling of the source path. The pointer goes into the entered vector, so
// it must not be kept across an enter_record call that may grow the vector.
directory_record* find_entered(const std::string& source)
{
    auto found = entered_index.find(source);
    return found == entered_index.end() ? nullptr : &entered[found->second];
}

directory_record& enter_record(const std::string& source, const std::string& target)
{
    auto found = entered_index.find(source);
    if (found != entered_index.end()) {
        // A directory entered again keeps its position, so the index stays right, but its target,
        // pending attributes and made mark start afresh.
        entered[found->second] = directory_record{source, target, {}};
        return entered[found->second];
    }
    // The size before the push is the position the new record is about to get, so this must come
    // before push_back.
    entered_index[source] = entered.size();
    entered.push_back(directory_record{source, target, {}});
    return entered.back();
}

// Looks up the directory part of SOURCE among the entered records. A bare name, or a parent that
// was never entered, gives false.
bool goes_into_made_directory(const char* source)
{
    const char* cut = last_separator(source);
    if (!cut)
        return false;
    directory_record* record = find_entered(std::string(source, static_cast<std::size_t>(cut - source)));
    return record && record->made;
}

// A directory whose device and inode are both zero has no usable identity and is not noted;
// otherwise it would match all other directories without one, and the walk would skip them.
void note_made_directory(const char* path)
{
    fs::file_status status;
    if (fs::stat(path, &status) == 0 && (status.dev || status.ino))
        made_directories.insert({status.dev, status.ino});
}

void apply_deferred_attributes()
{
    // Goes backwards: a walk enters a parent before its subdirectories, so the parent gets its
    // attributes after them, and attributes that restrict the parent cannot get in the way of
    // those below. With no records the loop does not run.
    for (std::size_t i = entered.size(); i-- > 0;) {
        attribute_request request = entered[i].pending;
        request.flags |= request_ignore_errors;
        set_attributes(entered[i].target.c_str(), request);
    }
}

// A question with a name cut to the width the screen leaves it.
std::string question_with_name(int message, const char* name)
{
    const char* text = get_message(message);
    // With 80 columns and a text of 30 bytes the name gets 80 - (30 - 4) = 54. A long text on a
    // narrow screen could push this to zero or below, hence the minimum of 1.
    int width = columns() - (static_cast<int>(std::strlen(text)) - 4);
    if (width < 1)
        width = 1;
    std::string result;
    format_string(result, text, width, shown_separators(name).c_str());
    return result;
}

}  // namespace fileops_internal

using namespace fileops_internal;

// Call this just before an action returns its failure. A null PATH puts the blame back on the
// action's own name.
void blame_failure(const char* path, int message)
{
    blamed_path = path ? path : "";
    blamed_message = message;
}

// Blames the target when the failure was a refusal and the directory that holds it cannot be
// written. errno is saved first and put back last, because the access check may change it and the
// later warning still needs the original reason.
void blame_target_directory(const char* target)
{
    int error = errno;
    const char* cut = last_separator(target);
    std::string directory = cut ? std::string(target, static_cast<std::size_t>(cut - target)) : ".";
    // An empty part came from a path such as "\f", and "C:" from "C:\f". Without the separator
    // "C:" would mean the current directory of that drive, not its root.
    if (directory.empty() || (directory.size() == 2 && has_drive_prefix(directory.c_str())))
        directory += '\\';
    if (error == EACCES && fs::access(directory.c_str(), 2) != 0)
        blame_failure(target);
    errno = error;
}

// "C:" and "f" give "C:f", still relative to the drive's current directory, since a separator
// would turn it into the root. The walk builds its source paths here, and find_entered depends on
// that same spelling.
std::string join_path(const std::string& directory, const char* name)
{
    if (directory.empty())
        return name;
    std::string result = directory;
    char last = result.back();
    // In a double-byte character the second byte can have the value of a backslash, so a last byte
    // that looks like a separator counts as one only when it is not such a half.
    bool separator = is_path_separator(last) && !is_second_byte(result.c_str(), result.size() - 1);
    if (!separator && !(result.size() == 2 && has_drive_prefix(result.c_str())))
        result += '\\';
    result += name;
    return result;
}

void reset_operation()
{
    carry_source_name(nullptr, nullptr);
    operation = operation_state{};
    entered.clear();
    entered_index.clear();
    made_directories.clear();
    defer_directory_attributes = false;
}

// ---- applying an action to the marked files ----

namespace {

bool has_marks(const dir_window& window)
{
    for (int i = 0; i < window.count; ++i)
        if (entry_is_marked(window.entries[i]))
            return true;
    return false;
}

void show_entry(dir_window& window, int index)
{
    if (fileops_ui.show_entry)
        fileops_ui.show_entry(window, index);
}

// Fills the bar whatever count was reached, since the total was only an estimate made beforehand.
void draw_full_bar()
{
    if (operation.progress_on)
        draw_progress(columns() - 1);
}

void complete(int message)
{
    draw_full_bar();
    if (message > 0)
        warn(get_message(message), 0);
}

// The raw FAT drives an operation works on (the window's directory and the
// destination) stay mounted while it goes through its files: each volume
// is read once, not once a file.
rawfat::drive_holds operation_drives()
{
    const char* destination = operation.destination.empty() ? nullptr : operation.destination.c_str();
    return rawfat::drive_holds(current_dir, destination);
}

}  // namespace

// Works on the marked entries, or on the one under the cursor when nothing is marked. The result
// is the index where the cursor may go next: it moves past entries done without a gap from the
// cursor on. With the cursor at 3 and 3, 4 and 6 marked and done, it is 5; if 3 fails it stays 3.
int apply_to_marked(dir_window& window, file_action action, int completion_message)
{
    int c = window.cursor;
    int r = c;
    if (window.count <= 0 || c < 0 || c >= window.count)
        return r;
    rawfat::drive_holds drives = operation_drives();
    if (!has_marks(window)) {
        const char* name = window.entries[c].name.c_str();
        int result = action(name, nullptr);
        if (result == action_failed)
            warn_failure(name);
        else if (result == action_done)
            r = c + 1;
        // A single file fills the bar but shows no completion message, unlike a finished run over
        // marks.
        if (completion_message > 0)
            draw_full_bar();
        return r;
    }
    bool finished = true;
    for (int i = 0; i < window.count; ++i) {
        if (interrupted_now()) {
            finished = false;
            break;
        }
        if (!entry_is_marked(window.entries[i]))
            continue;
        // The cursor follows the work so that show_entry displays the current file; it is put back
        // after the loop, and also after an interrupt. The caller gets the new position through
        // the return value instead.
        window.cursor = i;
        show_entry(window, i);
        const char* name = window.entries[i].name.c_str();
        int result = action(name, nullptr);
        if (result == action_abort) {
            finished = false;
            break;
        }
        if (result == action_failed)
            warn_failure(name);
        else if (result == action_done && r == i)
            ++r;
    }
    if (finished && completion_message > 0)
        complete(completion_message);
    window.cursor = c;
    show_entry(window, c);
    return r;
}

// ---- the tree walk ----

namespace {

struct listed_entry {
    std::string path;
    fs::file_status status;
};

using identity = std::pair<uint64_t, uint64_t>;

// Uses stat, so a link gives the identity of what it points to. False means that the directory
// cannot be recognised later, not that it is missing.
bool identity_of(const char* path, identity& out)
{
    fs::file_status status;
    if (fs::stat(path, &status) < 0 || !(status.dev || status.ino))
        return false;
    out = {status.dev, status.ino};
    return true;
}

// Lists DIRECTORY once: its subdirectories (not links) and everything else.
// False when it cannot be opened (warned).
bool list_directory(const std::string& directory, std::vector<listed_entry>* subdirectories,
                    std::vector<listed_entry>* files, bool quiet = false)
{
    fs::dir_stream* stream = fs::opendir(directory.c_str());
    if (!stream) {
        if (!quiet)
            warn(directory.c_str(), -1);
        return false;
    }
    while (fs::dir_entry* entry = fs::readdir(stream)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        listed_entry item;
        item.path = join_path(directory, name);
        // The entry's own status from the stream where it can tell, else by name.
        if (fs::readdir_status(stream, &item.status, false) < 0 && fs::lstat(item.path.c_str(), &item.status) < 0) {
            // Unreadable entries are reported only in the pass that gathers files. A walk that
            // lists a directory once for subdirectories and once for files therefore warns about
            // such an entry a single time.
            if (files)
                warn(item.path.c_str(), -1);
            continue;
        }
        if (fs::is_dir_mode(item.status.mode)) {
            if (subdirectories)
                subdirectories->push_back(std::move(item));
        } else if (files) {
            files->push_back(std::move(item));
        }
    }
    fs::closedir(stream);
    return true;
}

// A directory the walk must not enter: one the copy made, or one already
// on the way down.  ID is its identity (null where it could not be told).
bool must_not_enter(const std::string& path, const identity* id, const std::vector<identity>& ancestors,
                    bool warn_loop)
{
    if (!id)
        return false;
    if (made_directories.count(*id))
        return true;
    for (const identity& a : ancestors)
        if (a == *id) {
            if (warn_loop)
                warn(path.c_str(), EINVAL);
            return true;
        }
    return false;
}

// Appends a parent before its subdirectories. DEPTH 0 goes all the way down; another value takes
// just the direct subdirectories. ANCESTORS holds the chain above the current directory and is the
// same on return as on entry.
void collect(const std::string& directory, int depth, std::vector<identity>& ancestors,
             std::vector<listed_entry>& out)
{
    std::vector<listed_entry> children;
    list_directory(directory, &children, nullptr, true);
    for (listed_entry& child : children) {
        identity id;
        bool known = identity_of(child.path.c_str(), id);
        if (must_not_enter(child.path, known ? &id : nullptr, ancestors, depth == 0))
            continue;
        // Copied, not moved, because child.path is still needed for the descent below.
        out.push_back(child);
        if (depth == 0) {
            if (known)
                ancestors.push_back(id);
            collect(child.path, 0, ancestors, out);
            if (known)
                ancestors.pop_back();
        }
    }
}

void show_walked(const std::string& directory, bool show)
{
    if (!show || !fileops_ui.show_directory)
        return;
    // A walk from "." builds paths such as ".\a\b", which are shown as "a\b".
    const char* text = directory.c_str();
    if (text[0] == '.' && text[1] == '\\')
        text += 2;
    fileops_ui.show_directory(text);
}

// file must always be set; enter may be null for the orders that never call it, which walk_tree
// ensures, and leave may be null in all of them.
struct walk_actions {
    file_action file;
    file_action enter;
    file_action leave;
};

int walk(const std::string& directory, const fs::file_status* status, const walk_actions& actions, int order,
         bool show, std::vector<identity>& ancestors);

// Walks the subdirectory SUB with its identity ID (null: not known) among
// ANCESTORS meanwhile.
int walk_into(const listed_entry& sub, const identity* id, const walk_actions& actions, int order, bool show,
              std::vector<identity>& ancestors)
{
    bool known = id != nullptr;
    if (known)
        ancestors.push_back(*id);
    int result = walk(sub.path, &sub.status, actions, order, show, ancestors);
    if (known)
        ancestors.pop_back();
    return result;
}

// walk_depth enters, goes down, handles the files and leaves. The same without enter is
// walk_no_enter, where a directory is left after its contents, as deleting needs. walk_listed
// gathers the whole tree first and then takes it as a flat list, with walk_files for each one's
// files. The result is that of the last action, so for the walk itself only action_abort carries
// weight.
int walk(const std::string& directory, const fs::file_status* status, const walk_actions& actions, int order,
         bool show, std::vector<identity>& ancestors)
{
    if (interrupted_now())
        return action_abort;
    show_walked(directory, show);

    std::vector<listed_entry> subdirectories;
    std::vector<listed_entry> files;
    bool listed = false;
    // Subdirectories are listed before enter runs, so one that enter creates in this directory is
    // not in the list and is not walked.
    if (order == walk_listed) {
        collect(directory, 0, ancestors, subdirectories);
    } else if (order != walk_files) {
        list_directory(directory, &subdirectories, &files);
        listed = true;
    }

    int result = action_done;
    if (order == walk_depth || order == walk_listed) {
        result = actions.enter(directory.c_str(), status);
        if (result == action_failed)
            warn_failure(directory.c_str());
        // A refused directory is skipped with all below it. A plain failure here does not stop the
        // caller's loop, which goes on with the next subdirectory; only action_abort does.
        if (result < 0)
            return result;
    }

    if (order != walk_files) {
        for (const listed_entry& sub : subdirectories) {
            if (order == walk_listed) {
                int entered_result = actions.enter(sub.path.c_str(), &sub.status);
                if (entered_result < 0) {
                    if (entered_result == action_failed)
                        warn_failure(sub.path.c_str());
                    // Here a negative result ends the whole walk. The flat list still holds the
                    // directories below the refused one, and nothing would keep them from being
                    // entered without their parent.
                    return action_abort;
                }
                identity id;
                const identity* known = identity_of(sub.path.c_str(), id) ? &id : nullptr;
                result = walk_into(sub, known, actions, walk_files, show, ancestors);
                if (result == action_abort)
                    return action_abort;
                if (actions.leave) {
                    result = actions.leave(sub.path.c_str(), &sub.status);
                    if (result == action_abort)
                        return action_abort;
                    if (result == action_failed)
                        warn_failure(sub.path.c_str());
                }
            } else {
                identity id;
                const identity* known = identity_of(sub.path.c_str(), id) ? &id : nullptr;
                if (must_not_enter(sub.path, known, ancestors, true))
                    continue;
                result = walk_into(sub, known, actions, order, show, ancestors);
                if (result == action_abort)
                    return action_abort;
            }
            // The walk below has shown other names, so this directory is shown again before its
            // next subdirectory or its files.
            show_walked(directory, show);
        }
    }

    // walk_files and walk_listed have not gathered the files yet; the other orders got them
    // together with the subdirectories.
    if (!listed)
        list_directory(directory, nullptr, &files);
    for (const listed_entry& file : files) {
        if (interrupted_now())
            return action_abort;
        result = actions.file(file.path.c_str(), &file.status);
        if (result == action_abort)
            return action_abort;
        if (result == action_failed)
            warn_failure(file.path.c_str());
    }

    if (order != walk_files && actions.leave) {
        result = actions.leave(directory.c_str(), status);
        if (result == action_abort)
            return action_abort;
        if (result == action_failed)
            warn_failure(directory.c_str());
    }
    return result;
}

// Counts nested walk_tree calls, since an action may start a walk of its own; the completion
// message belongs to the outermost one.
int walk_level = 0;

}  // namespace

// A null DIRECTORY means the current one, walked without showing names. When there is no enter
// action ORDER is overridden: with a leave action the whole tree is walked, and without one just
// the files directly in DIRECTORY.
int walk_tree(const char* directory, file_action file_action_, file_action enter_action, file_action leave_action,
              int order, int completion_message)
{
    rawfat::drive_holds drives = operation_drives();
    bool show = directory != nullptr;
    std::string top = directory ? directory : ".";
    if (top == "..") {
        std::string full;
        if (!full_path("..", full, 0)) {
            warn("..", -1);
            return action_failed;
        }
        top = full;
    }
    if (!enter_action)
        order = leave_action ? walk_no_enter : walk_files;

    std::vector<identity> ancestors;
    identity id;
    // The top goes in first, so a loop that leads back to it is caught as well.
    if (identity_of(top.c_str(), id))
        ancestors.push_back(id);
    walk_actions actions{file_action_, enter_action, leave_action};
    ++walk_level;
    // The top has no status from a listing, so enter and leave get null for it and must look it up
    // themselves if they need it, as count_units does.
    int result = walk(top, nullptr, actions, order, show, ancestors);
    --walk_level;
    if (result != action_abort && completion_message > 0 && walk_level == 0)
        complete(completion_message);
    return result;
}

// Returns parents before their subdirectories and leaves DIRECTORY itself out. DEPTH 1 gives the
// direct subdirectories, any other value the whole tree.
std::vector<std::string> collect_subdirectories(const char* directory, int depth)
{
    std::vector<identity> ancestors;
    identity id;
    if (identity_of(directory, id))
        ancestors.push_back(id);
    std::vector<listed_entry> found;
    collect(directory, depth == 1 ? 1 : 0, ancestors, found);
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (listed_entry& e : found)
        paths.push_back(std::move(e.path));
    return paths;
}

// ---- progress ----

int prepare_progress(dir_window& window, bool tree, file_action prescan)
{
    operation.progress_total = 0;
    operation.progress_done = 0;
    // Starts at -1 so that the first progress_add draws the bar even when it comes to 0 cells.
    operation.progress_cells = -1;
    operation.progress_on = false;
    if (!config.progressbar)
        return 0;
    operation.progress_row = lines() - (tree ? 4 : 3);
    // The first pass only counts: nothing is drawn while it runs.
    rawfat::drive_holds drives = operation_drives();
    bool interrupted = false;
    if (tree) {
        if (window.count > 0 && window.cursor >= 0 && window.cursor < window.count) {
            const char* name = window.entries[window.cursor].name.c_str();
            // PRESCAN serves as file and as leave action, so files and directories are each
            // counted once. The completion message is 0, as this walk is only a preparation.
            interrupted = walk_tree(name, prescan, nullptr, prescan, walk_no_enter, 0) == action_abort;
        }
    } else if (window.count > 0) {
        bool marks = has_marks(window);
        for (int i = 0; i < window.count && !interrupted; ++i) {
            if (marks ? !entry_is_marked(window.entries[i]) : i != window.cursor)
                continue;
            if (marks && interrupted_now())
                interrupted = true;
            else
                prescan(window.entries[i].name.c_str(), nullptr);
        }
    }
    if (interrupted)
        operation.progress_total = 0;
    operation.progress_on = operation.progress_total > 0;
    operation.progress_done = 0;
    return 0;
}

void progress_add(int64_t bytes)
{
    if (!operation.progress_on || bytes <= 0) {
        // The prescan adds to the total instead.
        return;
    }
    operation.progress_done += static_cast<uint64_t>(bytes);
    int width = columns() - 1;
    // Bytes times width could overflow 64 bits, hence the wider type. With 500 of 1000 done and a
    // width of 79 the bar gets 500 * 79 / 1000 = 39 cells.
    unsigned __int128 scaled = static_cast<unsigned __int128>(operation.progress_done) * static_cast<unsigned>(width);
    unsigned __int128 cells = scaled / operation.progress_total;
    // A file that grew after the count can take the sum past the total, so the bar is held at its
    // width. It is redrawn only when it gains a cell.
    int n = cells > static_cast<unsigned>(width) ? width : static_cast<int>(cells);
    if (n > operation.progress_cells) {
        operation.progress_cells = n;
        draw_progress(n);
    }
}

// Matches the 32 that count_units adds per entry, so empty files move the bar too.
void progress_file_done(const char*) { progress_add(32); }

void draw_progress(int cells)
{
    if (!fileops_ui.draw_progress)
        return;
    // Drawing happens in the middle of file work, and the callback must not disturb an errno that
    // is still to be reported.
    int error = errno;
    fileops_ui.draw_progress(operation.progress_row, cells, columns() - 1);
    errno = error;
}

namespace {

// Each entry counts 32, plus its size for a regular file when WITH_SIZE is set: 1000 bytes make
// 1032. An entry that cannot be read keeps its 32, and the result is always action_done so that
// counting never stops the walk.
int count_units(const char* path, const fs::file_status* status, bool with_size)
{
    operation.progress_total += 32;
    if (!with_size)
        return action_done;
    fs::file_status own;
    if (!status) {
        if (fs::lstat(path, &own) < 0)
            return action_done;
        status = &own;
    }
    if (fs::is_file_mode(status->mode) && status->size > 0)
        operation.progress_total += static_cast<uint64_t>(status->size);
    return action_done;
}

}  // namespace

int copy_prescan(const char* path, const fs::file_status* status) { return count_units(path, status, true); }

int move_prescan(const char* path, const fs::file_status* status)
{
    int source_drive = lower_byte(static_cast<char>(path_drive(path)));
    int target_drive = lower_byte(static_cast<char>(path_drive(operation.destination.c_str())));
    // Sizes count only between different drives, where the data has to be copied; within one drive
    // a move can be a rename, so an entry counts the same whatever its size. Letters are compared
    // without case.
    return count_units(path, status, source_drive != target_drive);
}

int delete_prescan(const char* path, const fs::file_status* status) { return count_units(path, status, false); }

// ---- destinations ----

bool ask_destination(int message, const char* given, std::string& result)
{
    std::string text;
    if (given && *given) {
        text = given;
    } else {
        if (!fileops_ui.input_line)
            return false;
        char* typed = fileops_ui.input_line(get_message(message), true, -1, nullptr, 1);
        if (!typed)
            return false;
        text = typed;
        // The line from input_line belongs to the caller and is released with free once it is
        // copied.
        std::free(typed);
    }
    if (fileops_ui.expand_name) {
        std::string expanded;
        if (!fileops_ui.expand_name(text.c_str(), expanded))
            return false;
        text = expanded;
    }
    if (text.empty())
        text = ".";
    else if (text.size() == 2 && has_drive_prefix(text.c_str()))
        text += '.';

    const char* after_drive = has_drive_prefix(text.c_str()) ? text.c_str() + 2 : text.c_str();
    if (std::strcmp(after_drive, ".") != 0 && std::strcmp(after_drive, "..") != 0) {
        fs::file_status status;
        if (fs::stat(text.c_str(), &status) == 0) {
            if (!fs::is_dir_mode(status.mode)) {
                warn(text.c_str(), ENOENT);
                return false;
            }
        } else if (errno == ENOENT) {
            // A missing directory is made only when the user says so: a
            // mistyped name must not swallow the files.
            if (!fileops_ui.ask_yes_no || !fileops_ui.ask_yes_no(get_message(81)))
                return false;
            if (fs::mkdir(text.c_str(), 0777) < 0) {
                const char* last = base_name(text.c_str());
                bool root = *after_drive && is_path_separator(*after_drive) && after_drive[1] == '\0';
                // A root, or a path that ends in ".", may be reported as existing by mkdir
                // although stat did not find it; that is accepted as success.
                if (!(errno == EEXIST && (root || std::strcmp(last, ".") == 0))) {
                    warn(text.c_str(), -1);
                    return false;
                }
            }
        } else {
            warn(text.c_str(), -1);
            return false;
        }
    }
    std::string full;
    if (fileops_ui.remember_directory && full_path(text.c_str(), full, 0))
        fileops_ui.remember_directory(full.c_str());
    result = text;
    return true;
}

// A null B stands for the current directory. If either side has an identity, identities decide;
// only when neither has one are the full paths compared, without case.
bool same_directory(const char* a, const char* b)
{
    if (!b)
        b = ".";
    fs::file_status sa, sb;
    if (fs::stat(a, &sa) < 0 || fs::stat(b, &sb) < 0 || !fs::is_dir_mode(sa.mode) || !fs::is_dir_mode(sb.mode))
        return false;
    if (sa.dev || sa.ino || sb.dev || sb.ino)
        return sa.dev == sb.dev && sa.ino == sb.ino;
    std::string fa, fb;
    if (!full_path(a, fa, 0) || !full_path(b, fb, 0))
        return false;
    return equal_ignore_case(fa.c_str(), fb.c_str());
}

// Tests the entry under the cursor, which must be a real directory and not a link. The entry may
// be out of date, so lstat checks it again. False is also the answer when a path cannot be worked
// out.
bool destination_inside_source(const dir_window& window)
{
    if (window.count <= 0 || window.cursor < 0 || window.cursor >= window.count)
        return false;
    const file_entry& entry = window.entries[window.cursor];
    if (!entry_is_dir(entry) || (entry.flags & entry_symlink))
        return false;
    fs::file_status source_status;
    if (fs::lstat(entry.name.c_str(), &source_status) < 0 || !fs::is_dir_mode(source_status.mode))
        return false;
    std::string source;
    if (!full_path(entry.name.c_str(), source, 0))
        return false;

    // The nearest existing directory at or above the destination.
    std::string existing;
    if (!full_path(operation.destination.c_str(), existing, 0))
        return false;
    fs::file_status status;
    // The destination may not exist yet, so parts are cut off its end until something does:
    // "C:\a\b\c" becomes "C:\a\b", then "C:\a".
    while (fs::stat(existing.c_str(), &status) < 0) {
        const char* cut = last_separator(existing.c_str());
        if (!cut)
            return false;
        std::size_t at = static_cast<std::size_t>(cut - existing.c_str());
        if (at <= 2 && has_drive_prefix(existing.c_str())) {
            // The root itself could not be read. Cutting it again would give the same three
            // characters and the loop would never end.
            if (existing.size() <= 3)
                return false;
            existing.resize(3);
        } else {
            existing.resize(at);
        }
    }
    // By name: the source's full path and a separator, or the source itself.
    if (existing.size() >= source.size() && equal_ignore_case(existing.c_str(), source.size(), source.c_str(), source.size()) &&
        (existing.size() == source.size() || existing[source.size()] == '\\'))
        return true;
    // By identity: the same directory reached through another spelling or a link.
    std::string level = existing;
    for (;;) {
        if (fs::stat(level.c_str(), &status) == 0 && (status.dev || status.ino) && status.dev == source_status.dev &&
            status.ino == source_status.ino)
            return true;
        const char* cut = last_separator(level.c_str());
        if (!cut || level.size() <= 3)
            return false;
        std::size_t at = static_cast<std::size_t>(cut - level.c_str());
        // A cut at the drive's root keeps three characters, as "C:\", so the root is tested too
        // before the loop stops.
        level.resize(at <= 2 ? 3 : at);
    }
}

// If ".\a" was entered with the target "D:\x\a2", then ".\a\f" goes to "D:\x\a2\f". A source whose
// parent has no record goes straight into the destination under its own name.
std::string target_path(const char* source)
{
    const char* cut = last_separator(source);
    const char* name = base_name(source);
    if (cut) {
        std::string parent(source, static_cast<std::size_t>(cut - source));
        if (directory_record* record = find_entered(parent))
            return join_path(record->target, name);
    }
    return join_path(operation.destination, name);
}

// ---- conflicts ----

namespace {

bool show_title(const char* text)
{
    if (fileops_ui.show_title)
        fileops_ui.show_title(text);
    return true;
}

int copy_menu_titled(const char* title)
{
    static const int first_texts[] = {45, 46, 47, 48, 49};
    for (;;) {
        menu_choice choices[5];
        // The values 1 to 5 are stored as the copy policy, so the order of the texts must agree
        // with the policy values.
        for (int i = 0; i < 5; ++i)
            choices[i] = {get_message(first_texts[i]), i + 1};
        show_title(title);
        int value = 0;
        int index = fileops_ui.select_choice ? fileops_ui.select_choice(choices, 5, 0, &value) : -1;
        if (index < 0)
            return index == -1 ? -1 : -2;
        // This one entry covers both ways of forwarding, and a second menu tells them apart.
        // Giving up there, or at the directory question, leads back to the first menu.
        if (value == policy_forward_update) {
            menu_choice second[2] = {{get_message(45), policy_forward_update}, {get_message(47), policy_forward_overwrite}};
            show_title(title);
            if (fileops_ui.select_choice(second, 2, 0, &value) < 0)
                continue;
            std::string forward;
            if (!ask_destination(51, nullptr, forward))
                continue;
            // Forwarding into the current directory or the destination would not get the old file
            // out of the way, so another choice is asked for.
            if (same_directory(forward.c_str(), nullptr) ||
                (!operation.destination.empty() && same_directory(forward.c_str(), operation.destination.c_str()))) {
                warn(forward.c_str(), EINVAL);
                continue;
            }
            operation.forward_directory = forward;
        }
        // The answer is kept for the operation, so later file conflicts use it without asking.
        operation.copy_policy = value;
        return value;
    }
}

// The forward path of SOURCE: the forward directory and the source's path
// below the current directory (drive and root left out).
std::string forward_path(const char* source)
{
    const char* rest = has_drive_prefix(source) ? source + 2 : source;
    while (is_path_separator(*rest))
        ++rest;
    if (rest[0] == '.' && is_path_separator(rest[1]))
        rest += 2;
    return join_path(operation.forward_directory, rest);
}

// Moves the file already at TARGET away, not SOURCE, which only supplies the path below the
// forward directory. Missing directories are made first. Returns 2, as overwriting does, when the
// target has been cleared.
int forward_target(const char* source, const std::string& target)
{
    std::string path = forward_path(source);
    const char* cut = last_separator(path.c_str());
    if (cut) {
        std::string parent(path.c_str(), static_cast<std::size_t>(cut - path.c_str()));
        if (make_directories(parent.c_str(), 0777) < 0 && errno != EEXIST) {
            warn(parent.c_str(), -1);
            return action_failed;
        }
    }
    // A file forwarded before is never replaced by a later one.
    fs::file_status there;
    if (fs::lstat(path.c_str(), &there) == 0) {
        warn(path.c_str(), EEXIST);
        return action_failed;
    }
    if (move_file(target.c_str(), path.c_str(), nullptr, nullptr) < 0) {
        warn(path.c_str(), -1);
        return action_failed;
    }
    return 2;
}

}  // namespace

int copy_menu(int title) { return copy_menu_titled(get_message(title)); }

// Sets TARGET and both statuses. 0 means that nothing is there, 1 that an existing directory is
// merged into or an older or equally old file is updated, and 2 that the file may be replaced or
// was forwarded. Negative results mean skip or stop. A source_status with mode 0 counts as not
// filled in and is read here.
int resolve_conflict(const char* source, std::string& target, fs::file_status* source_status,
                     fs::file_status* target_status)
{
    target = target_path(source);
    carry_source_name(source, target.c_str());
    if (source_status->mode == 0 && fs::lstat(source, source_status) < 0) {
        warn(source, -1);
        return action_failed;
    }
    if (fs::lstat(target.c_str(), target_status) < 0) {
        if (errno == ENOENT) {
            target_status->mode = 0;
            return 0;
        }
        warn(target.c_str(), -1);
        return action_failed;
    }
    bool source_dir = fs::is_dir_mode(source_status->mode);
    int answer;
    if (!fs::is_dir_mode(target_status->mode)) {
        answer = operation.copy_policy & ~policy_here;
    } else if (!source_dir) {
        // A file cannot replace a directory, so whatever the policy, another name is asked for.
        answer = policy_rename;
    } else if (!(operation.copy_policy & policy_here)) {
        return 1;
    } else {
        answer = operation.copy_policy & ~policy_here;
        // policy_here applies to this one directory: the flag is used up and the policy goes back
        // to asking for the conflicts that follow.
        operation.copy_policy = policy_ask;
    }

    for (;;) {
        if (answer == policy_ask || answer == policy_rename) {
            std::string question = question_with_name(44, target.c_str());
            if (answer == policy_ask) {
                answer = copy_menu_titled(question.c_str());
                if (answer < 0)
                    return answer;
            } else {
                show_title(question.c_str());
            }
        }
        switch (answer) {
        case policy_update:
            // Only a source that is strictly older is skipped; equal times go ahead.
            return source_status->mtime < target_status->mtime ? action_failed : 1;
        case policy_rename: {
            char* typed = fileops_ui.input_line ? fileops_ui.input_line(get_message(50), true, -1, nullptr, -1) : nullptr;
            if (!typed)
                return action_failed;
            std::string name = typed;
            std::free(typed);
            if (fileops_ui.expand_name) {
                std::string expanded;
                if (!fileops_ui.expand_name(name.c_str(), expanded))
                    return action_failed;
                name = expanded;
            }
            if (name.empty())
                return action_failed;
            const char* cut = last_separator(target.c_str());
            // Just the last part changes: "g" typed for "D:\x\f" gives "D:\x\g". The new name is
            // then checked like the first one.
            target = cut ? std::string(target.c_str(), static_cast<std::size_t>(cut - target.c_str() + 1)) + name : name;
            if (fs::lstat(target.c_str(), target_status) < 0) {
                if (errno == ENOENT) {
                    target_status->mode = 0;
                    return 0;
                }
                warn(target.c_str(), -1);
                return action_failed;
            }
            if (source_dir && fs::is_dir_mode(target_status->mode))
                return 1;
            if (fileops_ui.beep)
                fileops_ui.beep();
            // The new name is taken too, so the loop asks again, now showing that name in the
            // question.
            answer = policy_rename;
            continue;
        }
        case policy_overwrite:
            return 2;
        case policy_skip:
            return action_failed;
        case policy_forward_update:
            if (source_status->mtime < target_status->mtime)
                return action_failed;
            [[fallthrough]];
        case policy_forward_overwrite: {
            int result = forward_target(source, target);
            if (result == 2)
                target_status->mode = 0;  // out of the way: the target is free now
            return result;
        }
        default:
            return action_failed;
        }
    }
}

// AHEAD offers the three choices that make sense before the work starts, without the one that
// refuses a single file. Positive values are remembered for the operation, while 0 and -1 hold for
// this answer. A cancelled menu gives -1 or -2.
int protect_menu(const char* title, bool ahead)
{
    show_title(title);
    menu_choice one[4] = {{get_message(68), 0}, {get_message(69), -1}, {get_message(71), protect_all},
                          {get_message(72), protect_skip_all}};
    menu_choice before[3] = {{get_message(70), 0}, {get_message(71), protect_all}, {get_message(72), protect_skip_all}};
    int value = 0;
    int index = fileops_ui.select_choice ? (ahead ? fileops_ui.select_choice(before, 3, 0, &value)
                                                  : fileops_ui.select_choice(one, 4, 0, &value))
                                         : -1;
    if (index < 0)
        return index == -1 ? -1 : -2;
    if (value > 0)
        operation.protect_policy = value;
    return value;
}

// Returns 0 to go ahead, -1 to leave this file alone and action_abort to stop. A path that does
// not exist passes, as there is nothing to protect. The question comes up only for EACCES and
// while no answer for all files has been given.
int check_writable(const char* path, int access)
{
    if (fs::access(path, access) == 0 || errno == ENOENT)
        return 0;
    if (errno != EACCES) {
        warn(path, -1);
        return action_failed;
    }
    int answer = operation.protect_policy;
    if (answer == protect_ask) {
        std::string question = question_with_name(67, path);
        answer = protect_menu(question.c_str(), false);
    }
    switch (answer) {
    case protect_all:
    case 0:
        return 0;
    case protect_skip_all:
    case -1:
        return -1;
    default:
        return action_abort;
    }
}
