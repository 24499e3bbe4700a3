// The editor on the fake terminal: keys are typed one group at a time (an
// escape sequence, a character, or a run of plain text), each group a tenth
// of a second after the one before, so that a command's discarding of the
// type-ahead never swallows the keys that follow it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/program.h"
#include "config/config.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "term/fakes/fake_console.h"
#include "term/keyboard.h"
#include "term/terminal.h"
#include "variables/variables.h"

namespace keys {
constexpr const char* up = "\x1b[A";
constexpr const char* down = "\x1b[B";
constexpr const char* right = "\x1b[C";
constexpr const char* left = "\x1b[D";
constexpr const char* home = "\x1b[H";
constexpr const char* end = "\x1b[F";
constexpr const char* ins = "\x1b[2~";
constexpr const char* del = "\x1b[3~";
}  // namespace keys

// Splits typed text into the groups that arrive together: an escape
// sequence, or one character (UTF-8 bytes of one character together).
inline void type_keys(const std::string& text)
{
    int64_t at = fake::now_ms;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i + 1;
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1B && j < text.size() && text[j] == '[') {
            ++j;
            while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7E))
                ++j;
            ++j;
        } else if (c >= 0xC0) {
            while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80)
                ++j;
        }
        at += 100;
        fake::tty.later.push_back({at, text.substr(i, j - i)});
        i = j;
    }
}

struct edit_case {
    const char* name;
    std::string typed;     // ends with RET; a "|" typed last marks where the cursor was
    std::string expected;  // the line, CP932
};

inline int bells() { return static_cast<int>(std::count(fake::tty.output.begin(), fake::tty.output.end(), '\a')); }

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::install();
        fake::start_terminal();
        raw_mode_on(0);
        catalog_directory = QV_BIN_DIR;
        set_variable_value("TERM", "xterm");
        config.editmode = "emacs";
        config.dumbshell = 0;
        editor_hooks = line_editor_hooks();
        current_file_name.clear();
        shell_mode = false;
    }
    void TearDown() override
    {
        screen_mode_off();
        fake::uninstall();
        config.editmode = "emacs";
    }

    // Types `typed` into input_line and gives the line, or "<cancelled>".
    std::string edit_line(const std::string& typed, const char* prompt = "> ", const char* initial = nullptr,
                          int cursor = -1, int history_kind = -1, bool confirm = false)
    {
        type_keys(typed);
        char* line = input_line(prompt, confirm, cursor, initial, history_kind);
        std::string result = line ? line : "<cancelled>";
        checked_free(line);
        return result;
    }

    void run_cases(const std::vector<edit_case>& cases, const char* prompt = "> ")
    {
        for (const edit_case& c : cases) {
            fake::tty.later.clear();
            EXPECT_EQ(edit_line(c.typed, prompt), c.expected) << c.name;
        }
    }
};
