// The file manager used as a person uses it: faults met by driving the real
// program in a terminal, each kept here once fixed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "screen/harness/screen.h"

namespace {

using screen::session;

screen::options sized(int columns, int lines)
{
    screen::options o;
    o.columns = columns;
    o.lines = lines;
    return o;
}

// A directory of 60 files: more than one page at every size used here.
std::vector<std::string> on_many_files()
{
    return {"sh", "-c", "mkdir many && cd many && for i in $(seq 10 69); do : > file$i; done && exec qv"};
}

bool has(const std::string& row, const std::string& text) { return row.find(text) != std::string::npos; }

// A change of size while a question, a menu, a warning or the attribute
// dialog waits: the screen is laid out for the new size at once, the dialog
// stays on its row of the new screen, and when it is answered the
// function-key line and the list sit where the new size puts them.
TEST(FileManagerUsage, ChangeOfSizeUnderADialogLaysTheScreenOut)
{
    struct dialog_case {
        const char* what;
        std::vector<std::string> open;  // keys that bring the dialog up
        const char* shown;              // its text
        const char* answer;             // the key that ends it
    };
    const dialog_case cases[] = {
        {"yes/no question", {"q"}, "Quit the file manager?[Y/N]", "n"},
        {"choice menu", {"s"}, "Ext", "Escape"},
        {"warning", {"l", "/no-such-dir", "Enter"}, "\\no-such-dir: No such file or directory", "Down"},
        {"attribute dialog", {"Down", "Down", "a"}, "ESC: cancel", "Escape"},
    };
    for (const dialog_case& c : cases) {
        SCOPED_TRACE(c.what);
        session s(on_many_files(), sized(80, 25));
        ASSERT_TRUE(s.ready());
        for (const std::string& key : c.open)
            ASSERT_TRUE(key.size() > 1 && key[0] == '/' ? s.type_in(key) : s.press({key}));
        ASSERT_TRUE(s.wait_for(c.shown, 0)) << s.dump();
        ASSERT_TRUE(s.resized(60, 20));
        std::vector<std::string> rows = s.capture();
        ASSERT_EQ(rows.size(), 20u);
        // Laid out again while the dialog waits: the title fits the new width,
        // the list stops above the function-key row, the dialog is still up.
        EXPECT_TRUE(has(rows[0], "QV:")) << s.dump();
        EXPECT_TRUE(has(rows[16], "file")) << s.dump();
        EXPECT_FALSE(has(rows[17], "file")) << s.dump();
        bool dialog_shown = false;
        for (int r = 17; r < 20; ++r)
            dialog_shown = dialog_shown || has(rows[static_cast<size_t>(r)], c.shown);
        EXPECT_TRUE(dialog_shown) << s.dump();
        ASSERT_TRUE(s.press({c.answer}));
        rows = s.capture();
        EXPECT_TRUE(has(rows[18], "Logd")) << s.dump();
        EXPECT_FALSE(has(rows[17], "file")) << s.dump();
        EXPECT_TRUE(has(rows[2], "Path:")) << s.dump();
    }
}

// Words of the command line that are not ASCII name the directory or the
// file they spell, relative or absolute; a name that is not valid UTF-8 is
// the entry the list shows under its alias; a start directory that cannot
// be entered is said, not passed over.
TEST(FileManagerUsage, StartArgumentsThatAreNotAscii)
{
    struct start_case {
        const char* what;
        const char* arguments;  // for sh, after "exec qv"
        int row;
        const char* shown;
    };
    const start_case cases[] = {
        {"relative directory", "dir/日本語ディレクトリ", 2, "\\dir\\日本語ディレクトリ"},
        {"absolute directory", "\"$PWD/dir/日本語ディレクトリ\"", 2, "\\dir\\日本語ディレクトリ"},
        {"file takes the cursor", "表示.txt", 24, " 表示.txt"},
        {"file in a directory", "dir/名前.txt", 24, " 名前.txt"},
        {"name not in UTF-8", "\"$(printf 'mv\\376\\377bad.txt')\"", 24, " MV__BA~1.TXT"},
        {"missing directory", "dir/無い", 24, "dir\\無い: No such file or directory"},
        {"a file taken for a directory", "表示.txt/x", 24, "表示.txt: Not a directory"},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.what);
        session s({"sh", "-c",
                   std::string("mkdir -p dir/日本語ディレクトリ && "
                               ": > 表示.txt && : > dir/名前.txt && : > \"$(printf 'mv\\376\\377bad.txt')\" && exec qv ") +
                       c.arguments},
                  sized(80, 25));
        ASSERT_TRUE(s.ready());
        EXPECT_TRUE(has(s.row(c.row), c.shown)) << s.dump();
    }
}

