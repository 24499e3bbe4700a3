// The attribute dialog's editing apart from the screen: where the keys move
// the cursor, which positions may change, what is refused, how the date and
// time read back (two-digit years, impossible dates), and the request the
// dialog hands on, applied to real files with other mode bits of their own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "browser/dir_list.h"
#include "commands/file_commands.h"
#include "fileops/primitives.h"
#include "host/drives.h"
#include "term/keyboard.h"

namespace {

// Under UTC, so stamps read the same everywhere.
struct Attributes : ::testing::Test {
    // Holds a value only when had_tz is true. An unset TZ and an empty one are different settings,
    // and one string could not tell them apart.
    std::string old_tz;
    bool had_tz = false;
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        had_tz = tz != nullptr;
        // Copied before setenv runs, because setenv may change or free the storage that getenv
        // pointed into.
        old_tz = tz ? tz : "";
        setenv("TZ", "UTC", 1);
    }
    void TearDown() override
    {
        if (had_tz)
            setenv("TZ", old_tz.c_str(), 1);
        else
            unsetenv("TZ");
    }
};

file_entry entry_of(unsigned mode, int64_t mtime)
{
    file_entry e;
    e.name = "f";
    e.st_mode = mode;
    e.st_mtim = mtime;
    return e;
}

constexpr int64_t stamp_2001 = 978404645;  // 2001-01-02 03:04:05 UTC

// The editor after a run of keys, as one comparable table row. Row 0 is the mode, 1 the date, 2
// the time. Columns on the mode row count the four letters after the type letter, 0 to 3; on the
// other rows they count characters, separators included, 0 to 7.
struct after_keys {
    std::string mode;
    std::string date;
    std::string time;
    int row, column;
    int refused;
};

// Feeds every key, even after a refusal, and counts the refusals. The editor is taken by reference
// and keeps its new state, so a test can ask it for a request afterwards.
after_keys press(attribute_editor& e, const std::vector<int>& keys)
{
    int refused = 0;
    for (int k : keys)
        if (attribute_editor_key(e, k) == editor_refused)
            ++refused;
    char text[8];
    return {attribute_editor_mode_text(e, e.mode, true, text), e.date, e.time, e.row, e.column, refused};
}

// A key, then the characters of TEXT.
std::vector<int> key_then(int first, const char* text)
{
    std::vector<int> keys = {first};
    for (const char* p = text; *p; ++p)
        keys.push_back(static_cast<unsigned char>(*p));
    return keys;
}

// Two rows traced: 12345678 typed from the start of the date fills it as 12-34-56, the last two
// digits give 78 hours, and the cursor passes the colon to column 3. From the time row, left goes
// to date column 7, the 9 lands there and leads back to the time, and three BS then go to columns
// 7, 6 and 4, over the separator at 5.
TEST_F(Attributes, KeysMoveOverThePositionsAndChangeWhatMayChange)
{
    struct row {
        const char* what;
        unsigned mode;
        // With one part closed, the arrow keys go round the rows still open: KEY_DOWN with the
        // mode row alone is accepted and moves nothing, while a letter that names a closed row is
        // refused.
        int flags;
        // Whether the drive keeps an archive bit. If not, the last letter is still a cursor
        // position, but SPACE on it is refused, as on the execute letter.
        bool archive;
        std::vector<int> keys;
        after_keys expected;
    } rows[] = {
        {"opening", 0100644, 0, false, {}, {"-rw--", "01-01-02", "03:04:05", 0, 0, 0}},
        {"write off", 0100644, 0, false, {KEY_RIGHT, KEY_SPACE}, {"-r---", "01-01-02", "03:04:05", 0, 1, 0}},
        {"read off, the directory letter stays", 040755, 0, false, {KEY_SPACE}, {"d-wx-", "01-01-02", "03:04:05", 0, 0, 0}},
        {"execute and a host archive bit stay", 0100755, 0, false, {KEY_RIGHT, KEY_RIGHT, KEY_SPACE, KEY_RIGHT, KEY_SPACE},
         {"-rwx-", "01-01-02", "03:04:05", 0, 3, 2}},
        {"archive where the drive keeps it", 0100644, 0, true, {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_SPACE},
         {"-rw-a", "01-01-02", "03:04:05", 0, 3, 0}},
        {"keep needs several files", 0100644, 0, false, {'m'}, {"-rw--", "01-01-02", "03:04:05", 0, 0, 1}},
        {"keep with several files", 0100644, attributes_several, false, {KEY_RIGHT, 'M'},
         {"-r*--", "01-01-02", "03:04:05", 0, 1, 0}},
        {"past the ends of the mode row", 0100644, 0, false, {KEY_LEFT, KEY_BS, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT},
         {"-rw--", "01-01-02", "03:04:05", 0, 3, 3}},
        {"digits over the date, separators passed", 0100644, 0, false, key_then('d', "991231"),
         {"-rw--", "99-12-31", "03:04:05", 2, 0, 0}},
        {"the date runs on into the time", 0100644, 0, false, key_then('d', "12345678"),
         {"-rw--", "12-34-56", "78:04:05", 2, 3, 0}},
        {"the last digit stays under the cursor", 0100644, 0, false, key_then('t', "2359598"),
         {"-rw--", "01-01-02", "23:59:58", 2, 7, 0}},
        {"left from the time row back onto the date", 0100644, 0, false, {'t', KEY_LEFT, '9', KEY_BS, KEY_BS, KEY_BS},
         {"-rw--", "01-01-09", "03:04:05", 1, 4, 0}},
        {"digits and BS do nothing on the mode row", 0100644, 0, false, {'5', KEY_BS}, {"-rw--", "01-01-02", "03:04:05", 0, 0, 2}},
        {"down keeps the column where it can", 0100644, 0, false, {KEY_RIGHT, KEY_RIGHT, KEY_DOWN, KEY_DOWN, KEY_DOWN},
         {"-rw--", "01-01-02", "03:04:05", 0, 3, 0}},
        {"up wraps to the time row", 0100644, 0, false, {KEY_UP, '1'}, {"-rw--", "01-01-02", "13:04:05", 2, 1, 0}},
        {"mode only: the time rows are closed", 0100644, attributes_mode_only | attributes_several, false,
         {KEY_DOWN, 'd', 't', KEY_SPACE}, {"--w--", "01-01-02", "03:04:05", 0, 0, 2}},
        {"time only: the mode row is closed", 0100644, attributes_time_only | attributes_several, false,
         {'a', KEY_UP, KEY_UP, '0', KEY_SPACE}, {"-rw--", "01-01-02", "03:04:05", 1, 1, 2}},
    };
    for (const row& r : rows) {
        attribute_editor e;
        start_attribute_editor(e, entry_of(r.mode, stamp_2001), r.flags, r.archive);
        after_keys got = press(e, r.keys);
        EXPECT_EQ(got.mode, r.expected.mode) << r.what;
        EXPECT_EQ(got.date, r.expected.date) << r.what;
        EXPECT_EQ(got.time, r.expected.time) << r.what;
        EXPECT_EQ(got.row, r.expected.row) << r.what;
        EXPECT_EQ(got.column, r.expected.column) << r.what;
        EXPECT_EQ(got.refused, r.expected.refused) << r.what;
    }
}

