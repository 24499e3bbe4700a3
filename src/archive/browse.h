// The `browse` built-in command: `browse` command [options] [command
// [options] ...].  Each command starts a level whose output is listed like
// an archive listing; the options after it ("-f", "-i", "-e", "-t", "-b" as
// for `launch`; "-p" a preparation command; "-d"/"-n" "loop" or "noprep")
// apply to that level.  "-@ FILE" (or "-@FILE", "-" the standard input)
// stands for the words of that file.
#pragma once

// 0 when the first level is listed, or -1 after the error.
int browse_command(int argc, char** argv);
