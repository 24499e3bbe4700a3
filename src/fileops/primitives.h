// The single-file operations under the file commands and the shell's copy
// command: copying one file's bytes with its times, copying with a retry
// when the target medium is full, moving one file (a rename, or a copy and
// a delete across drives and file systems), setting a file's mode and
// times from a request, and making a directory with its missing parents.
//
// Every file-system call goes through the logged calls (fs/calls.h).
// Results are 0 or -1 with errno set, as everywhere.
#pragma once
#include <cstdint>

#include "fs/calls.h"

// The failure a file operation's warning names, when it is not the file
// the operation was given: the target that could not be made or written
// (with the system's error), or a name with a catalog message of its own
// (MESSAGE > 0: the warning shows that text, not the error's).  The
// engine's warning for a failed file takes it, then forgets it.
void blame_failure(const char* path, int message = 0);
// The same for a target whose directory refuses a new entry (EACCES when
// that directory is not writable); errno is kept.
void blame_target_directory(const char* target);

// attribute_request::flags
enum : unsigned {
    request_mode = 1,             // set the permission bits
    request_atime = 8,            // set the access time
    request_mtime = 16,           // set the modification time
    request_keep = 128,           // the bits of keep_mask stay as the file has them
    request_ignore_errors = 512,  // report success even when setting failed
    // Bits the attribute dialog carries along; they change nothing here.
    request_dialog = 64,
    request_dialog_extra = 256,
};

// Which attributes to give a file, and the values.  flags 0: nothing.
struct attribute_request {
    unsigned flags = 0;
    unsigned mode = 0;       // permission bits wanted (07777)
    unsigned keep_mask = 0;  // permission bits taken from the file's current mode
    int64_t atime = 0;
    int64_t mtime = 0;
};

// Copies SOURCE to TARGET.  SOURCE_STATUS is the source's lstat record (read
// here when null); TARGET_STATUS the target's lstat record (a mode of 0: it
// does not exist), or null to look it up.  A target taken as free is
// created only where nothing has its name: when something does by then,
// the copy fails with EEXIST and changes nothing (with TARGET_STATUS null
// it looks again and goes on as for what it finds).
//  - A regular file is copied in large blocks, to its end (also past the
//    size it had when the copy began), with the source's permission bits
//    plus owner write and the source's times.  The same file under another
//    name (a hard link, another spelling, a bind mount) is refused with
//    EINVAL and left as it is.  An existing regular file is replaced whole:
//    the copy is written beside it under a passing name and renamed over it
//    when complete, taking its permissions; until then it stays as it was.
//    Blocks of zeros leave holes on host files, so a sparse file stays
//    sparse.
//  - A symbolic link is copied as a link (where the target's drive has
//    none, the file it points to is copied instead).
//  - A device or FIFO is read to its end.
//  - A directory fails (EACCES), as opening one does.
// A failed or interrupted copy removes what it wrote of the target and
// never touches the source; an interrupt leaves errno 0 and makes
// copy_was_interrupted() true.  The partial file is gone before the user is
// told "Interrupted.", and before the program ends on a signal.
int copy_file(const char* source, const char* target, const fs::file_status* source_status,
              const fs::file_status* target_status);
// copy_file; when the target medium is full, asks whether to retry (on
// another disk) and copies the whole file again.
int copy_file_retry(const char* source, const char* target, const fs::file_status* source_status,
                    const fs::file_status* target_status);
// The last copy_file ended because the user interrupted it.
bool copy_was_interrupted();

// Moves SOURCE to TARGET: a rename (an existing target file is replaced);
// across drives or host file systems a copy, then the source's removal,
// then the source's mode and times on the target.  A source whose size or
// modification time changed while it was copied is kept beside its copy,
// and the move fails with EBUSY.  A directory, a pipe or a device is only
// renamed: across file systems it fails with EXDEV (the tree walk moves
// directories).  A failed move keeps the source.  The source's status is
// read afresh (SOURCE_STATUS is not used).
int move_file(const char* source, const char* target, const fs::file_status* source_status,
              const fs::file_status* target_status);

// Gives PATH what REQUEST asks: 0; 1 for a symbolic link (nothing done); -1
// on failure unless request_ignore_errors is set.
int set_attributes(const char* path, const attribute_request& request);

// Makes PATH and every missing parent with MODE.  An existing PATH fails
// with EEXIST.
int make_directories(const char* path, unsigned mode);
