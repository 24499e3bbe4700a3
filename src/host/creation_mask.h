// The file-creation mask of the process: the permission bits that new files
// and directories do not get.  Programs started inherit it.
#pragma once

namespace host {

// The current mask (the low 9 bits).
unsigned file_creation_mask();
// Sets the mask (the low 9 bits); returns the previous one.
unsigned set_file_creation_mask(unsigned mask);

}  // namespace host
