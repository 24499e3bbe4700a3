// fat_bench: the raw FAT layer against mcopy of mtools on FAT32 images, in
// one run.  Writes one file of 200 MiB and 2,000 small files into a fresh
// image, then reads them all back; prints each time and the ratio
// (the layer's time / mcopy's time; below 1 means the layer is faster).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/program.h"
#include "config/config.h"
#include "fs/codetable.h"
#include "fs/rawfat/rawfat.h"
#include "fs/rawfat/volume.h"
#include "host/disk.h"
#include "host/drives.h"
#include "main/session.h"

namespace {

namespace stdfs = std::filesystem;
// Times four phases (big file in, small files in, big file out, small files out), first through
// the rawfat calls on drive E: and then through mcopy on a second image formatted alike. Both
// sides start from the same host files, and each writes into its own image and its own output
// folder. The phases depend on their order, since the reads fetch what the writes stored. Only
// after all timing are the copies compared and the layer's image checked, and those results, not
// the speeds, decide the exit status.
constexpr size_t big_size = 200u << 20;
constexpr int small_count = 2000;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The assignments prefix a single simple command, so COMMAND must not be a list or pipeline that
// needs them further on. The sbin folders go in front so that mkfs.fat and fsck.fat are found even
// when the user's PATH lacks them.
int shell(const std::string& command)
{
    std::string full = "MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null PATH=/usr/sbin:/sbin:$PATH " + command;
    return std::system(full.c_str());
}

// Spreads the sizes over 200 to 8199 without a random source, so every run gets the same set: i =
// 0 gives 200, i = 1 gives 8119, i = 2 gives 8038.
size_t small_size(int i) { return 200 + static_cast<size_t>(i * 7919 % 8000); }

std::string small_name(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "file%04d.dat", i);
    return name;
}

// Reads a host file whole.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Always returns false, so a caller can report and return in one statement.
bool fail(const char* what)
{
    std::fprintf(stderr, "fat_bench: %s: %s\n", what, std::strerror(errno));
    return false;
}

