// The customizer on the screen: settings of several kinds changed on its
// pages, a key bound, a launcher added, everything saved to ~/qv2.rc and in
// force in a fresh program that reads that file and writes it again byte
// for byte; Cancel and Clear of the changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "screen/harness/screen.h"

namespace {

using screen::session;

screen::options settings()
{
    screen::options o;
    o.clock = 999999960;
    return o;
}

// Writes the start-up file and the files, then becomes the file manager.
std::vector<std::string> with_startup(const std::string& startup, const std::string& files)
{
    return {"sh", "-c", "cat > \"$HOME/qv2.rc\" <<'EOF'\n" + startup + "EOF\n" + files + " && exec qv"};
}

const char* const files = "head -c 400 /dev/zero > data.xyz && head -c 300 /dev/zero > big.dat && "
                          "head -c 200 /dev/zero > mid.dat && head -c 100 /dev/zero > small.dat";

bool on_screen(session& s, const std::string& text)
{
    for (const std::string& row : s.capture())
        if (row.find(text) != std::string::npos)
            return true;
    return false;
}

// The row of the screen that begins with " LABEL" (a row of a page), or "".
std::string page_row(session& s, const std::string& label)
{
    for (const std::string& row : s.capture())
        if (row.rfind(" " + label + " ", 0) == 0)
            return row;
    return "";
}

// N presses of one key, each read before the next.
::testing::AssertionResult repeat(session& s, const std::string& key, int n)
{
    for (int i = 0; i < n; ++i)
        if (auto result = s.press({key}); !result)
            return result;
    return ::testing::AssertionSuccess();
}

// Into the customizer, on page PAGE (0-6), the cursor on its first row.
::testing::AssertionResult open_page(session& s, int page)
{
    if (auto result = s.press({"E"}); !result)
        return result;
    if (!on_screen(s, "/Variables/Key binds/Key map/Launchers/Archivers/Drives/Files"))
        return ::testing::AssertionFailure() << "no customizer:\n" << s.dump();
    return repeat(s, "Right", page);
}

// On the page of file actions: Save of every category ("~\qv2.rc" is
// offered; a TAIL replaces its last four characters).
::testing::AssertionResult save(session& s, const std::string& tail)
{
    for (auto step : {repeat(s, "Down", 3), s.press({"Enter"}), s.press({"Enter"})})
        if (!step)
            return step;
    if (!tail.empty()) {
        if (auto r = repeat(s, "BSpace", 4); !r)
            return r;
        if (auto r = s.type_in(tail); !r)
            return r;
    }
    return s.press({"Enter"});
}

TEST(CustomizerScreen, ChangesSavedAreInForceInAFreshProgramThatWritesTheSameFile)
{
    session s({"sh", "-c", std::string(files) + " && exec qv"}, settings());  // no start-up file yet
    ASSERT_TRUE(s.ready()) << s.dump();
    ASSERT_TRUE(open_page(s, 0)) << s.dump();
    // A sort type: size, descending, reset on a change of directory.
    ASSERT_TRUE(s.press({"Down", "Enter", "S", "D", "Enter"})) << s.dump();
    EXPECT_NE(page_row(s, "SORTTYPE").find(" 11"), std::string::npos) << s.dump();
    // A count typed in.
    ASSERT_TRUE(repeat(s, "Down", 7));
    ASSERT_TRUE(s.press({"Enter", "BSpace", "BSpace"}));
    ASSERT_TRUE(s.type_in("16"));
    ASSERT_TRUE(s.press({"Enter"}));
    EXPECT_NE(page_row(s, "MINFILENAME").find(" 16"), std::string::npos) << s.dump();
    // A flag from its menu.
    ASSERT_TRUE(repeat(s, "Down", 16));
    ASSERT_TRUE(s.press({"Enter", "Y"}));
    EXPECT_NE(page_row(s, "SIZEINFO").find(" 1"), std::string::npos) << s.dump();
    // One entry of the palette: directories in red.
    ASSERT_TRUE(repeat(s, "Down", 3));
    ASSERT_TRUE(s.press({"Enter", "Down", "Down", "Enter", "R"})) << s.dump();
    EXPECT_NE(page_row(s, "Directories").find("Red"), std::string::npos) << s.dump();
    ASSERT_TRUE(s.press({"Escape"}));
    EXPECT_NE(page_row(s, "ANSIPALETTE").find("89124351888"), std::string::npos) << s.dump();

    // F2 bound to a command line, with its description.
    ASSERT_TRUE(s.press({"Right"}));
    ASSERT_TRUE(repeat(s, "Down", 7));
    ASSERT_TRUE(s.press({"Enter", "End", "Up", "Enter"})) << s.dump();
    ASSERT_TRUE(s.type_in("echo %C > bound.txt"));
    ASSERT_TRUE(s.press({"Enter", "n"}));
    ASSERT_TRUE(repeat(s, "BSpace", 4));
    ASSERT_TRUE(s.type_in("Echo"));
    ASSERT_TRUE(s.press({"Enter"}));
    EXPECT_NE(page_row(s, "F2").find("echo %C > bound.txt  :Echo"), std::string::npos) << s.dump();

    // A launcher for ".xyz".
    ASSERT_TRUE(repeat(s, "Right", 2));
    ASSERT_TRUE(s.press({"End", "Enter"}));
    ASSERT_TRUE(s.type_in(".xyz"));
    ASSERT_TRUE(s.press({"Enter", "n"}));
    ASSERT_TRUE(s.type_in("echo %C > launched.txt"));
    ASSERT_TRUE(s.press({"Enter", "n"}));
    EXPECT_NE(page_row(s, ".xyz").find("echo %C > launched.txt"), std::string::npos) << s.dump();

    ASSERT_TRUE(repeat(s, "Right", 3));
    ASSERT_TRUE(save(s, ""));
    std::string saved = screen::read_file(s.home() + "/qv2.rc");
    ASSERT_NE(saved.find("# configurations by customizer\n"), std::string::npos) << saved;
    for (const char* line : {"\nSORTTYPE=11\n", "\nMINFILENAME=16\n", "\nSIZEINFO=1\n", "\nANSIPALETTE=89124351888\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << saved;

    // A fresh program with that file.
    session fresh(with_startup(saved, files), settings());
    ASSERT_TRUE(fresh.ready()) << fresh.dump();
    std::string list = fresh.dump();
    std::size_t big = list.find("big.dat"), mid = list.find("mid.dat"), small = list.find("small.dat");
    EXPECT_TRUE(big < mid && mid < small && small != std::string::npos) << "sorted by size, largest first\n" << list;
    EXPECT_NE(fresh.row(23).find("Echo"), std::string::npos) << list;
    EXPECT_TRUE(on_screen(fresh, "Sort:Size")) << list;
    // The cursor on the largest file: F2 runs the line, RET the launcher.
    for (int i = 0; i < 4 && fresh.row(24).find("data.xyz") == std::string::npos; ++i)
        ASSERT_TRUE(fresh.press({"Down"}));
    ASSERT_NE(fresh.row(24).find("data.xyz"), std::string::npos) << fresh.dump();
    fresh.keys({"F2"});
    ASSERT_TRUE(fresh.wait_until([&] { return screen::read_file(fresh.work() + "/bound.txt") == "data.xyz\n"; }))
        << fresh.dump();
    ASSERT_TRUE(fresh.wait_for("Hit any key.")) << fresh.dump();
    ASSERT_TRUE(fresh.press({"Enter"}));
    fresh.keys({"Enter"});
    ASSERT_TRUE(fresh.wait_until([&] { return screen::read_file(fresh.work() + "/launched.txt") == "data.xyz\n"; }))
        << fresh.dump();
    ASSERT_TRUE(fresh.taken()) << fresh.dump();
    // Its customizer shows the values read, and writes the same file again.
    ASSERT_TRUE(open_page(fresh, 0)) << fresh.dump();
    EXPECT_NE(page_row(fresh, "MINFILENAME").find(" 16"), std::string::npos) << fresh.dump();
    ASSERT_TRUE(repeat(fresh, "Down", 27));  // the rows below scroll into view
    EXPECT_NE(page_row(fresh, "SIZEINFO").find(" 1"), std::string::npos) << fresh.dump();
    EXPECT_NE(page_row(fresh, "ANSIPALETTE").find("89124351888"), std::string::npos) << fresh.dump();
    ASSERT_TRUE(fresh.press({"Left"}));
    ASSERT_TRUE(save(fresh, "3.rc")) << fresh.dump();
    ASSERT_TRUE(fresh.wait_until([&] { return std::filesystem::exists(fresh.home() + "/qv3.rc"); }));
    EXPECT_EQ(screen::read_file(fresh.home() + "/qv3.rc"), saved);
}

TEST(CustomizerScreen, CancelPutsTheStateOfEntryBackAndClearTheDefaults)
{
    session s(with_startup("QV_DEFCOLUMNS=3\nbind F2 'echo x' ':Mine'\n", files), settings());
    ASSERT_TRUE(s.ready()) << s.dump();
    ASSERT_TRUE(open_page(s, 0)) << s.dump();
    ASSERT_TRUE(repeat(s, "Down", 7));
    ASSERT_TRUE(s.press({"Enter", "Right", "Enter"}));  // the columns' menu: from 3 to 5
    EXPECT_NE(page_row(s, "DEFCOLUMNS").find(" 5"), std::string::npos) << s.dump();
    // Cancel of every category: the start-up file's 3 is back.
    ASSERT_TRUE(s.press({"Left", "Enter", "Enter"})) << s.dump();
    ASSERT_TRUE(repeat(s, "Right", 1));
    EXPECT_NE(page_row(s, "DEFCOLUMNS").find(" 3"), std::string::npos) << s.dump();
    ASSERT_TRUE(s.press({"Right"}));
    EXPECT_NE(page_row(s, "F2").find(":Mine"), std::string::npos) << s.dump();
    // Clear: the defaults, the binding's label too.
    ASSERT_TRUE(repeat(s, "Left", 2));
    ASSERT_TRUE(s.press({"Down", "Enter", "Enter"})) << s.dump();
    ASSERT_TRUE(repeat(s, "Right", 2));
    EXPECT_NE(page_row(s, "F2").find("EXECUTE_FILE  :eXec"), std::string::npos) << s.dump();
    ASSERT_TRUE(s.press({"Left"}));
    EXPECT_NE(page_row(s, "DEFCOLUMNS").find(" 2"), std::string::npos) << s.dump();
    // Leaving keeps the state: the list in two columns.
    ASSERT_TRUE(s.press({"Escape"}));
    EXPECT_TRUE(on_screen(s, "Path:")) << s.dump();
}

// EDIT_CONFIG with a name (from a bound command line) edits that one row;
// an unknown name is refused.  QV_BASICCUSTOM leaves the basic rows; a
// count that is no number is refused; Load reads a start-up file.
TEST(CustomizerScreen, OneRowTheBasicPageAWrongNumberAndLoad)
{
    session s(with_startup("QV_BASICCUSTOM=1\nQV_DEFCOLUMNS=5\nbind g 'EDIT_CONFIG DEFCOLUMNS'\n"
                           "bind G 'EDIT_CONFIG NOSUCH'\n",
                           files),
              settings());
    ASSERT_TRUE(s.ready()) << s.dump();
    ASSERT_TRUE(s.press({"g"})) << s.dump();
    ASSERT_TRUE(on_screen(s, " 1  2  3  5")) << s.dump();
    ASSERT_TRUE(s.press({"Left", "Enter"})) << s.dump();
    ASSERT_TRUE(s.wait_for("Hit any key.")) << s.dump();
    ASSERT_TRUE(s.press({"Enter"}));
    ASSERT_TRUE(open_page(s, 0)) << s.dump();
    EXPECT_NE(page_row(s, "DEFCOLUMNS").find(" 3"), std::string::npos) << s.dump();
    ASSERT_TRUE(s.press({"Escape"}));
    s.keys({"G"});
    EXPECT_TRUE(s.wait_for("NOSUCH: Invalid argument")) << s.dump();
    ASSERT_TRUE(s.taken());  // the warning waits for a key
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("Hit any key.")) << s.dump();
    ASSERT_TRUE(s.press({"Enter"}));
    ASSERT_TRUE(open_page(s, 0)) << s.dump();
    EXPECT_NE(page_row(s, "DEFCOLUMNS").find(" 3"), std::string::npos) << s.dump();
    EXPECT_EQ(page_row(s, "SORTTREE"), "") << "only the basic rows\n" << s.dump();
    ASSERT_NE(page_row(s, "HISTSIZE"), "") << s.dump();
    ASSERT_TRUE(repeat(s, "Down", 4));
    ASSERT_TRUE(s.press({"Enter", "BSpace", "BSpace"}));
    ASSERT_TRUE(s.type_in("5x"));
    s.keys({"Enter"});
    EXPECT_TRUE(s.wait_for("Not a valid number.")) << s.dump();
    ASSERT_TRUE(s.taken());
    ASSERT_TRUE(s.press({"Enter"}));
    EXPECT_NE(page_row(s, "HISTSIZE").find(" 50"), std::string::npos) << s.dump();
    // Load: the file's setting is back over the one made here.
    ASSERT_TRUE(repeat(s, "Up", 1));
    ASSERT_TRUE(s.press({"Enter", "Left", "Enter"})) << s.dump();  // the columns' menu: from 3 to 2
    EXPECT_NE(page_row(s, "DEFCOLUMNS").find(" 2"), std::string::npos) << s.dump();
    ASSERT_TRUE(s.press({"Left", "Down", "Down", "Enter", "Enter"})) << s.dump();
    ASSERT_TRUE(s.press({"Right"}));
    EXPECT_NE(page_row(s, "DEFCOLUMNS").find(" 5"), std::string::npos) << s.dump();
}

}  // namespace

// A change of the screen's size while a menu or a typed value waits on the
// customizer's rows draws the customizer again on the new size, not the file
// list behind it; the dialog goes on and its answer lands on the page.
TEST(CustomizerScreen, AResizeUnderADialogDrawsThePagesAgain)
{
    session s({"sh", "-c", std::string(files) + " && exec qv"}, settings());
    ASSERT_TRUE(s.ready()) << s.dump();
    ASSERT_TRUE(open_page(s, 0)) << s.dump();
    ASSERT_TRUE(repeat(s, "Down", 7));
    ASSERT_TRUE(s.press({"Enter"}));  // the columns' menu
    ASSERT_TRUE(s.resized(100, 30));
    EXPECT_EQ(s.row(0).rfind("/Variables/Key binds/", 0), 0u) << s.dump();
    EXPECT_FALSE(on_screen(s, "Path:")) << s.dump();
    EXPECT_NE(page_row(s, "DEFCOLUMNS"), "") << s.dump();
    ASSERT_TRUE(s.press({"Right", "Enter"}));  // from 2 to 3
    EXPECT_NE(page_row(s, "DEFCOLUMNS").find(" 3"), std::string::npos) << s.dump();
    // A count typed in: the line editor's own resize.
    ASSERT_TRUE(s.press({"Down", "Enter"}));
    ASSERT_TRUE(s.resized(80, 25));
    EXPECT_EQ(s.row(0).rfind("/Variables/Key binds/", 0), 0u) << s.dump();
    EXPECT_FALSE(on_screen(s, "Path:")) << s.dump();
    ASSERT_TRUE(s.press({"BSpace", "BSpace"}));
    ASSERT_TRUE(s.type_in("14"));
    ASSERT_TRUE(s.press({"Enter"}));
    EXPECT_NE(page_row(s, "MINFILENAME").find(" 14"), std::string::npos) << s.dump();
    ASSERT_TRUE(s.press({"Escape"}));
    EXPECT_TRUE(on_screen(s, "Path:")) << s.dump();
}
