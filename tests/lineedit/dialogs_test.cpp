// The yes/no question, the choice menu in both forms, the warning line and
// the interrupt check, in full screen on the fake terminal.
#include <cerrno>
#include <cstring>
#include <vector>

#include "lineedit/edit_fixture.h"

namespace {

using namespace keys;

// Scripted keys drive the dialogs, and the tests check the return value, the bytes written and the
// keys left unread. Keys are queued before the call because the dialog reads them while it runs.
// SetUp empties the output after switching to full screen, so searches of it meet no setup bytes;
// the table tests also clear the queue or the output between rows, to keep one row out of the
// next.
class Dialogs : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        screen_mode_on();
        fake::tty.output.clear();
    }
};

TEST_F(Dialogs, YesNoAnswers)
{
    struct row {
        const char* name;
        std::string typed;
        int answer;
    };
    const std::vector<row> rows = {
        {"y", "y", 1},
        {"Y", "Y", 1},
        {"n", "n", 0},
        {"SPACE", " ", 0},
        {"ESC", "\x1b", 0},
        {"RET takes the selection, yes at first", "\r", 1},
        {"RIGHT selects no", std::string(right) + "\r", 0},
        {"LEFT selects yes again", std::string(right) + left + "\r", 1},
        {"other keys are ignored", "xq\r", 1},
    };
    for (const row& r : rows) {
        fake::tty.later.clear();
        type_keys(r.typed);
        EXPECT_EQ(ask_yes_no("Delete %k?", "f.txt"), r.answer) << r.name;
    }
    // vi layout: the letters are answers, not commands.
    config.editmode = "vi";
    type_keys("y");
    EXPECT_EQ(ask_yes_no("Delete %k?", "f.txt"), 1);
}

TEST_F(Dialogs, YesNoShowsTheQuestionOnTheInputRow)
{
    type_keys(std::string(right) + "\r");
    EXPECT_EQ(ask_yes_no(10), 0);
    // Row 24 of 25 (the second last), the catalog's text, the cursor on "N".
    const std::string text = "Remove the trailing blanks?[Y/N]";
    std::size_t at = fake::tty.output.find("\x1b[24;1H");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(fake::tty.output.find(text, at), std::string::npos) << fake::tty.output;
    // Terminal columns count from 1: the question fills 1 to 27, so "[" is 28, "Y" 29, "/" 30 and
    // "N" 31.
    EXPECT_NE(fake::tty.output.find("\x1b[24;31H"), std::string::npos);  // on "N"
}

TEST_F(Dialogs, LongQuestionIsCutInsideItsBrackets)
{
    // Of the 19 usable columns "[Y/N]" takes 5 and leaves 14. "Remove []?" needs 10 of those, so 4
    // remain for the name.
    n_columns = 20;
    n_lastcolumn = 19;
    type_keys("n");
    ask_yes_no("Remove [%k]?", "a-very-long-name.txt");
    // 14 columns for the question: the name gives way, the brackets stay.
    EXPECT_NE(fake::tty.output.find("Remove [a-ve]?[Y/N]"), std::string::npos) << fake::tty.output;
    // A double-byte character is not split.
    fake::tty.output.clear();
    type_keys("n");
    // Of the 4 columns "abc" takes 3; the next character needs 2, so it is dropped whole.
    ask_yes_no("Remove [%k]?", "abc\x82\xa0\x82\xa2\x82\xa4");
    EXPECT_NE(fake::tty.output.find("Remove [abc]?[Y/N]"), std::string::npos) << fake::tty.output;
}

TEST_F(Dialogs, YesNoShowsAHostileNameHarmlessly)
{
    // An OSC sequence would retitle the terminal, a status request make it
    // type its answer into the program.
    type_keys("n");
    EXPECT_EQ(ask_yes_no("Delete %k?", "a\x1b]2;owned\x07\x1b[6nb"), 0);
    EXPECT_NE(fake::tty.output.find("Delete a^[]2;owned^G^[[6nb?[Y/N]"), std::string::npos) << fake::tty.output;
    EXPECT_EQ(fake::tty.output.find("\x1b]"), std::string::npos);
    EXPECT_EQ(fake::tty.output.find("\x1b[6n"), std::string::npos);
    EXPECT_EQ(key_available(0), 0);
}

