// The file manager's screen in a real terminal: the title line and the clock
// at several widths, the header lines of both layouts, the list in every
// column mode over a fixture of known sizes, dates and modes, colours, five
// windows, the wait for a larger screen, a change of size, and the start and
// end records of the operation log.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include <string>
#include <vector>

#include "screen/harness/screen.h"

namespace {

using screen::dos_path;

using screen::rows_are;
using screen::session;

// 2001-09-09 01:46:00 UTC: the clock shows "01-09-09 01:46" for a minute.
constexpr long long fixed_clock = 999999960;

// Built in the work folder before the program starts: names of every type,
// known sizes and modes, all dated 2001-02-03 04:05:06 UTC.
constexpr const char fixture[] =
    "mkdir -p list && cd list && printf 12345 > small.txt && head -c 123456 /dev/zero > big.bin && "
    ": > empty && mkdir dir && ln -s nowhere broken && printf x > ro.txt && printf '#!/bin/sh\\n' > run.sh && "
    "chmod 755 dir run.sh && chmod 644 small.txt big.bin empty && chmod 444 ro.txt && "
    "touch -h -d '2001-02-03 04:05:06 UTC' * . .. && ";

screen::options sized(int columns, int lines, std::vector<std::string> environment = {})
{
    screen::options o;
    o.columns = columns;
    o.lines = lines;
    o.clock = fixed_clock;
    o.environment = std::move(environment);
    return o;
}

// The program on the fixture directory, the cursor's file list sorted by name.
std::vector<std::string> on_fixture(const std::string& then = "exec qv")
{
    return {"sh", "-c", std::string(fixture) + then};
}

// The DOS form of the fixture directory as the path line shows it.
std::string padded(std::string text, size_t width)
{
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

TEST(FileManagerScreen, TitleLineAndClockAtEachWidth)
{
    struct row {
        int columns;
        const char* extra;  // an environment setting, or ""
        const char* title;  // the title line up to the clock
        size_t clock_column;
        const char* clock;
    };
    const row rows[] = {
        {80, "", "  QV: Keyboard File Manager Ver.0.1.0 (C) the Quvola authors", 64, "01-09-09 01:46"},
        {79, "", " QV: Keyboard File Manager Ver.0.1.0 (C) the Quvola authors", 64, "01-09-09 01:46"},
        {57, "", " QV Ver.0.1.0", 42, "01-09-09 01:46"},
        {77, "", " QV: Keyboard File Manager Ver.0.1.0", 62, "01-09-09 01:46"},
        {80, "QV_SECOND=1", "  QV: Keyboard File Manager Ver.0.1.0 (C) the Quvola authors", 61, "01-09-09 01:46:0"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.columns << " columns " << r.extra);
        std::vector<std::string> environment;
        if (*r.extra)
            environment.push_back(r.extra);
        session s({"qv"}, sized(r.columns, 25, environment));
        ASSERT_TRUE(s.wait_for("Path:")) << s.dump();
        ASSERT_TRUE(s.ready());
        std::string title = s.row(0);
        EXPECT_EQ(title.substr(0, r.clock_column), padded(r.title, r.clock_column));
        EXPECT_EQ(title.substr(r.clock_column, std::string(r.clock).size()), r.clock) << title;
        // The whole width in standout, the clock included.
        std::string shown = s.row(0, true);
        EXPECT_EQ(shown.rfind("\x1b[7m", 0), 0u) << shown;
    }
}

TEST(FileManagerScreen, HeaderLinesOfBothLayouts)
{
    {
        session s(on_fixture(), sized(80, 25, {"QV_SORTTYPE=1"}));
        ASSERT_TRUE(s.wait_for("Path:")) << s.dump();
        ASSERT_TRUE(s.ready());
        EXPECT_TRUE(rows_are(s, 1, {" Page: 1/ 1 Mark:   0/   9 Sort:Name(Up)       Find:",
                                    " Path:" + dos_path(s.work() + "/list")}));
        // The labels in standout.
        EXPECT_NE(s.row(1, true).find("\x1b[7mMark:"), std::string::npos) << s.row(1, true);
    }
    {
        session s(on_fixture(), sized(80, 25, {"QV_SORTTYPE=12", "QV_SIZEINFO=1"}));
        ASSERT_TRUE(s.wait_for("Path:")) << s.dump();
        ASSERT_TRUE(s.ready());
        std::string size = s.row(1);
        // 1 + 5 + 3 + 1 + 1 = 11 KB rounded up to blocks of 4 KB or less.
        EXPECT_EQ(size.find(" Size:             0/"), 0u) << size;
        EXPECT_EQ(size.find("Total:"), 37u) << size;
        EXPECT_EQ(size.find("Free:"), 59u) << size;
        // A sort name longer than its field is cut before "Find:".
        EXPECT_EQ(s.row(2), " Page: 1/ 1 Mark:   0/   9 Sort:Date(Down)     Find:");
        EXPECT_EQ(s.row(3).rfind(" Path:", 0), 0u);
        EXPECT_EQ(s.row(4).rfind("  .  ", 0), 0u) << s.dump();
    }
    {
        session s(on_fixture(), sized(80, 25, {"QV_SORTTYPE=1", "QV_TRADLAYOUT=1"}));
        ASSERT_TRUE(s.wait_for("Path=")) << s.dump();
        ASSERT_TRUE(s.ready());
        std::string line1 = s.row(1), line2 = s.row(2), line3 = s.row(3);
        EXPECT_EQ(line1.find("  Page: 1/ 1"), 0u) << line1;
        EXPECT_EQ(line1.find("Total:"), 15u) << line1;
        EXPECT_EQ(line1.find("Used:"), 38u) << line1;
        EXPECT_EQ(line1.find("Free:"), 59u) << line1;
        EXPECT_EQ(line2, padded("  Path=" + dos_path(s.work() + "/list"), 55) + "   0Marked            0");
        EXPECT_EQ(line3.substr(0, 65), padded("  Info:", 55) + "   6Files ");
        // 6 files: every one but the directories, the empty file adding nothing.
        EXPECT_EQ(s.row(4).rfind("  .  ", 0), 0u) << s.dump();
    }
    {
        // Below 80 columns the traditional layout is not used.
        session s(on_fixture(), sized(70, 25, {"QV_SORTTYPE=1", "QV_TRADLAYOUT=1"}));
        ASSERT_TRUE(s.ready());
        EXPECT_TRUE(rows_are(s, 1, {"Page: 1/ 1 Mark:   0/   9 Sort:Name(Up)       Find:"}));
    }
}

TEST(FileManagerScreen, ListInEveryColumnMode)
{
    struct row {
        const char* columns;
        std::vector<std::string> lines;  // rows 3 to 8
    };
    const row rows[] = {
        {"1",
         {"  .                                               <DIR> 01-02-03  4:05:06 drwx-",
          "  ..                                              <DIR> 01-02-03  4:05:06 drwx-",
          "  dir                                             <DIR> 01-02-03  4:05:06 drwx-",
          "  big.bin                                        123456 01-02-03  4:05:06 -rw--",
          "  broken                                              7 01-02-03  4:05:06 lrwx-",
          "  empty                                               0 01-02-03  4:05:06 -rw--"}},
        {"2",
         {"  .                <DIR> 01-02-03  4:05   ro.txt               1 01-02-03  4:05",
          "  ..               <DIR> 01-02-03  4:05   run.sh              10 01-02-03  4:05",
          "  dir              <DIR> 01-02-03  4:05   small.txt            5 01-02-03  4:05",
          "  big.bin         123456 01-02-03  4:05",
          "  broken               7 01-02-03  4:05",
          "  empty                0 01-02-03  4:05"}},
        {"3",
         {"  .                 <DIR>   ro.txt                1",
          "  ..                <DIR>   run.sh               10",
          "  dir               <DIR>   small.txt             5",
          "  big.bin          123456",
          "  broken                7",
          "  empty                 0"}},
        {"5",
         {"  .               ro.txt", "  ..              run.sh", "  dir             small.txt", "  big.bin",
          "  broken", "  empty"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.columns) + " columns");
        session s(on_fixture(), sized(80, 12, {"QV_SORTTYPE=1", std::string("QV_DEFCOLUMNS=") + r.columns}));
        ASSERT_TRUE(s.wait_for("Path:")) << s.dump();
        ASSERT_TRUE(s.ready());
        EXPECT_TRUE(rows_are(s, 3, r.lines));
        // The file information line describes the entry under the cursor ("..").
        EXPECT_EQ(s.row(11), "drwx-   3 01-02-03 04:05 ..");
    }
    // The 1-column list has a second page: the rest of the fixture.
    session s(on_fixture(), sized(80, 12, {"QV_SORTTYPE=1", "QV_DEFCOLUMNS=1"}));
    ASSERT_TRUE(s.wait_for("Page: 1/ 2")) << s.dump();
}

// LINE with MARK written right after NAME (taking one blank of the field).
std::string with_mark(std::string line, const std::string& name, char mark)
{
    size_t at = line.find(" " + name + " ");
    if (at == std::string::npos)
        return line;
    at += 1 + name.size();
    line.insert(at, 1, mark);
    line.erase(at + 1, 1);
    return line;
}

TEST(FileManagerScreen, TypeMarksAndModeLetters)
{
    session s(on_fixture(), sized(80, 12, {"QV_SORTTYPE=1", "QV_DISPLAYMODE=7"}));
    ASSERT_TRUE(s.wait_for("Path:")) << s.dump();
    ASSERT_TRUE(s.ready());
    std::vector<std::string> plain = {
        "  .                <DIR> 01-02-03  4:05   ro.txt               1 01-02-03  4:05",
        "  ..               <DIR> 01-02-03  4:05   run.sh              10 01-02-03  4:05",
        "  dir              <DIR> 01-02-03  4:05   small.txt            5 01-02-03  4:05",
        "  big.bin         123456 01-02-03  4:05",
        "  broken               7 01-02-03  4:05",
        "  empty                0 01-02-03  4:05",
    };
    std::vector<std::string> marked = {
        with_mark(plain[0], ".", '/'), with_mark(with_mark(plain[1], "..", '/'), "run.sh", '*'),
        with_mark(plain[2], "dir", '/'), plain[3], with_mark(plain[4], "broken", '@'), plain[5],
    };
    EXPECT_TRUE(rows_are(s, 3, marked));
    // S (links followed), T (type marks), H (dot files hidden) before the keys.
    EXPECT_EQ(s.row(10).substr(0, 4), "STH ");
}

TEST(FileManagerScreen, ColoursByClass)
{
    session s(on_fixture(), sized(80, 25, {"QV_SORTTYPE=1", "QV_ANSICOLOR=1"}));
    ASSERT_TRUE(s.wait_for("Path:")) << s.dump();
    ASSERT_TRUE(s.ready());
    struct row {
        int line;
        const char* sequence;  // just before the entry's line
        const char* name;
    };
    const row rows[] = {
        {3, "\x1b[36m", " .  "},           // directory: cyan
        {4, "\x1b[30m\x1b[46m", " .. "},   // the cursor: black on the class colour
        {6, "\x1b[37m", " big.bin"},       // ordinary file: the normal foreground, white
        {7, "\x1b[33m", " broken"},        // symbolic link: yellow
        {9, "\x1b[32m", " ro.txt"},        // not writable: green
        {10, "\x1b[37m", " run.sh"},       // executable: the normal foreground
    };
    for (const row& r : rows) {
        std::string line = s.row(r.line, true);
        EXPECT_NE(line.find(std::string(r.sequence) + r.name), std::string::npos) << r.name << ": " << line;
    }
    // Highlighted rows with the normal foreground reverse to black on white.
    s.keys({"Down", "Down"});
    ASSERT_TRUE(s.wait_for("-rw--   1 01-02-03 04:05 big.bin")) << s.dump();
    std::string line = s.row(6, true);
    EXPECT_NE(line.find("\x1b[30m\x1b[47m big.bin"), std::string::npos) << line;
}

TEST(FileManagerScreen, FiveWindowsOnTwentyFiveLines)
{
    session s(on_fixture("mkdir a b c d e && exec qv a b c d e"), sized(80, 25));
    ASSERT_TRUE(s.wait_for("Path:")) << s.dump();
    ASSERT_TRUE(s.ready());
    std::string separator = " " + std::string(78, '-');
    for (int line : {6, 10, 14, 18})
        EXPECT_EQ(s.row(line), separator) << "line " << line << "\n" << s.dump();
    // Each window three lines high: ".", ".." and a blank line.
    for (int top : {3, 7, 11, 15, 19}) {
        EXPECT_EQ(s.row(top).rfind("  .  ", 0), 0u) << "line " << top << "\n" << s.dump();
        EXPECT_EQ(s.row(top + 1).rfind("  .. ", 0), 0u) << "line " << top + 1;
        EXPECT_EQ(s.row(top + 2), "");
    }
    EXPECT_EQ(s.row(22), "");  // the pushed-entries line
    EXPECT_NE(s.row(23).find("Logdir"), std::string::npos);
}

TEST(FileManagerScreen, WaitsForALargerScreenAndEndsOnEscape)
{
    session s({"qv"}, sized(80, 25));
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.resized(30, 25));
    ASSERT_TRUE(s.wait_for("Column size too small")) << s.dump();
    ASSERT_TRUE(s.wait_for("Terminate with the ESC key")) << s.dump();
    // Widened again: the screen is laid out and drawn afresh.
    ASSERT_TRUE(s.resized(90, 25));
    EXPECT_NE(s.row(23).find("Logdir"), std::string::npos) << s.dump();
    EXPECT_EQ(s.row(0).substr(74, 14), "01-09-09 01:46") << s.dump();
    ASSERT_TRUE(s.resized(30, 25));
    ASSERT_TRUE(s.wait_for("Column size too small")) << s.dump();
    s.keys({"Escape"});
    int status = -1;
    ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(s.wait_for("Interrupted by the ESC key.")) << s.dump();
}

TEST(FileManagerScreen, ChangeOfSizeLaysTheScreenOutAgain)
{
    session s(on_fixture("mkdir a b && exec qv a b"), sized(80, 25));
    ASSERT_TRUE(s.wait_for("Path:")) << s.dump();
    ASSERT_TRUE(s.ready());
    EXPECT_EQ(s.row(12), " " + std::string(78, '-'));  // two windows of 9 lines
    ASSERT_TRUE(s.resized(100, 31));
    EXPECT_EQ(s.row(0).substr(84, 14), "01-09-09 01:46") << s.dump();
    EXPECT_NE(s.row(29).find("Logdir"), std::string::npos) << s.dump();
    // The last window takes the new lines; the separator stays.
    EXPECT_EQ(s.row(12), " " + std::string(98, '-')) << s.dump();
    EXPECT_EQ(s.row(28), "");
    // Too few lines for two windows: the size message until it grows again.
    ASSERT_TRUE(s.resized(100, 8));
    ASSERT_TRUE(s.wait_for("Line size is too small for operation.")) << s.dump();
    ASSERT_TRUE(s.resized(100, 20));
    EXPECT_NE(s.row(18).find("Logdir"), std::string::npos) << s.dump();
}

TEST(FileManagerScreen, StartAndEndRecordsInTheLog)
{
    session s(on_fixture("QV_LOGFILE=\"$HOME/qv.log\" QV_LOGLEVEL=3 qv -QV_SORTTYPE=3 . 'two words'; "
                         "echo status=$?"),
              sized(80, 25));
    // The second window's directory is not there: said before the lists show.
    ASSERT_TRUE(s.wait_for("two words: No such file or directory")) << s.dump();
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.press({"Escape"}));
    ASSERT_TRUE(s.wait_for("Path:")) << s.dump();
    EXPECT_NE(s.row(1).find("Sort:Size(Up)"), std::string::npos) << s.row(1);
    ASSERT_TRUE(s.press({"q"}));
    s.keys({"y"});
    ASSERT_TRUE(s.wait_for("status=0")) << s.dump();
    std::string text = screen::read_file(s.home() + "/qv.log");
    std::string pwd = dos_path(s.work() + "/list");
    EXPECT_NE(text.find("qv (0.1.0) starts; PWD=" + pwd + "; ARGS=\"-QV_SORTTYPE=3\" . \"two words\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("qv ends; PWD=" + pwd + "; STATUS=0"), std::string::npos) << text;
}

// Runs `qv` (after `prefix`) in the background of a shell that saves the
// terminal's settings before and after it; once the list shows, sends it
// `signal_number`.  "settings saved" follows the second record.
std::vector<std::string> signalled_run(const std::string& prefix)
{
    return on_fixture("stty -g > \"$HOME/../before\"; " + prefix + "qv & echo $! > \"$HOME/../pid\"; wait $!; " +
                      "echo status=$?; stty -g > \"$HOME/../after\" && echo settings saved");
}

// The terminal's settings after the program are those from before it; both
// records were made.
::testing::AssertionResult settings_restored(session& s)
{
    std::string before = screen::read_file(s.root() + "/before");
    std::string after = screen::read_file(s.root() + "/after");
    if (before.find(':') == std::string::npos)
        return ::testing::AssertionFailure() << "no settings recorded before the program: \"" << before << "\"";
    if (after != before)
        return ::testing::AssertionFailure() << "settings \"" << after << "\" after, \"" << before << "\" before";
    return ::testing::AssertionSuccess();
}

void send_signal_when_shown(session& s, int signal_number)
{
    ASSERT_TRUE(s.ready());
    std::string pid;
    for (int i = 0; i < 100 && pid.empty(); ++i) {
        usleep(20000);
        pid = screen::read_file(s.root() + "/pid");
    }
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(kill(std::stoi(pid), signal_number), 0);
}

TEST(FileManagerScreen, HangUpRestoresTheTerminalAndLogsTheEnd)
{
    session s(signalled_run("QV_LOGFILE=\"$HOME/qv.log\" QV_LOGLEVEL=3 "), sized(80, 25));
    send_signal_when_shown(s, SIGHUP);
    ASSERT_TRUE(s.wait_for("settings saved")) << s.dump();
    EXPECT_TRUE(s.wait_for("status=129", 0)) << s.dump();
    EXPECT_TRUE(settings_restored(s));
    std::string text = screen::read_file(s.home() + "/qv.log");
    EXPECT_NE(text.find("qv ends; PWD=" + dos_path(s.work() + "/list") + "; STATUS=129"), std::string::npos)
        << text;
}

// A crash (here a bad memory access, sent from outside) still gives the
// terminal back before the program dies of it.
TEST(FileManagerScreen, CrashRestoresTheTerminal)
{
    session s(signalled_run(""), sized(80, 25));
    send_signal_when_shown(s, SIGSEGV);
    ASSERT_TRUE(s.wait_for("settings saved")) << s.dump();
    // It died of the signal, not by an exit of its own.
    EXPECT_TRUE(s.wait_for("status=" + std::to_string(128 + SIGSEGV), 0)) << s.dump();
    EXPECT_TRUE(settings_restored(s));
}

}  // namespace
