// The built-in commands `history` (the newest entries of the command
// history with their event numbers) and `fc` (list, run again with
// substitutions, or edit in an editor and run).  Both return 0 or more for
// success, -1 after an error was written.
#pragma once

int history_command(int argc, char** argv);
int fc_command(int argc, char** argv);
