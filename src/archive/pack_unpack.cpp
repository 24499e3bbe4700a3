// Packing files into a new archive and unpacking an archive into a
// directory, by the archiver table.
#include "archive/pack_unpack.h"

#include <cerrno>

#include "archive/archive_browser.h"
#include "archive/launchers.h"
#include "archive/macro.h"
#include "archive/program_copies.h"
#include "base/alloc.h"
#include "base/program.h"
#include "browser/dir_list.h"
#include "browser/screen.h"
#include "browser/tree_view.h"
#include "fileops/primitives.h"
#include "format/format.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "fs/rawfat/rawfat.h"
#include "fs/temp.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "locale/catalog.h"
#include "shell/command_line.h"
#include "shell/expand/expand.h"
#include "term/terminal.h"

namespace {

// Runs an archiver's TEMPLATE for ARCHIVE in DIRECTORY (the current one
// when null): 1 on success, 0 after the warning of a failed command.
int run_archiver(const std::string& template_text, const std::string& archive, const char* directory, int flags)
{
    // The change of directory comes first, and if it fails the archiver is not started, as it
    // would work on the wrong files.
    if (directory && fs::chdir(directory) < 0) {
        show_warning(directory, 0, -1);
        return 0;
    }
    int status = run_macro_command(template_text.c_str(), archive.c_str(), flags);
    // fs::chdir above is relied on to leave current_dir alone, so that it still names the
    // directory to go back to.
    if (directory)
        fs::chdir(current_dir);
    // A negative status, as from a cancelled run, and one of 127 or more get no warning here, but
    // both still return 0.
    if (status > 0 && status < 127)
        show_warning(nullptr, 2, 0);
    if (status != 0)
        redraw_request = 1;
    return status == 0 ? 1 : 0;
}

}  // namespace

// Packs the marked files of the current window into archive_name: 1 on success, 0 on failure, -1
// when no archiver fits the name.
int pack_files(const char* archive_name)
{
    int packer = find_packer(archive_name);
    if (packer < 0) {
        beep();
        return -1;
    }
    std::string archive;
    // The name is made absolute before anything runs, because run_archiver may change to the
    // extracted files' directory, where a relative name would mean another place.
    if (!full_path(archive_name, archive, 0)) {
        show_warning(archive_name, 0, -1);
        return 0;
    }
    std::string command = archivers[static_cast<std::size_t>(packer)].pack_command;
    // name_used keeps expand_macros from adding the archive name after the template,
    // slash_separator writes names with "/", and no_edit makes a "%R" in the template open no
    // edit.
    int flags = name_used | slash_separator | no_edit;
    dir_window& w = cur_win();
    // Where only this program can write (a raw FAT drive), the archive is
    // built in a temporary directory and copied into place afterwards.
    std::string built = archive, build_dir;
    bool raw_target = is_raw_class(name_class(archive.c_str()));
    if (raw_target) {
        if (make_temp_directory("AR", build_dir) < 0) {
            show_warning(nullptr, 0, -1);
            return 0;
        }
        const char* base = find_last_separator(archive.c_str());
        // The file keeps its own name in the temporary directory, so the archiver sees the same
        // extension: "A:\x.lzh" is built as "x.lzh" there.
        built = build_dir + "\\" + (base ? base + 1 : archive.c_str());
    }
    int result = 0;
    if (in_archive(w)) {
        // Inside an archive the marked files are taken out first, and
        // packed from where they came out.
        std::string temp = extract_for_use(false);
        // An empty name means nothing was taken out; result then stays 0 and no archiver runs.
        if (!temp.empty()) {
            std::string place = temp;
            // The window may show a directory inside the archive. The names in it are relative to
            // that directory, so the archiver has to start from the same one below temp.
            if (!w.archive.archive_path.empty())
                place += "\\" + w.archive.archive_path;
            result = run_archiver(command, built, place.c_str(), flags);
            // Removed only now, when run_archiver has already gone back to current_dir and no
            // longer stands in this directory.
            remove_extracted(temp);
        }
    } else {
        // Files of a raw FAT drive reach the archiver as copies.
        std::string copies;
        // A negative value is a failure and leaves result at 0. Zero means there are no copies to
        // remove afterwards, a positive value that there are.
        int drive = copy_out_for_program(nullptr, copies, false);
        if (drive >= 0) {
            result = run_archiver(command, built, nullptr, flags);
            if (drive > 0)
                remove_program_copies(copies);
        }
    }
    if (raw_target) {
        fs::file_status st;
        // The copy is tried only after a successful run, and packing counts as done only once the
        // archive has reached its real place.
        if (result == 1 && (fs::stat(built.c_str(), &st) < 0 || copy_file(built.c_str(), archive.c_str(), &st, nullptr) < 0)) {
            show_warning(archive_name, 0, -1);
            result = 0;
        }
        // The temporary directory goes whether or not the run or the copy succeeded.
        remove_temp_directory(build_dir.c_str());
    }
    return result;
}

