// The shell's variable store: names compared without regard to case and
// stored in upper case, with export and read-only marks.  It also holds the
// configuration variables.
#pragma once

// The value of a variable, or nullptr when it is unset.  `length` < 0 means
// the whole of `name`.
const char* get_variable(const char* name, int length = -1);

// Sets NAME to value (nullptr unsets it), exporting it when asked; 0 or -1.
int set_variable_value(const char* name, const char* value, bool export_it = false);
