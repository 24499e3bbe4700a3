// The file manager's built-in commands and its internal commands run from
// the shell.
#pragma once

// Puts the built-in table and the internal commands in the shell's lookup;
// once at start-up.
void install_manager_builtins();

struct binding_table_hooks;
// The customizer's way to the key binding table.
void fill_binding_hooks(binding_table_hooks& hooks);