// Copies a host file into the layer, 64 KiB at a time.
bool copy_in(const std::string& host, const std::string& dos)
{
    FILE* f = std::fopen(host.c_str(), "rb");
    int h = rawfat::fat_open(dos.c_str(), fs::o_wronly | fs::o_creat | fs::o_trunc, 0666);
    if (!f || h < 0)
        return fail(dos.c_str());
    static std::vector<char> buf(64 * 1024);
    size_t n;
    bool ok = true;
    // A short count from fat_write ends the loop as a failure.
    while (ok && (n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
        ok = rawfat::fat_write(h, buf.data(), n) == static_cast<long>(n);
    std::fclose(f);
    // The close comes first in the test so that the handle is given back even after a failed
    // write; an error from the close itself also fails the copy.
    return rawfat::fat_close(h) == 0 && ok ? true : fail(dos.c_str());
}

// Copies a file of the layer out to the host.
bool copy_out(const std::string& dos, const std::string& host)
{
    int h = rawfat::fat_open(dos.c_str(), fs::o_rdonly, 0);
    FILE* f = std::fopen(host.c_str(), "wb");
    if (!f || h < 0)
        return fail(dos.c_str());
    static std::vector<char> buf(64 * 1024);
    long n;
    while ((n = rawfat::fat_read(h, buf.data(), buf.size())) > 0)
        std::fwrite(buf.data(), 1, static_cast<size_t>(n), f);
    std::fclose(f);
    // The loop ends with n at 0 at the end of the file and below 0 on an error, so n tells a
    // complete read from a broken one.
    return rawfat::fat_close(h) == 0 && n == 0 ? true : fail(dos.c_str());
}

void row(const char* what, double ours, double theirs)
{
    std::printf("%-34s %9.3f s %9.3f s   ratio %.2f\n", what, ours, theirs, ours / theirs);
}

}  // namespace

int main()
{
    fill_hook_tables();
    stdfs::path dir = stdfs::temp_directory_path() / ("qv-fat-bench-" + std::to_string(::getpid()));
    stdfs::create_directories(dir / "small");
    stdfs::create_directories(dir / "out-ours" / "small");
    stdfs::create_directories(dir / "out-mtools");
    std::string big = (dir / "big.bin").string();
    {
        std::vector<char> bytes(big_size);
        // A fixed seed and wrapping 32-bit arithmetic give the same bytes on every run.
        uint32_t x = 1;
        for (char& c : bytes)
            c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
        std::ofstream(big, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
        // File i starts 4096 bytes after file i - 1 in the big buffer, so neighbours differ in
        // content. The last one starts at 8,187,904, far inside the 200 MiB.
        for (int i = 0; i < small_count; ++i)
            std::ofstream((dir / "small" / small_name(i)).string(), std::ios::binary)
                .write(bytes.data() + i * 4096, static_cast<long>(small_size(i)));
    }
    std::string ours = (dir / "ours.img").string(), theirs = (dir / "mtools.img").string();
    // mkfs.fat counts in blocks of 1024 bytes: 524288 of them make 512 MiB.
    for (const std::string& img : {ours, theirs})
        if (shell("mkfs.fat -C -F 32 " + img + " 524288 >/dev/null") != 0)
            return 1;

    host::load_drive_map("C=/");
    config.dosdrive = 1;
    // C: is the host's root, so a host path becomes a DOS path by adding the drive and turning the
    // slashes.
    code_table_directory = "c:" + std::string(QV_BIN_DIR);
    for (char& c : code_table_directory)
        c = c == '/' ? '\\' : c;
    host::disk_map_file('e', ours.c_str());

    // The layer, with the drive held as the file manager holds its current
    // drive, and released at the end of each phase: each phase pays for its
    // own writing back, and only for that.
    double t0 = now();
    int held = rawfat::fat_hold_drive('e');
    bool ok = held >= 0 && copy_in(big, "e:\\big.bin");
    rawfat::fat_release_drive(held);
    double t1 = now();
    held = rawfat::fat_hold_drive('e');
    ok = ok && rawfat::fat_mkdir("e:\\small", 0777) == 0;
    // The first failure stops the loop, and ok then skips the copies of the later phases.
    for (int i = 0; ok && i < small_count; ++i)
        ok = copy_in((dir / "small" / small_name(i)).string(), "e:\\small\\" + small_name(i));
    rawfat::fat_release_drive(held);
    double t2 = now();
    held = rawfat::fat_hold_drive('e');
    ok = ok && copy_out("e:\\big.bin", (dir / "out-ours" / "big.bin").string());
    rawfat::fat_release_drive(held);
    double t3 = now();
    held = rawfat::fat_hold_drive('e');
    for (int i = 0; ok && i < small_count; ++i)
        ok = copy_out("e:\\small\\" + small_name(i), (dir / "out-ours" / "small" / small_name(i)).string());
    rawfat::fat_release_drive(held);
    double t4 = now();
    if (!ok)
        return 1;

    // mcopy: one invocation per step.
    double m0 = now();
    shell("mcopy -i " + theirs + " " + big + " ::/big.bin");
    double m1 = now();
    // One mcopy process takes the whole folder, so its start-up cost is paid once and not 2,000
    // times.
    shell("mcopy -s -i " + theirs + " " + (dir / "small").string() + " ::/");
    double m2 = now();
    shell("mcopy -n -i " + theirs + " ::/big.bin " + (dir / "out-mtools" / "big.bin").string());
    double m3 = now();
    shell("mcopy -n -s -i " + theirs + " ::/small " + (dir / "out-mtools").string());
    double m4 = now();

    bool same = slurp(big) == slurp((dir / "out-ours" / "big.bin").string()) &&
                slurp(big) == slurp((dir / "out-mtools" / "big.bin").string());
    // Samples every 97th small file, 21 in all, from the layer's output.
    for (int i = 0; same && i < small_count; i += 97)
        same = slurp((dir / "small" / small_name(i)).string()) ==
               slurp((dir / "out-ours" / "small" / small_name(i)).string());
    // With -n the check only reads the image. It runs after the last release, when the layer has
    // written back what it held.
    int fsck = shell("fsck.fat -n " + ours + " >/dev/null");

    std::printf("FAT32 image of 512 MiB; %d small files of 200-8199 bytes\n", small_count);
    std::printf("%-34s %11s %11s\n", "", "raw layer", "mcopy");
    row("write one file of 200 MiB", t1 - t0, m1 - m0);
    row("write 2,000 small files", t2 - t1, m2 - m1);
    row("read one file of 200 MiB", t3 - t2, m3 - m2);
    row("read 2,000 small files", t4 - t3, m4 - m3);
    std::printf("bytes read back equal: %s; fsck.fat -n: %s\n", same ? "yes" : "NO", fsck == 0 ? "clean" : "ERRORS");
    std::error_code error;
    stdfs::remove_all(dir, error);
    return same && fsck == 0 ? 0 : 1;
}
