// The customizer tests' starting point: the shell ready to read start-up
// text, every configuration variable unset, the tables at their defaults.
#pragma once
#include <gtest/gtest.h>

#include "archive/launchers.h"
#include "browser/screen.h"
#include "commands/commands.h"
#include "commands/manager_builtins.h"
#include "config/config.h"
#include "shell/exec.h"
#include "shell/startup.h"
#include "variables/variables.h"

namespace customizer_test {

// Every configuration variable unset (both names), the tables at their
// defaults, the shell ready to read start-up text.
inline void fresh_state()
{
    static bool shell_ready = [] {
        char name[] = "qv";
        char* words[] = {name, nullptr};
        shell_initialise(1, words);
        install_manager_builtins();
        return true;
    }();
    (void)shell_ready;
    clear_variables();  // read-only marks too
    set_variable_value("PS1", "$ ");
    set_variable_value("PS2", "> ");
    copy_key_bindings();
    release_user_commands();
    copy_function_labels();
    copy_launcher_defaults();
    copy_archiver_defaults();
}

inline void run(const char* text) { ASSERT_EQ(execute_string(text), 0) << text; }

}  // namespace customizer_test
