// Handles: emulated pipes through temporary files, the redirections of a
// command (here-documents included), command substitution, and the file
// manager's reading of a command's output.
//
// The files live in one temporary directory of the shell's, made when the
// first is needed and removed with everything in it by the shell's
// clean-up; making a directory per file would re-read the temporary root
// for every pipe.  Every file is removed on every path: a pipe's when the
// list that opened it ends (or at the shell's exit), a here-document's as
// soon as it is open for reading (the open handle keeps the contents until
// the command is done).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <list>

#include "base/program.h"
#include "config/config.h"
#include "fs/calls.h"
#include "fs/paths.h"
#include "fs/raw_ops.h"
#include "fs/stream.h"
#include "fs/temp.h"
#include "host/process.h"
#include "shell/exec_internal.h"
#include "shell/expand/expand.h"
#include "shell/options.h"
#include "shell/startup.h"
#include "variables/variables.h"

namespace {

std::vector<pipe_entry> pipes;
std::string pipe_directory;  // "" until the first file

// The undo lists of the redirections in force.  Their saved copies, like a
// pipe's, are the shell's own handles at 10 or above: a redirection that
// names one of those numbers moves the copy away first.
std::vector<std::vector<redirect_undo>*> live_undo_lists;

// The number is then closed, as the command sees it: what the redirection
// keeps of it, and gives back afterwards, is a closed handle.
void move_saved_copies(int handle)
{
    bool moved_any = false;
    auto follow = [handle, &moved_any](int& place) {
        if (place != handle)
            return;
        int moved = host::duplicate_above(handle);
        if (moved >= 0) {
            place = moved;
            moved_any = true;
        }
    };
    for (std::vector<redirect_undo>* list : live_undo_lists)
        for (redirect_undo& entry : *list)
            follow(entry.saved);
    for (pipe_entry& entry : pipes) {
        follow(entry.key);
        follow(entry.saved_fed);
    }
    if (moved_any)
        fs::close(handle);
}

}  // namespace

// The directory is made when there is none yet, and made again once when it
// went away under us.
int make_shell_temp_file(std::string& path, int access)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (pipe_directory.empty() && make_temp_directory("SH", pipe_directory) < 0) {
            pipe_directory.clear();
            path.clear();
            return -1;
        }
        unsigned permissions = 0666 & ~static_cast<unsigned>(config.tmpumask);
        for (int i = 0; i < 100; ++i) {
            char unique[8];
            unique_characters(unique, 8);
            path = pipe_directory + '\\';
            path.append(unique, 8);
            int handle = fs::open(path.c_str(), access | fs::o_creat | fs::o_excl, permissions);
            if (handle >= 0)
                return handle;
            if (errno != EEXIST)
                break;
            unique_characters(nullptr, 0);
        }
        if (errno != ENOENT)
            break;
        pipe_directory.clear();  // gone under us: make it again once
    }
    path.clear();  // no file of ours has this name
    return -1;
}

int remove_shell_temp_file(const char* path) { return fs::unlink(path); }

