// What the terminal receives: capabilities, colours, TAB expansion, the
// size query, the console's states and exits, and the output translation of
// Shift JIS and of the PC-9800 console's own sequences.
#include <gtest/gtest.h>

#include <string>

#include "host/console.h"
#include "term/fakes/fake_console.h"
#include "term/keyboard.h"
#include "term/terminal.h"

namespace {

// Output without the cursor-position queries, which are the terminal's business.
std::string without_queries(std::string out)
{
    // Each search starts again from the front after four bytes, the length of the query, are cut
    // out, and the loop ends when none is left.
    for (size_t at; (at = out.find("\x1b[6n")) != std::string::npos;)
        out.erase(at, 4);
    return out;
}

class Terminal : public ::testing::Test {
protected:
    // Raw mode stays off here, unlike in the keyboard tests, so each test that needs it turns it
    // on itself.
    void SetUp() override
    {
        fake::install();
        fake::start_terminal();
    }
    void TearDown() override { fake::uninstall(); }

    std::string written()
    {
        // Output may still be buffered, so it is flushed before it is taken. The record is then
        // emptied, and each call returns just what was sent since the one before.
        term_flush();
        std::string out = fake::tty.output;
        fake::tty.output.clear();
        return out;
    }
};

TEST_F(Terminal, CapabilitiesAsTheTerminalGetsThem)
{
    // The PC-9800 forms are translated on the way: cursor visibility to
    // ANSI, the function-key line and kanji modes to nothing.
    struct row {
        int cap;
        const char* bytes;
    };
    constexpr row rows[] = {
        {CAP_BEGIN_SCREEN, ""},           {CAP_END_SCREEN, ""},
        {CAP_SINGLE_BYTE, ""},            {CAP_DOUBLE_BYTE, ""},
        {CAP_CURSOR_NORMAL, "\x1b[?25h"}, {CAP_CURSOR_INVISIBLE, "\x1b[?25l"},
        {CAP_SAVE_CURSOR, "\x1b[s"},      {CAP_CLEAR_SCREEN, "\x1b[;H\x1b[2J"},
        {CAP_ATTR_OFF, "\x1b[m"},         {CAP_STANDOUT_ON, "\x1b[7m"},
        {CAP_CLEAR_EOL, "\x1b[K"},        {CAP_CLEAR_BOL, "\x1b[1K"},
        {CAP_DELETE_LINE, "\x1b[M"},      {CAP_CURSOR_UP, "\x1b[A"},
        {CAP_BELL, ""},                   {-1, ""},
        {CAP_COUNT, ""},
    };
    for (const row& r : rows) {
        // The rows with -1 and CAP_COUNT try both ends of the range: an index outside it has to
        // send nothing.
        put_cap(r.cap);
        EXPECT_EQ(written(), r.bytes) << r.cap;
    }
}

TEST_F(Terminal, ParameterisedCapabilities)
{
    EXPECT_EQ(put_cap_args(CAP_CURSOR_MOVE, 3, 12, 1), 0);
    EXPECT_EQ(written(), "\x1b[3;12H");
    // locate takes the column first and counts from 0, so (0, 24) becomes row 25, column 1.
    // put_cap_args above takes the row first and sends its numbers unchanged.
    locate(0, 24);
    EXPECT_EQ(written(), "\x1b[25;1H");
    // An empty capability writes nothing and tells the caller to fall back.
    EXPECT_EQ(put_cap_args(CAP_INSERT_CHAR, 1, 0, 1), -1);
    EXPECT_EQ(put_cap_args(46, 1, 0, 1), -1);
    EXPECT_EQ(written(), "");
    move_cursor_by(CAP_CURSOR_RIGHT_N, CAP_CURSOR_RIGHT, 4);
    EXPECT_EQ(written(), "\x1b[4C");
    // With the counted form empty, the move has to be made of single steps, so 3 gives the
    // one-column sequence three times.
    caps[CAP_CURSOR_RIGHT_N] = "";
    move_cursor_by(CAP_CURSOR_RIGHT_N, CAP_CURSOR_RIGHT, 3);
    EXPECT_EQ(written(), "\x1b[C\x1b[C\x1b[C");
    // caps is global and is not among the variables that stop_terminal resets, so the entry is put
    // back for later tests.
    caps[CAP_CURSOR_RIGHT_N] = default_caps[CAP_CURSOR_RIGHT_N];
}

TEST_F(Terminal, Colours)
{
    struct row {
        int color, reverse;
        const char* bytes;
    };
    // Plain colours add to 30 for the foreground and to 40 for the background: 3 gives 33, and 4
    // in reverse gives 44 under black text. Colour 0 in reverse takes white text, since black on
    // black could not be read. 8 and 9 stand for the terminal's own colours, 39 and 49.
    constexpr row rows[] = {
        {0, 1, "\x1b[37m\x1b[40m"},  // black highlighted: white on black
        {3, 0, "\x1b[33m"},          // only the foreground
        {4, 1, "\x1b[30m\x1b[44m"},
        {8, 0, "\x1b[39m"},          // the terminal's own foreground
        {9, 1, "\x1b[30m\x1b[49m"},  // ... and background
    };
    for (const row& r : rows) {
        change_color(r.color, r.reverse);
        EXPECT_EQ(written(), r.bytes) << r.color << "/" << r.reverse;
    }
    // Without the colour capabilities the plain SGR codes are used.
    caps[CAP_FOREGROUND] = "";
    caps[CAP_BACKGROUND] = "";
    // The fallback has to give the same form as the capabilities do: black text, then 40 + 2.
    change_color(2, 1);
    EXPECT_EQ(written(), "\x1b[30m\x1b[42m");
    caps[CAP_FOREGROUND] = default_caps[CAP_FOREGROUND];
    caps[CAP_BACKGROUND] = default_caps[CAP_BACKGROUND];
}

TEST_F(Terminal, TabExpansion)
{
    struct row {
        int column;  // 0-based start
        const char* text;
        const char* bytes;
    };
    // A TAB fills up to the next multiple of eight, 8 - column % 8 blanks: one from column 7,
    // eight from column 8. After "ab" it takes six, and after the "c" at column 8 seven. Two TABs
    // from column 2 take 6 + 8 = 14.
    constexpr row rows[] = {
        {7, "\t|", "\x1b[1;8H |"},           // column 8 (1-based): one blank
        {8, "\t|", "\x1b[1;9H        |"},    // column 9: eight blanks
        {0, "ab\tc\td", "\x1b[1;1Hab      c       d"},
        {2, "\t\t", "\x1b[1;3H              "},
        {0, "\x82\xa0\t.", "\x1b[1;1H\xe3\x81\x82      ."},  // a double-byte character is two columns
    };
    for (const row& r : rows) {
        locate(r.column, 0);
        put_string(r.text);
        // Expanding a TAB needs the cursor's column, which may be asked of the terminal, so the
        // queries are removed before the comparison.
        EXPECT_EQ(without_queries(written()), r.bytes) << r.text;
    }
    // A terminal that does not answer: column 1 is assumed.
    fake::tty.answers = false;
    locate(5, 0);
    put_string("\t|");
    std::string out = written();
    // The cursor really stands at 0-based column 5, where three blanks would reach the TAB stop.
    // Eight blanks show that the first column was assumed.
    EXPECT_NE(out.find("        |"), std::string::npos);
}

TEST_F(Terminal, CursorQueryReplies)
{
    struct row {
        std::string reply;
        int result, row, column;
    };
    // The last reply would also read as 24 and 80, since leading zeros do not change a number;
    // only its length makes it fail.
    const row rows[] = {
        {"\x1b[24;80R", 0, 24, 80},
        {"\x1b[1;1R", 0, 1, 1},
        {"\x1b[24R", -1, 0, 0},                               // one number only
        {"\x1b[" + std::string(40, '0') + "24;80R", -1, 0, 0},  // more than 44 characters
    };
    for (const row& r : rows) {
        fake::tty.reply = r.reply;
        int column = 0, row = 0;
        // substr(1) leaves the ESC out, so a failure message does not send a live sequence to the
        // screen of whoever runs the test.
        EXPECT_EQ(query_cursor(&column, &row), r.result) << r.reply.substr(1);
        if (r.result == 0) {
            EXPECT_EQ(row, r.row);
            EXPECT_EQ(column, r.column);
        }
        // A refused reply may leave bytes behind. The key queue and the fake's input are emptied
        // and the clock moves on five seconds, so the next row starts clear of this one.
        flush_keys();
        fake::now_ms += 5000;
        fake::tty.input.clear();
    }
}

TEST_F(Terminal, QueryOutsideRawModeIsRawForItsTime)
{
    // Otherwise the answer would be echoed and held back for a whole line.
    int column, row;
    fake::tty.raw_changes.clear();
    EXPECT_EQ(query_cursor(&column, &row), 0);
    // Raw mode goes on for the query and off again after it, exactly once each.
    EXPECT_EQ(fake::tty.raw_changes, (std::vector<int>{1, 0}));
    raw_mode_on(0);
    fake::tty.raw_changes.clear();
    EXPECT_EQ(query_cursor(&column, &row), 0);
    // When raw mode is already on, the query must leave it alone; switching it off afterwards
    // would end the caller's raw mode.
    EXPECT_TRUE(fake::tty.raw_changes.empty());
}

TEST_F(Terminal, ScreenSize)
{
    struct row {
        int lines, columns;
        bool answers, window_size;
        const char* message;
        int n_lines, n_columns;
    };
    // The limits passed below are 34 columns and 8 lines. A screen of exactly that size is
    // accepted and one less in either direction is refused, yet n_lines and n_columns are still
    // set to the size found.
    constexpr row rows[] = {
        {25, 80, true, true, nullptr, 25, 80},
        {8, 34, true, true, nullptr, 8, 34},
        {25, 33, true, true, "Column size too small", 25, 33},
        {7, 80, true, true, "Line size too small", 7, 80},
        {30, 100, false, true, nullptr, 30, 100},   // silent terminal: the host's window size
        {30, 100, false, false, nullptr, 25, 80},   // neither: the size stays as it was
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.columns);
        // Each row gets a fresh terminal, and install also resets the stored sizes, so no row can
        // pass on numbers left by the one before.
        fake::install();
        fake::start_terminal();
        fake::tty.lines = r.lines;
        fake::tty.columns = r.columns;
        fake::tty.answers = r.answers;
        fake::tty.has_window_size = r.window_size;
        // A position that is neither home nor a corner, so the check below can tell a restored
        // cursor from one left where the measuring put it.
        fake::tty.row = 3, fake::tty.column = 5;
        const char* message = check_screen_size(34, 8);
        EXPECT_STREQ(message, r.message);
        EXPECT_EQ(n_lines, r.n_lines);
        EXPECT_EQ(n_columns, r.n_columns);
        EXPECT_EQ(n_lastcolumn, r.n_columns - 1);
        // Without an answer the old position cannot be learned from the terminal, so there is
        // nothing to compare.
        if (r.answers) {  // the cursor went back where it was
            EXPECT_EQ(fake::tty.row, 3);
            EXPECT_EQ(fake::tty.column, 5);
        }
    }
}

