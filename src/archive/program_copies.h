// Temporary copies through which programs reach files of a raw FAT drive,
// which only this program can read: copied out into a temporary directory
// that the program works in, copied back where the program changed them,
// removed afterwards.
#pragma once
#include <string>

// 0 when PATH (nullptr: the current directory) is not on a raw FAT drive.
// Otherwise the file under the cursor (with SINGLE, or when nothing is
// marked) or the marked files of the current window are copied into a new
// temporary directory "D" + the drive letter + unique characters, which
// becomes the current directory; TEMP_DIRECTORY receives it and the result
// is the drive letter.  -1 after a warning, nothing left behind.
int copy_out_for_program(const char* path, std::string& temp_directory, bool single);
// Copies NAME from the temporary directory (the current one) back to its
// place: "D:NAME" when DRIVE is a letter, else the file manager's current
// directory joined with NAME.  0 or -1 (errno set).
int copy_back_from_program(int drive, const char* name);
// Back in the file manager's directory; the temporary directory removed
// with what is in it, the drive let go.
void remove_program_copies(const std::string& temp_directory);