// Unpacks archive_name, or the members of the archive being browsed when it is null, into
// destination or a directory the user picks. Returns 0 when cancelled or failed and -1 when no
// archiver fits the name.
int unpack_archive(const char* archive_name, const char* destination, bool choose_by_tree_view, int flags)
{
    std::string typed;
    // Stays 0 unless choose_by_tree sets it. Once a directory has been chosen, each way out below
    // must release it, so a new return needs the same call.
    int hold = 0;
    if (destination) {
        typed = destination;
    } else if (choose_by_tree_view) {
        char* chosen = choose_by_tree(1, &hold);
        if (!chosen)
            return 0;
        typed = chosen;
        checked_free(chosen);
    } else {
        char* answer = input_line(get_message(80), false, -1, "", 1);
        if (!answer)
            return 0;
        typed = answer;
        checked_free(answer);
    }
    std::string path;
    if (expand_path(typed.c_str(), path) < 0) {
        show_warning(typed.c_str(), 0, -1);
        rawfat::release_drive_hold(hold);
        return 0;
    }
    // An empty answer stands for the current directory.
    if (path.empty())
        path = ".";
    else if (path.size() == 2 && path[1] == ':')
        path += '.';  // the drive's current directory
    std::string full;
    // The absolute form is needed for the question below and for run_archiver, which changes to
    // this directory.
    if (!full_path(path.c_str(), full, 0)) {
        show_warning(path.c_str(), 0, -1);
        rawfat::release_drive_hold(hold);
        return 0;
    }
    fs::file_status st;
    if (fs::stat(full.c_str(), &st) < 0) {
        // Shown below the question's row, and made on request.
        locate(0, n_lines - 1);
        put_cap(CAP_CLEAR_EOL);
        // The path is cut to leave room for the brackets and one free column: on 80 columns at
        // most 77 characters, 79 with the brackets.
        term_printf("[%.*s]", n_columns - 3, full.c_str());
        int answer = ask_yes_no(81);
        draw_function_line();
        draw_file_info();
        // A refusal ends quietly; only a directory that could not be made gives a warning.
        if (answer != 1 || make_directories(full.c_str(), 0777) < 0) {
            if (answer == 1)
                show_warning(full.c_str(), 0, -1);
            rawfat::release_drive_hold(hold);
            return 0;
        }
    }
    int result;
    // A name given while inside an archive still goes to the archiver table. Outside an archive
    // the name must not be null.
    if (in_archive(cur_win()) && !archive_name) {
        result = unpack_members(full.c_str(), false, flags);
    } else {
        int unpacker = find_unpacker(archive_name);
        if (unpacker < 0) {
            beep();
            rawfat::release_drive_hold(hold);
            return -1;
        }
        std::string archive;
        // Made absolute because the archiver runs inside the destination, not in the current
        // directory.
        if (!full_path(archive_name, archive, 0))
            archive = archive_name;
        result = run_archiver(archivers[static_cast<std::size_t>(unpacker)].unpack_command, archive, full.c_str(),
                              flags);
    }
    rawfat::release_drive_hold(hold);
    return result;
}