namespace {

// Handles of the raw FAT layer cannot be made a standard handle: their data
// goes through a temporary file on the host.
constexpr int raw_handle_base = 0x4000;

// Copies everything readable from `from` to `to`; 0 or -1.
int copy_handle(int from, int to)
{
    char buffer[8192];
    for (;;) {
        long got = fs::read(from, buffer, sizeof buffer);
        if (got < 0)
            return -1;
        if (got == 0)
            return 0;
        for (long done = 0; done < got;) {
            long put = fs::write(to, buffer + done, static_cast<unsigned long>(got - done));
            if (put <= 0)
                return -1;
            done += put;
        }
    }
}

// Writes all of `text` to a handle; 0 or -1.
int write_all(int handle, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        long put = fs::write(handle, text.data() + done, text.size() - done);
        if (put <= 0)
            return -1;
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

// A temporary file holding `text`, open for reading and already removed
// from the directory: the handle, or -1.
int readable_temp_copy(const std::string& text, int raw_source)
{
    std::string path;
    int out = make_shell_temp_file(path, fs::o_wronly);
    if (out < 0)
        return -1;
    int result = -1;
    int written = raw_source >= 0 ? copy_handle(raw_source, out) : write_all(out, text);
    int error = errno;
    if (fs::close(out) == 0 && written == 0)
        result = fs::open(path.c_str(), fs::o_rdonly);
    else if (!error)
        error = errno;
    if (result < 0 && !error)
        error = errno;
    remove_shell_temp_file(path.c_str());
    errno = error;
    return result;
}

// The handle a here-document is read from.
int heredoc_handle(const redirect_entry& redirect)
{
    const heredoc_entry& heredoc = *redirect.heredoc;
    // A body with nothing to expand is written as it stands, not copied.
    if ((heredoc.flags & heredoc_quoted) || !heredoc_has_expansions(heredoc.body))
        return readable_temp_copy(heredoc.body, -1);
    std::string body;
    if (expand_heredoc_body(heredoc.body, body) < 0) {
        errno = 0;
        return -1;
    }
    return readable_temp_copy(body, -1);
}

bool parse_handle_number(const std::string& text, int* number)
{
    if (text.empty() || text.size() > 6)
        return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    *number = n;
    return true;
}

bool existing_regular_file(const char* path)
{
    fs::file_status status;
    return fs::stat(path, &status) == 0 && fs::is_file_mode(status.mode);
}

// Makes `handle` refer to `source` (a new handle, closed here; -2 closes
// the handle instead), keeping what it referred to before.
void install(int handle, int source, std::vector<redirect_undo>& undo, redirect_undo entry)
{
    move_saved_copies(handle);
    make_room_for_handle(handle);
    if (handle <= 2)
        sync_standard_streams();
    entry.handle = handle;
    // A source that got the handle's own number was opened while the
    // handle was free: there is nothing to put back but the closed handle.
    entry.saved = source == handle ? -1 : host::duplicate_above(handle);
    if (source == -2) {
        fs::close(handle);
    } else if (source != handle) {
        fs::dup2(source, handle);
        fs::close(source);
    }
    undo.push_back(std::move(entry));
}

// Opens a file target; the handle or -1 (reported).
int open_target(const redirect_entry& redirect, const std::string& target, const char* shown, const char* command,
                redirect_undo& entry)
{
    int direction = redirect.kind & redirect_direction;
    if (option_on(option_restricted) && direction != redirect_input) {
        report_shell_error(command, shown, shell_error_restricted, 2);
        return -1;
    }
    int flags = fs::o_rdonly;
    if (direction == redirect_output)
        flags = fs::o_wronly | fs::o_creat | ((redirect.kind & redirect_append) ? fs::o_append : fs::o_trunc);
    else if (direction == redirect_read_write)
        flags = fs::o_rdwr | fs::o_creat;
    bool clobber_check = direction != redirect_input && !(redirect.kind & (redirect_clobber | redirect_append));
    if (clobber_check && option_on(option_noclobber) && existing_regular_file(target.c_str())) {
        report_system_error(command, shown, EEXIST);
        return -1;
    }
    // Whether the open makes a raw drive's file, so that a failed copy to
    // it removes what it made.
    fs::file_status before;
    int name_kind = (flags & fs::o_creat) ? name_class(target.c_str()) : class_plain;
    bool created = (name_kind == class_raw || name_kind == class_bios) && fs::stat(target.c_str(), &before) < 0 &&
                   errno == ENOENT;
    int fd = fs::open(target.c_str(), flags, 0666);
    if (fd < 0) {
        report_system_error(command, shown);
        return -1;
    }
    if (fd < raw_handle_base)
        return fd;
    // A raw drive's file: input is read from a copy; output is written to a
    // copy that goes to the target when the redirection ends.  An appending
    // command's copy starts empty and is added at the target's end; a
    // read-write one starts as the target's contents, which the command may
    // read and change.
    int copy;
    if (direction == redirect_input) {
        copy = readable_temp_copy(std::string(), fd);
    } else {
        std::string path;
        copy = make_shell_temp_file(path, fs::o_rdwr);
        if (copy >= 0 && direction == redirect_read_write &&
            (copy_handle(fd, copy) < 0 || fs::lseek(copy, 0, fs::seek_set) < 0)) {
            int error = errno;
            fs::close(copy);
            errno = error;
            copy = -1;
        }
        if (copy >= 0) {
            entry.temp_file = path;
            entry.copy_back = path;
            entry.raw_target = target;
            entry.raw_flags = direction == redirect_read_write ? fs::o_wronly : fs::o_wronly | fs::o_trunc;
            if (flags & fs::o_append)
                entry.raw_flags = fs::o_wronly | fs::o_append;
            entry.raw_created = created;
        } else if (!path.empty()) {
            int error = errno;
            remove_shell_temp_file(path.c_str());
            errno = error;
        }
    }
    int error = errno;
    fs::close(fd);
    if (copy < 0) {
        if (created)
            fs::unlink(target.c_str());
        report_system_error(command, shown, error);
        return -1;
    }
    return copy;
}

// Writes a raw drive's output copy to its target; 0, or -1 (reported) when
// it did not get there whole.  A target the redirection made is removed
// then, so no partial file looks like a finished one.
int copy_to_raw_target(const redirect_undo& entry)
{
    int from = fs::open(entry.copy_back.c_str(), fs::o_rdonly);
    int to = from < 0 ? -1 : fs::open(entry.raw_target.c_str(), entry.raw_flags, 0666);
    int result = from >= 0 && to >= 0 && copy_handle(from, to) == 0 ? 0 : -1;
    int error = errno;
    if (to >= 0 && fs::close(to) < 0 && result == 0) {
        result = -1;
        error = errno;
    }
    if (from >= 0)
        fs::close(from);
    if (result < 0) {
        if (entry.raw_created)
            fs::unlink(entry.raw_target.c_str());
        report_system_error(nullptr, entry.raw_target.c_str(), error);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Redirections kept by `exec` onto raw drives.  Their copies stay open; each
// goes to its target once no handle of the shell refers to it any more (its
// handle closed or redirected elsewhere by a later `exec`), or when the
// shell ends, whichever way it ends.

struct kept_copy {
    redirect_undo entry;  // the copy, its target and how the target is opened
    uint64_t dev = 0;     // which file the copy is, to know the handles on it
    uint64_t ino = 0;
};
std::vector<kept_copy> kept_copies;
std::vector<int> kept_handles;  // numbers above 9 that an `exec` redirected

// Handles an `exec` replaced inside a subshell scope: what each was when
// the scope began (`saved`, kept at 10 or above; -1 when it was closed), put
// back when that scope ends.  Only the first replacement of a handle in a
// scope is recorded.
struct scope_handle {
    int depth;
    int handle;
    int saved;
};
std::list<scope_handle> scope_handles;  // a list: the saved numbers are tracked by address


bool refers_to(int handle, const kept_copy& copy)
{
    fs::file_status status;
    return handle >= 0 && fs::fstat(handle, &status) == 0 && status.dev == copy.dev && status.ino == copy.ino;
}

// Whether a handle of the shell still writes to the copy: one a user can
// name, one an `exec` gave, or a saved one that a redirection in force will
// put back (`{ exec >&-; } >file` leaves standard output on the copy).
bool still_open(const kept_copy& copy)
{
    for (int handle = 0; handle <= 9; ++handle)
        if (refers_to(handle, copy))
            return true;
    for (int handle : kept_handles)
        if (refers_to(handle, copy))
            return true;
    for (const std::vector<redirect_undo>* list : live_undo_lists)
        for (const redirect_undo& entry : *list)
            if (refers_to(entry.saved, copy))
                return true;
    for (const pipe_entry& entry : pipes)
        if (refers_to(entry.key, copy) || refers_to(entry.saved_fed, copy))
            return true;
    for (const scope_handle& h : scope_handles)
        if (refers_to(h.saved, copy))
            return true;
    return false;
}

// Writes a kept copy to its target and removes it; 0 or -1 (reported).  A
// signal that ends the program in the middle of a raw operation leaves the
// target alone: the image holds a beginning of that operation, and no more
// may be written to it.
int finish_kept_copy(const kept_copy& copy)
{
    bool raw_busy = fs::raw_ops && fs::raw_ops->busy && fs::raw_ops->busy();
    int result = raw_busy ? 0 : copy_to_raw_target(copy.entry);
    remove_shell_temp_file(copy.entry.temp_file.c_str());
    return result;
}

// Finishes the copies that `which` picks; -1 when one did not reach its
// target.  Each leaves the list before it is written, so that a clean-up
// run meanwhile (a signal's) never writes it twice.
template <typename Pick>
int finish_kept_copies_if(Pick which)
{
    if (kept_copies.empty())
        return 0;
    if (!main_process()) {
        kept_copies.clear();  // the parent's to write, not a child's
        return 0;
    }
    flush_standard_output();
    // A copy that does not reach its target fails the command (or the
    // shell's end) as the opening would; it does not end the shell.
    command_kind kind = exec_state.running_kind;
    exec_state.running_kind = kind_external;
    int result = 0;
    for (std::size_t i = 0; i < kept_copies.size();) {
        if (!which(kept_copies[i])) {
            ++i;
            continue;
        }
        kept_copy copy = std::move(kept_copies[i]);
        kept_copies.erase(kept_copies.begin() + static_cast<long>(i));
        if (finish_kept_copy(copy) < 0)
            result = -1;
    }
    exec_state.running_kind = kind;
    return result;
}

void finish_kept_copies_at_exit() { finish_all_kept_copies(); }

}  // namespace

int finish_all_kept_copies()
{
    return finish_kept_copies_if([](const kept_copy&) { return true; });
}

namespace {

bool recorded_in_scope(int handle)
{
    for (const scope_handle& h : scope_handles)
        if (h.depth == exec_state.subshell_depth && h.handle == handle)
            return true;
    return false;
}

}  // namespace

int restore_scope_handles(int depth)
{
    bool restored = false;
    for (auto it = scope_handles.begin(); it != scope_handles.end();) {
        if (it->depth != depth) {
            ++it;
            continue;
        }
        release_input_handle(&it->saved);
        if (it->saved < 0) {
            fs::close(it->handle);
        } else {
            fs::dup2(it->saved, it->handle);
            fs::close(it->saved);
        }
        it = scope_handles.erase(it);
        restored = true;
    }
    if (!restored)
        return 0;
    return finish_kept_copies_if([](const kept_copy& copy) { return !still_open(copy); });
}

int keep_redirections_in_force(std::vector<redirect_undo>& undo)
{
    for (redirect_undo& entry : undo) {
        if (exec_state.subshell_depth > 0 && !recorded_in_scope(entry.handle)) {
            // Inside ( ) the handle comes back when the scope ends.
            scope_handles.push_back({exec_state.subshell_depth, entry.handle, entry.saved});
            entry.saved = -1;
            if (scope_handles.back().saved >= 0)
                own_input_handle(&scope_handles.back().saved);
        } else if (entry.saved >= 0) {
            fs::close(entry.saved);
        }
        if (entry.handle > 9 && std::find(kept_handles.begin(), kept_handles.end(), entry.handle) == kept_handles.end())
            kept_handles.push_back(entry.handle);
        if (entry.copy_back.empty()) {
            if (!entry.temp_file.empty())
                remove_shell_temp_file(entry.temp_file.c_str());
            continue;
        }
        kept_copy copy;
        fs::file_status status;
        if (fs::stat(entry.copy_back.c_str(), &status) == 0) {
            copy.dev = status.dev;
            copy.ino = status.ino;
        }
        copy.entry = std::move(entry);
        kept_copies.push_back(std::move(copy));
        // After the temporary tree's own clean-up was arranged, so that the
        // copies are written before it is removed.
        add_exit_cleanup(finish_kept_copies_at_exit);
    }
    undo.clear();
    live_undo_lists.erase(std::remove(live_undo_lists.begin(), live_undo_lists.end(), &undo), live_undo_lists.end());
    return finish_kept_copies_if([](const kept_copy& copy) { return !still_open(copy); });
}

void flush_standard_output()
{
    if (stream_flush(stream_stdout) < 0) {
        // The handle is closed or broken: what the command wrote is lost, as
        // it would be on a closed descriptor, and never reaches the next one.
        stream_stdout->count = 0;
        stream_stdout->position = 0;
        stream_stdout->flags &= ~(stream_flag_writing | stream_flag_error);
    }
}

void sync_standard_streams()
{
    flush_standard_output();
    stream_flush(stream_stdin);
}

namespace {

// A redirection's target expanded; in a template's line also with the
// marked files put in (a "%T" gives their names joined by blanks, a "%M"
// the file of the run).
int expand_target(const std::string& text, std::string& target)
{
    if (!exec_state.macro_line || !macro_pass.expand_marked)
        return expand_text(text, 0, target);
    std::vector<expanded_field> fields;
    if (expand_word(text.data(), static_cast<int>(text.size()), 0, fields) < 0)
        return -1;
    std::vector<std::vector<expanded_field>> runs;
    if (macro_pass.expand_marked(fields, -1, runs) < 0)
        return -1;
    target.clear();
    for (const expanded_field& f : runs.front()) {
        if (!target.empty())
            target += ' ';
        target += f.text;
    }
    return 0;
}

}  // namespace

int apply_redirections(const std::vector<redirect_entry>& redirections, std::vector<redirect_undo>& undo,
                       const char* command)
{
    if (std::find(live_undo_lists.begin(), live_undo_lists.end(), &undo) == live_undo_lists.end())
        live_undo_lists.push_back(&undo);
    for (const redirect_entry& redirect : redirections) {
        int handle = redirect.handle;
        if (handle < 0 || handle >= redirect_handle_cap) {
            report_system_error(command, nullptr, EBADF);
            undo_redirections(undo);
            return -1;
        }
        redirect_undo entry;
        int source;
        if (redirect.kind & redirect_heredoc) {
            source = heredoc_handle(redirect);
            if (source < 0) {
                if (errno)
                    report_system_error(command, nullptr);
                undo_redirections(undo);
                return -1;
            }
        } else if (redirect.kind & redirect_close) {
            source = -2;
        } else {
            // An error of the target's expansion is one of the shell's, as
            // in a command's words; only the opening is the command's.
            std::string target;
            command_kind kind = exec_state.running_kind;
            exec_state.running_kind = kind_empty;
            int expanded = expand_target(redirect.target.text, target);
            exec_state.running_kind = kind;
            if (expanded < 0) {
                undo_redirections(undo);
                return -1;
            }
            std::string shown = target.empty() ? redirect.target.text : target;
            if (redirect.kind & redirect_duplicate) {
                int number = 0;
                if (target == "-") {
                    source = -2;
                } else if (!parse_handle_number(target, &number)) {
                    report_system_error(command, shown.c_str(), EBADF);
                    undo_redirections(undo);
                    return -1;
                } else if (number == handle) {
                    continue;
                } else if ((source = fs::dup(number)) < 0) {
                    continue;  // a handle that is not open: nothing to do
                }
            } else {
                source = open_target(redirect, target, shown.c_str(), command, entry);
                if (source < 0) {
                    undo_redirections(undo);
                    return -1;
                }
            }
        }
        install(handle, source, undo, std::move(entry));
        if ((redirect.kind & redirect_both) && handle != 2) {
            int both = fs::dup(handle);
            if (both >= 0)
                install(2, both, undo, redirect_undo());
        }
    }
    return 0;
}

int undo_redirections(std::vector<redirect_undo>& undo)
{
    int result = 0;
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
        if (it->handle <= 2)
            sync_standard_streams();
        if (it->saved >= 0) {
            fs::dup2(it->saved, it->handle);
            fs::close(it->saved);
        } else {
            fs::close(it->handle);
        }
        if (!it->copy_back.empty() && copy_to_raw_target(*it) < 0)
            result = -1;
        if (!it->temp_file.empty())
            remove_shell_temp_file(it->temp_file.c_str());
    }
    undo.clear();
    live_undo_lists.erase(std::remove(live_undo_lists.begin(), live_undo_lists.end(), &undo), live_undo_lists.end());
    return result;
}

// ---------------------------------------------------------------------------
// Emulated pipes.

std::size_t pipe_depth() { return pipes.size(); }
pipe_entry* newest_pipe() { return pipes.empty() ? nullptr : &pipes.back(); }

int open_pipe()
{
    sync_standard_streams();
    pipe_entry entry;
    int fd = make_shell_temp_file(entry.path, fs::o_wronly);
    if (fd < 0) {
        report_system_error(nullptr, nullptr);
        return -1;
    }
    entry.key = host::duplicate_above(1);
    if (fd != 1) {
        fs::dup2(fd, 1);
        fs::close(fd);
    }
    pipes.push_back(std::move(entry));
    return 0;
}

int switch_pipe_to_reading(int feed, int status)
{
    pipe_entry& entry = pipes.back();
    flush_standard_output();
    if (entry.key >= 0) {
        fs::dup2(entry.key, 1);
        fs::close(entry.key);
    } else {
        fs::close(1);
    }
    entry.key = -1;
    entry.status = status;
    int fd = fs::open(entry.path.c_str(), fs::o_rdonly);
    if (fd < 0) {
        report_system_error(nullptr, nullptr);
        return -1;
    }
    if (feed < 0) {
        entry.reader = fd;
        return 0;
    }
    if (feed <= 2)
        sync_standard_streams();
    entry.fed_handle = feed;
    entry.saved_fed = host::duplicate_above(feed);
    entry.fed_was_closed = entry.saved_fed < 0;
    if (fd != feed) {
        fs::dup2(fd, feed);
        fs::close(fd);
    }
    return 0;
}

namespace {

int close_pipe(pipe_entry& entry)
{
    if (entry.key >= 0) {
        flush_standard_output();
        fs::dup2(entry.key, 1);
        fs::close(entry.key);
        entry.key = -1;
    }
    if (entry.fed_handle >= 0) {
        if (entry.fed_handle <= 2)
            sync_standard_streams();
        if (entry.saved_fed >= 0) {
            fs::dup2(entry.saved_fed, entry.fed_handle);
            fs::close(entry.saved_fed);
        } else {
            fs::close(entry.fed_handle);
        }
        entry.fed_handle = -1;
    }
    if (entry.stream)
        stream_close(entry.stream);
    else if (entry.reader >= 0)
        fs::close(entry.reader);
    entry.stream = nullptr;
    entry.reader = -1;
    if (remove_shell_temp_file(entry.path.c_str()) < 0 && errno != ENOENT)
        report_system_error(nullptr, entry.path.c_str());
    return entry.status;
}

}  // namespace

int close_pipes_to(std::size_t depth)
{
    int status = 0;
    while (pipes.size() > depth) {
        status = close_pipe(pipes.back());
        pipes.pop_back();
    }
    return status;
}

// ---------------------------------------------------------------------------
// Command substitution and the file manager's readers.

namespace {

// Runs TEXT with its output going into a new pipe, in a subshell scope; the
// pipe is left switched to reading.  The command's status, or -1 when it
// did not parse (reported) or the pipe could not be made.
int run_into_pipe(const char* text, std::size_t length)
{
    std::string source(text, length);
    bool failed = false;
    std::unique_ptr<syntax_node> tree = parse_string(source.c_str(), &failed);
    if (failed)
        return -1;
    if (open_pipe() < 0)
        return -1;
    subshell_scope* scope = enter_subshell_scope();
    int status = 0;
    if (tree && !option_on(option_noexec)) {
        if (option_on(option_hashahead) && hash_command_names(tree.get()) < 0)
            status = 1;
        else
            status = execute_tree(tree.get(), false);
    }
    status = leave_subshell_scope(scope, status);
    if (switch_pipe_to_reading(-1, status) < 0)
        return -1;
    return status;
}

}  // namespace

int command_output(const char* text, int length, std::string& output)
{
    std::size_t depth = pipes.size();
    ++exec_state.substitution_depth;
    int status = run_into_pipe(text, static_cast<std::size_t>(length));
    --exec_state.substitution_depth;
    if (status < 0) {
        close_pipes_to(depth);
        exec_state.last_status = 2;
        return -1;
    }
    pipe_entry& entry = pipes.back();
    char buffer[8192];
    for (;;) {
        long got = fs::read(entry.reader, buffer, sizeof buffer);
        if (got < 0) {
            status = 2;
            break;
        }
        if (got == 0)
            break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close_pipes_to(depth);
    exec_state.last_status = status;
    return 0;
}

namespace {

// The command of a reader, run in the child process.
struct reader_command {
    const syntax_node* tree;
};

int run_reader_command(void* data)
{
    const syntax_node* tree = static_cast<reader_command*>(data)->tree;
    // The pipes open in the parent and its directory for them stay the
    // parent's: the child makes and removes its own.
    pipes.clear();
    pipe_directory.clear();
    kept_copies.clear();
    // In a subshell scope `exit` ends only the command, never the child
    // through the program's exit work (which belongs to the parent).
    subshell_scope* scope = enter_subshell_scope();
    int status = 0;
    if (tree && !option_on(option_noexec)) {
        if (option_on(option_hashahead) && hash_command_names(tree) < 0)
            status = 1;
        else
            status = execute_tree(tree, false);
    }
    status = leave_subshell_scope(scope, status);
    stream_flush(nullptr);
    close_all_pipes();
    return status;
}

// The readers open, with their children.
struct open_reader {
    text_stream* stream;
    long child;
};
std::vector<open_reader> readers;

}  // namespace

text_stream* shell_open_command_output(const char* text)
{
    if (!text || !*text) {
        errno = EINVAL;
        return nullptr;
    }
    bool failed = false;
    std::unique_ptr<syntax_node> tree = parse_string(text, &failed);
    if (failed) {
        errno = EINVAL;
        return nullptr;
    }
    stream_flush(nullptr);
    main_process();  // the process that owns the clean-up is this one, not the child
    enter_signal_context();
    reader_command command{tree.get()};
    int handle = -1;
    long child = host::start_output_child(run_reader_command, &command, &handle);
    leave_signal_context();
    if (child < 0)
        return nullptr;
    text_stream* stream = stream_fdopen(handle, "r");
    if (!stream) {
        int error = errno;
        fs::close(handle);
        host::wait_output_child(child);
        errno = error;
        return nullptr;
    }
    readers.push_back({stream, child});
    return stream;
}

int shell_close_command_output(text_stream* stream)
{
    for (std::size_t i = 0; i < readers.size(); ++i) {
        if (readers[i].stream != stream)
            continue;
        long child = readers[i].child;
        readers.erase(readers.begin() + static_cast<long>(i));
        stream_close(stream);
        return host::wait_output_child(child);
    }
    return -1;
}

void shell_stop_command_output(text_stream* stream)
{
    for (const open_reader& r : readers)
        if (r.stream == stream)
            host::stop_output_child(r.child);
}

void close_all_pipes()
{
    close_pipes_to(0);
    finish_all_kept_copies();
    if (!pipe_directory.empty()) {
        remove_temp_directory(pipe_directory.c_str());
        pipe_directory.clear();
    }
}
