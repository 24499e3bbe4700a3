// What drawing an entry sends to the terminal: the colour sequences of each
// colour mode (the normal foreground and "no background" resolved to real
// sequences), standout without colours, names made safe, and a cursor move
// redrawing two entries instead of the page.
#include <gtest/gtest.h>

#include <string>

#include "browser/dir_list.h"
#include "browser/screen.h"
#include "config/config.h"
#include "term/terminal.h"

namespace {

file_entry entry(const std::string& name, bool dir = false, unsigned mode = 0100644)
{
    file_entry e;
    e.name = name;
    e.st_mode = dir ? 0040755 : mode;
    e.st_nlink = 1;
    e.st_size = 42;
    e.flags = static_cast<unsigned char>((dir ? entry_directory : 0) | entry_readable | entry_writable |
                                         ((mode & 0100) ? entry_executable : 0));
    e.tflag = entry_status_valid;
    return e;
}

struct draw_fixture : ::testing::Test {
    void SetUp() override
    {
        term_caps_init(nullptr);
        config = config_settings{};
        n_columns = 80;
        n_lines = 25;
        column_mode = 2;
        header_lines = 3;
        for (dir_window& w : windows)
            w = dir_window();
        window_count = 1;
        current_window = 0;
        layout_windows();
        dir_window& w = cur_win();
        w.entries = {entry("dir", true), entry("file.txt"), entry("tool", false, 0100755)};
        for (int i = 0; i < 60; ++i)
            w.entries.push_back(entry("name" + std::to_string(i)));
        w.count = static_cast<int>(w.entries.size());
        console_stream.clear();
    }
    std::string drawn(int index, int highlight)
    {
        console_stream.clear();
        draw_entry(cur_win().entries.data(), index, highlight);
        std::string out = console_stream;
        console_stream.clear();
        return out;
    }
};

TEST_F(draw_fixture, ColourSequencesOfEachMode)
{
    struct row {
        int ansicolor;
        const char* palette;
        int index, highlight;
        const char* before_line;  // the sequence right before the entry's line
    };
    const row rows[] = {
        {1, "", 1, 0, "\x1b[37m\x1b[49m"},  // ordinary file: white on no background
        {1, "", 1, 1, "\x1b[30m\x1b[47m"},  // highlighted: black on the class colour
        {1, "", 0, 0, "\x1b[36m\x1b[49m"},  // directory: cyan
        {1, "", 0, 1, "\x1b[30m\x1b[46m"},
        {1, "", 2, 0, "\x1b[37m\x1b[49m"},  // executable: the normal foreground
        {2, "", 1, 0, "\x1b[37m\x1b[40m"},  // black background
        {2, "", 1, 1, "\x1b[30m\x1b[47m"},
        {3, "", 1, 0, "\x1b[30m\x1b[49m"},  // black normal foreground
        {3, "", 1, 1, "\x1b[37m\x1b[40m"},  // reversed black: white on black
        {1, "9", 1, 0, "\x1b[39m\x1b[49m"}, // the terminal's own foreground
        {1, "9", 1, 1, "\x1b[7m"},          // ... reverses as standout
        {1, "81", 1, 0, "\x1b[37m\x1b[41m"},// a red list background
    };
    for (const row& r : rows) {
        config.ansicolor = r.ansicolor;
        config.ansipalette = r.palette;
        std::string out = drawn(r.index, r.highlight);
        std::string name = cur_win().entries[static_cast<size_t>(r.index)].name;
        SCOPED_TRACE(testing::Message() << "mode " << r.ansicolor << " palette '" << r.palette << "' " << name
                                        << (r.highlight ? " highlighted" : ""));
        EXPECT_NE(out.find(std::string(r.before_line) + " " + name), std::string::npos) << out;
        for (const char* never : {"\x1b[38m", "\x1b[48m", "\x1b[38;", "\x1b[48;"})
            EXPECT_EQ(out.find(never), std::string::npos) << out;
        // Attributes are reset after the entry.
        EXPECT_EQ(out.substr(out.size() - 3), "\x1b[m") << out;
    }
}

TEST_F(draw_fixture, StandoutWithoutColours)
{
    std::string plain = drawn(1, 0);
    EXPECT_EQ(plain.find('\x1b', plain.find("file.txt")), std::string::npos) << plain;
    std::string highlighted = drawn(1, 1);
    EXPECT_NE(highlighted.find("\x1b[7m file.txt"), std::string::npos) << highlighted;
    EXPECT_NE(highlighted.find("\x1b[m", highlighted.find("file.txt")), std::string::npos) << highlighted;
}

TEST_F(draw_fixture, ControlBytesInNamesAreShownNotSent)
{
    cur_win().entries[1].name = "bad\x1b[2Jname\n";
    std::string out = drawn(1, 0);
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << out;
    EXPECT_EQ(out.find('\n'), std::string::npos) << out;
    EXPECT_NE(out.find("bad^[[2J"), std::string::npos) << out;
}

TEST_F(draw_fixture, CursorMoveRedrawsTwoEntries)
{
    dir_window& w = cur_win();
    w.cursor = 6;
    console_stream.clear();
    redraw_cursor_move(5);
    std::string move = console_stream;
    EXPECT_NE(move.find("name2 "), std::string::npos);  // entry 5, no longer highlighted
    EXPECT_NE(move.find("\x1b[7m name3 "), std::string::npos) << move;  // entry 6
    for (const char* other : {"name1 ", "name4 ", "name10", "dir"})
        EXPECT_EQ(move.find(other), std::string::npos) << other;
    EXPECT_LT(move.size(), 300u) << move;

    // Onto the next page: the whole page is drawn.
    int per_page = page_size(0);
    w.cursor = per_page;
    console_stream.clear();
    redraw_cursor_move(per_page - 1);
    std::string page = console_stream;
    EXPECT_NE(page.find("name" + std::to_string(per_page - 3) + " "), std::string::npos);
    EXPECT_NE(page.find("name59"), std::string::npos);
    EXPECT_GT(page.size(), 5 * move.size());
    console_stream.clear();
}

}  // namespace
