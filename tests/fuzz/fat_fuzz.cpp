// Fuzz target: a FAT volume from the input, served from memory as drive E:
// and used as the program would: mounted, walked, read, written, renamed,
// deleted, mounted again.  The input is the start of the image; the rest of
// the volume its boot sector asks for is zeros (up to 4 MiB, so that the
// volume can be written to).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "fs/calls.h"
#include "fs/rawfat/rawfat.h"
#include "fs/rawfat/volume.h"
#include "host/disk.h"
#include "host/drives.h"

namespace {

constexpr size_t largest_volume = 4u << 20;
constexpr int most_entries = 24;

// Collects the names and closes the stream before touching any entry, so no directory stays open
// during the recursion. The depth is the number of further levels to enter: 2 covers the root and
// two levels below it.
void walk(const std::string& dir, int depth)
{
    rawfat::fat_dir_stream* s = rawfat::fat_opendir(dir.c_str());
    if (!s)
        return;
    std::vector<std::string> names;
    while (rawfat::fat_dirent* d = rawfat::fat_readdir(s)) {
        if (std::strcmp(d->name, ".") && std::strcmp(d->name, ".."))
            names.push_back(d->name);
        // Caps the names kept per directory, which with the depth limit bounds the walk even if a
        // damaged directory leads back to itself.
        if (names.size() >= most_entries)
            break;
    }
    rawfat::fat_closedir(s);
    for (const std::string& name : names) {
        // The root already ends in a backslash: "e:\" gives "e:\A", while "e:\A" gives "e:\A\B".
        std::string path = dir + (dir.back() == '\\' ? "" : "\\") + name;
        fs::file_status st;
        if (rawfat::fat_stat(path.c_str(), &st) < 0)
            continue;
        if (fs::is_dir_mode(st.mode)) {
            if (depth > 0)
                walk(path, depth - 1);
            continue;
        }
        int h = rawfat::fat_open(path.c_str(), fs::o_rdonly, 0);
        if (h < 0)
            continue;
        char buffer[4096];
        // At most four reads, 16 KiB, per file; an error or the end of the file stops it sooner.
        for (int i = 0; i < 4 && rawfat::fat_read(h, buffer, sizeof buffer) > 0; ++i) {
        }
        // The offset is fixed, so in a file shorter than 100 bytes the next read starts past the
        // end.
        rawfat::fat_lseek(h, 100, fs::seek_set);
        rawfat::fat_read(h, buffer, 10);
        rawfat::fat_close(h);
    }
}

// The first file and the first directory of the root, as the walk sees them.
void first_names(const char* root, std::string& file, std::string& dir)
{
    rawfat::fat_dir_stream* s = rawfat::fat_opendir(root);
    if (!s)
        return;
    // Skipped entries count towards this limit too, unlike in walk.
    for (int i = 0; i < most_entries; ++i) {
        rawfat::fat_dirent* d = rawfat::fat_readdir(s);
        if (!d)
            break;
        if (d->name[0] == '.')
            continue;
        // Byte 11 of a FAT directory entry holds the attributes, and 0x10 marks a directory.
        bool is_dir = d->entry[11] & 0x10;
        std::string& slot = is_dir ? dir : file;
        if (slot.empty())
            slot = std::string(root) + d->name;
    }
    rawfat::fat_closedir(s);
}

// Without o_creat among the flags, a missing file makes the open fail and nothing is written.
void write_file(const char* path, int flags, size_t bytes)
{
    int h = rawfat::fat_open(path, fs::o_wronly | flags, 0666);
    if (h < 0)
        return;
    std::string text(bytes, 'x');
    rawfat::fat_write(h, text.data(), text.size());
    rawfat::fat_close(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<unsigned char> disk;
    static bool started = false;
    if (!started) {
        started = true;
        host::load_drive_map("C=/");
        config.dosdrive = 1;
        rawfat::damage_warning_hook = [](const char*) {};
    }
    // The minimum also keeps the header reads below, up to offset 0x23, inside the input.
    if (size < 512 || size > largest_volume)
        return 0;
    size_t bytes_per_sector = data[0x0B] | data[0x0C] << 8;
    size_t sectors = data[0x13] | data[0x14] << 8;
    // A zero 16-bit sector count means that the 32-bit count at 0x20 applies. All fields are
    // little-endian: bytes 00 02 give 512 per sector and 40 0B give 2880 sectors, 1474560 bytes in
    // total.
    if (!sectors)
        sectors = data[0x20] | data[0x21] << 8 | data[0x22] << 16 | static_cast<size_t>(data[0x23]) << 24;
    size_t total = bytes_per_sector * sectors;
    disk.assign(data, data + size);
    // If the header asks for no more than the input holds, or for more than the limit, the disk
    // stays exactly the input.
    if (total > size && total <= largest_volume)
        disk.resize(total, 0);
    host::disk_attach_memory('e', &disk);

    walk("e:\\", 2);
    walk("E:\\", 0);
    std::string file, dir;
    // Taken before anything is created, so both names come from the input's own image.
    first_names("e:\\", file, dir);
    write_file("e:\\new file.text", fs::o_creat | fs::o_trunc, 3000);
    write_file("E:\\NEW.TXT", fs::o_creat | fs::o_excl, 700);
    if (!file.empty()) {
        write_file(file.c_str(), fs::o_append, 100);
        // Results are ignored: if the rename fails, the unlink simply gets a name that may not
        // exist.
        rawfat::fat_rename(file.c_str(), "e:\\renamed.bin");
        rawfat::fat_unlink("e:\\renamed.bin");
    }
    if (!dir.empty()) {
        write_file((dir + "\\inside.txt").c_str(), fs::o_creat, 50);
        // Moved out first so that this file does not keep the directory from being removed.
        rawfat::fat_rename((dir + "\\inside.txt").c_str(), "e:\\moved.txt");
        rawfat::fat_rmdir(dir.c_str());
    }
    rawfat::fat_mkdir("e:\\made", 0777);
    write_file("e:\\made\\a.txt", fs::o_creat, 10);
    rawfat::fat_unlink("E:\\NEW.TXT");
    // The disk stays attached, so the walk after this mounts the volume again and meets the
    // changes made above.
    rawfat::fat_reset();
    walk("e:\\", 1);
    // Drops the mounted state before the memory disk is detached; the next input reassigns the
    // vector.
    rawfat::fat_reset();
    host::disk_attach_memory('e', nullptr);
    return 0;
}
