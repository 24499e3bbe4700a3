// Running command lines for the file manager: the terminal handed over to
// the command and taken back, the command's output read as a stream, and
// the variables that choose programs.
//
// Every command line runs through the built-in shell; this is the file
// manager's side of it.
#pragma once

struct text_stream;

// The flags a command line carries from its template (archive/macro.h
// sets and reads most of them; running a line looks at wait_key and
// slash_separator).
enum : int {
    wait_key = 0x001,         // the screen comes back at once after the command (see run_command_line); "%K" toggles
    name_used = 0x002,        // a sequence produced or suppressed the file name: nothing is appended
    all_marked = 0x004,       // the pending "%T" was "%TA"
    no_extension = 0x008,     // the pending name goes without its extension ("X")
    short_form = 0x010,       // the pending name goes in its 8.3 form ("S")
    slash_separator = 0x020,  // set by the caller: separators of inserted paths written "/"; "%K" does
                              // nothing; the bottom row is left alone before the command
    list_marked = 0x040,      // the placeholder being written is a "%T"
    each_marked = 0x080,      // the placeholder being written is a "%M"
    no_edit = 0x100,          // set by the caller: "%R" is ignored, the line is not offered for editing
    no_marked = 0x200,        // set by the caller: "%T" and "%M" give nothing and the marks are left alone
    archive_members = 0x400,  // set by the caller: the marked names are members of an archive, put in
                              // as listed (never behind ".\": the archiver would not find them)
};

// The result of the last internal command run from the shell that was
// negative or at least 4, and whether one left it since the flag was last
// cleared (a command line run for the user clears it first).
extern int last_command_result;
extern bool last_command_result_set;

// Runs LINE through the shell with the terminal handed over; with wait_key the screen comes back at
// once unless the command could not be run (status 127 or more: then the
// shell's report stays until a key); without it, "Hit any key." waits on
// the bottom row.  slash_separator also leaves the last row alone before
// the command.  The command's exit status; 0 for an empty line.
int run_command_line(const char* line, int flags);

// Runs LINE with its standard output into a pipe and gives a stream that
// reads it as it is written (the line runs in a child process of the
// program); nullptr when it could not be started, after the report and a
// key.  close_command_output waits for the command: its exit status.
text_stream* open_command_output(const char* line);
int close_command_output(text_stream* stream);
// The same after ending the command and what it started (the user gave up
// on it).
int abort_command_output(text_stream* stream);
// Whether the stream has bytes (or its end) to read within TIMEOUT_MS: 1,
// 0 when the time ran out, -1 on an error.
int command_output_ready(text_stream* stream, int timeout_ms);
// Reads what the command has written so far into BUFFER, without waiting:
// the byte count, 0 at its end, -1 with EAGAIN when nothing is there yet
// (command_output_ready waits for more), -1 on another error.  The
// stream is read only through this call afterwards.
long read_command_output(text_stream* stream, char* buffer, unsigned long size);

// The value of the shell variable NAME; when it is unset and NAME begins
// with "QV_", that of the name without the prefix; nullptr when neither is
// set.
const char* config_value(const char* name);

// "NAME: system error text" and a new line on the error output, flushed.
void report_command_error(const char* name);
