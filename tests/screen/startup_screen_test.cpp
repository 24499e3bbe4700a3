// Start-up against an unhelpful environment: the program's folder outside
// every drive of the map (its catalog and code table still found, its own
// start-up file skipped with a warning), and `qv` typed in the shell with no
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

// A start-up file that keeps handles 3 to 12 on files of its own: the
// terminal is on none of them (it moves out of a redirection's way), so the
// file manager draws, reads keys and ends as usual, and every file got its
// line.
TEST(StartupScreen, HandlesKeptByTheStartUpFileLeaveTheTerminalAlone)
{
    std::string rc;
    for (int n = 3; n <= 12; ++n)
        rc += "exec " + std::to_string(n) + ">kept" + std::to_string(n) + "; echo " + std::to_string(n) + " >&" +
              std::to_string(n) + "\\n";
    session s({"sh", "-c", "printf '" + rc + "' > \"$HOME/qv2.rc\" && exec '" + screen::program("qv") + "'"});
    ASSERT_TRUE(s.ready()) << s.dump();
    ASSERT_GE(row_with(s, "kept12"), 0) << s.dump();
    s.keys({"q"});
    ASSERT_TRUE(s.wait_for("Quit the file manager?[Y/N]")) << s.dump();
    s.keys({"y"});
    int status = -1;
    EXPECT_TRUE(s.wait_exit(&status) && status == 0) << status << "\n" << s.dump();
    for (int n = 3; n <= 12; ++n)
        EXPECT_EQ(screen::read_file(s.work() + "/kept" + std::to_string(n)), std::to_string(n) + "\n") << n;
}

// The program and its data files in a folder of their own beside the work
// folder, with a start-up file there; the drive map reaches the work folder
// only.
TEST(StartupScreen, ProgramFolderOutsideEveryDrive)
{
    std::string bin = screen::program("qv");
    bin.erase(bin.rfind('/'));
    std::string copy;
    for (const char* file : {"qv", "qv-cat.C", "qv-cat.ja", "qv-unicd.tbl"})
        copy += "{ ln '" + bin + "/" + file + "' ../prog/ 2>/dev/null || cp '" + bin + "/" + file + "' ../prog/; } && ";
    screen::options o;
    o.environment = {"QV_SORTTYPE=1"};
    session s({"sh", "-c",
               "mkdir ../prog && " + copy + "printf 'echo rc ran\\n' > ../prog/qv2rc && export QVDRIVES=\"C=$PWD\" && "
               "exec ../prog/qv"},
              o);
    ASSERT_TRUE(s.wait_for("Hit any key.")) << s.dump();
    int row = row_with(s, "Hit any key.");
    EXPECT_EQ(s.row(row - 1), "~QV\\qv2rc: not read: no drive reaches the program's folder") << s.dump();
    EXPECT_EQ(row_with(s, "rc ran"), -1) << s.dump();
    ASSERT_TRUE(s.press({"x"}));
    ASSERT_TRUE(s.wait_for("Path:", 0)) << s.dump();
    // The catalog's texts: the sort order's name and the function keys.
    EXPECT_EQ(s.row(1), " Page: 1/ 1 Mark:   0/   0 Sort:Name(Up)       Find:") << s.dump();
    EXPECT_EQ(s.row(2), " Path:c:\\");
    EXPECT_NE(s.row(23).find("Copy"), std::string::npos) << s.dump();
    s.keys({"q"});
    ASSERT_TRUE(s.wait_for("Quit the file manager?[Y/N]")) << s.dump();
    s.keys({"y"});
    int status;
    ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
    EXPECT_EQ(status, 0);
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

// A bad option is named, with status 1, whether or not the program has a
// terminal to take: the options are looked at before the terminal.
TEST(StartupScreen, BadOptionNamedWithAndWithoutATerminal)
{
    std::string qv = screen::program("qv");
    session s({"sh", "-c",
               "'" + qv + "' --bogus; echo \"tty status $?\"; '" + qv +
                   "' -y </dev/null >out 2>&1; echo \"no tty status $?\"; cat out; sleep 30"});
    ASSERT_TRUE(s.wait_for("no tty status")) << s.dump();
    int at = row_with(s, "tty status 1");
    ASSERT_GE(at, 1) << s.dump();
    EXPECT_EQ(s.row(at - 1), "qv: --bogus: bad option(s)") << s.dump();
    at = row_with(s, "no tty status");
    EXPECT_EQ(s.row(at), "no tty status 1") << s.dump();
    EXPECT_EQ(s.row(at + 1), "qv: -y: bad option(s)") << s.dump();
}