TEST_F(Dialogs, TrailingBlanksQuestion)
{
    // The last argument turns the question on, and the y or n after RET answers it. Without it RET
    // alone returns the line, blanks included.
    EXPECT_EQ(edit_line("ab  \ry", "> ", nullptr, -1, -1, true), "ab");
    EXPECT_EQ(edit_line("ab  \rn", "> ", nullptr, -1, -1, true), "ab  ");
    EXPECT_EQ(edit_line("ab  \r", "> ", nullptr, -1, -1, false), "ab  ");
}

// Values are one more than indexes, so a mix-up of the two shows. The empty entry still takes up
// index 2.
const menu_choice copy_choices[] = {{"C: Copy", 1}, {"M: Move", 2}, {"", 3}, {"Link", 4}};

TEST_F(Dialogs, SingleChoiceMenu)
{
    struct row {
        const char* name;
        std::string typed;
        int current;
        int index;
        int value;
    };
    // An index of -1 means ESC; -2 means the interrupt key or a key such as UP. RIGHT twice from 0
    // goes to 1, then over the empty 2 to 3.
    const std::vector<row> rows = {
        {"RET takes the current one", "\r", 1, 1, 2},
        {"a hot key accepts at once", "m", 0, 1, 2},
        {"hot keys in either case", "L", 0, 3, 4},
        {"RIGHT skips the empty choice", std::string(right) + right + "\r", 0, 3, 4},
        {"LEFT wraps round", std::string(left) + "\r", 0, 3, 4},
        {"RIGHT wraps round", std::string(right) + "\r", 3, 0, 1},
        {"ESC", "\x1b", 0, -1, -9},
        {"the interrupt key", "\x03", 0, -2, -9},
        {"another key ends it", std::string(up), 0, -2, -9},
        {"SPACE does nothing here", " \r", 0, 0, 1},
    };
    for (const row& r : rows) {
        fake::tty.later.clear();
        type_keys(r.typed);
        // No choice has the value -9, so finding it afterwards proves that a cancelled menu stored
        // nothing.
        int value = -9;
        EXPECT_EQ(select_choice(copy_choices, 4, r.current, &value), r.index) << r.name;
        EXPECT_EQ(value, r.value) << r.name;
    }
}

TEST_F(Dialogs, MenuShowsWordsAndFitsTheRow)
{
    type_keys("\r");
    int value;
    select_choice(copy_choices, 4, 0, &value);
    std::string out = fake::tty.output;
    EXPECT_NE(out.find(" Copy "), std::string::npos) << out;
    EXPECT_EQ(out.find("C: Copy"), std::string::npos) << out;
    EXPECT_NE(out.find(" Link "), std::string::npos) << out;
    // A narrow row shortens every choice; too narrow a row fails.
    n_columns = 14;
    fake::tty.output.clear();
    type_keys("\r");
    EXPECT_EQ(select_choice(copy_choices, 4, 0, &value), 0);
    EXPECT_NE(fake::tty.output.find(" Co "), std::string::npos) << fake::tty.output;
    n_columns = 8;
    // No key is queued here, so this -1 comes from the width, not from ESC.
    EXPECT_EQ(select_choice(copy_choices, 4, 0, &value), -1);
}

TEST_F(Dialogs, MarkingMenu)
{
    const char* const names[] = {"Alpha", "Beta", "Gamma"};
    bool marks[3] = {false, true, false};
    // SPACE marks Alpha, RIGHT twice reaches Gamma and g marks it. Unlike in the single choice, a
    // hot key does not end the menu; RET does.
    type_keys(std::string(" ") + right + right + "g" + "\r");
    EXPECT_EQ(select_choice(names, 3, 0, marks), 2);
    EXPECT_TRUE(marks[0]);
    EXPECT_TRUE(marks[1]);
    EXPECT_TRUE(marks[2]);
    // Marked choices carry a star.
    EXPECT_NE(fake::tty.output.find("*Beta"), std::string::npos);
    type_keys("b\x1b");
    EXPECT_EQ(select_choice(names, 3, 0, marks), -1);
    // The marks change in place, so the unmarking of Beta by b survives ESC.
    EXPECT_FALSE(marks[1]);
}

