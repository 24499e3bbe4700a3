// The editing operations under each key layout, the vi state machine,
// double-byte characters, the input area's room, history browsing and
// incremental search, and the protection of initial text.
#include <vector>

#include "lineedit/edit_fixture.h"

namespace {

using namespace keys;

using Editing = EditorTest;

TEST_F(Editing, EmacsLayout)
{
    const std::vector<edit_case> cases = {
        {"plain text", "abc\r", "abc"},
        {"C-B twice", "abc\x02\x02|\r", "a|bc"},
        {"C-A, then C-F", "abc\x01\x06|\r", "a|bc"},
        {"C-E after C-A", "abc\x01\x05|\r", "abc|"},
        {"C-D under the cursor", "abc\x01\x04\r", "bc"},
        {"C-K to the end", "abcdef\x01\x06\x06\x0b\r", "ab"},
        {"BS before the cursor", "abc\x02\x7f\r", "ac"},
        {"arrows", std::string("abc") + left + left + right + "|\r", "ab|c"},
        {"Home and End act as BEG and EOL", std::string("abc") + home + "|" + end + "|\r", "|abc|"},
        {"Delete key", std::string("abc") + home + del + "\r", "bc"},
        {"Ins toggles overwrite", std::string("abcd") + home + ins + "xy" + ins + "z\r", "xyzcd"},
        {"C-Q C-A inserts the control byte", "a\x11\x01" "b\r", "a\x01" "b"},
        {"C-V lower-cases and moves over", "ABC\x01\x16\x16\r", "abC"},
        {"C-Y upper-cases and moves over", "abc\x01\x19\x19|\r", "AB|c"},
        {"a control key without action inserts nothing", "ab\x14" "c\r", "abc"},
        {"C-G cancels", "abc\x07", "<cancelled>"},
        {"ESC cancels", "abc\x1b", "<cancelled>"},
    };
    run_cases(cases);
}

TEST_F(Editing, WordstarAndNoLayout)
{
    config.editmode = "wordstar";
    run_cases({
        {"C-S left, C-D right", "abc\x13\x13\x04|\r", "ab|c"},
        {"C-A to the start", "abc\x01|\r", "|abc"},
        {"C-F to the end", "abc\x01\x06|\r", "abc|"},
        {"C-G deletes", "abc\x01\x07\r", "bc"},
        {"C-Y deletes to the end", "abc\x01\x04\x19\r", "a"},
        {"C-V overwrites", "abc\x01\x16xy\r", "xyc"},
        {"C-W (Home) to the start", "abc\x17|\r", "|abc"},
    });
    config.editmode = "";
    run_cases({
        {"C-A and C-B do nothing", "abc\x01\x02|\r", "abc|"},
        {"arrows still move", std::string("abc") + left + "|\r", "ab|c"},
    });
}

TEST_F(Editing, ViStateMachine)
{
    config.editmode = "vi";
    run_cases({
        {"the first key is taken in insert state", "x\r", "x"},
        {"ESC moves left, x deletes", "abc\x1bx\r", "ab"},
        {"r replaces one character, then command state", "abc\x1bhrZi|\r", "a|Zc"},
        {"r then ESC replaces nothing", "abc\x1br\x1bi|\r", "ab|c"},
        {"0 and i", "abc\x1b" "0i|\r", "|abc"},
        {"$ onto the last character, a after it", "abc\x1b" "0$a|\r", "abc|"},
        {"x at the start", "abc\x1b" "0x\r", "bc"},
        {"D deletes to the end", "abc\x1b" "0lD\r", "a"},
        {"A appends", "abc\x1b" "0Ad\r", "abcd"},
        {"I inserts at the start", "abc\x1bId\r", "dabc"},
        {"R overwrites until ESC", "abcd\x1b" "0Rxy\x1bi|\r", "x|ycd"},
        {"l on the last character is refused", "abc\x1bli|\r", "ab|c"},
        {"SPACE moves right, BS left", "abc\x1b" "0  \x7f" "i|\r", "a|bc"},
        {"an unknown command key is refused", "abc\x1bqi|\r", "ab|c"},
        {"g and G act as BEG and EOL", "abc\x1bgi|\x1bGa!\r", "|abc!"},
        {"k/j with no history keep the line", "abc\x1bkji|\r", "ab|c"},
        {"arrows are refused in insert state", std::string("ab") + left + "|\r", "ab|"},
        {"C-V inserts the next key literally", "a\x16\x01\r", "a\x01"},
        {"ESC in command state cancels", "ab\x1b\x1b", "<cancelled>"},
        {"DEL at the end keeps the cursor on the last character", "abc\x1bxxi|\r", "|a"},
    });
}

TEST_F(Editing, DoubleByteCharactersAreNeverSplit)
{
    // "あ" 82 A0, "い" 82 A2 in CP932; typed as UTF-8.
    run_cases({
        {"LEFT moves over two bytes", "aあb\x02\x02|\r", "a|\x82\xa0" "b"},
        {"DEL deletes two bytes", "aあb\x01\x06\x04\r", "ab"},
        {"BS deletes two bytes", "aあ\x7f\r", "a"},
        {"a double-byte character overwrites two single ones", std::string("abc") + home + ins + "あ\r",
         "\x82\xa0" "c"},
        {"a single one overwrites a double-byte character", std::string("あい") + home + ins + "x\r",
         "x\x82\xa2"},
        {"case change leaves it alone", "あa\x01\x19\x19\r", "\x82\xa0" "A"},
    });
}

TEST_F(Editing, InitialTextAndCursor)
{
    EXPECT_EQ(edit_line("|\r", "> ", "abc", 1), "a|bc");
    EXPECT_EQ(edit_line("|\r", "> ", "abc", -1), "abc|");
    EXPECT_EQ(edit_line("|\r", "> ", "abc", 99), "abc|");
    // Without a prompt the text is a command line: names are protected.
    struct row {
        const char* initial;
        int cursor;
        const char* expected;
    };
    const row rows[] = {
        {"plain.txt", -1, "plain.txt|"},
        {"my file", -1, "\"my file\"|"},
        {"my file", 2, "\"my| file\""},
        {"100%", -1, "\"100%%\"|"},
        {"a$b", 0, "\"|a%$b\""},
        {"it's", 4, "\"it's\"|"},
    };
    for (const row& r : rows)
        EXPECT_EQ(edit_line("|\r", nullptr, r.initial, r.cursor), r.expected) << r.initial;
}

TEST_F(Editing, EnterInsertsTheCurrentFileQuoted)
{
    current_file_name = "a b.txt";
    EXPECT_EQ(edit_line("cp \x0f\r"), "cp \"a b.txt\"");
    current_file_name.clear();
    int before = bells();
    EXPECT_EQ(edit_line("cp \x0f\r"), "cp ");
    EXPECT_EQ(bells(), before + 1);
}

TEST_F(Editing, RefusedKeysRing)
{
    struct row {
        const char* name;
        std::string typed;
        int bells;
    };
    const std::vector<row> rows = {
        {"LEFT at the start", std::string(left) + "\r", 1},
        {"RIGHT at the end", std::string("a") + right + "\r", 1},
        {"BS at the start", "\x7f\r", 1},
        {"DEL at the end", "a\x04\r", 1},
        {"C-K at the end", "a\x0b\r", 1},
        {"TAB without a history kind", "a\t\r", 1},
        {"C-R without a history", "a\x12\r", 1},
        {"a function key", "a\x1b[11~\r", 1},
        {"plain typing", "abc\r", 0},
    };
    for (const row& r : rows) {
        int before = bells();
        edit_line(r.typed);
        EXPECT_EQ(bells() - before, r.bells) << r.name;
    }
}

// C-D (the terminal's end-of-file key) ends the input of the shell's dialogue
// only on an empty line; on text, and at every other prompt, it edits.
TEST_F(Editing, EndOfFileKeyOnlyEndsAnEmptyDialogueLine)
{
    struct row {
        const char* name;
        bool shell;
        bool dialogue;
        std::string typed;
        const char* expected;
    };
    const std::vector<row> rows = {
        {"empty dialogue line", true, true, "\x04", "<cancelled>"},
        {"emptied by BS first", true, true, "a\x7f\x04", "<cancelled>"},
        {"on text: deletes under the cursor", true, true, "abc\x01\x04\r", "bc"},
        {"on text, at its end: nothing", true, true, "abc\x04\r", "abc"},
        {"the shell's other prompts", true, false, "\x04x\r", "x"},
        {"the file manager's prompts", false, true, "\x04x\r", "x"},
    };
    for (const row& r : rows) {
        fake::tty.later.clear();
        shell_mode = r.shell;
        input_dialogue = r.dialogue;
        EXPECT_EQ(edit_line(r.typed), r.expected) << r.name;
        EXPECT_EQ(input_dialogue, 0) << r.name;
    }
    shell_mode = false;
}

// ---- the input area -------------------------------------------------------------

class Area : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        n_columns = 20;
        n_lastcolumn = 19;
        n_lines = 10;
        screen_mode_on();
    }
};

