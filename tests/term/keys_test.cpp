// Keys as a user's terminal sends them, through the console's decoder and
// the keyboard layer's scan-code tables, to key codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/console.h"
#include "term/fakes/fake_console.h"
#include "term/keyboard.h"
#include "term/terminal.h"

namespace {

class Keys : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::install();
        fake::start_terminal();
        raw_mode_on(0);
    }
    void TearDown() override { fake::uninstall(); }

    // Every key the bytes make, read as the file manager reads them.
    std::vector<int> keys(const std::string& bytes)
    {
        fake::tty.input += bytes;
        std::vector<int> out;
        while (wait_for_key(200) == 1)
            out.push_back(read_key(0, 0));
        return out;
    }
};

// A terminfo string value: \E, ^X, \\, \, and octal escapes.
std::string unescape(const std::string& v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        if (c == '^' && i + 1 < v.size()) {
            char n = v[++i];
            out += n == '?' ? '\x7f' : static_cast<char>(n & 0x1F);
        } else if (c == '\\' && i + 1 < v.size()) {
            char n = v[++i];
            if (n == 'E' || n == 'e')
                out += '\x1b';
            else if (n >= '0' && n <= '7') {
                int value = 0, k = 0;
                for (; k < 3 && i < v.size() && v[i] >= '0' && v[i] <= '7'; ++k, ++i)
                    value = value * 8 + (v[i] - '0');
                --i;
                out += static_cast<char>(value == 0 ? 0x80 : value);
            } else if (n == 's')
                out += ' ';
            else
                out += n;
        } else {
            out += c;
        }
    }
    return out;
}

// The key capabilities of a terminal, as infocmp prints them.
std::map<std::string, std::string> key_caps(const char* terminal)
{
    std::map<std::string, std::string> caps;
    std::string command = std::string("infocmp -1 -x ") + terminal + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return caps;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        size_t start = s.find_first_not_of(" \t");
        size_t eq = s.find('=');
        if (start == std::string::npos || eq == std::string::npos || s[start] != 'k')
            continue;
        size_t end = s.find_last_of(',');
        caps[s.substr(start, eq - start)] = unescape(s.substr(eq + 1, end - eq - 1));
    }
    pclose(p);
    return caps;
}

// What a key capability should give; 0 for the ones the program ignores.
// `shifted_fkeys`: the terminal numbers Shift+F1 as F13 (xterm and tmux),
// which on this keyboard is F11.
int expected_key(const std::string& cap, bool shifted_fkeys)
{
    static const std::map<std::string, int> plain = {
        {"kcuu1", KEY_UP}, {"kcud1", KEY_DOWN}, {"kcub1", KEY_LEFT}, {"kcuf1", KEY_RIGHT},
        {"khome", KEY_HOME}, {"kend", KEY_END}, {"kich1", KEY_INS}, {"kdch1", KEY_DEL},
        {"kpp", KEY_PPAGE}, {"knp", KEY_NPAGE}, {"kbs", KEY_BS}, {"khlp", KEY_HELP},
    };
    static const std::map<std::string, int> modified = {
        {"kUP", KEY_UP}, {"kDN", KEY_DOWN}, {"kLFT", KEY_LEFT}, {"kRIT", KEY_RIGHT},
        {"kHOM", KEY_HOME}, {"kEND", KEY_END}, {"kIC", KEY_INS}, {"kDC", KEY_DEL},
        {"kPRV", KEY_PPAGE}, {"kNXT", KEY_NPAGE},
    };
    if (auto it = plain.find(cap); it != plain.end())
        return it->second;
    std::string base = cap;
    while (!base.empty() && base.back() >= '0' && base.back() <= '9')
        base.pop_back();
    if (auto it = modified.find(base); it != modified.end())
        return it->second;
    if (cap.size() > 2 && cap[0] == 'k' && cap[1] == 'f') {
        int n = std::atoi(cap.c_str() + 2);
        if (shifted_fkeys && n > 12 && n <= 24) {
            int key = n - 12;  // Shift+F1 ... Shift+F12
            return KEY_F0 + (key <= 10 ? key + 10 : key);
        }
        if (n >= 1 && n <= (shifted_fkeys ? 12 : 20))
            return KEY_F0 + n;
    }
    return 0;
}

