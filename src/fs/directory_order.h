// Writing a list's order into the directory itself, with renames and one
// reserve directory only: on FAT a new entry takes the first run of free
// slots long enough for it, so entries renamed away and back in list order
// come to lie in that order.  The reserve's name takes as many slots as
// the list's first entry, and so keeps that entry's place at the front
// while all the others are put back behind it.
#pragma once
#include <string>
#include <vector>

// The bytes of directory entries a name takes: 32 per slot.  KIND is the
// file system's order-writing value: 5 plain FAT (one slot for every
// name), 6 FAT with long names.
int name_slot_size(const char* name, int kind);
// The length of a reserve name (letters, digits and "_", no dot) that
// takes the slots of an entry of SIZE bytes.
int reserve_length(int size);

// Rewrites the current directory in the order of NAMES (the names as the
// file system stores them; "." and ".." are passed over).  Entries not in
// the list come last.  Failures are shown as warnings and everything moved
// is put back; WORKING (may be null) is called once the work has begun.
// 0 when the order was written, -1 when not.
int write_name_order(const std::vector<std::string>& names, int kind, void (*working)());