TEST_F(Area, ALineFillingTheAreaRefusesOneMoreKey)
{
    // One row of 19 columns, a prompt of 3: 15 characters and the cursor.
    input_row_count = 1;
    int before = bells();
    EXPECT_EQ(edit_line("abcdefghijklmnop\r", "P: "), "abcdefghijklmno");
    EXPECT_EQ(bells(), before + 1);
    // A double-byte character needs two columns: with 14 taken, it does not fit.
    input_row_count = 1;
    EXPECT_EQ(edit_line("abcdefghijklmnあ\r", "P: "), "abcdefghijklmn");
    // Two rows hold more, wrapping.
    input_row_count = 2;
    EXPECT_EQ(edit_line("abcdefghijklmnopqrstuvwxyz\r", "P: "), "abcdefghijklmnopqrstuvwxyz");
    // The requests hold for one call only.
    EXPECT_EQ(input_row_count, 0);
    EXPECT_EQ(input_row_request, 0);
}

TEST_F(Area, UpAndDownMoveBetweenRowsOfTheLine)
{
    // Rows of 19 columns and no prompt: row 0 is "a" and nine double-byte
    // characters (columns 1-18), row 1 "xyz".
    const std::string i = "\x82\xa2", u = "\x82\xa4";
    const std::string row0 = "a" + i + u + i + u + i + u + i + u + i;
    const std::string typed = "aいういういういういxyz";
    run_cases({
        {"UP keeps the column", typed + up + "|\r", "a" + i + "|" + row0.substr(3) + "xyz"},
        {"UP onto a second half lands on the first", typed + left + up + "|\r", "a|" + row0.substr(1) + "xyz"},
        {"DOWN to a shorter row stops at its end", typed + home + right + right + right + down + "|\r",
         row0 + "xyz|"},
    }, "");
}

