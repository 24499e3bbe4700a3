// CD-ROM name translation: under the directories of QV_RRPATH each
// directory's "TRANS.TBL" gives its entries' long names, types and link
// targets.  The logged calls hand every path through system_name before
// the system sees it, and every name the system returns through
// display_name; lstat and readlink take the types and targets from the
// tables.  Nothing is ever written to the disc.
#pragma once
#include <cstddef>
#include <string>

#include "fs/calls.h"

// Raised while a table is being read: no name is translated meanwhile.
extern int reading_table;
// Whether any directory has its names translated (QV_RRPATH is set).
bool names_translated();

// system_name flags.
enum : int {
    name_bare = 1,         // a name without separator comes back bare
    name_follow_link = 2,  // a link the table records for the last component is followed
};

// How the drive presents recorded names: the table's own name tells.
enum : int {
    naming_found = 1,
    naming_lower = 2,    // in lower case
    naming_version = 4,  // with ";" and the version's first character
    naming_dash = 8,     // "-" for ";"
};

// One line of a table.
struct trans_record {
    std::string drive_name;   // the recorded name as the drive presents it
    std::string long_name;
    std::string link_target;  // "" when none
    int device = -1;          // major * 256 + minor, -1 when none
    char type = 0;            // F D L B C P S
};
// Parses a table line for a drive presenting names as NAMING says; false
// for a line of another kind or without a long name.
bool parse_table_line(const std::string& line, int naming, trans_record& record);

// The path to hand to the system: PATH itself when nothing was translated,
// else BUFFER's text (only its last component with name_bare when PATH had
// no separator).  TRANSLATED_OUT (may be null) gets the whole translated
// path when it changed.
const char* system_name(const char* path, std::string& buffer, std::string* translated_out, int flags);
// Translates PATH in place from the drive's names to the long names.
void display_name(std::string& path);
// Corrects the file type (and a device's number) of STATUS from the table
// of PATH's directory: 0, or -1 when the table does not list it.
int trans_lstat(const char* path, fs::file_status* status);
// The link target the table records: its length (at most SIZE, no
// terminator added), or -1.
long trans_readlink(const char* path, char* buffer, std::size_t size);
// Forgets the cached table.
void forget_translation_table();
