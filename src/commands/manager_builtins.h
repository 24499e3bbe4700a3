// The file manager's built-in commands and its internal commands run from
// the shell.
#pragma once
#include <string>

// Puts the built-in table and the internal commands in the shell's lookup;
// once at start-up.
void install_manager_builtins();

// The line printbind writes for KEY's binding (with its new line), or ""
// when the key is not bound.
std::string key_binding_definition(int key);
