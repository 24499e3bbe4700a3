// Screen geometry: slot, entry-line and name widths per column mode and
// screen width, the sharing of lines among windows, entry positions.
#include <gtest/gtest.h>

#include "browser/dir_list.h"
#include "browser/screen.h"
#include "config/config.h"
#include "term/terminal.h"

namespace {

struct screen_fixture : ::testing::Test {
    void SetUp() override
    {
        config = config_settings{};
        for (dir_window& w : windows)
            w = dir_window();
        window_count = 1;
        current_window = 0;
        header_lines = 3;
    }
};

TEST_F(screen_fixture, WidthsPerColumnModeAndScreenWidth)
{
    struct row {
        int columns, mode, minimum;
        int slot, line, name;
    };
    // line: the entry line between the slot's leading blank (80 columns and
    // more) and its trailing blank.
    const row rows[] = {
        {80, 2, 12, 40, 38, 12},  // mark, name, size and date
        {79, 2, 12, 40, 38, 12},  // (79 + 1) / 2, no leading blank
        {80, 1, 12, 80, 78, 43},  // size, date, seconds and mode
        {80, 3, 12, 26, 24, 13},  // name and size
        {80, 5, 12, 16, 14, 13},  // names only
        {60, 2, 12, 30, 29, 18},  // no room for the date: size only
        {80, 2, 20, 40, 38, 27},  // a longer minimum name gives up the date
        {34, 1, 12, 34, 33, 22},  // the smallest screen
        {132, 3, 12, 44, 42, 31},
    };
    for (const row& r : rows) {
        n_columns = r.columns;
        column_mode = r.mode;
        config.minfilename = r.minimum;
        SCOPED_TRACE(testing::Message() << r.columns << " columns, " << r.mode << " column mode");
        EXPECT_EQ(slot_width(), r.slot);
        EXPECT_EQ(entry_line_width(), r.line);
        EXPECT_EQ(name_width(), r.name);
        // The line and its blanks fill the slot, the last slot ending at the screen's edge.
        int used = r.line + 1 + (r.columns >= 80 ? 1 : 0);
        EXPECT_LE(used, r.slot);
        EXPECT_LE((r.mode - 1) * r.slot + used, r.columns);
    }
}

TEST_F(screen_fixture, LinesSharedAmongWindows)
{
    struct row {
        int lines, header, count;
        std::vector<int> heights;
    };
    const row rows[] = {
        {25, 3, 1, {19}},
        {25, 3, 2, {9, 9}},
        {25, 3, 3, {5, 5, 7}},
        {25, 3, 5, {3, 3, 3, 3, 3}},
        {25, 4, 2, {8, 9}},
        {8, 3, 1, {2}},
        {12, 3, 3, {1, 1, 2}},
    };
    for (const row& r : rows) {
        n_lines = r.lines;
        header_lines = r.header;
        window_count = r.count;
        layout_windows();
        SCOPED_TRACE(testing::Message() << r.lines << " lines, " << r.count << " windows");
        int line = r.header;
        for (int w = 0; w < max_windows; ++w) {
            if (w < r.count) {
                EXPECT_EQ(windows[w].height, r.heights[static_cast<size_t>(w)]) << "window " << w;
                EXPECT_EQ(window_top(w), line);
                line += windows[w].height + 1;
            } else {
                EXPECT_EQ(windows[w].height, 0);
            }
        }
        // The last separator is the line above the function-key line.
        EXPECT_EQ(line, r.lines - 2);
    }
}

TEST_F(screen_fixture, EntryPositionsFillColumnsTopToBottom)
{
    n_lines = 25;
    window_count = 2;
    layout_windows();  // heights 9 and 9
    struct row {
        int columns, mode, window, index;
        int x, y;
    };
    const row rows[] = {
        {80, 2, 0, 0, 1, 3},
        {80, 2, 0, 8, 1, 11},
        {80, 2, 0, 9, 41, 3},     // second column
        {80, 2, 0, 18, 1, 3},     // next page, first slot
        {79, 2, 0, 9, 40, 3},     // no leading blank below 80 columns
        {80, 5, 0, 44, 65, 11},
        {80, 1, 1, 10, 1, 14},    // second window, page 2
        {80, 3, 1, 2, 1, 15},
    };
    for (const row& r : rows) {
        n_columns = r.columns;
        column_mode = r.mode;
        current_window = r.window;
        SCOPED_TRACE(testing::Message() << r.columns << "/" << r.mode << " window " << r.window << " entry " << r.index);
        EXPECT_EQ(entry_position(r.index), slot_width());
        EXPECT_EQ(cursor_x, r.x);
        EXPECT_EQ(cursor_y, r.y);
        EXPECT_EQ(page_of(r.window, r.index), r.index / (r.mode * windows[r.window].height));
    }
}

TEST_F(screen_fixture, ModeStringAndColourClasses)
{
    struct row {
        unsigned mode;
        unsigned char flags;
        const char* text;
        int color_class;
    };
    const row rows[] = {
        {0040755, entry_directory | 7, "drwx-", 2},
        {0100644, entry_readable | entry_writable, "-rw--", 0},
        {0100755, 7, "-rwx-", 10},
        {0100444, entry_readable, "-r---", 3},   // not writable
        {0100200, entry_writable, "--w--", 4},   // not readable comes first
        {0120777, entry_symlink | 7, "lrwx-", 5},
        {0140755, 7 | entry_special, "srwx-", 6},
        {0010644, entry_readable | entry_writable | entry_special, "prw--", 7},
        {0060660, entry_readable | entry_writable | entry_special, "brw--", 8},
        {0020666, entry_readable | entry_writable | entry_special, "crw--", 9},
        {0101644, entry_readable | entry_writable, "-rw-a", 0},  // the archive bit of raw FAT drives
    };
    for (const row& r : rows) {
        file_entry e;
        e.st_mode = r.mode;
        e.flags = r.flags;
        char buffer[8];
        EXPECT_STREQ(mode_string(r.mode, buffer), r.text);
        EXPECT_EQ(entry_color_class(e), r.color_class) << r.text;
    }
}

TEST_F(screen_fixture, PaletteDigitsOverrideTheDefaults)
{
    EXPECT_EQ(class_color(0), 8);
    EXPECT_EQ(class_color(1), 9);
    EXPECT_EQ(class_color(2), 6);
    EXPECT_EQ(class_color(10), 8);
    config.ansipalette = "7x1";
    EXPECT_EQ(class_color(0), 7);
    EXPECT_EQ(class_color(1), 9);  // not a digit: the default
    EXPECT_EQ(class_color(2), 1);
    EXPECT_EQ(class_color(3), 2);  // beyond the text: the default
}

}  // namespace
