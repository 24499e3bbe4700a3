// The files of the catalog and code table directories.  Such a directory
// is a DOS path, "" for the current directory, or "~QV" for the program's
// own folder when no drive reaches it: its files are then opened by the
// folder's host path.
#pragma once
#include <string>
#include <vector>

// DIRECTORY and NAME joined ("~QV\NAME" for the program's own folder).
std::string data_file_path(const std::string& directory, const std::string& name);
// Opens a path made by data_file_path for reading: a handle, or -1.
int open_data_file(const std::string& path);
// The names of the entries of DIRECTORY; false when it cannot be read.
bool data_file_names(const std::string& directory, std::vector<std::string>& names);