TEST_F(Keys, RealTerminalSequences)
{
    struct row {
        const char* terminal;
        bool shifted_fkeys;
        int at_least;  // how many key capabilities the entry must have
    };
    constexpr row terminals[] = {
        {"xterm", true, 80}, {"tmux-256color", true, 80}, {"linux", false, 25},
        {"screen", false, 20}, {"rxvt", false, 30}, {"vt220", false, 20},
    };
    for (const row& t : terminals) {
        SCOPED_TRACE(t.terminal);
        auto caps = key_caps(t.terminal);
        ASSERT_GE(static_cast<int>(caps.size()), t.at_least) << "infocmp has no entry for " << t.terminal;
        // The decoder tells VT220s by TERM: there "\e[28~" is Help.
        fake::stop_terminal();
        setenv("TERM", t.terminal, 1);
        fake::start_terminal();
        raw_mode_on(0);
        fake::tty.erase = caps["kbs"] == "\x08" ? 8 : 127;
        int checked = 0;
        for (const auto& [cap, bytes] : caps) {
            int want = expected_key(cap, t.shifted_fkeys);
            if (want == 0)
                continue;
            EXPECT_EQ(keys(bytes), std::vector<int>{want}) << cap;
            ++checked;
        }
        EXPECT_GE(checked, t.at_least / 2);
        fake::stop_terminal();
        fake::start_terminal();
        raw_mode_on(0);
    }
    unsetenv("TERM");
}

// Bytes that are not escape sequences, and sequences whose meaning depends
// on what surrounds them.
TEST_F(Keys, TypedBytesAndSequences)
{
    struct row {
        const char* name;
        std::string bytes;
        std::vector<int> keys;
    };
    const row rows[] = {
        {"erase byte is BS", "\x7f", {KEY_BS}},
        {"Ctrl-H is BS too", "\x08", {KEY_BS}},
        {"Delete key is DEL", "\x1b[3~", {KEY_DEL}},
        {"typed NUL then a key", std::string("\0a", 2), {0, 'a'}},
        {"two NULs", std::string("\0\0", 2), {0, 0}},
        {"Ctrl-C is a key", "\x03", {3}},
        {"Ctrl-S and Ctrl-Q", "\x13\x11", {0x13, 0x11}},
        {"CR stays CR", "\r", {KEY_RET}},
        {"lone ESC", "\x1b", {KEY_ESC}},
        {"ESC ESC", "\x1b\x1b", {KEY_ESC, KEY_ESC}},
        {"Alt+letter", "\x1bx", {KEY_ALT + 'x'}},
        {"Alt+capital", "\x1bQ", {KEY_ALT + 'q'}},
        {"Alt+O after the timeout", "\x1bO", {KEY_ALT + 'o'}},
        {"ESC then digit", "\x1b" "1", {KEY_ESC, '1'}},
        {"keys after an arrow", "\x1b[Aab", {KEY_UP, 'a', 'b'}},
        {"Linux F5", "\x1b[[E", {KEY_F0 + 5}},
        {"Shift+F1 is F11", "\x1b[1;2P", {KEY_F0 + 11}},
        {"Shift+F10 is F20", "\x1b[21;2~", {KEY_F0 + 20}},
        {"Ctrl+Up is Up", "\x1b[1;5A", {KEY_UP}},
        {"rxvt Shift+Up", "\x1b[a", {KEY_UP}},
        {"rxvt Ctrl+Home", "\x1b[7^", {KEY_HOME}},
        {"keypad Enter", "\x1bOM", {KEY_RET}},
        {"keypad digit", "\x1bOq", {'1'}},
        {"focus report ignored", "\x1b[Ia", {'a'}},
        {"UTF-8 hiragana", "\xe3\x81\x82", {0x82, 0xA0}},
        {"UTF-8 half-width kana", "\xef\xbd\xb1", {0xB1}},
        {"no CP932 form: dropped", "\xf0\x9f\x98\x80x", {'x'}},
        {"broken UTF-8 dropped", "\xe3\x81q", {'q'}},
        {"xterm Shift+F3 when no answer is due", "\x1b[1;2R", {KEY_F0 + 13}},
    };
    for (const row& r : rows)
        EXPECT_EQ(keys(r.bytes), r.keys) << r.name;
}

