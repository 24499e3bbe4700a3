// Copying and moving single files, setting attributes, making directories.
//
// Copies on host files run in blocks of 256 KiB.  An existing target is
// opened without truncation and compared with the source by device and
// inode before a byte of it changes, so a copy onto the same file under
// another name never empties it.  Blocks of zeros become holes (a seek
// instead of a write) on host files, and the length is set at the end, so
// a sparse source stays sparse.  The interrupt key is polled every few
// blocks; an interrupted or failed copy removes the target it wrote.
//
// A copy runs to the end of the source, also past the size it had at the
// start.  An existing file is replaced whole: the new contents are written
// beside it under a passing name and renamed over it once complete, with
// its permissions, so a copy that fails leaves the old file as it was.
// What a copy has written so far is removed before anything else happens:
// before "Interrupted." is shown, and (through an exit clean-up) before the
// program ends on a hang-up or a termination signal.
#include "fileops/primitives.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/program.h"
#include "fileops/engine.h"
#include "format/text.h"
#include "fs/paths.h"
#include "fs/temp.h"
#include "locale/catalog.h"

namespace {

constexpr std::size_t block_size = 256 * 1024;
constexpr unsigned interrupt_interval = 8;  // blocks between two polls of the keyboard
alignas(64) char block[block_size];
alignas(64) const char zeros[block_size] = {};

bool interrupted = false;
// The last copy found its target free, but something had the name by the
// time the copy created it (EEXIST).
bool target_taken = false;

// The file a copy is writing and removes when it does not complete; "" when
// none.  A signal that ends the program removes it through an exit clean-up.
std::string partial_path;
bool partial_cleanup_registered = false;

void remove_partial()
{
    if (partial_path.empty())
        return;
    int error = errno;
    fs::unlink(partial_path.c_str());
    partial_path.clear();
    errno = error;
}

void hold_partial(const std::string& path)
{
    if (!partial_cleanup_registered) {
        partial_cleanup_registered = true;
        add_exit_cleanup(remove_partial);
    }
    partial_path = path;
}

// 1 when the user interrupted; what a copy wrote is removed with CLEAN_UP
// before "Interrupted." is shown.
template <typename CleanUp>
bool interrupt_seen(CleanUp clean_up)
{
    if (fileops_ui.interrupt_requested && fileops_ui.report_interrupt) {
        if (!fileops_ui.interrupt_requested())
            return false;
        clean_up();
        fileops_ui.report_interrupt();
        return true;
    }
    if (!fileops_ui.check_interrupt || !fileops_ui.check_interrupt())
        return false;
    clean_up();
    return true;
}

bool all_zero(const char* data, std::size_t n) { return std::memcmp(data, zeros, n) == 0; }

bool same_file(const fs::file_status& a, const fs::file_status& b) { return a.dev == b.dev && a.ino == b.ino; }

// The standard handles are never closed.
int close_handle(int handle) { return handle > 2 ? fs::close(handle) : 0; }

// The directory part of PATH with its separator ("" for a plain name).
std::string directory_part(const char* path)
{
    const char* back = find_last_character(path, '\\');
    const char* slash = find_last_character(path, '/');
    const char* cut = back > slash ? back : slash;
    if (!cut && has_drive_prefix(path))
        return std::string(path, 2);
    return cut ? std::string(path, static_cast<std::size_t>(cut - path + 1)) : std::string();
}

// A name beside TARGET that nothing has yet: "QVxxxxxx" with EXTENSION, in
// the target's directory (so a rename puts it in the target's place).
std::string passing_name(const char* target, const char* extension)
{
    char tail[7] = {};
    unique_characters(tail, 6);
    return directory_part(target) + "QV" + tail + extension;
}

// Creates a new file beside TARGET for its replacement; the handle, with
// its name in PATH, or -1.
int create_beside(const char* target, std::string& path)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        path = passing_name(target, ".TMP");
        int handle = fs::open(path.c_str(), fs::o_wronly | fs::o_creat | fs::o_excl, 0600);
        if (handle >= 0 || errno != EEXIST)
            return handle;
        unique_characters(nullptr, 0);
    }
    errno = EEXIST;
    return -1;
}

// The status of TARGET into EXISTING: TARGET_STATUS where the caller has it
// (mode 0 for none), else its lstat record.  1 where it exists, 0 where it
// does not, -1 where it cannot be told.
int find_target(const char* target, const fs::file_status* target_status, fs::file_status& existing)
{
    if (target_status) {
        existing = *target_status;
        return target_status->mode != 0;
    }
    if (fs::lstat(target, &existing) == 0)
        return 1;
    return errno == ENOENT ? 0 : -1;
}

