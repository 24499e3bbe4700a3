// Small host services the file-system layer needs beyond the file, drive
// and clock families: the process number for log records and temporary
// names, the user the process acts as (the owner the log must have), and a
// brief pause between lock attempts.
#pragma once
#include <cstdint>

namespace host {

int current_process_id();
// The user the process acts as: the owner its own files have.
unsigned current_user_id();
// The group it acts as.
unsigned current_group_id();
// Sleeps for about `milliseconds` without using the processor.
void sleep_milliseconds(int milliseconds);
// Replaces the sleep (tests: a fake clock moved on by the time asked); null
// restores the real one.  Returns the previous replacement (null: none).
using sleep_function = void (*)(int milliseconds);
sleep_function set_sleep_function(sleep_function function);

}  // namespace host
