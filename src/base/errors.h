// Error texts of the system's error table, and the mapping of host errors
// onto the numbers the program knows.
#pragma once

// The text for an error number: "No such file or directory" (2) ...;
// "Unknown error" outside 0-34.
const char* error_text(int error);

// The program's error number for a host error number: the numbers of the
// table pass through; the others become the nearest one the program knows
// (ENOTDIR and ELOOP are ENOENT; EPERM, EROFS, EISDIR, ENOTEMPTY are EACCES;
// EDQUOT and EFBIG are ENOSPC; ENAMETOOLONG is ERANGE) or keep a text of
// their own (EIO, EBUSY, ...).
int map_host_error(int host_error);

// The program's error number for a DOS error code (2 file not found, 3 path
// not found, 5 access denied, 15 invalid drive, ...).
int map_dos_error(int dos_error);
