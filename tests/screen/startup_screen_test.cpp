// Start-up against an unhelpful environment: `qv` typed in the shell with no
// terminal type to drive a screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/harness/screen.h"

namespace {

using screen::session;

// The row that holds TEXT, or -1.
int row_with(session& s, const std::string& text)
{
    std::vector<std::string> rows = s.capture();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find(text) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

// The shell names what is wrong with the terminal type: its value, or in
// words when there is none.
TEST(StartupScreen, QvRefusedWithoutATerminalType)
{
    struct row {
        std::vector<std::string> command;
        const char* term;
        const char* report;
    } rows[] = {
        {{"env", "-u", "TERM", screen::program("vezu")}, "TERM=", "qv: TERM is not set: invalid terminal for Quvola"},
        {{"vezu"}, "TERM=", "qv: TERM is not set: invalid terminal for Quvola"},
        {{"vezu"}, "TERM=dumb", "qv: dumb: invalid terminal for Quvola"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.report);
        screen::options o;
        o.environment = {r.term};
        session s(r.command, o);
        ASSERT_TRUE(s.wait_for("$")) << s.dump();
        s.type("qv; echo status $?");
        s.keys({"Enter"});
        ASSERT_TRUE(s.wait_for("status 1")) << s.dump();
        int at = row_with(s, "status 1");
        EXPECT_EQ(s.row(at - 1), r.report) << s.dump();
        s.type("exit");
        s.keys({"Enter"});
        int status;
        ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
    }
}

}  // namespace