TEST_F(Terminal, ModesAndRestoration)
{
    raw_mode_on(0);
    screen_mode_on();
    EXPECT_EQ(fake::tty.raw, 1);
    EXPECT_EQ(raw_level, 1);
    EXPECT_TRUE(term_flags & TERM_SCREEN_MODE);
    // Hides the cursor first, so that leaving raw mode has something to undo and entering it again
    // something to bring back.
    put_cap(CAP_CURSOR_INVISIBLE);
    std::string out = written();
    EXPECT_NE(out.find("\x1b[?2004h"), std::string::npos);  // paste mode with raw mode
    // A started program gets the terminal as found, with a visible cursor ...
    raw_mode_off();
    EXPECT_EQ(fake::tty.raw, 0);
    // The cursor is shown before paste mode goes off; the return to raw mode below sends the
    // opposite pair in the opposite order.
    EXPECT_EQ(written(), "\x1b[?25h\x1b[?2004l");
    // ... and the program gets its own state back.
    raw_mode_on(1);
    // The argument chooses the level: 0 gave raw_level 1 above, and 1 gives 2.
    EXPECT_EQ(raw_level, 2);
    EXPECT_EQ(written(), "\x1b[?2004h\x1b[?25l");
    // Every exit path: attributes off, cursor shown, paste mode off, tty as found.
    term_restore_at_exit();
    EXPECT_EQ(fake::tty.raw, 0);
    EXPECT_EQ(written(), "\x1b[m\x1b[?25h\x1b[?2004l");
    EXPECT_FALSE(term_flags & TERM_SCREEN_MODE);
    // A second call finds the modes already restored and repeats only the harmless attribute
    // reset, so exit paths that run one after the other do not undo anything twice.
    term_restore_at_exit();
    EXPECT_EQ(written(), "\x1b[m");
    EXPECT_EQ(fake::tty.raw, 0);
}

