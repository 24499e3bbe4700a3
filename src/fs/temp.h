// Temporary directories and files: every run keeps its own session
// directory "QVxxxxxx" under QV_TMPDIR, and each user of temporary space a
// subdirectory of it, removed when its work ends.  The session directory is
// the owner's alone (0700); QV_TMPUMASK decides what is made inside it.
#pragma once
#include <string>

// Fills BUFFER with N characters of "0-9A-Z_"; without a buffer the
// alphabet is shuffled instead.
void unique_characters(char* buffer, int n);

// Makes a new directory: PREFIX followed by unique characters up to eight
// in all, inside the session directory (an empty PREFIX gives the session
// directory itself).  0 or -1; PATH receives the directory.
int make_temp_directory(const char* prefix, std::string& path);
// Removes a temporary directory with everything in it, and the session
// directory once it is empty.  Refuses a path outside the session directory.
int remove_temp_directory(const char* path);
// A new empty file inside a new temporary directory; 0 or -1.
int make_temp_file(std::string& path);
int remove_temp_file(const char* path);

// Releases every lock file, then removes the left-over temporary tree
// DIRECTORY\NAME when one is given (only inside the session directory).
void cleanup_at_exit(const char* directory, const char* name);

// The temporary root used when QV_TMPDIR is empty: the host's TMPDIR (else
// /tmp) in DOS form.
std::string default_temp_directory();
// The session directory made so far ("" before the first).
const std::string& session_directory();
