// The operations built on the engine: copy, move and delete of marked files
// and of trees, and the copy of the current tree into a directory.
#include <cerrno>
#include <cstring>

#include "config/config.h"
#include "fileops/engine.h"
#include "fileops/internal.h"
#include "fileops/primitives.h"
#include "format/text.h"
#include "fs/paths.h"
#include "locale/catalog.h"

using namespace fileops_internal;

// Builds copy, move, delete and the copy of the whole current tree out of small actions on one
// file or directory, which apply_to_marked and walk_tree call back. The copy and move commands
// take a destination, settle the policies in the shared `operation` state, prepare the progress
// bar, run the actions and then clear that state. In a tree the enter action records where a
// directory's contents go; this must come before its files and its leave action, which depend on
// that record. The actions answer with the action_ codes and leave errno and the blamed name for
// the warning. A move tries a plain rename first and falls back on copying and removing.
int move_one(const char* source, const fs::file_status* status);

namespace {

// Kinds a copy refuses: pipes and sockets always (opening a pipe waits for
// a writer), devices inside a tree.  A device named directly is read to its
// end.
bool refused_kind(const char* path, const fs::file_status& status)
{
    unsigned type = status.mode & fs::mode_type;
    if (type == fs::mode_fifo || type == fs::mode_socket) {
        blame_failure(path, 491);
        return true;
    }
    // No text is blamed for a device, so the warning falls back on the EINVAL that the callers
    // set.
    if (type == fs::mode_char || type == fs::mode_block)
        return operation.in_tree;
    return false;
}

// Reuses the walk's record when there is one. Otherwise lstat is asked, so a symbolic link is
// described itself and not what it points to; on false, errno is the one lstat left.
bool status_of(const char* path, const fs::file_status* given, fs::file_status& out)
{
    if (given) {
        out = *given;
        return true;
    }
    return fs::lstat(path, &out) == 0;
}

bool is_dot_name(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Without marks, false also promises that the cursor indexes an existing entry;
// move_marked_or_tree relies on this when it reads window.entries[window.cursor].
bool nothing_to_take(const dir_window& window, bool marks)
{
    if (marks)
        return false;
    if (window.count <= 0 || window.cursor < 0 || window.cursor >= window.count)
        return true;
    return is_dot_name(window.entries[window.cursor].name.c_str());
}

// The callers need the number, not just whether there are marks: 0 selects the entry under the
// cursor, and more than 1 allows the menus asked ahead.
int count_marks(const dir_window& window)
{
    int n = 0;
    for (int i = 0; i < window.count; ++i)
        if (entry_is_marked(window.entries[i]))
            ++n;
    return n;
}

void notice_for_raw_drive()
{
    int cls = name_class(nullptr);
    if ((cls == class_raw || cls == class_bios) && fileops_ui.show_notice)
        fileops_ui.show_notice(9);
}

// ---- copy actions ----

int copy_one(const char* source, const fs::file_status* status)
{
    // Forgets the name blamed for an earlier file, so that a failure here is not reported under
    // it.
    blame_failure(nullptr);
    fs::file_status source_status;
    if (!status_of(source, status, source_status))
        return action_failed;
    if (refused_kind(source, source_status)) {
        // refused_kind makes no system call that fails, so errno would otherwise still hold an
        // unrelated error.
        errno = EINVAL;
        return action_failed;
    }
    std::string target;
    fs::file_status target_status;
    int answer = 0;
    if (goes_into_made_directory(source)) {
        target = target_path(source);
        carry_source_name(source, target.c_str());
        // Mode 0 stands for "nothing there". The loop below tests it to tell a target believed
        // free from one that is known to exist.
        target_status.mode = 0;
    } else {
        answer = resolve_conflict(source, target, &source_status, &target_status);
    }
    // A target found free is created only while nothing has its name: what
    // another program put there meanwhile is a conflict like any other.
    for (int tries = 0;; ++tries) {
        if (answer == action_abort)
            return action_abort;
        // The -1 of resolve_conflict means skip, while -1 as an action result means failed; it is
        // translated so that no warning appears.
        if (answer < 0)
            return action_skipped;
        if (copy_file_retry(source, target.c_str(), &source_status, &target_status) == 0)
            return action_done;
        if (copy_was_interrupted())
            return action_abort;
        // Only a target believed free that turns out to exist is settled anew. With tries running
        // from 0 to 3 there are at most four copy attempts and three new settlements; after that
        // the EEXIST stands as the failure.
        if (errno != EEXIST || target_status.mode != 0 || tries == 3)
            return action_failed;
        blame_failure(nullptr);
        answer = resolve_conflict(source, target, &source_status, &target_status);
    }
}

// Finds or makes the target directory and records it for the files below and for the leave action.
// Answer 1 merges into what is there, 2 clears the name before mkdir, and 0 goes straight to
// mkdir.
int copy_enter_dir(const char* source, const fs::file_status* status)
{
    blame_failure(nullptr);
    fs::file_status source_status;
    if (!status_of(source, status, source_status))
        return action_failed;
    std::string target;
    fs::file_status target_status;
    // In a directory this copy made, the target is taken as free; what
    // another program made there meanwhile is settled when mkdir meets it.
    bool looked = !goes_into_made_directory(source);
    int answer = 0;
    if (looked) {
        answer = resolve_conflict(source, target, &source_status, &target_status);
    } else {
        target = target_path(source);
        carry_source_name(source, target.c_str());
        target_status.mode = 0;
    }
    attribute_request pending;
    unsigned kept_mode;
    for (;;) {
        if (answer < 0)
            return action_abort;
        if (answer == 1) {
            // Merging: the existing directory keeps its own times and mode.
            pending.flags = request_atime | request_mtime;
            pending.atime = target_status.atime;
            pending.mtime = target_status.mtime;
            kept_mode = target_status.mode & 07777;
            break;
        }
        // With answer 2 the old target may already have been moved away, so ENOENT is no failure.
        if (answer == 2 && fs::unlink(target.c_str()) < 0 && errno != ENOENT)
            return action_failed;
        if (fs::mkdir(target.c_str(), source_status.mode & 0777) == 0) {
            pending.flags = request_atime | request_mtime;
            pending.atime = source_status.atime;
            pending.mtime = source_status.mtime;
            kept_mode = source_status.mode & 07777;
            break;
        }
        // An EEXIST is settled here only if the target was assumed free without a look. Setting
        // `looked` makes a second EEXIST final, so the loop cannot go on for ever.
        if (errno != EEXIST || looked) {
            blame_failure(target.c_str());
            return action_failed;
        }
        looked = true;
        answer = resolve_conflict(source, target, &source_status, &target_status);
    }
    // Files can be created inside only with write permission. A directory of mode 0555 is opened
    // up to 0755 for the time of the copy, and request_mode has 0555 put back with the other
    // pending attributes.
    if (!(kept_mode & 0200) && fs::chmod(target.c_str(), kept_mode | 0200) == 0) {
        pending.flags |= request_mode;
        pending.mode = kept_mode;
    }
    directory_record& record = enter_record(source, target);
    record.pending = pending;
    // Only a merge can find older files inside. Leaving `made` false there makes the files below
    // go through resolve_conflict instead of being taken as free.
    record.made = answer != 1;
    note_made_directory(target.c_str());
    return action_done;
}

int copy_leave_dir(const char* source, const fs::file_status*)
{
    directory_record* record = find_entered(source);
    if (!record)
        return action_abort;
    // In the listed order more directories may still be created below this one, which would change
    // its times again; apply_deferred_attributes sets them after the walk.
    if (defer_directory_attributes)
        return action_done;
    // The times are set on leaving because each file created inside has changed the directory's
    // modification time. Errors are ignored: the contents are already in place.
    attribute_request request = record->pending;
    request.flags |= request_ignore_errors;
    set_attributes(record->target.c_str(), request);
    return action_done;
}

// ---- move actions ----

int move_enter_dir(const char* source, const fs::file_status* status);
int move_leave_dir(const char* source, const fs::file_status* status);

// A directory moved piece by piece: across file systems, or into an
// existing directory of the same name.
int move_tree(const char* source)
{
    // The flag is put back afterwards, so that the next marked entry is not treated as part of a
    // tree.
    bool was_in_tree = operation.in_tree;
    operation.in_tree = true;
    int result = walk_tree(source, move_one, move_enter_dir, move_leave_dir, walk_depth, 0);
    operation.in_tree = was_in_tree;
    // A failure inside the tree becomes action_skipped, so the caller of move_one gives no further
    // warning for the top directory. Only an abort is passed on.
    return result == action_abort ? action_abort : (result < 0 ? action_skipped : action_done);
}

int move_enter_dir(const char* source, const fs::file_status* status)
{
    fs::file_status source_status;
    if (!status_of(source, status, source_status))
        return action_failed;
    // Permission to remove the source is settled before the target is made, so a refusal leaves no
    // empty directory at the destination.
    int writable = check_writable(source, 7);
    if (writable < 0) {
        // A refusal is a choice and need not come from a failed call, so errno is given a fitting
        // value for the warning.
        errno = EACCES;
        return writable == action_abort ? action_abort : action_failed;
    }
    int result = copy_enter_dir(source, &source_status);
    if (result < 0)
        return result;
    // Taking files out of a directory needs write permission on it as well. This comes last, when
    // the target's attributes have already been recorded from the old mode.
    if (!(source_status.mode & 0200))
        fs::chmod(source, (source_status.mode & 07777) | 0200);
    return action_done;
}

int move_leave_dir(const char* source, const fs::file_status* status)
{
    directory_record* record = find_entered(source);
    if (!record)
        return action_abort;
    attribute_request request = record->pending;
    request.flags |= request_ignore_errors;
    set_attributes(record->target.c_str(), request);
    // rmdir removes only an empty directory, so a single file that was skipped or failed keeps its
    // source directory in place.
    if (fs::rmdir(source) < 0) {
        // What could not be moved stays where it was, as it was.
        if (status && !(status->mode & 0200)) {
            // The chmod may overwrite errno, and the warning has to show why rmdir failed.
            int error = errno;
            fs::chmod(source, status->mode & 07777);
            errno = error;
        }
        return action_failed;
    }
    progress_file_done(source);
    return action_done;
}

// The start of a copy or a move: beeps where there is nothing to take, then
// takes the destination, given (the tree's command) or asked with MESSAGE.
// Returns -1 to go on, else the handler result to stop with.
int take_destination(const dir_window& window, int marks, const char* given, int tree, int message, std::string& destination)
{
    if (nothing_to_take(window, marks > 0)) {
        if (fileops_ui.beep)
            fileops_ui.beep();
        return handler_nothing;
    }
    // The state is cleared before the destination is taken, so the callers must store
    // operation.destination after this function returns.
    reset_operation();
    if (tree) {
        if (!given || !*given)
            return handler_redraw;
        destination = given;
    } else if (!ask_destination(message, given, destination)) {
        return handler_cursor;
    }
    // Handler results start at 0, so -1 cannot be mistaken for one; the callers stop on any value
    // >= 0.
    return -1;
}

}  // namespace

// Settles the target first, then the write protection of the source, and only then touches the
// disk. A directory is renamed whole when its target is free; otherwise, or when the rename
// answers EXDEV, move_tree takes it piece by piece.
int move_one(const char* source, const fs::file_status* status)
{
    blame_failure(nullptr);
    fs::file_status source_status;
    if (!status_of(source, status, source_status))
        return action_failed;
    std::string target;
    fs::file_status target_status;
    int answer = resolve_conflict(source, target, &source_status, &target_status);
    if (answer < 0)
        return answer == action_abort ? action_abort : action_skipped;
    int writable = check_writable(source, 2);
    if (writable < 0)
        return writable == action_abort ? action_abort : action_skipped;
    if (fs::is_dir_mode(source_status.mode)) {
        // Merging means settling each file inside on its own, which one rename cannot do.
        if (answer != 0)
            return move_tree(source);
        if (move_file(source, target.c_str(), &source_status, nullptr) == 0)
            return action_done;
        if (errno != EXDEV) {
            blame_target_directory(target.c_str());
            return action_failed;
        }
        // Another host file system on the same drive: copy and remove.
        return move_tree(source);
    }
    if (move_file(source, target.c_str(), &source_status, &target_status) < 0) {
        blame_target_directory(target.c_str());
        // An interruption also arrives as a failed move_file; it has to stop the whole operation
        // instead of being warned about as an error of this file.
        return copy_was_interrupted() ? action_abort : action_failed;
    }
    return action_done;
}

// ---- starting a copy ----

int copy_marked_or_tree(dir_window& window, const char* given, int tree)
{
    int marks = count_marks(window);
    std::string destination;
    int stop = take_destination(window, marks, given, tree, 42, destination);
    if (stop >= 0)
        return stop;
    operation.destination = destination;

    const file_entry& entry = window.entries[window.cursor];
    // Only an unmarked directory under the cursor is walked as a tree. A symbolic link to a
    // directory counts as a single entry.
    bool whole_tree = marks == 0 && entry_is_dir(entry) && !(entry.flags & entry_symlink);
    fs::file_status status;
    // The list may be older than the disk, so the entry is looked at again before a walk is
    // started on it.
    if (whole_tree && (fs::lstat(entry.name.c_str(), &status) < 0 || !fs::is_dir_mode(status.mode)))
        whole_tree = false;

    // Prepare: the policy, the menu asked ahead, the progress bar.
    operation.copy_policy = same_directory(destination.c_str(), nullptr) ? policy_here | policy_rename : policy_ask;
    // copy_menu stands last in the condition because calling it shows the menu; it must not run
    // for a single file or when a policy is already set.
    if (config.precopymenu && operation.copy_policy == policy_ask && (whole_tree || marks > 1) && copy_menu(43) < 0) {
        reset_operation();
        return handler_cursor;
    }
    prepare_progress(window, whole_tree, copy_prescan);
    notice_for_raw_drive();

    if (!whole_tree) {
        apply_to_marked(window, copy_one, 59);
    } else {
        bool inside = destination_inside_source(window);
        // Assigned for each tree copy, not only set when needed, so that an ordinary copy after
        // one into its own source turns it off again.
        defer_directory_attributes = inside;
        operation.in_tree = true;
        // When the destination lies inside the source, all directories are listed before the first
        // one is made, so the walk does not run into its own copies.
        walk_tree(entry.name.c_str(), copy_one, copy_enter_dir, copy_leave_dir, inside ? walk_listed : walk_depth, 59);
        if (inside)
            apply_deferred_attributes();
    }
    // Must follow apply_deferred_attributes, since the clean-up also clears what is known about
    // the directories of this copy.
    reset_operation();
    return handler_reread;
}

// ---- starting a move ----

namespace {

// Both menus come before the progress scan, so leaving one costs no walk over the files. False
// means that a menu was left and nothing has been moved; the caller still has to reset the
// operation.
bool prepare_for_move(dir_window& window, bool tree, int count)
{
    operation.protect_policy = protect_ask;
    operation.copy_policy = policy_ask;
    if (config.precopymenu && (tree || count > 1)) {
        if (copy_menu(43) < 0)
            return false;
        if (protect_menu(get_message(66), true) < 0)
            return false;
    }
    prepare_progress(window, tree, move_prescan);
    return true;
}

// Drive letters are compared without regard to case, so "C:" and "c:" are the same drive.
bool same_drive(const char* a, const char* b)
{
    return lower_byte(static_cast<char>(path_drive(a))) == lower_byte(static_cast<char>(path_drive(b)));
}

}  // namespace

namespace {

// The cursor after a move: one down from where it was (NEXT, past the
// entries moved from there on), but never past the list's end: when
// everything from the cursor on has gone, the last entry before it that
// was not moved with the marks is the new last one.
int cursor_after_move(const dir_window& window, int cursor, int next)
{
    if (next < window.count)
        return next;
    // With 5 entries, the cursor on 3 and marks on 2, 3 and 4, NEXT is 5. The search starts at 2,
    // steps over it because it is marked, and answers 1. Index 0 is never tested, as it is the
    // answer in either case.
    int last = cursor - 1;
    while (last > 0 && entry_is_marked(window.entries[static_cast<std::size_t>(last)]))
        --last;
    return last > 0 ? last : 0;
}

}  // namespace

int move_marked_or_tree(dir_window& window, const char* given, int tree)
{
    int marks = count_marks(window);
    std::string destination;
    int stop = take_destination(window, marks, given, tree, 60, destination);
    if (stop >= 0)
        return stop;
    if (same_directory(destination.c_str(), nullptr)) {
        reset_operation();
        return tree ? handler_redraw : handler_cursor;
    }
    operation.destination = destination;

    if (marks > 0) {
        // apply_to_marked runs as an argument, so cursor_after_move looks at the window only after
        // the moves are done.
        if (prepare_for_move(window, false, marks))
            window.cursor = cursor_after_move(window, window.cursor, apply_to_marked(window, move_one, 61));
        reset_operation();
        return handler_reread;
    }

    const file_entry& entry = window.entries[window.cursor];
    const char* name = entry.name.c_str();
    fs::file_status status;
    if (fs::lstat(name, &status) < 0) {
        warn(name, -1);
        reset_operation();
        return handler_reread;
    }
    // Stays failed when a menu is left, so that the cursor moves on only after a completed move.
    int result = action_failed;
    // A directory cannot be moved into itself: its contents would go into the very tree that is
    // being removed. This is refused before any menu appears.
    if (fs::is_dir_mode(status.mode) && destination_inside_source(window)) {
        blame_failure(name, 492);
        warn_failure(name);
        reset_operation();
        return handler_reread;
    }
    // On the same drive even a directory goes to move_one, which may rename it in one step; the
    // progress is therefore prepared for a single entry and not for the tree.
    if (!fs::is_dir_mode(status.mode) || same_drive(name, destination.c_str())) {
        if (prepare_for_move(window, false, 1)) {
            result = move_one(name, &status);
            // move_one is called directly here, without apply_to_marked to warn about its failure.
            if (result == action_failed)
                warn_failure(name);
        }
    } else if (prepare_for_move(window, true, 1)) {
        notice_for_raw_drive();
        operation.in_tree = true;
        result = walk_tree(name, move_one, move_enter_dir, move_leave_dir, walk_depth, 61);
    }
    if (result == action_done)
        window.cursor = cursor_after_move(window, window.cursor, window.cursor + 1);
    reset_operation();
    return handler_reread;
}

// ---- delete ----

int prepare_for_delete(dir_window& window, bool tree, int count)
{
    // Only the protect policy and the progress are prepared here. On -1 the protect menu was left
    // and the caller must not start deleting.
    operation.protect_policy = protect_ask;
    if (config.precopymenu && (tree || count > 1) && protect_menu(get_message(66), true) < 0)
        return -1;
    prepare_progress(window, tree, delete_prescan);
    return 0;
}

int delete_one(const char* path, const fs::file_status*)
{
    int writable = check_writable(path, 2);
    if (writable < 0)
        return writable == action_abort ? action_abort : action_skipped;
    // unlink removes a symbolic link itself and leaves what it points to alone.
    if (fs::unlink(path) < 0)
        return action_failed;
    progress_file_done(path);
    return action_done;
}

// Runs after the contents have been handled. If something inside was skipped or could not be
// deleted, rmdir fails and the directory stays.
int delete_leave_dir(const char* path, const fs::file_status*)
{
    int writable = check_writable(path, 7);
    if (writable < 0)
        return writable == action_abort ? action_abort : action_skipped;
    if (fs::rmdir(path) < 0)
        return action_failed;
    progress_file_done(path);
    return action_done;
}

// ---- the whole current tree into a directory ----

namespace {

// Unlike copy_one this asks nothing: resolve_conflict is not called, and what stands at the target
// is replaced.
int tree_file(const char* source, const fs::file_status* status)
{
    blame_failure(nullptr);
    fs::file_status source_status;
    if (!status_of(source, status, source_status))
        return action_failed;
    if (refused_kind(source, source_status)) {
        errno = EINVAL;
        return action_failed;
    }
    std::string target = target_path(source);
    carry_source_name(source, target.c_str());
    // In a directory made here the target is free unless another program
    // has put something there since; that is replaced, as anything the
    // destination held is.
    fs::file_status free_target;
    const fs::file_status* known = goes_into_made_directory(source) ? &free_target : nullptr;
    int copied = copy_file_retry(source, target.c_str(), &source_status, known);
    // Only a target that was assumed free gets a second try, now without that assumption. An
    // interrupted copy is left out so that it ends as an abort.
    if (copied < 0 && known && !copy_was_interrupted() && errno == EEXIST) {
        blame_failure(nullptr);
        copied = copy_file_retry(source, target.c_str(), &source_status, nullptr);
    }
    if (copied < 0)
        return copy_was_interrupted() ? action_abort : action_failed;
    attribute_request request;
    request.flags = request_mode | request_atime | request_mtime | request_ignore_errors;
    request.mode = source_status.mode & 07777;
    request.atime = source_status.atime;
    request.mtime = source_status.mtime;
    set_attributes(target.c_str(), request);
    return action_done;
}

int tree_enter(const char* source, const fs::file_status* status)
{
    // The walk starts at the current directory itself, whose counterpart is the destination, so
    // nothing is made or recorded for it. tree_leave needs the same test, or the missing record
    // would abort the walk.
    if (is_dot_name(source))
        return action_done;
    fs::file_status source_status;
    if (!status_of(source, status, source_status))
        return action_failed;
    std::string target = target_path(source);
    bool made = true;
    // Write permission is added so that the contents can be created; tree_leave sets the source's
    // own mode from the record.
    if (fs::mkdir(target.c_str(), (source_status.mode & 0777) | 0200) < 0) {
        made = false;
        fs::file_status there;
        if (errno != EEXIST || fs::lstat(target.c_str(), &there) < 0) {
            errno = EEXIST;
            return action_failed;
        }
        // lstat describes a link itself, so a symbolic link to a directory is also removed here
        // and a real directory is made in its place.
        if (!fs::is_dir_mode(there.mode) &&
            (fs::unlink(target.c_str()) < 0 || fs::mkdir(target.c_str(), (source_status.mode & 0777) | 0200) < 0)) {
            errno = EEXIST;
            return action_failed;
        }
    }
    directory_record& record = enter_record(source, target);
    record.made = made;
    // A directory that already existed gets the source's mode and times too, whereas
    // copy_enter_dir leaves a merged directory its own.
    record.pending.flags = request_mode | request_atime | request_mtime;
    record.pending.mode = source_status.mode & 07777;
    record.pending.atime = source_status.atime;
    record.pending.mtime = source_status.mtime;
    note_made_directory(target.c_str());
    return action_done;
}

int tree_leave(const char* source, const fs::file_status*)
{
    if (is_dot_name(source))
        return action_done;
    directory_record* record = find_entered(source);
    if (!record)
        return action_abort;
    attribute_request request = record->pending;
    request.flags |= request_ignore_errors;
    set_attributes(record->target.c_str(), request);
    return action_done;
}

}  // namespace

int copy_tree_into(const char* destination)
{
    // This clears operation.destination, so DESTINATION must not point into that string.
    reset_operation();
    operation.destination = destination;
    // Makes refused_kind turn devices away, as in any other tree copy.
    operation.in_tree = true;
    int result = walk_tree(nullptr, tree_file, tree_enter, tree_leave, walk_depth, 0);
    reset_operation();
    return result;
}
