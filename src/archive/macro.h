// Command templates: the "%" sequences of the command lines the file manager
// runs for the user (bound keys, launchers, archivers, the exec prompt,
// evalmacro), and the prompt strings QV_PS1 and QV_PS2.
//
// Provides:
//  - the first pass (expand_macros): the file under the cursor, the current
//    directory and the control sequences put into the template, the
//    placeholders of the marked files kept for later;
//  - the second pass (expand_marked), which the shell applies to the fields
//    of every simple command of a template's line: the marked files put in,
//    one or more commands to run;
//  - quote_name, the quoting of one name for the shell's command text;
//  - run_macro_command, the one way a handler runs a template;
//  - expand_prompt.
//
// Names never turn into options or assignments: a quoted name is quoted
// also for "~" and "=" anywhere in it, and a relative name that begins with
// "-" is put in as ".\-name" (members of an archive, with archive_members,
// go as listed: the archiver reads them after its "--" or by position).
#pragma once
#include <string>
#include <vector>

#include "shell/command_line.h"  // the flag bits
#include "shell/expand/expand.h"

struct macro_state {
    int edit_position = -1;     // -1, or the offset in the expanded line where "%R" stood
    int marked_list_count = 0;  // "%T" placeholders kept for the second pass
    int marked_each_count = 0;  // "%M" placeholders kept
    int flags = 0;              // macro flags (shell/command_line.h); the caller's, updated by the expansion
};

// The second pass takes the pending files of the current window from this
// index on (the next run of a "%TA" command that did not fit at once).
extern int resume_index;
// The number of pending files (entries whose entry_pending bit is set).
extern int pending_count;
// The flags of the template whose line the shell is running (the second
// pass writes separators as "/" when they hold slash_separator).
extern int running_macro_flags;

// The first pass over TEMPLATE for the file FILE_NAME (nullptr: none).
// STATE may be nullptr (flags 0).  The expanded line.
std::string expand_macros(const char* template_text, const char* file_name, macro_state* state);

// The second pass over the fields of one simple command (split, patterns
// not yet expanded): RUNS receives the fields of each command to run, in
// order, at least one.  MODE >= 1 keeps every run within the host's
// command-line limit ("%TA" is spread over several runs; anything else that
// does not fit fails with E2BIG); MODE < 0 makes "%M" a "%T".  The number of
// runs after the first, or -1 with errno set.
int expand_marked(const std::vector<expanded_field>& fields, int mode,
                  std::vector<std::vector<expanded_field>>& runs);

// The number of files a "%M" stands for now (the pending files from
// resume_index on, or the file under the cursor).
int each_marked_count();

// The command-line limit the second pass keeps to, in bytes of arguments;
// 0 (the default) asks the host.
extern long command_line_limit_override;

// NAME as shell command text: copied, or in double quotes when it begins
// with "~" or holds a blank, TAB, CR, LF, "~", "=" or one of
// "\"!#$%&'()*;<=>?[]`|"; inside the quotes "%" goes before each "\"", "$"
// and "`", and before a "%" that precedes one of them, another "%" or the
// closing quote.  A double-byte character is copied whole.
std::string quote_name(const char* name);

// Runs TEMPLATE for FILE_NAME (nullptr: none) with the macro FLAGS: the
// pending bits taken from the marks, the line expanded, offered for editing
// where it holds "%R", then run by the shell with the second pass.  The
// command's exit status, or -1 when the edit was cancelled or nothing was
// left to run.  last_command_result becomes 4 unless an internal command
// run by the line left a result of its own.
int run_macro_command(const char* template_text, const char* file_name, int flags);

// QV_PS1 or QV_PS2 expanded for display: parameters first, then the
// backslash sequences; *width (when given) gets the display width, the
// bytes between "\[" and "\]" counting none.
std::string expand_prompt(const char* prompt_text, int* width);

// A key's bound command line run for the file under the cursor (the
// commands' run_user_command_hook): the status, or the result of the
// internal command it ran.
int run_bound_command_line(const char* line);

// Puts the second pass and the prompt expansion in their hooks (the shell's
// execution and the line editor); once at start-up.
void install_macro_hooks();
