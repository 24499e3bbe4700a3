// Provides copy_out_for_program, copy_back_from_program,
// remove_program_copies and run_on_cursor_file.
//
// While a program works on the copies, the drive stays held (its caches and
// the image lock stay), and the system's current directory is the temporary
// one; current_dir, the file manager's own idea, does not change.
#include <cerrno>

#include "archive/archive_browser.h"
#include "archive/macro.h"
#include "archive/program_copies.h"
#include "browser/dir_list.h"
#include "fileops/engine.h"
#include "fileops/primitives.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "fs/rawfat/volume.h"
#include "fs/temp.h"
#include "lineedit/dialogs.h"
#include "term/terminal.h"

namespace {

// The file under the cursor of an archive window, extracted into a
// temporary directory of its own for the program, which runs in the
// member's directory there; the directory goes afterwards.
int run_on_member(const char* template_text, bool clear_screen)
{
    dir_window& w = cur_win();
    const file_entry* e = cursor_entry(w);
    if (!e)
        return -2;
    std::string path = member_path(w, *e);
    std::string temp = extract_for_use(true);
    if (temp.empty())
        return -2;
    std::string place = temp;
    const char* last = find_last_separator(path.c_str());
    std::string name = last ? last + 1 : path;
    if (last)
        place += "\\" + path.substr(0, static_cast<std::size_t>(last - path.c_str()));
    int status = -2;
    if (fs::chdir(place.c_str()) == 0) {
        if (clear_screen) {
            put_cap(CAP_CLEAR_SCREEN);
            term_flush();
        }
        status = run_macro_command(template_text, name.c_str(), wait_key | no_marked);
        fs::chdir(current_dir);
    } else {
        show_warning(place.c_str(), 0, -1);
    }
    remove_extracted(temp);
    return status;
}

int drive_hold = -1;  // the raw FAT layer's record held for the copies
// The current directory of the temporary directory's drive before the
// copies were entered.
std::string temp_drive_directory;

bool on_raw_drive(const char* path)
{
    int cls = name_class(path);
    return cls == class_raw || cls == class_bios;
}

void show_notice(int message)
{
    if (fileops_ui.show_notice)
        fileops_ui.show_notice(message);
}

// The status a copy is made with: the entry's own.
fs::file_status entry_status(const file_entry& e)
{
    fs::file_status st;
    st.mode = e.st_mode;
    st.size = e.st_size;
    st.mtime = st.atime = st.ctime = e.st_mtim;
    st.nlink = 1;
    return st;
}

int copy_one(const file_entry& e, const std::string& directory)
{
    std::string target = join_path(directory, e.name.c_str());
    fs::file_status st = entry_status(e);
    if (copy_file(e.name.c_str(), target.c_str(), &st, nullptr) < 0) {
        show_warning(e.name.c_str(), 0, -1);
        return -1;
    }
    return 0;
}

// Undoes a copy-out that failed half way.
int give_up(const std::string& directory)
{
    int error = errno;
    remove_program_copies(directory);
    errno = error;
    return -1;
}

}  // namespace

int copy_out_for_program(const char* path, std::string& temp_directory, bool single)
{
    if (!on_raw_drive(path ? path : current_dir))
        return 0;
    int letter = path_drive(path ? path : current_dir);
    char prefix[3] = {'D', static_cast<char>(letter & ~0x20), '\0'};
    std::string directory;
    if (make_temp_directory(prefix, directory) < 0) {
        show_warning(path ? path : current_dir, 0, -1);
        return -1;
    }
    show_notice(9);
    const dir_window& w = cur_win();
    if (single || marked_count == 0) {
        if (list_is_empty(w) || copy_one(w.entries[static_cast<std::size_t>(w.cursor)], directory) < 0)
            return give_up(directory);
    } else {
        for (const file_entry& e : w.entries)
            if (entry_is_marked(e) && copy_one(e, directory) < 0)
                return give_up(directory);
    }
    drive_hold = rawfat::fat_hold_drive(path_drive(current_dir));
    if (drive_hold < 0) {
        show_warning(current_dir, 0, -1);
        return give_up(directory);
    }
    std::string drive_of_temp = directory.substr(0, 2) + ".";
    if (!full_path(drive_of_temp.c_str(), temp_drive_directory, full_path_system))
        temp_drive_directory.clear();
    if (fs::chdir(directory.c_str()) < 0) {
        show_warning(directory.c_str(), 0, -1);
        return give_up(directory);
    }
    temp_directory = directory;
    return letter;
}

int copy_back_from_program(int drive, const char* name)
{
    std::string target;
    if (drive > 0) {
        target = std::string(1, static_cast<char>(drive)) + ":";
        target += name;
    } else {
        target = join_path(current_dir, name);
    }
    show_notice(9);
    fs::file_status st;
    if (fs::lstat(name, &st) < 0)
        return -1;
    return copy_file(name, target.c_str(), &st, nullptr);
}

void remove_program_copies(const std::string& temp_directory)
{
    fs::chdir(current_dir);
    if (drive_hold >= 0) {
        rawfat::fat_release_drive(drive_hold);
        drive_hold = -1;
    }
    // The temporary directory's drive keeps a current directory of its
    // own, which must not stay inside what is removed.
    if (!temp_drive_directory.empty()) {
        fs::chdir(temp_drive_directory.c_str());
        fs::chdir(current_dir);
        temp_drive_directory.clear();
    }
    if (!temp_directory.empty())
        remove_temp_directory(temp_directory.c_str());
}

int run_on_cursor_file(const char* template_text, const char* name, bool write_back, bool clear_screen)
{
    std::string copy_name = name;  // the entry may go with a re-read
    if (in_archive(cur_win()))
        return run_on_member(template_text, clear_screen);
    std::string temp;
    int drive = copy_out_for_program(nullptr, temp, true);
    if (drive < 0)
        return -2;
    if (clear_screen) {
        put_cap(CAP_CLEAR_SCREEN);
        term_flush();
    }
    int status = run_macro_command(template_text, copy_name.c_str(), wait_key | no_marked);
    if (drive > 0) {
        if (write_back && copy_back_from_program(0, copy_name.c_str()) < 0)
            show_warning(copy_name.c_str(), 0, -1);
        remove_program_copies(temp);
    }
    return status;
}