// Copies the bytes of SOURCE (its lstat record SOURCE_STATUS, not a link).
int copy_contents(const char* source, const char* target, const fs::file_status& source_status,
                  const fs::file_status* target_status)
{
    fs::file_status existing;
    int found = find_target(target, target_status, existing);
    if (found < 0)
        return -1;
    bool exists = found > 0;

    fs::file_status opened;
    int in = fs::open(source, fs::o_rdonly, 0, &opened);
    if (in < 0)
        return -1;
    bool host_source = opened.mode != 0 || fs::fstat(in, &opened) == 0;
    if (!host_source)
        opened = source_status;
    // Devices and pipes run to their end; so do files, which must give at
    // least the size they have now.
    bool size_known = fs::is_file_mode(opened.mode);
    uint64_t size = size_known ? static_cast<uint64_t>(opened.size) : 0;

    // The same file under another name: refused before anything changes.
    fs::file_status followed;
    if (exists && host_source && fs::stat(target, &followed) == 0 && same_file(followed, opened)) {
        close_handle(in);
        blame_failure(target, 493);
        errno = EINVAL;
        return -1;
    }
    // An existing file is replaced through a new file beside it; anything
    // else standing at the name (a link, a device) is written through, and
    // so is a file in a directory where nothing new may be made.
    std::string written_path = target;  // where the bytes go
    int out = -1;
    bool replace = exists && fs::is_file_mode(existing.mode);
    if (replace) {
        out = create_beside(target, written_path);
        if (out < 0 && errno == EACCES) {
            replace = false;
            written_path = target;
        }
    }
    bool made_writable = false;
    if (exists && !replace && !fs::is_link_mode(existing.mode) && !(existing.mode & 0200)) {
        if (fs::chmod(target, (existing.mode & 07777) | 0200) == 0)
            made_writable = true;
    }
    auto give_mode_back = [&] {
        if (made_writable) {
            int error = errno;
            fs::chmod(target, existing.mode & 07777);
            errno = error;
        }
    };
    // A target found free is created exclusively: a file another program
    // put there since is never written through.
    if (!replace)
        out = fs::open(target, fs::o_wronly | fs::o_creat | (exists ? 0 : fs::o_excl), (source_status.mode & 0777) | 0200);
    if (out < 0) {
        int error = errno;
        target_taken = !exists && error == EEXIST;
        close_handle(in);
        errno = error;
        give_mode_back();
        blame_failure(target);  // the source opened: the target is what failed
        return -1;
    }
    // A file just created where nothing stood is a new regular file, never
    // the source; only what was there already is looked at.
    fs::file_status written;
    bool host_target = exists ? fs::fstat(out, &written) == 0 : !fs::is_raw_handle(out);
    if (!exists)
        written.mode = fs::mode_file;
    bool same = !exists ? false
                : host_target && host_source ? !replace && same_file(written, opened)
                                             : equal_ignore_case(normalise_path(source), target);
    if (same) {
        close_handle(out);
        if (replace)
            fs::unlink(written_path.c_str());
        close_handle(in);
        give_mode_back();
        blame_failure(target, 493);
        errno = EINVAL;
        return -1;
    }
    bool regular_target = host_target ? fs::is_file_mode(written.mode) : true;
    // The target holds bytes of this copy (or nothing of its own).
    bool touched = !exists || replace;
    if (touched && regular_target)
        hold_partial(written_path);

    auto fail = [&]() -> int {
        int error = errno;
        if (out >= 0)
            close_handle(out);
        out = -1;
        close_handle(in);
        if (touched && regular_target)
            remove_partial();
        else
            give_mode_back();
        errno = error;
        return -1;
    };
    if (exists && !replace && regular_target) {
        if (host_target) {
            if (fs::ftruncate(out, 0) < 0)
                return fail();
        } else {
            close_handle(out);
            out = fs::open(target, fs::o_wronly | fs::o_creat | fs::o_trunc, (source_status.mode & 0777) | 0200);
            if (out < 0)
                return fail();
        }
        touched = true;
        hold_partial(written_path);
    }

    bool holes = host_target && regular_target;
    bool hole_at_end = false;
    uint64_t copied = 0;
    unsigned blocks = 0;
    interrupted = false;
    for (;;) {
        if (++blocks % interrupt_interval == 0 && interrupt_seen([&] { fail(); })) {
            interrupted = true;
            errno = 0;
            return -1;
        }
        long n = fs::read(in, block, block_size);
        if (n < 0)
            return fail();
        if (n == 0) {
            if (size_known && copied < size) {
                errno = ENODEV;
                return fail();
            }
            break;
        }
        progress_add(n);
        std::size_t count = static_cast<std::size_t>(n);
        if (holes && all_zero(block, count)) {
            if (fs::lseek(out, static_cast<int64_t>(count), fs::seek_cur) < 0)
                return fail();
            hole_at_end = true;
        } else {
            for (std::size_t done = 0; done < count;) {
                long w = fs::write(out, block + done, count - done);
                if (w < 0)
                    return fail();
                if (w == 0) {
                    errno = ENOSPC;
                    return fail();
                }
                done += static_cast<std::size_t>(w);
            }
            hole_at_end = false;
        }
        copied += count;
    }
    if (hole_at_end && fs::ftruncate(out, static_cast<int64_t>(copied)) < 0)
        return fail();
    // The source's times, on the handle where the host allows it.
    bool stamped = host_target && regular_target && fs::futimes(out, source_status.atime, source_status.mtime) == 0;
    int closed = close_handle(out);
    out = -1;
    if (closed < 0)
        return fail();
    if (replace) {
        // Complete: the new file takes the old one's permissions and place.
        fs::chmod(written_path.c_str(), existing.mode & 0777);
        if (fs::rename(written_path.c_str(), target) < 0)
            return fail();
    }
    partial_path.clear();
    close_handle(in);
    progress_file_done(target);

    if (!stamped) {
        attribute_request times;
        times.flags = request_atime | request_mtime | request_ignore_errors;
        times.atime = source_status.atime;
        times.mtime = source_status.mtime;
        set_attributes(target, times);
    }
    return 0;
}

