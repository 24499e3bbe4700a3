// The help screen's key labels: seven columns each, by the kind of key.
#include <gtest/gtest.h>

#include <string>

#include "base/program.h"
#include "commands/help_screen.h"
#include "locale/catalog.h"
#include "term/keyboard.h"

namespace {

TEST(key_label, by_kind_of_key)
{
    catalog_directory = std::string("c:") + QV_BIN_DIR;
    catalog_free();
    struct {
        int key;
        const char* label;  // nullptr: none
    } cases[] = {
        {KEY_F0 + 1, "F1     "},
        {KEY_F0 + 12, "F12    "},
        {KEY_F0 + 20, "F20    "},
        {alt_key('x'), "Alt-X  "},  // the keyboard's Alt keys
        {alt_key('a'), "Alt-A  "},
        {0xC1, "Alt-A  "},          // a byte whose low seven bits are a letter
        {KEY_UP, "Up     "},
        {KEY_LEFT, "Left   "},
        {KEY_NPAGE, "PageDn "},
        {KEY_HOME, "Home   "},
        {KEY_ESC, "Esc    "},
        {KEY_RET, "Ret    "},
        {KEY_F0 + 21, nullptr},    // a special key without a name
        {KEY_EXPIRED, nullptr},
        {-1, nullptr},
        {0xB1, "'\xb1'    "},      // half-width katakana
        {0xE0, nullptr},           // a lead byte
        {0, "Ctrl-@ "},
        {12, "Ctrl-L "},
        {127, "Ctrl-? "},
        {'+', "'+'    "},
        {'q', "'q'    "},
    };
    for (const auto& c : cases) {
        std::string buffer = "<";
        int made = key_label(buffer, c.key);
        EXPECT_EQ(made, c.label ? 1 : 0) << c.key;
        EXPECT_EQ(buffer, std::string("<") + (c.label ? c.label : "")) << c.key;
    }
}

}  // namespace
