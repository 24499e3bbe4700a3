// Text through a standard handle that is a terminal: the program's text is
// Shift JIS, a UTF-8 terminal's is UTF-8.  The file services call these for
// every read and write, so the shell's built-ins, its error messages and
// `read` at the terminal show and take the same characters the screen does.
// Files and pipes keep their bytes.
#pragma once
#include <cstdint>

namespace host {

// Writes `size` bytes to a standard handle (0 to 2) that is a UTF-8 terminal through the
// console's translator (Shift JIS to UTF-8, the console's own sequences to
// the host's).  Returns false, writing nothing, when the bytes need no
// translation on this handle; else true with *result the byte count taken
// (`size`) or -1.
bool terminal_write(int handle, const void* buffer, uint64_t size, int64_t* result);

// Reads from a standard handle that is a UTF-8 terminal: characters typed as UTF-8
// come back in Shift JIS (what does not fit the caller's size waits for the
// next read).  `got` is what the read gave; returns the byte count now in
// the buffer, or -1.
int64_t terminal_read(int handle, void* buffer, uint64_t size, int64_t got);
// Bytes of an earlier conversion still waiting for a read on `handle`:
// copies them and returns their count, or 0 when none wait.
int64_t terminal_pending(int handle, void* buffer, uint64_t size);
// Forgets what waits on a handle that is closed or replaced.
void terminal_forget(int handle);

}  // namespace host