// ---- history and incremental search ------------------------------------------

std::vector<std::string> history;  // newest first

int history_count(int kind) { return kind == 0 ? static_cast<int>(history.size()) : -1; }
const char* history_entry(int kind, int n)
{
    return kind == 0 && n >= 1 && n <= static_cast<int>(history.size()) ? history[static_cast<std::size_t>(n - 1)].c_str()
                                                                          : nullptr;
}

class History : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        editor_hooks.history_count = history_count;
        editor_hooks.history_entry = history_entry;
    }
    void expect(const std::vector<edit_case>& cases, int kind = 0)
    {
        for (const edit_case& c : cases) {
            fake::tty.later.clear();
            EXPECT_EQ(edit_line(c.typed, "> ", nullptr, -1, kind), c.expected) << c.name;
        }
    }
};

TEST_F(History, Steps)
{
    history = {"three", "two", "one"};
    expect({
        {"UP shows the newest", std::string("x") + up + "\r", "three"},
        {"the cursor ends after the entry", std::string("x") + up + "|\r", "three|"},
        {"UP to the oldest", std::string("x") + up + up + up + "\r", "one"},
        {"UP at the oldest keeps it", std::string("x") + up + up + up + up + "\r", "one"},
        {"DOWN back to the typed line", std::string("typed") + up + up + down + down + "\r", "typed"},
        {"DOWN at the typed line keeps it", std::string("typed") + down + "\r", "typed"},
        {"an entry can be edited", std::string("x") + up + up + "\x7f" "o\r", "two"},
    });
    // No history kind, or a history that does not exist: the line stays.
    expect({{"no history", std::string("x") + up + "\r", "x"}}, -1);
    expect({{"another history", std::string("x") + up + "\r", "x"}}, 1);
    int before = bells();
    expect({{"UP at the oldest", std::string("x") + up + up + up + up + "\r", "one"}});
    EXPECT_EQ(bells(), before + 1);
}

