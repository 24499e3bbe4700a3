// Real trees for the file operation tests: drive D: is a new directory
// under the host's temporary directory, drive E: one under /dev/shm (another
// host file system), C: the host root.  The engine's questions are answered
// by the scripted dialogs of fakes/dialogs.h.
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/program.h"
#include "config/config.h"
#include "fileops/engine.h"
#include "fileops/fakes/dialogs.h"
#include "fileops/primitives.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/log.h"
#include "fs/paths.h"
#include "fs/raw_ops.h"
#include "host/drives.h"
#include "host/names.h"
#include "host/services.h"
#include "term/terminal.h"

namespace fileops_test {

inline std::string make_temp_root(const char* base)
{
    std::string pattern = std::string(base) + "/qv-fileops-XXXXXX";
    char* made = mkdtemp(pattern.data());
    if (!made)
        return "";
    char* real = realpath(made, nullptr);
    std::string result = real ? real : made;
    free(real);
    return result;
}

// Makes everything writable again, then removes the tree.
inline void remove_tree(const std::string& path)
{
    if (path.empty())
        return;
    nftw(path.c_str(), [](const char* p, const struct stat* st, int type, struct FTW*) {
        if (type == FTW_D || type == FTW_DNR)
            chmod(p, (st->st_mode & 07777) | 0700);
        return 0;
    }, 16, FTW_PHYS);
    nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

// The output of a shell command line (for cp, diff and find).
inline std::string run(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "<popen failed>";
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int status = pclose(pipe);
    if (status != 0)
        output += "<status " + std::to_string(status) + ">";
    return output;
}

inline std::string shell_quoted(const std::string& path) { return "'" + path + "'"; }

struct tree_fixture : ::testing::Test {
    std::string root;  // drive D:
    std::string shm;   // drive E:
    fake_ui::script* ui = nullptr;
    mode_t old_mask = 0;

    void SetUp() override
    {
        old_mask = umask(022);
        root = make_temp_root(getenv("TMPDIR") && *getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
        shm = make_temp_root("/dev/shm");
        ASSERT_FALSE(root.empty());
        ASSERT_FALSE(shm.empty());
        std::string map = "C=/;D=" + root + ";E=" + shm;
        ASSERT_EQ(host::load_drive_map(map.c_str()), 0);
        config = config_settings{};
        config.tmpdir = "d:\\tmp";
        catalog_directory = QV_BIN_DIR;
        fs::raw_ops = nullptr;
        current_dir[0] = '\0';
        previous_directory.clear();
        outer_directory.clear();
        short_name_mode = false;
        log_reset_for_tests();
        n_columns = 80;
        n_lines = 25;
        ASSERT_EQ(change_drive('d', false), 0);
        ASSERT_EQ(fs::chdir("d:\\"), 0);
        ui = &fake_ui::install();
        reset_operation();
    }

    void TearDown() override
    {
        fake_ui::uninstall();
        host::clear_failures();
        host::reset_services();
        change_drive('c', true);
        fs::chdir("c:\\");
        host::forget_all_listings();
        host::load_drive_map(nullptr);
        remove_tree(root);
        remove_tree(shm);
        umask(old_mask);
    }

    std::string at(const std::string& relative) const { return root + "/" + relative; }

    // Makes a file with content, or with a trailing "/" a directory.
    void make(const std::string& relative, const std::string& content = "", mode_t mode = 0644) const
    {
        std::string p = at(relative);
        if (!relative.empty() && relative.back() == '/') {
            ASSERT_EQ(mkdir(p.c_str(), 0755), 0) << p;
            return;
        }
        int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << p;
        ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
        ASSERT_EQ(chmod(p.c_str(), mode), 0);
    }
    void stamp(const std::string& relative, time_t when) const
    {
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, at(relative).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << relative;
    }
    bool exists(const std::string& relative) const
    {
        struct stat st;
        return lstat(at(relative).c_str(), &st) == 0;
    }
    std::string read(const std::string& relative) const
    {
        std::ifstream in(at(relative), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    struct stat status(const std::string& relative) const
    {
        struct stat st = {};
        lstat(at(relative).c_str(), &st);
        return st;
    }

    // A window on the current directory (D:\ unless changed) listing NAMES,
    // the cursor on CURSOR, the names in MARKED marked.
    dir_window window_of(const std::vector<std::string>& names, int cursor = 0,
                         const std::vector<std::string>& marked = {}) const
    {
        dir_window w;
        for (const std::string& name : names) {
            file_entry e;
            e.name = name;
            fs::file_status st;
            if (fs::lstat(name.c_str(), &st) == 0) {
                e.st_mode = st.mode;
                e.st_size = st.size;
                e.st_mtim = st.mtime;
                if (fs::is_link_mode(st.mode)) {
                    e.flags |= entry_symlink;
                    fs::file_status followed;
                    if (fs::stat(name.c_str(), &followed) == 0 && fs::is_dir_mode(followed.mode))
                        e.flags |= entry_directory;
                } else if (fs::is_dir_mode(st.mode)) {
                    e.flags |= entry_directory;
                }
                e.tflag |= entry_status_valid;
            }
            for (const std::string& m : marked)
                if (m == name)
                    e.tflag |= entry_marked;
            w.entries.push_back(e);
        }
        w.count = static_cast<int>(w.entries.size());
        w.cursor = cursor;
        return w;
    }

    // The tree below a host directory as find prints it: path, type, link
    // target, mode, size and (not for links) the modification time in whole
    // seconds (copies keep whole seconds).
    static std::string listing(const std::string& host_dir)
    {
        return run("cd " + shell_quoted(host_dir) +
                    " && find . -mindepth 1 \\( -type l -printf '%P %y -> %l\\n' \\) -o \\( -type d -printf '%P %y %m %T@\\n' \\)"
                   " -o \\( -printf '%P %y %m %s %T@\\n' \\) | sed -E 's/\\.[0-9]+$//' | LC_ALL=C sort");
    }
};

}  // namespace fileops_test
