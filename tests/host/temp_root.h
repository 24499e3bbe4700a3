// A temporary directory for one test, removed with everything in it when the
// test ends.  The process works inside it while the test runs.
#pragma once
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/drives.h"
#include "host/names.h"
#include "host/services.h"

// Makes a fresh directory under TMPDIR or /tmp, enters it, and goes back and removes it on
// destruction. An empty path_ stands for a failed setup and tells the destructor to remove
// nothing. The working directory belongs to the whole process, so of two such objects the later
// one must end first.
class temp_root {
public:
    temp_root()
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qvhost-XXXXXX";
        char* made = mkdtemp(pattern.data());
        path_ = made ? made : "";
        // With symbolic links resolved, path() agrees with what getcwd gives inside the directory.
        char* real = realpath(path_.c_str(), nullptr);
        if (real) {
            path_ = real;
            free(real);
        }
        old_cwd_ = getcwd(nullptr, 0);
        if (chdir(path_.c_str()) != 0)
            path_.clear();
    }
    ~temp_root()
    {
        host::reset_services();
        host::forget_all_listings();
        if (old_cwd_) {
            if (chdir(old_cwd_) != 0)
                (void)chdir("/");
            free(old_cwd_);
        }
        if (!path_.empty()) {
            // Make everything writable and searchable again, then remove it.
            nftw(path_.c_str(), [](const char* p, const struct stat* st, int type, struct FTW*) {
                // Directories are enough: removing an entry takes write and search permission on
                // its directory, not on the entry. A mode of 0555 becomes 0755.
                if (type == FTW_D || type == FTW_DNR)
                    chmod(p, (st->st_mode & 07777) | 0700);
                return 0;
            }, 16, FTW_PHYS);
            // FTW_DEPTH visits the contents before their directory, which remove() needs empty;
            // FTW_PHYS removes a link itself and leaves its target alone.
            nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
                 FTW_DEPTH | FTW_PHYS);
        }
        host::load_drive_map(nullptr);
    }
    temp_root(const temp_root&) = delete;
    temp_root& operator=(const temp_root&) = delete;

    const std::string& path() const { return path_; }
    std::string at(const std::string& relative) const { return path_ + "/" + relative; }

    // Makes a file (with content) or, with a trailing "/", a directory.
    bool make(const std::string& relative, const std::string& content = "") const
    {
        std::string p = at(relative);
        if (!relative.empty() && relative.back() == '/')
            return mkdir(p.c_str(), 0755) == 0;
        int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        // close() comes first so that it runs even after a short write.
        return close(fd) == 0 && ok;
    }
    bool exists(const std::string& relative) const
    {
        struct stat st;
        // lstat does not follow links, so a dangling link counts as existing.
        return lstat(at(relative).c_str(), &st) == 0;
    }

private:
    std::string path_;
    char* old_cwd_ = nullptr;
};