TEST_F(Terminal, SuppressedModesSendNothing)
{
    suppress_modes = 1;
    screen_mode_on();
    raw_mode_on(0);
    // The state is still tracked while the sequences are held back.
    EXPECT_EQ(function_line_state, 1);
    // The real sequence is translated to nothing on its way out, so a visible marker takes its
    // place; otherwise sent and not sent would look the same.
    caps[CAP_BEGIN_SCREEN] = "<begin>";
    set_function_line(0);
    set_function_line(1);
    EXPECT_EQ(written().find("<begin>"), std::string::npos);
    suppress_modes = 0;
    // Goes to 0 first so that the step to 1 is a real change of state.
    set_function_line(0);
    set_function_line(1);
    EXPECT_NE(written().find("<begin>"), std::string::npos);
    caps[CAP_BEGIN_SCREEN] = default_caps[CAP_BEGIN_SCREEN];
}

TEST_F(Terminal, FormattedOutput)
{
    // The result counts characters before TAB expansion: "n=42" and the TAB make 5, although the
    // TAB becomes four blanks on the screen.
    EXPECT_EQ(term_printf("%s=%d\t", "n", 42), 5);
    put_attr("hi", 1);
    // An empty string must not send an attribute pair: the text expected below runs straight from
    // the end of "hi" into the kanji.
    put_attr("", 1);
    put_kanji_attr("\x93\xfa", 0);
    put_newline();
    // Taken without term_flush, so everything up to the line end has to have reached the terminal
    // by now.
    std::string out = without_queries(fake::tty.output);
    EXPECT_NE(out.find("n=42    \x1b"), std::string::npos);
    EXPECT_NE(out.find("\x1b[7mhi\x1b[m\xe6\x97\xa5\r\n"), std::string::npos);
}

