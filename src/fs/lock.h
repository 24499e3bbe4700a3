// Lock files: they keep two copies of the program from writing one file
// (the log, the histories, the start-up file) at the same time.  A writer
// creates "nameLCK.ext" beside the file for the time of one open, with one
// line naming it (process id and host name); a reader only checks that none
// exists.  A lock whose taker on this host has ended, or one left empty for
// over a minute, is removed by whoever meets it; a lock of another host is
// never taken over.
#pragma once
#include <string>

struct text_stream;

enum lock_mode : int { lock_check = 0, lock_take = 1, lock_release = 2 };

// The lock file's name: up to the last separator, at most 5 characters of
// the base name before its first ".", "LCK", then the rest from that ".".
std::string lock_name(const char* path);

// check / take: the lock path (for a check, PATH itself), "" when the lock
// stayed held for every try (gave up), nullptr on failure.  release: PATH is
// the lock path; "" or nullptr.  lock_file(nullptr, ...) releases every lock.
const char* lock_file(const char* path, lock_mode mode);

enum : unsigned {
    locked_no_file = 2,    // the file did not exist; nothing was opened
    locked_stream = 4,     // the file is used through `stream`
};

struct locked_file {
    int handle = -1;
    text_stream* stream = nullptr;
    std::string lock_path;  // empty: no lock held
    unsigned flags = 0;
};

// Opens PATH under its lock: read-only opens check, others take.  nullptr on
// failure (errno kept).  A missing file opened for reading or update gives
// a record with locked_no_file.
locked_file* open_locked(const char* path, int flags, unsigned mode);
// The same with a buffered stream of STREAM_MODE on the handle; the file is
// created with 0666 less UMASK.
locked_file* open_locked_stream(const char* path, const char* stream_mode, int flags, unsigned umask);
// Releases the lock, closes the stream or handle, frees the record; 0 or -1.
int close_locked(locked_file* file);

// How many lock files this process holds (tests).
int lock_count();
