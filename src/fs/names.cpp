// Path texts: the drive a path names, device names, and the mapping between
// FAT attributes and mode bits.
#include <cstring>

#include "format/text.h"
#include "fs/paths.h"
#include "host/drives.h"
#include "host/sjis.h"

// Works out facts about a path from its text and class, and translates between FAT attributes and
// mode bits. A source name reaches the host only when both paths have long-name classes and
// neither is a network path; any other pair, nulls included, passes two nulls.
void carry_source_name(const char* source, const char* target)
{
    bool host_served = source && target && name_class(source) >= class_long && name_class(target) >= class_long &&
                       name_class(source) != class_network && name_class(target) != class_network;
    host::carry_source_name(host_served ? source : nullptr, host_served ? target : nullptr);
}

int path_drive(const char* path)
{
    // The letter's case is kept because it selects the name mode: "c:\x" gives 'c', "C:\x" gives
    // 'C'.
    if (path && has_drive_prefix(path))
        return static_cast<unsigned char>(path[0]);
    // A single leading separator, as in "\dir", falls through to the current drive.
    if (path && is_path_separator(path[0]) && is_path_separator(path[1]))
        return '_';
    return current_drive_letter();
}

int is_device_name(const char* name)
{
    // Table entries are blank-padded to eight characters, as the system keeps them.
    static constexpr const char devices[][9] = {
        "CON     ", "AUX     ", "PRN     ", "CLOCK$  ", "CONFIG$ ", "NUL     ",
    };
    if (!name || !*name)
        return 0;
    std::size_t length = 0;
    // Refusing a ninth character also keeps the copy below within the eight blanks of padded. A
    // dot is an ordinary character here, so "CON.TXT" matches no entry.
    for (const char* p = name; *p; ++p, ++length)
        if (is_path_separator(*p) || *p == ':' || length >= 8)
            return 0;
    char padded[9] = "        ";
    for (std::size_t i = 0; i < length; ++i)
        padded[i] = upper_byte(name[i]);
    for (const char* d : devices)
        if (std::memcmp(d, padded, 8) == 0)
            return 1;
    // "com1" to "com9" match after the upper-casing; "COM0" and "COM10" do not.
    if (length == 4 && (std::memcmp(padded, "COM", 3) == 0 || std::memcmp(padded, "LPT", 3) == 0) &&
        padded[3] >= '1' && padded[3] <= '9')
        return 1;
    return 0;
}

unsigned attributes_to_mode(unsigned attributes)
{
    unsigned mode = 0;
    if (!(attributes & 0x02))
        mode |= 0400;
    if (!(attributes & 0x01))
        mode |= 0200;
    // Copies the owner's bits to group and others: 0400 becomes 0444, 0600 becomes 0666.
    mode |= (mode & 0700) >> 3 | (mode & 0700) >> 6;
    if (attributes & 0x20)
        mode |= fs::mode_archive;
    // The directory bit is tested first and outranks the label and system bits; 0111 makes a
    // directory searchable.
    if (attributes & 0x10)
        mode |= fs::mode_dir | 0111;
    else if (attributes & 0x08)
        mode |= fs::mode_fifo;  // volume label: type 010000
    else if (attributes & 0x04)
        mode |= fs::mode_socket;  // system: type 0140000
    else
        mode |= fs::mode_file;
    return mode;
}

unsigned mode_to_attributes(unsigned mode)
{
    unsigned attributes = 0;
    if (mode & fs::mode_archive)
        attributes |= 0x20;
    // Only the owner's bits are consulted, so a regular file of mode 0444 yields 0x21.
    if (!(mode & 0400))
        attributes |= 0x02;
    if (!(mode & 0200))
        attributes |= 0x01;
    if (fs::is_dir_mode(mode)) {
        attributes |= 0x10;
    } else {
        attributes |= 0x20;
        if ((mode & fs::mode_type) == fs::mode_fifo)
            attributes |= 0x08;
        else if ((mode & fs::mode_type) == fs::mode_socket)
            attributes |= 0x04;
    }
    return attributes;
}
