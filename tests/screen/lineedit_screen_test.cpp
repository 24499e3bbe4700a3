// The line editor in a real terminal, through qv-edit-demo: editing on a
// terminal line with double-byte text and wrapping, the sideways-scrolling
// one-line mode, full screen with the vi layout, the history search, a line
// that outgrows the input rows, the yes/no question and the choice menu.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>

#include "screen/harness/screen.h"

namespace {

using screen::rows_are;
using screen::session;

screen::options sized(int columns, int lines, std::initializer_list<std::string> environment = {})
{
    screen::options o;
    o.columns = columns;
    o.lines = lines;
    o.environment = environment;
    return o;
}

// The editor discards type-ahead before a command, as a key repeat would
// overshoot: send command keys one at a time, each once the last was read.
void press(session& s, std::initializer_list<std::string> names) { ASSERT_TRUE(s.press(names)); }

void type(session& s, const std::string& text) { ASSERT_TRUE(s.type_in(text)); }

TEST(LineEditScreen, EditingOnATerminalLine)
{
    session s({"qv-edit-demo"}, sized(40, 10));
    ASSERT_TRUE(s.ready());
    type(s, "hello");
    press(s, {"Left", "Left"});
    type(s, "X");
    EXPECT_TRUE(rows_are(s, 0, {"> helXlo"})) << s.dump();
    press(s, {"Enter"});
    // Double-byte characters: LEFT and BS take whole characters.
    type(s, "あいう");
    press(s, {"Left", "BSpace"});
    press(s, {"Enter"});
    // A line longer than the row wraps onto the next one (39 columns a row).
    type(s, "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ");
    EXPECT_TRUE(rows_are(s, 4, {"> abcdefghijklmnopqrstuvwxyz0123456789A", "BCDEFGHIJ"})) << s.dump();
    // UP moves to the row above, at the same column.
    press(s, {"Up"});
    type(s, "_");
    press(s, {"Enter"});
    EXPECT_TRUE(rows_are(s, 0, {"> helXlo", "[helXlo]", "> あう", "[あう]"})) << s.dump();
    EXPECT_TRUE(rows_are(s, 6, {"[abcdefg_hijklmnopqrstuvwxyz0123456789AB", "CDEFGHIJ]"})) << s.dump();
    type(s, "q");
    press(s, {"Enter"});
    int status;
    ASSERT_TRUE(s.wait_exit(&status));
    EXPECT_EQ(status, 0);
}

TEST(LineEditScreen, OneLineModeScrollsSideways)
{
    for (const char* setting : {"QV_DUMBSHELL=1", "TERM=dumb"}) {
        session s({"qv-edit-demo"}, sized(30, 6, {setting}));
        ASSERT_TRUE(s.ready());
        type(s, "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ");
        // 29 columns: the prompt and the last 26 characters, the cursor after them.
        EXPECT_TRUE(rows_are(s, 0, {"> uvwxyz0123456789ABCDEFGHIJ"})) << setting << "\n" << s.dump();
        press(s, {"Home"});
        EXPECT_TRUE(rows_are(s, 0, {"> abcdefghijklmnopqrstuvwxyz0"})) << setting << "\n" << s.dump();
        press(s, {"Right", "Right"});
        type(s, "+");
        EXPECT_TRUE(rows_are(s, 0, {"> ab+cdefghijklmnopqrstuvwxyz"})) << setting << "\n" << s.dump();
        press(s, {"Enter"});
        EXPECT_TRUE(s.wait_for("[ab+cdefghijklmnopqrstuvwxyz0")) << setting << "\n" << s.dump();
    }
}

TEST(LineEditScreen, FullScreenViAndSearch)
{
    session s({"qv-edit-demo", "--screen", "--history=make all,ls -l"}, sized(40, 12, {"QV_EDITMODE=vi"}));
    ASSERT_TRUE(s.ready());
    // The prompt sits on the second last row, over the function-key line.
    EXPECT_TRUE(rows_are(s, 9, {"file09.txt", ">"})) << s.dump();
    type(s, "abc");
    press(s, {"Escape", "x", "Enter"});
    EXPECT_TRUE(rows_are(s, 0, {"[ab]"})) << s.dump();
    // Incremental search backward: the prompt becomes the search prompt.
    press(s, {"C-r"});
    type(s, "ma");
    EXPECT_TRUE(rows_are(s, 10, {"Search back: mamake all"})) << s.dump();
    type(s, "z");
    EXPECT_TRUE(rows_are(s, 10, {"Failed search back: mazmake all"})) << s.dump();
    press(s, {"BSpace", "Enter"});
    EXPECT_TRUE(rows_are(s, 0, {"[make all]"})) << s.dump();
    // The input rows were cleared after the line; the next prompt is there.
    EXPECT_TRUE(rows_are(s, 10, {">", ""})) << s.dump();
}

TEST(LineEditScreen, ALineOutgrowingTheInputRowsScrollsAndTheScreenIsRedrawn)
{
    session s({"qv-edit-demo", "--screen"}, sized(30, 10));
    ASSERT_TRUE(s.ready());
    // Two input rows hold 56 columns after the prompt; 80 characters need a
    // third: the screen scrolls up one row.
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "abcdefghi" + std::to_string(i);
    type(s, text);
    EXPECT_TRUE(rows_are(s, 7, {"> abcdefghi0abcdefghi1abcdefg", "hi2abcdefghi3abcdefghi4abcdef",
                                "ghi5abcdefghi6abcdefghi7"})) << s.dump();
    press(s, {"Enter"});
    // The edit reached into the list: the program drew its screen again
    // (the rows back in place), and the next prompt is on the input row.
    EXPECT_TRUE(rows_are(s, 3, {"file03.txt"})) << s.dump();
    EXPECT_TRUE(rows_are(s, 7, {"file07.txt", ">", ""})) << s.dump();
}

TEST(LineEditScreen, YesNoAndMenu)
{
    {
        session s({"qv-edit-demo", "--screen", "--yesno=Delete it?"}, sized(40, 10));
        ASSERT_TRUE(s.ready());
        EXPECT_TRUE(rows_are(s, 8, {"Delete it?[Y/N]"})) << s.dump();
        press(s, {"Right", "Enter"});
        EXPECT_TRUE(s.wait_for("answer: no")) << s.dump();
    }
    {
        session s({"qv-edit-demo", "--screen", "--menu"}, sized(40, 10));
        ASSERT_TRUE(s.ready());
        EXPECT_TRUE(rows_are(s, 8, {" Copy  Move  Link"})) << s.dump();
        // The current choice is in standout.
        EXPECT_NE(s.row(8, true).find("\x1b[7m Copy "), std::string::npos) << s.row(8, true);
        press(s, {"l"});
        EXPECT_TRUE(s.wait_for("choice: 2 value 3")) << s.dump();
    }
}

}  // namespace
