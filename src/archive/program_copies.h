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

// Runs TEMPLATE with the flags wait_key and no_marked for NAME, the file
// under the cursor, which a program gets as a temporary copy when it lies on
// a raw FAT drive; with WRITE_BACK the copy goes back to its place
// afterwards (a failure is shown).  CLEAR_SCREEN clears the screen once the
// copy is made.  The command's status (-1 also when it was cancelled), or
// -2 when the copy could not be made.
int run_on_cursor_file(const char* template_text, const char* name, bool write_back, bool clear_screen);