// Copies a symbolic link as a link.  An existing target is replaced through
// a new link under a passing name, so it stays when the link cannot be made.
int copy_link(const char* source, const char* target, const fs::file_status* target_status)
{
    std::string text(4096, '\0');
    long n = fs::readlink(source, text.data(), text.size());
    if (n < 0)
        return -1;
    text.resize(static_cast<std::size_t>(n));

    fs::file_status existing;
    int found = find_target(target, target_status, existing);
    if (found < 0)
        return -1;
    bool exists = found > 0;
    if (exists && fs::is_dir_mode(existing.mode)) {
        errno = EEXIST;
        return -1;
    }

    int result;
    if (!exists) {
        result = fs::symlink(text.c_str(), target);
        target_taken = result < 0 && errno == EEXIST;
    } else {
        std::string passing;
        for (int attempt = 0; attempt < 16; ++attempt) {
            passing = passing_name(target, ".LNK");
            fs::file_status probe;
            if (fs::lstat(passing.c_str(), &probe) < 0)
                break;
        }
        result = fs::symlink(text.c_str(), passing.c_str());
        if (result == 0 && (result = fs::rename(passing.c_str(), target)) < 0) {
            int error = errno;
            fs::unlink(passing.c_str());
            errno = error;
        }
    }
    if (result < 0 && errno == EACCES) {
        // A drive without links gets the file the link points to.
        fs::file_status pointed;
        if (fs::stat(source, &pointed) == 0 && fs::is_file_mode(pointed.mode))
            return copy_contents(source, target, pointed, exists ? &existing : nullptr);
        errno = EACCES;
    }
    if (result < 0)
        return -1;
    progress_file_done(target);
    return 0;
}

}  // namespace

int copy_file(const char* source, const char* target, const fs::file_status* source_status,
              const fs::file_status* target_status)
{
    interrupted = false;
    fs::file_status status;
    if (!source_status) {
        if (fs::lstat(source, &status) < 0)
            return -1;
        source_status = &status;
    }
    // Where the copy looks at the target itself, a name taken between the
    // look and the create is looked at again.
    for (int tries = 0;; ++tries) {
        target_taken = false;
        int result = fs::is_link_mode(source_status->mode) ? copy_link(source, target, target_status)
                                                          : copy_contents(source, target, *source_status, target_status);
        if (result == 0 || target_status || !target_taken || tries == 3)
            return result;
    }
}

bool copy_was_interrupted() { return interrupted; }

int copy_file_retry(const char* source, const char* target, const fs::file_status* source_status,
                    const fs::file_status* target_status)
{
    for (;;) {
        if (copy_file(source, target, source_status, target_status) == 0)
            return 0;
        if (interrupted || (errno != 0 && errno != ENOSPC))
            return -1;
        // The target was removed: it is copied afresh, whatever stood there.
        target_status = nullptr;
        if (!fileops_ui.ask_yes_no || !fileops_ui.ask_yes_no(get_message(52))) {
            errno = ENOSPC;
            return -1;
        }
        if (fileops_ui.show_warning)
            fileops_ui.show_warning(get_message(57), 0);
    }
}

