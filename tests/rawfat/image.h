// Disk images for the raw FAT tests: made by mkfs.fat (or from hex dumps),
// attached as a drive letter, checked by fsck.fat and read back by mtools.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/program.h"
#include "config/config.h"
#include "fs/codetable.h"
#include "fs/rawfat/rawfat.h"
#include "fs/rawfat/volume.h"
#include "host/disk.h"
#include "host/drives.h"

namespace fat_test {

namespace stdfs = std::filesystem;

// Runs a shell command; its standard output (and error when `both`), and the exit status.
inline std::string run(const std::string& command, int* status = nullptr, bool both = false)
{
    std::string full = "MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null PATH=/usr/sbin:/sbin:$PATH " + command +
                       (both ? " 2>&1" : " 2>/dev/null");
    FILE* p = ::popen(full.c_str(), "r");
    std::string out;
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = ::pclose(p);
    if (status)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

inline std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Bytes of a pattern that differs from file to file and from cluster to cluster.
inline std::string pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

// One small volume of each FAT kind, for the tests run on all three.
struct fat_kind {
    const char* name;
    const char* options;  // of mkfs.fat
    unsigned kib;
};
inline const fat_kind fat_kinds[] = {
    {"fat12", "-F 12", 1440},
    {"fat16", "-F 16 -s 4", 20000},
    {"fat32", "-F 32 -s 1", 40000},
};

// A temporary directory, an attached drive, and the layer's state reset.
struct image_fixture : ::testing::Test {
    stdfs::path dir;

    void SetUp() override
    {
        static int counter = 0;
        dir = stdfs::temp_directory_path() / ("qv-fat-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        stdfs::remove_all(dir);
        stdfs::create_directories(dir);
        host::load_drive_map("C=/");
        host::disk_reset();
        rawfat::fat_reset();
        config = config_settings{};
        config.dosdrive = 1;
        code_table_directory = "c:";
        for (char c : std::string(QV_BIN_DIR))
            code_table_directory += c == '/' ? '\\' : c;
        table_close();
    }

    void TearDown() override
    {
        rawfat::fat_reset();
        host::disk_reset();
        ::unsetenv("QVDISKS");
        std::error_code error;
        stdfs::remove_all(dir, error);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // mkfs.fat into a new image of `kib` KiB; the image's path.
    std::string make_image(const std::string& name, const std::string& options, unsigned kib)
    {
        std::string img = path(name);
        int status;
        std::string out = run("mkfs.fat -C " + options + " " + quote(img) + " " + std::to_string(kib), &status, true);
        EXPECT_EQ(status, 0) << out;
        return img;
    }

    // Attaches an image as a drive letter.
    void attach(int letter, const std::string& img) { host::disk_map_file(letter, img.c_str()); }

    // fsck.fat -n: its report, empty when it found nothing to fix.
    std::string fsck(const std::string& img)
    {
        int status;
        std::string out = run("fsck.fat -n " + quote(img), &status, true);
        return status == 0 ? std::string() : out;
    }

    // mdir -/ -b: every name below the root, directories with a trailing "/".
    std::vector<std::string> listing(const std::string& img)
    {
        std::vector<std::string> names;
        std::istringstream in(run("mdir -/ -b -i " + quote(img) + " ::"));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("::/", 0) == 0)
                names.push_back(line.substr(3));
        std::sort(names.begin(), names.end());
        return names;
    }

    // mcopy of one file to the host; its bytes.
    std::string mcopy(const std::string& img, const std::string& name)
    {
        std::string out = path("mcopy.out");
        stdfs::remove(out);
        run("mcopy -n -i " + quote(img) + " " + quote("::/" + name) + " " + quote(out));
        return read_file(out);
    }

    // Writes a whole file through the raw layer.
    static void put(const std::string& path, const std::string& bytes, size_t piece = 7000)
    {
        int h = rawfat::fat_open(path.c_str(), fs::o_wronly | fs::o_creat | fs::o_trunc, 0666);
        ASSERT_GE(h, rawfat::first_handle) << path << ": " << std::strerror(errno);
        for (size_t at = 0; at < bytes.size(); at += piece) {
            size_t n = std::min(piece, bytes.size() - at);
            ASSERT_EQ(rawfat::fat_write(h, bytes.data() + at, n), static_cast<long>(n)) << path;
        }
        ASSERT_EQ(rawfat::fat_close(h), 0);
    }

    // Reads a whole file through the raw layer.
    static std::string get(const std::string& path)
    {
        int h = rawfat::fat_open(path.c_str(), fs::o_rdonly, 0);
        if (h < 0)
            return "(open failed: " + std::string(std::strerror(errno)) + ")";
        std::string out;
        char buf[5000];
        long n;
        while ((n = rawfat::fat_read(h, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<size_t>(n));
        rawfat::fat_close(h);
        return out;
    }

    // The names of a directory read through the raw layer.
    static std::vector<std::string> names_in(const std::string& path)
    {
        std::vector<std::string> out;
        rawfat::fat_dir_stream* s = rawfat::fat_opendir(path.c_str());
        if (!s)
            return {"(opendir failed: " + std::string(std::strerror(errno)) + ")"};
        while (rawfat::fat_dirent* d = rawfat::fat_readdir(s))
            out.push_back(d->name);
        rawfat::fat_closedir(s);
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace fat_test