TEST(TerminalDeath, FatalRestoresAndExitsWithStatus2)
{
    fake::install();
    fake::start_terminal();
    raw_mode_on(0);
    screen_mode_on();
    // Set right before the call, because the message ends with the text for the current errno.
    errno = ENOENT;
    // The call runs in a child process, so its exit does not end the test run, and the parent
    // still has its own fake to take down. The pattern is a regular expression matched against the
    // child's stderr, hence the escaped parentheses.
    EXPECT_EXIT(term_fatal("opentty()"), ::testing::ExitedWithCode(2), "opentty\\(\\): No such file or directory");
    fake::uninstall();
}

// ---- the console's output translator ----------------------------------

std::string translate(std::initializer_list<std::string> writes, bool utf8 = true)
{
    host::output_translator t;
    t.utf8 = utf8;
    std::string out;
    // One translator takes all the pieces, so a lead byte or a sequence cut off at the end of one
    // write can be completed by the next.
    for (const std::string& w : writes)
        t.translate(reinterpret_cast<const unsigned char*>(w.data()), static_cast<long>(w.size()), out);
    return out;
}

TEST(OutputTranslation, ShiftJisToUtf8)
{
    struct row {
        const char* name;
        std::initializer_list<std::string> writes;
        const char* out;
    };
    // Box drawing, Greek and circled digits take two columns in Shift JIS but one here, so a blank
    // follows each to keep the columns lined up. A lead byte that gets no trail becomes "?", and
    // the byte after it is still handled on its own. Literals such as "\xfa" "b" are split because
    // a hex escape would otherwise swallow the letter.
    const row rows[] = {
        {"ASCII", {"abc\r\n"}, "abc\r\n"},
        {"kanji (wide)", {"\x93\xfa\x96\x7b"}, "\xe6\x97\xa5\xe6\x9c\xac"},
        {"half-width kana", {"\xb1"}, "\xef\xbd\xb1"},
        {"box drawing is padded", {"\x84\x9f|"}, "\xe2\x94\x80 |"},
        {"Greek is padded", {"\x83\x9f"}, "\xce\x91 "},
        {"circled digit is padded", {"\x87\x40"}, "\xe2\x91\xa0 "},
        {"trail byte 5C is not a backslash", {"\x83\x5c"}, "\xe3\x82\xbd"},
        {"lead byte ends a write", {"a\x93", "\xfa" "b"}, "a\xe6\x97\xa5" "b"},
        {"lead byte without trail", {"\x93\x1b[K"}, "?\x1b[K"},
        {"lead byte, then a control", {"\x93\n"}, "?\n"},
        {"no Unicode form", {"\x80"}, "?"},
    };
    for (const row& r : rows)
        EXPECT_EQ(translate(r.writes), r.out) << r.name;
}

TEST(OutputTranslation, ConsoleSequences)
{
    struct row {
        const char* name;
        std::initializer_list<std::string> writes;
        bool utf8;
        const char* out;
    };
    // An ESC inside an unfinished sequence lets the collected bytes out unchanged and starts a new
    // one. The last row shows that the flag governs only the characters: the kanji bytes pass as
    // they are, while the cursor and kanji-mode sequences are still translated.
    const row rows[] = {
        {"hide cursor", {"\x1b[>5h"}, true, "\x1b[?25l"},
        {"show cursor", {"\x1b[>5l"}, true, "\x1b[?25h"},
        {"function-key line", {"a\x1b[>1h" "b\x1b[>1l"}, true, "ab"},
        {"kanji modes", {"\x1b)3x\x1b)0"}, true, "x"},
        {"split sequence", {"\x1b[", ">5", "h."}, true, "\x1b[?25l."},
        {"other sequences pass", {"\x1b[2;3H\x1b(B\x1b" "7"}, true, "\x1b[2;3H\x1b(B\x1b" "7"},
        {"unfinished sequence before ESC", {"\x1b[3\x1b[>5l"}, true, "\x1b[3\x1b[?25h"},
        {"no conversion without UTF-8", {"\x93\xfa\x1b[>5h\x1b)3"}, false, "\x93\xfa\x1b[?25l"},
    };
    for (const row& r : rows)
        EXPECT_EQ(translate(r.writes, r.utf8), r.out) << r.name;
}

}  // namespace