TEST_F(Dialogs, WarningTexts)
{
    struct row {
        const char* text;
        int message;
        int error;
        int errno_value;
        const char* shown;
    };
    const row rows[] = {
        {"f.txt", 0, 2, 0, "f.txt: No such file or directory"},
        {"f.txt", 0, -1, 13, "f.txt: Permission denied"},
        {"f.txt", 0, 0, 13, "f.txt"},
        {nullptr, 11, 0, 0, "Interrupted."},
        // A name's control characters are shown, never sent to the terminal.
        {"\x1b]0;owned\x07\x1b[6n", 0, 2, 0, "^[]0;owned^G^[[6n: No such file or directory"},
    };
    for (const row& r : rows) {
        fake::tty.output.clear();
        type_keys("x");
        errno = r.errno_value;
        show_warning(r.text, r.message, r.error);
        std::string out = fake::tty.output;
        // On the last row, with a bell, then the row cleared after the key.
        std::size_t at = out.find("\x1b[25;1H\x1b[K");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.compare(at + 10, std::strlen(r.shown), r.shown), 0) << out;
        EXPECT_NE(out.find('\a'), std::string::npos);
        EXPECT_EQ(out.rfind("\x1b[25;1H\x1b[K"), out.size() - 10) << out;
        EXPECT_EQ(key_available(0), 0) << "the key was taken";
        EXPECT_EQ(errno, r.errno_value);
    }
    // A long error text is cut to the row.
    n_columns = 19;
    fake::tty.output.clear();
    type_keys("x");
    show_warning("name", 0, 2);
    EXPECT_NE(fake::tty.output.find("name: No such file\x1b"), std::string::npos) << fake::tty.output;
}

TEST_F(Dialogs, InterruptCheck)
{
    struct row {
        const char* name;
        std::string pending;
        int extra_key;
        int result;
        int next_key;  // what the keyboard delivers afterwards (-1: nothing)
    };
    const std::vector<row> rows = {
        {"nothing typed", "", 0, 0, -1},
        {"the interrupt key", "\x03", 0, 1, -1},
        {"another key stays", "x", 0, 0, 'x'},
        {"a special key stays whole", up, 0, 0, KEY_UP},
        {"ESC as the extra key", "\x1b", KEY_ESC, 1, -1},
        {"ESC without it stays", "\x1b", 0, 0, KEY_ESC},
        {"a double-byte character stays whole", "あ", 0, 0, 0x82},
    };
    for (const row& r : rows) {
        fake::tty.later.clear();
        flush_keys();
        fake::tty.input = r.pending;
        // Let a lone ESC be told from a sequence.
        fake::now_ms += 1000;
        key_available(0);
        fake::now_ms += 1000;
        // This key arrives 100 ms from now, too late to count as pending; it is for the warning,
        // which waits for a key.
        type_keys("x");
        EXPECT_EQ(check_interrupt(r.extra_key), r.result) << r.name;
        if (r.next_key >= 0) {
            // A check that finds no interrupt must leave the key readable: UP comes back as one
            // KEY_UP, the double-byte character from its first CP932 byte, 0x82.
            EXPECT_EQ(read_key(0, 0), r.next_key) << r.name;
        }
        if (r.result == 1) {
            EXPECT_NE(fake::tty.output.find("Interrupted."), std::string::npos) << r.name;
        }
        fake::tty.output.clear();
    }
    // Waiting: a key that comes within the wait is seen.
    flush_keys();
    fake::tty.later = {{fake::now_ms + 50, "\x03"}, {fake::now_ms + 200, "x"}};  // x: the key the warning waits for
    // Without a wait the key due at 50 ms is not seen; a wait of 100 reaches it but not the x at
    // 200.
    EXPECT_EQ(check_interrupt(0), 0);
    EXPECT_EQ(check_interrupt(0, 100), 1);
}

}  // namespace
