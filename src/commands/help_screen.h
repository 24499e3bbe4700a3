// The help screen: the key labels of the bindings and the page of commands.
#pragma once
#include <string>

// Appends the 7-column label of KEY to BUFFER: 1, or 0 (nothing appended)
// for a key that has no label.
int key_label(std::string& buffer, int key);
// The help screen in the current window; in ARCHIVE_MODE only the commands
// allowed in an archive window fill their slots.
void show_help(bool archive_mode);