TEST_F(Keys, SequencesSplitAcrossReads)
{
    // A sequence arriving in pieces within the ESC timeout is one key; a
    // pause longer than it makes ESC a key of its own.
    fake::tty.input = "\x1b";
    fake::tty.later = {{fake::now_ms + 20, "[1"}, {fake::now_ms + 40, "5~"}};
    EXPECT_EQ(keys(""), std::vector<int>{KEY_F0 + 5});

    fake::tty.input = "\x1b";
    fake::tty.later = {{fake::now_ms + 300, "[A"}};
    EXPECT_EQ(keys(""), (std::vector<int>{KEY_ESC}));
    EXPECT_EQ(keys(""), (std::vector<int>{'[', 'A'}));

    fake::tty.input = "\xe6\x97";  // a kanji in two reads
    fake::tty.later = {{fake::now_ms + 10, "\xa5"}};
    EXPECT_EQ(keys(""), (std::vector<int>{0x93, 0xFA}));
}

TEST_F(Keys, BracketedPasteIsDeliveredWholeAndSurvivesFlushing)
{
    fake::tty.input = "x\x1b[200~a\x1b\r\xe6\x97\xa5\x1b[20b\x1b[201~";
    ASSERT_EQ(key_available(0), 1);
    flush_keys();  // the typed "x" goes, the paste stays
    std::vector<int> want = {'a', KEY_ESC, KEY_RET, 0x93, 0xFA, KEY_ESC, '[', '2', '0', 'b'};
    EXPECT_EQ(keys(""), want);
    EXPECT_EQ(keys("\x1b[A"), std::vector<int>{KEY_UP});  // after the paste, keys again
}

TEST_F(Keys, PositionAnswerIsNeverAKey)
{
    // Keys typed before the answer stay; the answer, shaped like Shift+F3,
    // is taken as the answer.
    fake::tty.answers = false;
    fake::tty.input = "ab";
    fake::tty.later = {{fake::now_ms + 30, "\x1b[1;2R" "c"}};
    int column = 0, row = 0;
    ASSERT_EQ(query_cursor(&column, &row), 0);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(keys(""), (std::vector<int>{'a', 'b', 'c'}));
}

TEST_F(Keys, LateAnswerIsNotAKey)
{
    fake::tty.answers = false;
    int column, row;
    EXPECT_EQ(query_cursor(&column, &row), -1);
    fake::tty.later = {{fake::now_ms + 1000, "\x1b[5;7R"}};
    EXPECT_EQ(keys("z"), std::vector<int>{'z'});
    fake::now_ms += 2000;
    EXPECT_EQ(keys(""), std::vector<int>{});
    // The late answer showed the terminal answers: the next query asks.
    fake::tty.answers = true;
    EXPECT_EQ(query_cursor(&column, &row), 0);
}

TEST_F(Keys, NonUtf8LocalePassesBytes)
{
    fake::stop_terminal();
    setenv("LANG", "C", 1);
    term_setup(0);
    term_caps_init(nullptr);
    raw_mode_on(0);
    setenv("LANG", "C.UTF-8", 1);
    EXPECT_EQ(keys("\x82\xa0"), (std::vector<int>{0x82, 0xA0}));
}

TEST_F(Keys, EveryScanCodeTheConsoleMakesHasAKey)
{
    // The decoder's scan codes and the keyboard layer's tables are one
    // protocol: GRPH letters and the special keys both ways.
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(host::letter_scan_codes[i], letter_scan_table[i]) << static_cast<char>('A' + i);
    const std::pair<std::string, int> specials[] = {
        {"\x1b[A", KEY_UP}, {"\x1b[B", KEY_DOWN}, {"\x1b[C", KEY_RIGHT}, {"\x1b[D", KEY_LEFT},
        {"\x1b[2~", KEY_INS}, {"\x1b[3~", KEY_DEL}, {"\x1b[1~", KEY_HOME}, {"\x1b[4~", KEY_END},
        {"\x1b[5~", KEY_PPAGE}, {"\x1b[6~", KEY_NPAGE}, {"\x1bOP", KEY_F1}, {"\x1b[34~", KEY_F20},
    };
    for (const auto& [bytes, key] : specials)
        EXPECT_EQ(keys(bytes), std::vector<int>{key}) << key;
}

}  // namespace