// Each directory word opens its own window, the Japanese one too.
TEST(FileManagerUsage, ThirdWindowOnAJapaneseDirectory)
{
    session s({"sh", "-c", "mkdir a b 日本語 && exec qv a b 日本語"}, sized(80, 25));
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(has(s.row(2), "\\work\\a")) << s.dump();
    ASSERT_TRUE(s.press({"^"}));
    ASSERT_TRUE(has(s.row(2), "\\work\\b")) << s.dump();
    ASSERT_TRUE(s.press({"^"}));
    EXPECT_TRUE(has(s.row(2), "\\work\\日本語")) << s.dump();
}

// The header's sort name keeps to its field: every key in both orders, in
// both catalogs, at the narrowest width that shows it, at 80 and at 132
// columns, is the whole name followed by at least one blank before "Find:".
TEST(FileManagerUsage, SortNameKeepsToItsField)
{
    struct sort_choice {
        std::initializer_list<std::string> keys;  // after "s"
        const char* english;
        const char* japanese;
    };
    const sort_choice choices[] = {
        {{"N", "D"}, "Name(Down)", "名前(降順)"},     {{"E", "A"}, "Ext(Up)", "拡張子(昇順)"},
        {{"E", "D"}, "Ext(Down)", "拡張子(降順)"},    {{"S", "D"}, "Size(Down)", "サイズ(降順)"},
        {{"D", "D"}, "Date(Down)", "日付(降順)"},     {{"L", "A"}, "Length(Up)", "長さ(昇順)"},
        {{"L", "D"}, "Length(Down)", "長さ(降順)"},   {{"U"}, "Unsorted", "整列なし"},
        {{"N", "A"}, "Name(Up)", "名前(昇順)"},
    };
    struct screen_case {
        int columns, lines;
        bool japanese;
    };
    for (const screen_case& c : {screen_case{58, 25, false}, screen_case{80, 25, false}, screen_case{132, 40, false},
                                 screen_case{58, 25, true}, screen_case{80, 25, true}}) {
        SCOPED_TRACE(std::to_string(c.columns) + (c.japanese ? " columns, Japanese" : " columns, English"));
        screen::options o = sized(c.columns, c.lines);
        if (c.japanese)
            o.environment.push_back("QV_MESSAGELANG=ja");
        session s({"sh", "-c", "mkdir d && cd d && : > a.txt && exec qv"}, o);
        ASSERT_TRUE(s.ready());
        for (const sort_choice& choice : choices) {
            const std::string name = c.japanese ? choice.japanese : choice.english;
            SCOPED_TRACE(name);
            ASSERT_TRUE(s.press({"s"}));
            for (const std::string& key : choice.keys)
                ASSERT_TRUE(s.press({key}));
            std::string row = s.row(1);
            size_t sort = row.find("Sort:"), find = row.find("Find:");
            ASSERT_NE(sort, std::string::npos) << s.dump();
            ASSERT_NE(find, std::string::npos) << s.dump();
            std::string field = row.substr(sort + 5, find - sort - 5);
            EXPECT_EQ(field.substr(0, name.size()), name) << s.dump();
            EXPECT_GT(field.size(), name.size()) << s.dump();
            EXPECT_EQ(field.find_first_not_of(' ', name.size()), std::string::npos) << s.dump();
        }
    }
}

// Moving the last entry of the list leaves the cursor at the end of the
// list, on the entry that is now the last, whether it went alone (MOVE_FILE,
// MOVE_TREE) or with the marks.
TEST(FileManagerUsage, CursorStaysAtTheEndAfterMovingTheLastEntry)
{
    struct move_case {
        const char* what;
        std::initializer_list<std::string> keys;  // from the list's end, before the destination
        bool typed;                                 // the destination typed (else chosen in the tree)
        const char* cursor;                         // the file information row's name
        bool completion;                            // "Move completed." waits for a key
    };
    const move_case cases[] = {
        {"MOVE_FILE", {"m"}, true, " c", false},
        {"MOVE_TREE, dst chosen in the tree", {"M", "D"}, false, " c", false},
        {"the marked last two", {"Up", "Space", "Space", "m"}, true, " b", true},
    };
    for (const move_case& c : cases) {
        SCOPED_TRACE(c.what);
        session s({"sh", "-c", "mkdir w dst && cd w && for f in a b c d; do : > $f; done && exec qv -QV_SORTTYPE=1"},
                  sized(80, 25));
        ASSERT_TRUE(s.ready());
        ASSERT_TRUE(s.press({">"}));
        ASSERT_TRUE(has(s.row(24), " d")) << s.dump();
        for (const std::string& key : c.keys)
            ASSERT_TRUE(s.press({key}));
        if (c.typed) {
            ASSERT_TRUE(s.type_in("../dst"));
        }
        s.keys({"Enter"});
        if (c.completion) {
            ASSERT_TRUE(s.wait_for("Move completed.")) << s.dump();
            ASSERT_TRUE(s.taken());
            ASSERT_TRUE(s.press({"Escape"}));
        } else {
            ASSERT_TRUE(s.wait_until([&] { return access((s.work() + "/dst/d").c_str(), F_OK) == 0; })) << s.dump();
            ASSERT_TRUE(s.taken());
        }
        std::string info = s.row(24);
        EXPECT_EQ(info.substr(info.size() - 2), c.cursor) << s.dump();
    }
}

