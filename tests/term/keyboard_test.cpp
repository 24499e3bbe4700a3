// The key wait (ticks, the idle hook, changes of screen size, no spinning),
// the pushed-back keys, and key names both ways.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/console.h"
#include "term/fakes/fake_console.h"
#include "term/keyboard.h"
#include "term/terminal.h"

namespace {

// Drives the key wait, the push-back queue and the key names against the fake terminal, whose
// waits move the clock instead of sleeping. The fixture starts raw mode and routes
// host::tick_signal to a counter, so a test can compare ticks and hook calls with the waits that
// the fake recorded. The counters are global because a signal handler and a plain function hook
// cannot carry state of their own, and SetUp zeroes them for each test. The name tests need no
// console and run from tables.
int ticks = 0;
void on_tick(int) { ++ticks; }

int idle_calls = 0;
int idle_until_three() { return ++idle_calls >= 3 ? -5 : 0; }

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::install();
        fake::start_terminal();
        raw_mode_on(0);
        ticks = idle_calls = 0;
        std::signal(host::tick_signal, on_tick);
    }
    void TearDown() override
    {
        // A signal handler belongs to the process, so without this it would outlive the test.
        std::signal(host::tick_signal, SIG_DFL);
        fake::uninstall();
    }
};

TEST_F(Keyboard, WaitTicksOncePerSecondWithoutSpinning)
{
    // The fake clock starts at .000 into a second; keys arrive 3.5 s later.
    fake::now_ms += 250;
    // From .250 the key is due at 3.750. The waits end at 1.000, 2.000 and 3.000, each with a
    // tick, and the key cuts the fourth short after 750 ms: three ticks, four waits.
    fake::tty.later = {{fake::now_ms + 3500, "k"}};
    // Returning 0 lets the wait go on; a non-zero result would end it, as IdleHookEndsTheWait
    // shows.
    key_idle_hook = [] { ++idle_calls; return 0; };
    EXPECT_EQ(read_key(host::tick_signal, 0), 'k');
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(idle_calls, 3);
    // One wait per second (plus the last partial one), each up to the next
    // second boundary: never a busy poll.
    ASSERT_EQ(fake::tty.waits.size(), 4u);
    EXPECT_EQ(fake::tty.waits[0], 750);
    EXPECT_EQ(fake::tty.waits[1], 1000);
    // Signal 0: no tick.
    fake::tty.later = {{fake::now_ms + 1500, "m"}};
    // This wait runs from 3.750 to 5.250 and crosses two second boundaries, so an unchanged count
    // of ticks proves that signal 0 raises none.
    EXPECT_EQ(read_key(0, 0), 'm');
    EXPECT_EQ(ticks, 3);
}

TEST_F(Keyboard, IdleHookEndsTheWait)
{
    key_idle_hook = idle_until_three;
    // No input is due at all, so only the hook can end this wait. Its first two calls return 0,
    // and read_key hands back the -5 of the third.
    EXPECT_EQ(read_key(0, 0), -5);
    EXPECT_EQ(idle_calls, 3);
}

TEST_F(Keyboard, ScreenSizeChangeEndsTheWait)
{
    fake::tty.later = {{fake::now_ms + 10000, "x"}};
    // The key is ten seconds away, so a KEY_NONE from the next read can only come from the resize.
    host::console_note_resize();
    EXPECT_EQ(read_key(0, 0), KEY_NONE);
    // Taking the notice also clears it, which is why the second call is false.
    EXPECT_TRUE(take_screen_resize());
    EXPECT_FALSE(take_screen_resize());
    // Once reported, the next wait waits for the key.
    EXPECT_EQ(read_key(0, 0), 'x');
    // Seen while nobody waited: the next wait still ends at once.
    host::console_note_resize();
    // Polling for a key must not use up the resize notice, or the read after it would wait on.
    EXPECT_EQ(key_available(0), 0);
    EXPECT_EQ(read_key(0, 0), KEY_NONE);
    EXPECT_EQ(wait_for_key(0), 0);
}

TEST_F(Keyboard, PushedBackKeys)
{
    // With false a key goes in front of the queue, with true behind it: a, then b before it, then
    // z at the end reads back as b, a, z.
    EXPECT_EQ(push_back_key('a', false), 'a');
    EXPECT_EQ(push_back_key('b', false), 'b');
    EXPECT_EQ(push_back_key('z', true), 'z');
    EXPECT_EQ(push_back_key(-1, false), -1);
    EXPECT_EQ(read_key(0, 0), 'b');
    EXPECT_EQ(read_key(0, 0), 'a');
    EXPECT_EQ(read_key(0, 0), 'z');
    // The three reads above emptied the queue, so exactly pushback_size keys fit before one is
    // refused.
    for (int i = 0; i < pushback_size; ++i)
        EXPECT_EQ(push_back_key('0' + i % 10, false), '0' + i % 10);
    EXPECT_EQ(push_back_key('x', false), -1);  // the 17th is refused
    flush_keys();
    EXPECT_EQ(pushback_count, 0);
    // A zero byte with nothing after it is returned as 0; 127 and 8 are DEL and BS.
    push_back_key(0, false);
    EXPECT_EQ(read_key(0, 0), 0);
    push_back_key(127, false);
    EXPECT_EQ(read_key(0, 0), KEY_DEL);
    push_back_key(8, false);
    EXPECT_EQ(read_key(0, 0), KEY_BS);
    close_console();
    EXPECT_EQ(push_back_key('a', false), -1);
    EXPECT_EQ(read_raw_key(), -1);
}

