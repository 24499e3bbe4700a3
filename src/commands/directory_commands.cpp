// The directory commands: entering and leaving directories, the root, a
// directory typed at the prompt, re-reading, and pushing entries aside and
// popping them back.
#include <cerrno>
#include <cstdlib>

#include "base/alloc.h"
#include "browser/dir_list.h"
#include "commands/commands.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "lineedit/dialogs.h"
#include "locale/catalog.h"
#include "shell/expand/expand.h"

// Returns 4 once the shell has changed directory and 1 after a warning; the in_dir, out_dir,
// log_top and log_dir commands pass this result straight on.
int enter_directory(const char* path, bool literal)
{
    dir_window& w = cur_win();
    const char* archive = in_archive(w) ? w.archive.archive_name.c_str() : nullptr;
    if (shell_change_directory(path, literal, archive) == 0)
        return 4;
    // errno is handed over at once, before another call can overwrite it.
    warn_not_entered(path, errno);
    return 1;
}

void warn_not_entered(const char* path, int error)
{
    std::string shown = shown_separators(path);
    fs::file_status status;
    // ENOENT for a path that stat finds means a non-directory is in the way, so the catalog text
    // is appended and the error number cleared.
    if (error == ENOENT && fs::stat(path, &status) == 0 && !fs::is_dir_mode(status.mode)) {
        // The system's table has no text for this one.
        shown += ": ";
        shown += get_message(490);
        error = 0;
    }
    show_warning(shown.c_str(), 0, error);
}

int in_dir(const char*)
{
    dir_window& w = cur_win();
    const file_entry& e = w.entries[static_cast<std::size_t>(w.cursor)];
    // "." is refused with the bell in an ordinary directory, but goes through inside an archive.
    if (!entry_is_dir(e) || (!in_archive(w) && e.name == ".")) {
        warning_bell(nullptr);
        return 0;
    }
    std::string name = e.name;  // the list goes when the directory changes
    return enter_directory(name.c_str(), true);
}

int out_dir(const char*) { return enter_directory("..", true); }

int log_top(const char*) { return enter_directory("\\", true); }

int log_dir(const char* argument)
{
    std::string typed;
    if (argument) {
        typed = argument;
    } else {
        char* answer = input_line(get_message(16), false, -1, "", 1);
        if (!answer)
            return 1;
        typed = answer;
        checked_free(answer);
    }
    std::string path;
    if (expand_path(typed.c_str(), path) < 0) {
        show_warning(typed.c_str(), 0, -1);
        return 1;
    }
    if (path.empty())
        return 1;
    // Typed text is passed as not literal, unlike the names taken from the list.
    return enter_directory(path.c_str(), false);
}

int reread_dir(const char*) { return 4; }

int push_file(const char*)
{
    dir_window& w = cur_win();
    if (pushed_count >= max_pushed || list_is_empty(w))
        return 0;
    auto at = w.entries.begin() + w.cursor;
    if (at->name == "." || at->name == "..")
        return 0;
    // Moved out before the erase, which invalidates the iterator. The cursor index stays, so the
    // next entry slides under it and repeated pushes take consecutive entries.
    pushed[pushed_count++] = std::move(*at);
    w.entries.erase(at);
    --w.count;
    // The placeholder keeps entries[cursor] valid while count stays 0.
    if (w.count == 0) {
        file_entry placeholder;
        placeholder.name = get_message(5);
        placeholder.st_nlink = -1;
        w.entries.push_back(std::move(placeholder));
    }
    // Pushing the last of three entries (cursor 2) leaves count 2, so the cursor drops to 1.
    if (w.cursor >= w.count)
        w.cursor = w.count > 0 ? w.count - 1 : 0;
    compute_totals();
    return 2;
}

int pop_file(const char*)
{
    if (pushed_count <= 0)
        return 0;
    dir_window& w = cur_win();
    file_entry e = std::move(pushed[--pushed_count]);
    pushed[pushed_count] = file_entry();
    // The placeholder has to go first, or it would remain beside the real entry.
    if (list_is_empty(w)) {
        w.entries.clear();
        w.entries.push_back(std::move(e));
        w.cursor = 0;
    } else {
        // Last pushed comes back first, just below the unmoved cursor: after pushing A then B, two
        // pops give A, B again.
        w.entries.insert(w.entries.begin() + w.cursor + 1, std::move(e));
    }
    ++w.count;
    order_changed = 1;
    compute_totals();
    return 2;
}
