// Small host services the file-system layer needs beyond the file and drive
// families: the process number for log records and temporary names, the
// clock's seconds, and a brief pause between lock attempts.
#pragma once
#include <cstdint>

namespace host {

int current_process_id();
// Seconds since 1970 (UTC).
int64_t current_time_seconds();
// Sleeps for about `milliseconds` without using the processor.
void sleep_milliseconds(int milliseconds);

}  // namespace host