// The same editor takes all four keys: accept and cancel are return values, and it is the caller
// that stops. Control-L is 'L' & 0x1F, that is 76 & 31 = 12.
TEST_F(Attributes, AcceptAndCancelEndTheDialog)
{
    attribute_editor e;
    start_attribute_editor(e, entry_of(0100644, stamp_2001), 0, false);
    EXPECT_EQ(attribute_editor_key(e, KEY_RET), editor_accept);
    EXPECT_EQ(attribute_editor_key(e, KEY_ESC), editor_cancel);
    EXPECT_EQ(attribute_editor_key(e, 'L' & 0x1F), editor_redraw);
    EXPECT_EQ(attribute_editor_key(e, 'q'), editor_refused);
}

// Digits are accepted as typed and judged only when the request is built. Usual date arithmetic,
// such as mktime's, would carry 31 April over to 1 May, so the refusals need testing of their own.
// The leap second is carried over: 98-12-31 23:59:60 becomes 915148800, midnight of 1 January
// 1999.
TEST_F(Attributes, TheDateAndTimeReadBack)
{
    struct row {
        const char* date;
        const char* time;
        int result;
        // Compared only where result is 0. In the refused rows the 0 is a filler; in the 1970 row
        // it is the real value.
        int64_t mtime;
    } rows[] = {
        {"69-12-31", "23:59:59", 0, 3155759999},  // 69 is 2069
        {"70-01-01", "00:00:00", 0, 0},           // 70 is 1970
        {"00-02-29", "12:00:00", 0, 951825600},
        {"13-13-13", "03:04:05", -1, 0},          // month 13
        {"13-04-31", "03:04:05", -1, 0},          // no 31 April
        {"13-00-10", "03:04:05", -1, 0},
        {"13-01-00", "03:04:05", -1, 0},
        {"13-01-32", "03:04:05", -1, 0},
        {"13-01-10", "24:00:00", -1, 0},
        {"13-01-10", "23:60:00", -1, 0},
        {"98-12-31", "23:59:60", 0, 915148800},   // a leap second: the next minute
        {"13-01-10", "23:59:61", -1, 0},
    };
    for (const row& r : rows) {
        attribute_editor e;
        start_attribute_editor(e, entry_of(0100644, stamp_2001), attributes_time_only, false);
        // 'd' puts the cursor at the start of the date. The separators are left out below because
        // the cursor steps over them, and no 't' is needed because the sixth date digit leads on
        // to the time.
        std::vector<int> keys = {'d'};
        for (const char* p = r.date; *p; ++p)
            if (*p != '-')
                keys.push_back(*p);
        for (const char* p = r.time; *p; ++p)
            if (*p != ':')
                keys.push_back(*p);
        press(e, keys);
        ASSERT_STREQ(e.date, r.date);
        ASSERT_STREQ(e.time, r.time);
        attribute_request request;
        EXPECT_EQ(attribute_editor_request(e, request), r.result) << r.date << " " << r.time;
        if (r.result == 0) {
            EXPECT_EQ(request.mtime, r.mtime) << r.date << " " << r.time;
            EXPECT_EQ(request.flags & (request_mode | request_mtime), request_mtime) << r.date;
        }
    }
}

