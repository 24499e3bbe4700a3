// Replacing a file's contents so that it is never lost: the new text goes to
// a new file beside the old one, which is then renamed over it, all under
// the file's lock.  A full disk, an interrupt or another copy of the program
// writing at the same moment leaves either the old file or the new one.
#pragma once
#include <string>

// Writes TEXT as the new contents of PATH.  An existing file's permissions
// are kept; a new one is made with 0666 less the process's umask.  0, or -1
// with errno (EACCES: another copy of the program holds the lock); on
// failure PATH is as it was and nothing is left beside it.
int replace_file(const char* path, const std::string& text);
