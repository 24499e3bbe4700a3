// The process's file-creation mask.  Reading it means setting it, so it is
// set to a value and put back at once; the process is single-threaded.
#include "host/creation_mask.h"

#include <sys/stat.h>

namespace host {

unsigned file_creation_mask()
{
    mode_t old = ::umask(022);
    ::umask(old);
    return static_cast<unsigned>(old) & 0777u;
}

unsigned set_file_creation_mask(unsigned mask)
{
    return static_cast<unsigned>(::umask(static_cast<mode_t>(mask & 0777u))) & 0777u;
}

}  // namespace host