// For one file the request goes by values, not keystrokes, so a change taken back asks for
// nothing. For several files the chosen part is requested even when untouched, because the dialog
// shows one file's values and the others may differ.
TEST_F(Attributes, TheRequestNamesOnlyWhatChanged)
{
    struct row {
        const char* what;
        int flags;
        std::vector<int> keys;
        unsigned wanted;  // request_mode and request_mtime
    } rows[] = {
        {"nothing changed", 0, {}, 0},
        {"a bit changed and back", 0, {KEY_SPACE, KEY_SPACE}, 0},
        {"the mode", 0, {KEY_RIGHT, KEY_SPACE}, request_mode},
        {"the time", 0, {'t', '1'}, request_mtime},
        {"digits typed over with the same", 0, {'d', '0', '1'}, 0},
        {"both", 0, {KEY_SPACE, 't', '1'}, request_mode | request_mtime},
        {"several files, mode chosen", attributes_mode_only | attributes_several, {}, request_mode},
        {"several files, time chosen", attributes_time_only | attributes_several, {}, request_mtime},
    };
    for (const row& r : rows) {
        attribute_editor e;
        start_attribute_editor(e, entry_of(0100644, stamp_2001), r.flags, false);
        press(e, r.keys);
        attribute_request request;
        ASSERT_EQ(attribute_editor_request(e, request), 0) << r.what;
        EXPECT_EQ(request.flags & (request_mode | request_mtime), r.wanted) << r.what;
        // Untouched, the time shown is the time given.
        if (r.wanted & request_mtime) {
            // True only for several files, where nothing was typed. In the single-file rows the 1
            // over the first hour digit turns 03:04:05 into 13:04:05, which is 36000 seconds
            // later.
            EXPECT_EQ(request.mtime == stamp_2001, (r.flags & attributes_several) != 0) << r.what;
        }
    }
}

// Several files get the dialog's bits and keep every other bit of their own
// (execute, group, other), and a bit marked "keep" as each one has it.
TEST_F(Attributes, SeveralFilesKeepTheirOwnOtherBits)
{
    char pattern[] = "/tmp/qv-attr-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    // With C: at the host's root, a host path becomes a drive path by putting "c:" in front, as is
    // done for set_attributes below.
    ASSERT_EQ(host::load_drive_map("C=/"), 0);
    struct file {
        const char* name;
        // For 0755, taking away owner write (0200) leaves 0555, and taking away owner read (0400)
        // leaves 0355. The other bits stay as they were.
        mode_t before;
        mode_t write_off;       // after owner write was switched off
        mode_t read_off_kept;   // after owner read off, owner write kept
    } files[] = {
        {"script", 0755, 0555, 0355},
        {"private", 0600, 0400, 0200},
        {"shared", 0664, 0464, 0264},
    };
    for (const file& f : files) {
        std::string path = dir + "/" + f.name;
        std::ofstream(path) << "x";
        ASSERT_EQ(chmod(path.c_str(), f.before), 0);
    }
    struct pass {
        std::vector<int> keys;
        mode_t file::*expected;
    } passes[] = {
        {{KEY_RIGHT, KEY_SPACE}, &file::write_off},
        {{KEY_SPACE, KEY_RIGHT, 'm'}, &file::read_off_kept},
    };
    for (const pass& p : passes) {
        // The pass before changed the modes, so each pass starts again from the table.
        for (const file& f : files)
            ASSERT_EQ(chmod((dir + "/" + f.name).c_str(), f.before), 0);
        attribute_editor e;
        // The dialog shows the first file's mode.
        start_attribute_editor(e, entry_of(0100755, stamp_2001), attributes_mode_only | attributes_several, false);
        press(e, p.keys);
        attribute_request request;
        ASSERT_EQ(attribute_editor_request(e, request), 0);
        for (const file& f : files) {
            std::string path = "c:" + dir + "/" + f.name;
            ASSERT_EQ(set_attributes(path.c_str(), request), 0) << f.name;
            struct stat st;
            ASSERT_EQ(stat((dir + "/" + f.name).c_str(), &st), 0);
            // 07777 drops the file type bits, which stat reports and the table leaves out.
            EXPECT_EQ(st.st_mode & 07777, f.*p.expected) << f.name;
        }
    }
    // Unlinking needs write permission on the directory, not on the files, so the modes left by
    // the last pass do not matter.
    for (const file& f : files)
        unlink((dir + "/" + f.name).c_str());
    rmdir(dir.c_str());
    host::load_drive_map(nullptr);
}

}  // namespace
