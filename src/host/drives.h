// The drive map and current directories: which host directory (or FAT image)
// each drive letter stands for, the current drive, each drive's own current
// directory, and the conversion of paths between DOS form (CP932, "c:\x")
// and host form (UTF-8, "/x").
//
// The map comes from QVDRIVES ("C=/;D=/mnt/data;E=/srv/img/floppy.img"),
// unset meaning "C=/".  A letter mapped to a directory is a host drive; one
// mapped to a regular file or block device is an image drive, whose sectors
// the disk services transfer and whose files this layer does not serve.
// Letters may be given in either case; functions take 'a'-'z' or 'A'-'Z'.
#pragma once
#include <string>
#include <vector>
#include "host/files.h"

namespace host {

enum drive_kind_value : int { drive_none = 0, drive_directory = 1, drive_image = 2 };

// Builds the map from a QVDRIVES text (nullptr: "C=/"), then takes the
// current drive as the one whose root is the longest prefix of the host's
// working directory, with that directory as its current directory (the
// other drives start at their roots).  Returns the number of entries that
// were not understood (skipped); 0 when all were.  Called once at start
// (and by tests); a later call replaces the map.
int load_drive_map(const char* qvdrives);
// Makes sure a map exists (load_drive_map(getenv("QVDRIVES")) on first use).
void ensure_drive_map();

int drive_kind(int letter);
// The host root of a drive (a directory, without trailing "/" except "/"),
// or the path of its image; empty for an unmapped letter.
std::string drive_host_path(int letter);

// The current drive as an upper-case letter.
int current_drive();
// Selects a drive; the host working directory follows that drive's current
// directory.  dos 15 (ENODEV) for an unmapped letter; an image drive is
// selected (the raw layer serves it) without touching the working directory.
int set_current_drive(int letter);
// The number of the highest mapped drive (A = 1), like the select service.
int drive_count();

// The current directory of a drive (0 for the current one), as the system
// reports it: without drive and leading "\" ("dir\sub", "" at the root),
// long or 8.3 form.  dos 15 for an unmapped letter, dos 21 for an image.
int get_current_directory(int letter, std::string& out, name_mode mode = long_names);
// Changes the current directory of the drive the path names (or of the
// current drive); "D:foo" is relative to D's.  When it is the current
// drive, the host working directory follows.  The target must be a directory.
int change_directory(const char* path, name_mode mode = long_names);

// DOS path to host path: drive root, then each component resolved through
// the directory's listing (exact, without regard to case, 8.3 alias; in
// short_names mode aliases only).  Components that do not exist are
// converted as written (a new name); `existing_parent` requires every
// component but the last to exist (else dos 3), `existing` requires all
// (else dos 2, or 3 when it is not the last that is missing).  Returns 1
// when the whole path exists, 0 when its last component is new.
enum : int { resolve_new = 0, resolve_existing_parent = 1, resolve_existing = 2 };
// With SEEN, the statuses the resolution took on the way (host/names.h), so
// that a service answering from them asks the host nothing twice.
struct resolution_status;
int dos_to_host_path(const char* dos_path, std::string& host_path, int need = resolve_existing_parent,
                     name_mode mode = long_names, resolution_status* seen = nullptr);
// The host path a DOS path names when every component is in its exact host
// form (host/names.h, exact_host_form): an entry found there is the one the
// path names, so a service may try it before resolving.  False (errno and
// dos_error() as they were) when some component is not, or the path is no
// host drive's.
bool exact_host_path(const char* dos_path, std::string& host_path, name_mode mode = long_names);
// A new entry TARGET made from the existing SOURCE (DOS paths) takes the
// source's host name when the program shows the source under its alias
// (a name with no faithful CP932 form); see carry_host_name.  Null or
// paths off the host drives clear what an earlier call carried.
void carry_source_name(const char* source, const char* target);

// Host path to DOS path: the drive with the longest matching root (lower-case
// letter), each existing component shown as the program sees it (its long
// form, or its alias when it has no CP932 form); dos 3 (ENOENT) for a path
// outside every drive.
int host_to_dos_path(const char* host_path, std::string& dos_path, name_mode mode = long_names);

// Whether a host directory is the current directory of some drive (the
// system refuses to remove one).
bool is_current_directory(const std::string& host_path);

// The program's own directory, from /proc/self/exe, in DOS form (dos 3
// when the drive map reaches no drive that holds it).
int program_directory(std::string& out);
// The program's own files, reached by the host path of that directory
// whatever the drive map says: NAME (one component, in the program's code)
// opened for reading, a handle or -1; and the names of its entries.
int open_program_file(const char* name);
int program_file_names(std::vector<std::string>& names);
// The host's TMPDIR (else /tmp) in DOS form: the default temporary directory.
int temporary_directory(std::string& out);

}  // namespace host
