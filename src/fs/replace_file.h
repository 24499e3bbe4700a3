// Replacing a file whole: the new contents go to a new file beside the
// target, which is renamed into place only once every byte was written.  A
// full disk, an interrupt or a second copy of the program writing at the
// same moment leaves either the old file or the new one, never a part of
// one.  The target's lock is held from the start to the rename, and the
// new file gets the target's permissions (0666 less the mask when there was
// no target).
#pragma once
#include <string>

struct text_stream;

struct file_replacement {
    std::string target;
    std::string temporary;   // the new file beside the target
    std::string lock_path;
    text_stream* stream = nullptr;  // write the new contents here
};

// Takes the target's lock and creates the new file.  nullptr on failure
// (errno kept; EACCES when another copy holds the lock for every try).
file_replacement* begin_replacement(const char* path, unsigned umask);
// With `keep`: flushes and closes the new file and renames it over the
// target; 0, or -1 when a write, the close or the rename failed.  Without
// it, or on any failure, the new file is removed and the target stays as it
// was.  The lock is released and the record freed on every path.
int finish_replacement(file_replacement* replacement, bool keep);

// All of it for a text in memory: PATH's contents become TEXT.  0, or -1
// with errno; on failure PATH is as it was.
int replace_file_text(const char* path, const std::string& text, unsigned umask);
