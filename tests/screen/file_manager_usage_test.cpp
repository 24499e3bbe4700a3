// The file manager used as a person uses it: faults met by driving the real
// program in a terminal, each kept here once fixed.
#include <gtest/gtest.h>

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
        {"choice menu", {"s"}, "Extension", "Escape"},
        {"warning", {"l", "/no-such-dir", "Enter"}, "/no-such-dir: No such file or directory", "Down"},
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

}  // namespace
