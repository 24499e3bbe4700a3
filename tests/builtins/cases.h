// A table row of a shell run: the script, what it must write on its
// standard output and error output, and its exit status.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/shell_process.h"

namespace shell_test {

struct script_case {
    const char* script;
    const char* out;
    const char* err;
    int status;
};

// Runs every row in BOX with vezu -c and checks all three.
inline void run_cases(const sandbox& box, const std::vector<script_case>& cases,
                      const std::vector<std::string>& env = {})
{
    for (const script_case& c : cases) {
        result r = box.script(c.script, env);
        EXPECT_EQ(r.out, c.out) << "script: " << c.script;
        EXPECT_EQ(r.err, c.err) << "script: " << c.script;
        EXPECT_EQ(r.status, c.status) << "script: " << c.script;
    }
}

}  // namespace shell_test