TEST_F(History, IncrementalSearch)
{
    history = {"make install", "ls -l", "make all"};
    expect({
        {"backward", "x\x12ma\r", "make install"},
        {"again finds the older one", "x\x12ma\x12\r", "make all"},
        {"the cursor after the match", "x\x12ls\x01|\r", "|ls -l"},
        {"the typed line is searched first", "mam\x12ma\r", "mam"},
        {"another key ends the search and runs", "x\x12ls\x05!\r", "ls -l!"},
        {"a failed search keeps the line", "x\x12zz\r", "x"},
        {"a further character keeps searching", "x\x12lz\x7f" "s\r", "ls -l"},
        {"forward after backward", "x\x12ma\x12\x13\r", "make install"},
    });
    // The failed search changes the prompt and rings.
    fake::tty.output.clear();
    int before = bells();
    expect({{"fail", "x\x12q\r", "x"}});
    EXPECT_EQ(bells(), before + 1);
    EXPECT_NE(fake::tty.output.find("Failed search back: q"), std::string::npos);
}

TEST_F(History, SearchBackspaceRemovesACharacter)
{
    // After "あ" and BS the search text is empty, so "b" finds "abc"; were
    // only a byte removed, a lone first byte would stay and nothing match.
    history = {"あ", "abc"};
    expect({{"BS after a double-byte character", "x\x12あ\x7f" "b\r", "abc"}});
}

// ---- one-line mode ---------------------------------------------------------------

// What a terminal shows of one-line output: CR, BS and text on one row.
std::string shown_row(const std::string& output)
{
    std::string row;
    std::size_t column = 0;
    for (char c : output) {
        if (c == '\r')
            column = 0;
        else if (c == '\n')
            row.clear(), column = 0;
        else if (c == '\b')
            column = column > 0 ? column - 1 : 0;
        else if (c != '\a') {
            if (column >= row.size())
                row.resize(column + 1, ' ');
            row[column++] = c;
        }
    }
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return row;
}

std::vector<std::string> snapshots;  // the output at each second of the key wait

TEST_F(Editing, OneLineModeScrollsSideways)
{
    set_variable_value("TERM", "dumb");
    n_columns = 20;
    n_lastcolumn = 19;
    // The text at once, C-A three seconds later, RET after three more; the
    // idle hook keeps the output of every second between.
    int64_t start = fake::now_ms;
    fake::tty.later = {{start + 100, "abcdefghijklmnopqrstuvwxyz"}, {start + 3000, "\x01"}, {start + 6000, "\r"}};
    snapshots.clear();
    fake::tty.output.clear();
    key_idle_hook = [] {
        snapshots.push_back(fake::tty.output);
        return 0;
    };
    char* line = input_line("> ", false, -1, nullptr, -1);
    key_idle_hook = nullptr;
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "abcdefghijklmnopqrstuvwxyz");
    checked_free(line);
    ASSERT_GE(snapshots.size(), 5u);
    // 17 columns after the prompt: the end of the text and the cursor in
    // view, then after C-A the beginning; only CR, BS and text written.
    EXPECT_EQ(shown_row(snapshots[1]), "> klmnopqrstuvwxyz");
    EXPECT_EQ(shown_row(snapshots[4]), "> abcdefghijklmnopq");
    EXPECT_EQ(fake::tty.output.find('\x1b'), std::string::npos);
}

}  // namespace
