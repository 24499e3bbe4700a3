// The operation log: one record per logged call or message, written when
// QV_LOGLEVEL asks for the record's level, appended to QV_LOGFILE under its
// lock file, rotated to ".old" beyond QV_LOGSIZE kilobytes.
//
// A record is two lines: "YYYY/MM/DD hh:mm:ss NAME[PID]:" and a blank
// followed by the message, each ending in a line feed.  On the host the
// record is written whole, in one write, in UTF-8.
#pragma once
#include "format/format.h"

// Above 0 while a record is being written: the log's own file-system calls
// are not logged.
extern int log_busy;

// Writes the record of a call: the call text with " succeeded" (RESULT >= 0,
// the level raised by 1) or " -- FAILED -- (error text)".  errno is kept.
void log_call_v(int level, int result, const char* format, format_args args);
// Writes a plain message (at most 255 bytes) at LEVEL.  errno is kept.
void log_message_v(int level, const char* format, format_args args);
// Forgets the log path; nothing more is logged in this run.
void log_close();
// True when a record of LEVEL would be written (saves formatting it).
bool log_wanted(int level);

template <class... A>
void log_call(int level, int result, const char* format, const A&... a)
{
    if (!log_wanted(result >= 0 ? level + 1 : level))
        return;
    QV_FORMAT_ARGS_;
    log_call_v(level, result, format, list);
}
template <class... A>
void log_message(int level, const char* format, const A&... a)
{
    if (!log_wanted(level))
        return;
    QV_FORMAT_ARGS_;
    log_message_v(level, format, list);
}

// For tests: back to the state of a new run (log path not resolved yet).
void log_reset_for_tests();