TEST_F(Keyboard, RawSourceDeliversSpecialKeysAsZeroAndScanCode)
{
    // Each special key takes two reads: Down gives 0 and 0x3D, and Alt+q gives 0 and 0x10.
    fake::tty.input = "\x1b[B\x1bq";
    EXPECT_EQ(read_raw_key(), 0);
    EXPECT_EQ(read_raw_key(), 0x3D);
    EXPECT_EQ(read_raw_key(), 0);
    EXPECT_EQ(read_raw_key(), 0x10);  // the Q key
}

TEST_F(Keyboard, FlushDiscardsTypeAhead)
{
    fake::tty.input = "abc";
    ASSERT_EQ(key_available(0), 1);
    flush_keys();
    EXPECT_EQ(key_available(0), 0);
    // Only what had arrived before the flush is lost; a key sent afterwards is read as usual.
    fake::tty.input = "d";
    EXPECT_EQ(read_key(0, 0), 'd');
}

TEST(KeyNames, FromName)
{
    struct row {
        const char* text;
        bool strict;
        int code;
    };
    // Function keys count from 264, so F1 is 265 and F20 is 284; "@" letters count from 609, so
    // "@z" is 609 + 25 = 634. Backslash digits are octal: "\\101" is 65. Strict reading refuses
    // "a", "@a" and "^a" but takes "F1" and "UP". Names match whole and in their own case, so
    // "UPX" and "up" give -1.
    constexpr row rows[] = {
        {"", false, -1},       {nullptr, false, -1},
        {"a", false, 'a'},     {"a", true, -1},
        {"F1", true, 265},     {"F20", false, 284},   {"F21", false, -1},  {"F0", false, -1},
        {"F01", false, -1},    {"F1x", false, -1},
        {"@a", false, 609},    {"@A", false, 609},    {"@z", false, 634},  {"@1", false, -1},
        {"@a", true, -1},
        {"^a", false, 1},      {"^A", false, 1},      {"^[", false, 27},   {"^?", false, 127},
        {"^@", false, 0},      {"^ab", false, -1},    {"^a", true, -1},
        {"\\e", false, 27},    {"\\n", false, 10},    {"\\t", false, 9},   {"\\101", false, 65},
        {"\\0", false, 0},     {"\\7x", false, -1},   {"\\q", false, 'q'},
        {"UP", true, 259},     {"NPAGE", false, 338}, {"HELP", false, 363}, {"ASTER", false, '*'},
        {"TK0", false, '0'},   {"RET", false, 13},    {"SPACE", false, 32}, {"up", false, -1},
        {"UPX", false, -1},
    };
    for (const row& r : rows)
        EXPECT_EQ(key_from_name(r.text, r.strict), r.code) << (r.text ? r.text : "(null)") << " " << r.strict;
}

TEST(KeyNames, ToName)
{
    struct row {
        int code;
        bool names;
        const char* text;
    };
    constexpr row rows[] = {
        {27, false, "ESC"},     {1, false, "^A"},      {42, false, "*"},    {42, true, "ASTER"},
        {13, false, "RET"},     {9, false, "TAB"},     {32, false, "SPACE"}, {'0', false, "0"},
        {'0', true, "TK0"},     {259, false, "UP"},    {263, false, "BS"},  {330, false, "DEL"},
        {265, false, "F1"},     {284, false, "F20"},   {609, false, "@a"},  {634, false, "@z"},
        {7, false, "\\a"},      {8, false, "\\b"},     {10, false, "\\n"},  {12, false, "\\f"},
        {127, false, "^?"},     {0, false, "^@"},      {0xB1, false, "\xb1"},
        {0x82, false, "\\202"},  // half of a double-byte character
        {0x80, false, "\\200"}, {0xFF, false, "\\377"}, {300, false, "??"}, {KEY_EXPIRED, false, "??"},
        {'q', false, "q"},
    };
    for (const row& r : rows)
        EXPECT_STREQ(key_to_name(r.code, r.names), r.text) << r.code;
    // Every named special key reads back.
    for (const auto& row : key_names) {
        // Lower codes are left out because without the flag they can give the bare character, as
        // 42 gives "*", which is not a name to read back.
        if (row.code > 255) {
            EXPECT_EQ(key_from_name(key_to_name(row.code, false), true), row.code) << row.name;
        }
    }
    EXPECT_STREQ(key_short_name(KEY_NPAGE), "PageDn");
    EXPECT_EQ(key_short_name('a'), nullptr);
}

// A binding is printed with key_to_name and read back with key_from_name:
// every key a binding can hold must come back as itself.
TEST(KeyNames, EveryBindableKeyReadsBack)
{
    std::vector<int> codes;
    for (int c = 0; c <= 255; ++c)
        codes.push_back(c);
    for (int c = KEY_DOWN; c <= KEY_HELP; ++c)
        if (std::strcmp(key_to_name(c, false), "??") != 0)
            codes.push_back(c);
    for (int c = 'a'; c <= 'z'; ++c)
        codes.push_back(alt_key(c));
    int special = 0;
    for (int c : codes) {
        std::string name = key_to_name(c, false);
        EXPECT_EQ(key_from_name(name.c_str(), false), c) << c << " written as " << name;
        special += c > 255;
    }
    EXPECT_EQ(special, 20 + 26 + 6 + 36);  // F1-F20, Alt, the cursor keys with HOME and BS, DELLIN to HELP
}

}  // namespace