// Warnings say what failed in words of their own: a copy onto a hard link
// of the same file and a copy into a directory that takes no new file
// name the target, a directory typed for LOG_DIR that is a file is "Not a
// directory", and the texts of the Japanese catalog come out just as well.
// A typed destination shows in the program's form, with "\\" throughout.
TEST(FileManagerUsage, WarningsSayWhatFailed)
{
    struct warning_case {
        const char* what;
        const char* key;
        const char* typed;
        bool japanese;
        const char* conflict;  // the conflict question's name, answered with Overwrite
        const char* shown;
    };
    const warning_case cases[] = {
        {"copy onto a hard link", "c", "dst", false, "[dst\\a.txt]",
         "dst\\a.txt: Source and target are one file (a hard link)"},
        {"typed with \"/\", shown with \"\\\"", "c", "../work/dst", false, "[..\\work\\dst\\a.txt]",
         "..\\work\\dst\\a.txt: Source and target are one file"},
        {"copy into a directory that takes no new file", "c", "/sys", false, nullptr, "\\sys\\a.txt: Permission denied"},
        {"LOG_DIR onto a file", "l", "dst/a.txt", false, nullptr, "dst\\a.txt: Not a directory"},
        {"copy onto a hard link, Japanese", "c", "dst", true, "[dst\\a.txt]", "dst\\a.txt: 複写元と複写先は同じファイルです"},
        {"LOG_DIR onto a file, Japanese", "l", "dst/a.txt", true, nullptr, "dst\\a.txt: ディレクトリではありません"},
    };
    for (const warning_case& c : cases) {
        SCOPED_TRACE(c.what);
        screen::options o = sized(80, 25);
        if (c.japanese)
            o.environment.push_back("QV_MESSAGELANG=ja");
        session s({"sh", "-c", "mkdir dst && echo text > a.txt && ln a.txt dst/a.txt && exec qv -QV_SORTTYPE=1 a.txt"}, o);
        ASSERT_TRUE(s.ready());
        ASSERT_TRUE(has(s.row(24), " a.txt")) << s.dump();
        ASSERT_TRUE(s.press({c.key}));
        ASSERT_TRUE(s.type_in(c.typed));
        s.keys({"Enter"});
        if (c.conflict) {
            ASSERT_TRUE(s.wait_for(c.conflict)) << s.dump();
            ASSERT_TRUE(s.taken());
            s.keys({"O"});
        }
        ASSERT_TRUE(s.wait_for(c.shown)) << s.dump();
    }
}