int move_file(const char* source, const char* target, const fs::file_status* /* looked at afresh */,
              const fs::file_status* target_status)
{
    if (fs::rename(source, target) == 0) {
        progress_file_done(target);
        return 0;
    }
    if (errno != EXDEV)
        return -1;
    // The source as it is now, whatever the caller saw of it before.
    fs::file_status before;
    if (fs::lstat(source, &before) < 0)
        return -1;
    // Directories go by the tree walk; pipes and devices are only renamed.
    if (!fs::is_file_mode(before.mode) && !fs::is_link_mode(before.mode)) {
        errno = EXDEV;
        return -1;
    }
    if (copy_file_retry(source, target, &before, target_status) < 0)
        return -1;
    // Written to while it was copied: the copy may lack the newest bytes,
    // so both stay and the move is reported as failed.
    fs::file_status after;
    if (fs::lstat(source, &after) < 0)
        return -1;
    if (after.size != before.size || after.mtime != before.mtime) {
        errno = EBUSY;
        return -1;
    }
    if (fs::unlink(source) < 0)
        return -1;
    attribute_request request;
    request.flags = request_mode | 2 | 4 | request_atime | request_mtime | request_ignore_errors;
    request.mode = before.mode & 07777;
    request.atime = before.atime;
    request.mtime = before.mtime;
    set_attributes(target, request);
    return 0;
}

int set_attributes(const char* path, const attribute_request& request)
{
    if (request.flags == 0)
        return 0;
    bool ignore = (request.flags & request_ignore_errors) != 0;
    fs::file_status status;
    if (fs::lstat(path, &status) < 0)
        return ignore ? 0 : -1;
    if (fs::is_link_mode(status.mode))
        return 1;
    int result = 0;
    bool made_writable = false;
    if (!(status.mode & 0200) && fs::chmod(path, (status.mode & 07777) | 0200) == 0)
        made_writable = true;
    if (request.flags & (request_atime | request_mtime)) {
        int64_t atime = (request.flags & request_atime) ? request.atime : status.atime;
        int64_t mtime = (request.flags & request_mtime) ? request.mtime : status.mtime;
        int error = errno;
        if (fs::utimes(path, atime, mtime) < 0)
            result = -1;
        else
            errno = error;
    }
    if (request.flags & request_mode) {
        unsigned mode = request.mode & 07777;
        if (request.flags & request_keep)
            mode = (mode & ~request.keep_mask) | (status.mode & request.keep_mask & 07777);
        if (fs::chmod(path, (status.mode & fs::mode_type) | mode) < 0)
            result = -1;
    } else if (made_writable) {
        int error = errno;
        fs::chmod(path, status.mode & 07777);
        errno = error;
    }
    return ignore ? 0 : result;
}

int make_directories(const char* path, unsigned mode)
{
    std::string name = path;
    // Trailing separators go, the first character stays; a second byte of
    // a double-byte character is no separator.
    while (name.size() > 1 && is_path_separator(name.back()) && !is_second_byte(name.c_str(), name.size() - 1))
        name.pop_back();
    if (fs::mkdir(name.c_str(), mode) == 0)
        return 0;
    if (errno != ENOENT)
        return -1;
    // Cut components off until a level can be made, then make the rest.
    std::vector<std::size_t> cuts;
    std::string level = name;
    for (;;) {
        const char* back = find_last_character(level.c_str(), '\\');
        const char* slash = find_last_character(level.c_str(), '/');
        const char* cut = back > slash ? back : slash;
        if (!cut || cut == level.c_str() || (cut == level.c_str() + 2 && has_drive_prefix(level.c_str()))) {
            errno = ENOENT;
            return -1;
        }
        std::size_t at = static_cast<std::size_t>(cut - level.c_str());
        cuts.push_back(at);
        level.resize(at);
        if (fs::mkdir(level.c_str(), mode) == 0 || errno == EEXIST)
            break;
        if (errno != ENOENT)
            return -1;
    }
    // Back down: each level below the one made.
    for (std::size_t i = cuts.size() - 1; i-- > 0;) {
        level.assign(name, 0, cuts[i]);
        if (fs::mkdir(level.c_str(), mode) < 0 && errno != EEXIST)
            return -1;
    }
    if (fs::mkdir(name.c_str(), mode) < 0 && errno != EEXIST)
        return -1;
    return 0;
}
