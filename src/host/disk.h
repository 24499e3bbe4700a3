// Absolute sector access: the drive letters mapped to an image file or a
// block device, and the disk-BIOS units listed in QVDISKS.
//
// A failed transfer reports the system's error byte of the absolute disk
// services in *error: 00h write-protected, 01h unknown unit (an unmapped
// letter, or one mapped to a directory), 02h not ready (the image cannot be
// opened, or another program holds its lock), 0Ah write fault, 0Bh read fault
// (short transfers, I/O errors, sectors beyond the end).
//
// While a drive is held (disk_hold) its image stays open and locked: flock on
// an image file, an exclusive open of a block device.  The last release
// writes everything out (fsync).  A transfer on a drive not held opens and
// closes the image around itself.
#pragma once
#include <cstdint>
#include <vector>

namespace host {

enum : int {
    disk_write_protected = 0x00,
    disk_unknown_unit = 0x01,
    disk_not_ready = 0x02,
    disk_write_fault = 0x0A,
    disk_read_fault = 0x0B,
    disk_in_use = 0x40,  // the host's own: another program holds the image (its lock)
};

// True when the letter (either case) is mapped to an image file or block device.
bool disk_is_volume(int letter);
// Kind of a DOS drive for the BIOS drive table: 1 fixed (mapped), 0 none.
int disk_drive_kind(int letter);

// Takes or gives back a hold on the letter's image; 0, or -1 with *error.
int disk_hold(int letter, int* error);
int disk_release(int letter, int* error);

// Transfers `count` sectors of `sector_size` bytes at logical sector `sector`.
int disk_transfer(int letter, uint64_t sector, unsigned count, unsigned sector_size, void* buffer, bool write,
                  int* error);
// Bytes on the letter's image, or -1 when it cannot be opened.
int64_t disk_size(int letter);

// Disk-BIOS units.  QVDISKS lists image files or devices separated by ";";
// the first four are units 80h-83h, the next eight A0h-A7h.  An entry may end
// in ",CYLINDERS/HEADS/SECTORS/SECTORSIZE"; otherwise the geometry comes from
// an HDI or NHD header, or for a plain image from its boot sector.
struct disk_geometry {
    uint32_t cylinders = 0;
    uint32_t heads = 0;
    uint32_t sectors = 0;      // per track
    uint32_t sector_size = 0;  // bytes per physical sector
};
// Geometry of a unit (80h-83h, A0h-A7h); 0, or -1 when the unit does not answer.
int bios_sense(int unit, disk_geometry* geometry);
int bios_hold(int unit, int* error);
int bios_release(int unit, int* error);
// Transfers `count` physical sectors at absolute physical sector `sector`.
int bios_transfer(int unit, uint64_t sector, unsigned count, void* buffer, bool write, int* error);

// For tests: a letter or unit served from memory (the vector is the image and
// must outlive the attachment; nullptr detaches), a letter mapped to a file
// without the drive map, and a failure on the n-th transfer from now (0: none;
// only writes when `writes_only`).  disk_reset closes everything and reads
// QVDISKS again.
void disk_attach_memory(int letter, std::vector<unsigned char>* image);
void bios_attach_memory(int unit, std::vector<unsigned char>* image, const disk_geometry& geometry);
void disk_map_file(int letter, const char* host_path);
void disk_fail_after(int n, bool writes_only);
bool disk_failure_pending();
void disk_reset();
// Writes and transfers done so far (tests check that a broken volume is never written).
long disk_write_count();

}  // namespace host