// A message that ends a file operation stands alone: the conflict question
// and its menu, and the walked directory of a tree walk, are gone from the
// rows above it.  The size message after a shrink is alone on the screen.
TEST(FileManagerUsage, NoStaleRowsUnderMessages)
{
    struct message_case {
        const char* what;
        std::initializer_list<std::string> keys;  // up to the typed text
        const char* typed;
        std::initializer_list<std::string> answer;  // after the text and Enter, once the first is asked
        const char* asked;
        const char* message;
    };
    const message_case cases[] = {
        {"conflict menu, then the completion", {"+", "c"}, "dst", {"O"}, "already exists.", "Copy completed."},
        {"walked directory under Not found.", {"F"}, "zzz", {}, nullptr, "Not found."},
    };
    for (const message_case& c : cases) {
        SCOPED_TRACE(c.what);
        session s({"sh", "-c", "mkdir -p dst/sub && echo a > a && echo b > b && cp a dst/a && exec qv -QV_SORTTYPE=1"},
                  sized(80, 25));
        ASSERT_TRUE(s.ready());
        for (const std::string& key : c.keys)
            ASSERT_TRUE(s.press({key}));
        ASSERT_TRUE(s.type_in(c.typed));
        s.keys({"Enter"});
        if (c.asked) {
            ASSERT_TRUE(s.wait_for(c.asked)) << s.dump();
            ASSERT_TRUE(s.taken());
            for (const std::string& key : c.answer)
                s.keys({key});
        }
        ASSERT_TRUE(s.wait_for(c.message)) << s.dump();
        EXPECT_EQ(s.row(22), "") << s.dump();
        EXPECT_EQ(s.row(23), "") << s.dump();
    }

    session s({"sh", "-c", "exec qv . ."}, sized(80, 25));
    ASSERT_TRUE(s.ready());
    s.resize(80, 7);
    ASSERT_TRUE(s.wait_for("Line size is too small for operation.")) << s.dump();
    s.resize(60, 6);
    ASSERT_TRUE(s.wait_until([&] { return s.capture().size() == 6 && s.row(0) == "Line size is too small for operation."; }))
        << s.dump();
    for (const std::string& row : s.capture())
        EXPECT_TRUE(row.empty() || row.rfind("Line size", 0) == 0 || row.rfind("Terminate", 0) == 0) << s.dump();
}

// A copy or move of a name the program shows under its alias (not valid
// UTF-8, or a character without a CP932 form) makes the target under the
// source's own host name, in another directory and on another drive.
TEST(FileManagerUsage, CopyAndMoveKeepTheHostName)
{
    const std::string bad = "mv\xfe\xff" "bad.txt", foreign = "cp-\xc3\xa4\xe2\x82\xac.txt";  // "cp-ä€.txt"
    struct name_case {
        const char* what;
        std::string name;  // host name of the source
        const char* key;
        const char* destination;
        const char* where;  // below the work directory
    };
    const name_case cases[] = {
        {"move, not UTF-8, another directory", bad, "m", "new1", "new1/"},
        {"copy, not UTF-8, another drive", bad, "c", "d:\\", "other/"},
        {"copy, no CP932 form, another directory", foreign, "c", "new1", "new1/"},
        {"move, no CP932 form, another drive", foreign, "m", "d:\\", "other/"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.what);
        session s({"sh", "-c",
                   "mkdir new1 other && printf x > \"$(printf 'mv\\376\\377bad.txt')\" && printf y > 'cp-ä€.txt' && "
                   "QVDRIVES=\"C=/;D=$PWD/other\" exec qv \"$0\"",
                   c.name},
                  sized(80, 25));
        ASSERT_TRUE(s.ready());
        ASSERT_TRUE(has(s.row(24), "~1.TXT")) << s.dump();  // the cursor on it, shown by its alias
        ASSERT_TRUE(s.press({c.key}));
        ASSERT_TRUE(s.type_in(c.destination));
        s.keys({"Enter"});
        std::string made = s.work() + "/" + c.where + c.name;
        ASSERT_TRUE(s.wait_until([&] { return access(made.c_str(), F_OK) == 0; })) << s.dump();
        ASSERT_TRUE(s.taken());
        EXPECT_EQ(access((s.work() + "/" + c.name).c_str(), F_OK) == 0, std::string(c.key) == "c") << s.dump();
    }
}

// The tree view's letter jump writes only what changed; what it leaves on
// the screen is what a whole redraw (C-L) shows, Japanese names included.
TEST(FileManagerUsage, TreeLetterJumpLeavesTheScreenAWholeRedrawShows)
{
    session s({"sh", "-c",
               "mkdir big && cd big && for l in a b c d e f g h; do for n in 1 2 3 4 5 6; do mkdir -p $l$n/sub; done; "
               "mkdir ${l}日本語$l; : > $l$n/file; done && cd a1 && exec qv"},
              sized(80, 25));
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.press({"t"}));
    for (const char* letter : {"D", "H", "B", "G", "A", "E", "C"}) {
        SCOPED_TRACE(letter);
        ASSERT_TRUE(s.press({letter}));
        std::vector<std::string> jumped = s.capture(true);  // the highlight too
        ASSERT_TRUE(s.press({"C-l"}));
        std::vector<std::string> redrawn = s.capture(true);
        // The title row holds the clock, which may pass a minute in between.
        ASSERT_FALSE(jumped.empty() || redrawn.empty());
        jumped.erase(jumped.begin());
        redrawn.erase(redrawn.begin());
        EXPECT_EQ(jumped, redrawn);
    }
    ASSERT_TRUE(s.press({"Escape"}));
}

}  // namespace
