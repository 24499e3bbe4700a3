// Provides: absolute sector transfer on image drives and disk-BIOS units
// (disk_transfer, bios_transfer), holds that keep an image open and locked,
// unit geometry (bios_sense), and the replacements tests use (memory disks,
// failure injection).
//
// Choices made here for a Linux host:
// - a letter is an image drive when the drive map maps it to a regular file
//   or block device; an image file is locked with flock (shared when it can
//   only be read), a block device opened with O_EXCL, which the kernel
//   refuses while the device is mounted or open exclusively elsewhere;
// - an image that cannot be opened for writing is served read-only: writes
//   fail as on a write-protected disk;
// - sectors beyond the end of the image are read and write faults: a write
//   never grows an image;
// - QVDISKS units: 80h-83h for the first four entries, A0h-A7h for the next
//   eight; the HDI header is told by its plausible fields (and the file's
//   extension), the NHD header by its signature.
#include "host/disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/drives.h"

namespace host {
namespace {

constexpr int letter_slots = 26;
constexpr int unit_slots = 12;

// One image: a drive letter's or a BIOS unit's.
struct disk_image {
    std::string path;            // host path; empty when none
    std::vector<unsigned char>* memory = nullptr;  // a memory disk in tests
    int fd = -1;
    int holds = 0;
    bool read_only = false;
    bool block_device = false;
    uint64_t header = 0;         // bytes before sector 0 (HDI, NHD)
    uint64_t size = 0;           // bytes after the header
    disk_geometry geometry;      // BIOS units
    bool geometry_given = false; // from a suffix or a memory attachment
};

disk_image letters[letter_slots];
std::string mapped_files[letter_slots];  // disk_map_file overrides
disk_image units[unit_slots];
bool units_read = false;
int fail_countdown = 0;
bool fail_writes_only = false;
long write_count = 0;

// Slot of a drive letter, or -1.
int letter_slot(int letter)
{
    if (letter >= 'a' && letter <= 'z')
        return letter - 'a';
    if (letter >= 'A' && letter <= 'Z')
        return letter - 'A';
    return -1;
}

// Slot of a BIOS unit number, or -1.
int unit_slot(int unit)
{
    if (unit >= 0x80 && unit <= 0x83)
        return unit - 0x80;
    if (unit >= 0xA0 && unit <= 0xA7)
        return 4 + unit - 0xA0;
    return -1;
}

uint32_t load32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint32_t load16(const unsigned char* p) { return p[0] | p[1] << 8; }

// The host path an image letter stands for; empty for other letters.
std::string letter_path(int slot)
{
    if (!mapped_files[slot].empty())
        return mapped_files[slot];
    int letter = 'A' + slot;
    if (drive_kind(letter) != drive_image)
        return {};
    return drive_host_path(letter);
}

// Opens the image (not a memory disk): the lock, the size.  0 or -1 with *error.
int open_image(disk_image& d, int* error)
{
    struct stat st;
    if (::stat(d.path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        *error = errno == ENOENT || errno == ENOTDIR ? disk_not_ready : disk_unknown_unit;
        return -1;
    }
    d.block_device = S_ISBLK(st.st_mode);
    int extra = d.block_device ? O_EXCL : 0;
    d.read_only = false;
    int fd = ::open(d.path.c_str(), O_RDWR | O_CLOEXEC | extra);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(d.path.c_str(), O_RDONLY | O_CLOEXEC | extra);
        d.read_only = true;
    }
    if (fd < 0) {
        *error = disk_not_ready;
        return -1;
    }
    if (!d.block_device && ::flock(fd, (d.read_only ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        ::close(fd);
        *error = disk_in_use;
        return -1;
    }
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0 || static_cast<uint64_t>(end) < d.header) {
        ::close(fd);
        *error = disk_read_fault;
        return -1;
    }
    d.fd = fd;
    d.size = static_cast<uint64_t>(end) - d.header;
    return 0;
}

// Writes out and closes an open image; 0, or -1 when the data may not be on the disk.
int close_image(disk_image& d, int* error)
{
    if (d.memory || d.fd < 0)
        return 0;
    int result = 0;
    if (!d.read_only && ::fsync(d.fd) != 0 && errno != EINVAL) {
        *error = disk_write_fault;
        result = -1;
    }
    ::close(d.fd);  // closing drops the lock
    d.fd = -1;
    return result;
}

// Takes a hold on an image; the first opens it.
int hold(disk_image& d, int* error)
{
    if (!d.memory && d.path.empty()) {
        *error = disk_unknown_unit;
        return -1;
    }
    if (d.holds == 0 && !d.memory && open_image(d, error) < 0)
        return -1;
    ++d.holds;
    return 0;
}

// Gives back a hold; the last writes out and closes.
int release(disk_image& d, int* error)
{
    if (d.holds == 0)
        return 0;
    if (--d.holds > 0)
        return 0;
    return close_image(d, error);
}

// Whether the injected failure strikes this transfer.
bool injected_failure(bool write)
{
    if (fail_countdown <= 0 || (fail_writes_only && !write))
        return false;
    return --fail_countdown == 0;
}

// Moves bytes at a byte offset of an image; 0 or -1 with *error.
int move_bytes(disk_image& d, uint64_t offset, uint64_t bytes, void* buffer, bool write, int* error)
{
    int fault = write ? disk_write_fault : disk_read_fault;
    uint64_t size = d.memory ? d.memory->size() : d.size;
    if (offset > size || bytes > size - offset || injected_failure(write)) {
        *error = fault;
        return -1;
    }
    if (write && d.read_only) {
        *error = disk_write_protected;
        return -1;
    }
    if (write)
        ++write_count;
    if (d.memory) {
        if (write)
            std::memcpy(d.memory->data() + offset, buffer, bytes);
        else
            std::memcpy(buffer, d.memory->data() + offset, bytes);
        return 0;
    }
    auto* p = static_cast<unsigned char*>(buffer);
    while (bytes > 0) {
        ssize_t n = write ? ::pwrite(d.fd, p, bytes, static_cast<off_t>(d.header + offset))
                          : ::pread(d.fd, p, bytes, static_cast<off_t>(d.header + offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = fault;
            return -1;
        }
        p += n;
        offset += static_cast<uint64_t>(n);
        bytes -= static_cast<uint64_t>(n);
    }
    return 0;
}

// A transfer on an image, opening it around the transfer when it is not held.
int transfer(disk_image& d, uint64_t offset, uint64_t bytes, void* buffer, bool write, int* error)
{
    bool transient = d.holds == 0;
    if (transient && hold(d, error) < 0)
        return -1;
    int result = move_bytes(d, offset, bytes, buffer, write, error);
    if (transient) {
        int close_error = 0;
        if (release(d, &close_error) < 0 && result == 0) {
            *error = close_error;
            result = -1;
        }
    }
    return result;
}

// Reads the geometry of a unit from its header, suffix or boot sector.
bool unit_geometry(disk_image& d)
{
    if (d.geometry_given)
        return true;
    int fd = ::open(d.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char h[512] = {};
    ssize_t got = ::pread(fd, h, sizeof h, 0);
    off_t end = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
    if (got < 32 || end <= 0)
        return false;
    uint64_t file_size = static_cast<uint64_t>(end);
    disk_geometry& g = d.geometry;
    if (got >= 0x11E && std::memcmp(h, "T98HDDIMAGE.R0", 15) == 0) {
        d.header = load32(h + 0x110);
        g = {load32(h + 0x114), load16(h + 0x118), load16(h + 0x11A), load16(h + 0x11C)};
        return d.header < file_size;
    }
    // HDI: reserved 0, type, header size, data size, sector size, sectors, heads, cylinders.
    uint32_t header = load32(h + 8), data = load32(h + 12), size = load32(h + 16);
    g = {load32(h + 28), load32(h + 24), load32(h + 20), size};
    bool hdi_sizes = load32(h) == 0 && header >= 32 && header < file_size && (size == 256 || size == 512 ||
                     size == 1024 || size == 2048) && g.cylinders && g.heads && g.sectors &&
                     static_cast<uint64_t>(g.cylinders) * g.heads * g.sectors * size == data &&
                     header + static_cast<uint64_t>(data) <= file_size;
    if (hdi_sizes) {
        d.header = header;
        return true;
    }
    // A plain image: the geometry its boot sector gives, else a common one.
    d.header = 0;
    uint32_t bytes = load16(h + 0x0B);
    bool boot = got >= 512 && bytes >= 128 && bytes <= 4096 && (bytes & (bytes - 1)) == 0;
    g.sector_size = boot ? bytes : 512;
    g.heads = boot && load16(h + 0x1A) ? load16(h + 0x1A) : 8;
    g.sectors = boot && load16(h + 0x18) ? load16(h + 0x18) : 17;
    uint64_t per_cylinder = static_cast<uint64_t>(g.heads) * g.sectors * g.sector_size;
    g.cylinders = static_cast<uint32_t>(file_size / per_cylinder ? file_size / per_cylinder : 1);
    return true;
}

// Splits QVDISKS into the unit slots, each entry with its optional geometry.
void read_units()
{
    if (units_read)
        return;
    units_read = true;
    const char* list = std::getenv("QVDISKS");
    if (!list)
        return;
    std::string text = list;
    int slot = 0;
    size_t start = 0;
    while (start <= text.size() && slot < unit_slots) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        std::string entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.empty())
            continue;
        disk_image& d = units[slot++];
        size_t comma = entry.rfind(',');
        unsigned c, h, s, z;
        char tail;
        if (comma != std::string::npos &&
            std::sscanf(entry.c_str() + comma + 1, "%u/%u/%u/%u%c", &c, &h, &s, &z, &tail) == 4) {
            d.geometry = {c, h, s, z};
            d.geometry_given = true;
            entry.resize(comma);
        }
        d.path = entry;
    }
}

}  // namespace

// Whether the letter is an image drive (or a test's replacement for one).
bool disk_is_volume(int letter)
{
    int slot = letter_slot(letter);
    return slot >= 0 && (letters[slot].memory || !letter_path(slot).empty());
}

// The drive kinds the BIOS drive table records: any mapped letter is fixed.
int disk_drive_kind(int letter)
{
    int slot = letter_slot(letter);
    if (slot < 0)
        return 0;
    if (letters[slot].memory || !mapped_files[slot].empty())
        return 1;
    return drive_kind('A' + slot) != drive_none ? 1 : 0;
}

// Prepares a letter's image record from the drive map; false for other letters.
static bool letter_image(int letter, disk_image** out)
{
    int slot = letter_slot(letter);
    if (slot < 0)
        return false;
    disk_image& d = letters[slot];
    if (!d.memory && d.holds == 0)
        d.path = letter_path(slot);
    *out = &d;
    return d.memory || !d.path.empty();
}

// Takes a hold on a letter's image.
int disk_hold(int letter, int* error)
{
    disk_image* d;
    if (!letter_image(letter, &d)) {
        *error = disk_unknown_unit;
        return -1;
    }
    return hold(*d, error);
}

// Gives back a hold on a letter's image.
int disk_release(int letter, int* error)
{
    int slot = letter_slot(letter);
    if (slot < 0) {
        *error = disk_unknown_unit;
        return -1;
    }
    return release(letters[slot], error);
}

// Transfers logical sectors of a letter's image.
int disk_transfer(int letter, uint64_t sector, unsigned count, unsigned sector_size, void* buffer, bool write,
                  int* error)
{
    disk_image* d;
    if (!letter_image(letter, &d)) {
        *error = disk_unknown_unit;
        return -1;
    }
    return transfer(*d, sector * sector_size, static_cast<uint64_t>(count) * sector_size, buffer, write, error);
}

// Size of a letter's image in bytes.
int64_t disk_size(int letter)
{
    disk_image* d;
    int error;
    if (!letter_image(letter, &d))
        return -1;
    if (d->memory)
        return static_cast<int64_t>(d->memory->size());
    if (hold(*d, &error) < 0)
        return -1;
    int64_t size = static_cast<int64_t>(d->size);
    release(*d, &error);
    return size;
}

// Senses a BIOS unit.
int bios_sense(int unit, disk_geometry* geometry)
{
    read_units();
    int slot = unit_slot(unit);
    if (slot < 0)
        return -1;
    disk_image& d = units[slot];
    if ((!d.memory && d.path.empty()) || (!d.memory && !unit_geometry(d)))
        return -1;
    if (!d.geometry.cylinders || !d.geometry.heads || !d.geometry.sectors || !d.geometry.sector_size)
        return -1;
    *geometry = d.geometry;
    return 0;
}

// Takes a hold on a BIOS unit.
int bios_hold(int unit, int* error)
{
    read_units();
    disk_geometry g;
    int slot = unit_slot(unit);
    if (slot < 0 || bios_sense(unit, &g) < 0) {
        *error = disk_unknown_unit;
        return -1;
    }
    return hold(units[slot], error);
}

// Gives back a hold on a BIOS unit.
int bios_release(int unit, int* error)
{
    int slot = unit_slot(unit);
    if (slot < 0) {
        *error = disk_unknown_unit;
        return -1;
    }
    return release(units[slot], error);
}

// Transfers physical sectors of a BIOS unit.
int bios_transfer(int unit, uint64_t sector, unsigned count, void* buffer, bool write, int* error)
{
    disk_geometry g;
    int slot = unit_slot(unit);
    if (slot < 0 || bios_sense(unit, &g) < 0) {
        *error = disk_unknown_unit;
        return -1;
    }
    return transfer(units[slot], sector * g.sector_size, static_cast<uint64_t>(count) * g.sector_size, buffer,
                    write, error);
}

void disk_attach_memory(int letter, std::vector<unsigned char>* image)
{
    int slot = letter_slot(letter);
    if (slot >= 0) {
        letters[slot] = disk_image{};
        letters[slot].memory = image;
    }
}

void bios_attach_memory(int unit, std::vector<unsigned char>* image, const disk_geometry& geometry)
{
    read_units();
    int slot = unit_slot(unit);
    if (slot >= 0) {
        units[slot] = disk_image{};
        units[slot].memory = image;
        units[slot].geometry = geometry;
        units[slot].geometry_given = true;
    }
}

void disk_map_file(int letter, const char* host_path)
{
    int slot = letter_slot(letter);
    if (slot >= 0)
        mapped_files[slot] = host_path ? host_path : "";
}

void disk_fail_after(int n, bool writes_only)
{
    fail_countdown = n;
    fail_writes_only = writes_only;
}

bool disk_failure_pending() { return fail_countdown > 0; }

// Closes every image and forgets every replacement; QVDISKS is read again.
void disk_reset()
{
    int error;
    for (disk_image& d : letters) {
        close_image(d, &error);
        d = disk_image{};
    }
    for (disk_image& d : units) {
        close_image(d, &error);
        d = disk_image{};
    }
    for (std::string& m : mapped_files)
        m.clear();
    units_read = false;
    fail_countdown = 0;
}

long disk_write_count() { return write_count; }

}  // namespace host
