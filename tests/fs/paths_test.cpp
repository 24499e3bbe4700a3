// Path texts and drives: normalisation, device names, FAT attribute
// mapping, full paths, the cursor name after leaving a directory, and the
// long-name class of paths on every kind of drive.
#include "fixture.h"

#include "fs/lock.h"

namespace {

using fs_test::drive_fixture;

// Checks the path rules mostly as tables of input and expected result. The first groups test
// functions on text or bit values alone and need no drive, while the full-path and name-class
// groups use the fixture, because their answers depend on the current drive, its directory and the
// configuration. For raw drives a small fake operations table answers which letters it serves.
// Double-byte names recur, since their second byte can equal a backslash.
TEST(NormalisePath, Table)
{
    // Runs of separators shrink to one and a trailing one is dropped, except where it is the
    // root's own, as in "c:\". At the very start a run of three becomes the pair that begins a
    // network path.
    struct row {
        const char* in;
        const char* out;
    } rows[] = {
        {"c:\\a\\\\b\\", "c:\\a\\b"},
        {"c:\\", "c:\\"},
        {"c:\\\\\\", "c:\\"},
        {"\\", "\\"},
        {"a//b///c", "a/b/c"},
        {"c:rel\\", "c:rel"},
        {"\\\\\\server\\\\share\\", "\\\\server\\share"},
        {"", ""},
        // 0x5C as the second byte of a double-byte character is no separator.
        {"c:\\\x95\\\\", "c:\\\x95\\"},
        {"c:\\\x95\\", "c:\\\x95\\"},
    };
    for (const row& r : rows)
        EXPECT_STREQ(normalise_path(r.in), r.out) << r.in;
}

TEST(DeviceName, Table)
{
    // The whole text must be the device name, in any letter case: a drive, a directory or an extra
    // character makes it an ordinary name. COM and LPT need a single digit, and 0 does not count.
    struct row {
        const char* name;
        int device;
    } rows[] = {
        {"CON", 1}, {"con", 1}, {"Nul", 1}, {"CLOCK$", 1}, {"config$", 1}, {"PRN", 1}, {"AUX", 1},
        {"COM3", 1}, {"com3", 1}, {"LPT1", 1}, {"COM0", 0}, {"COM10", 0}, {"LPTX", 0},
        {"CONX", 0}, {"CO", 0}, {"\\CON", 0}, {"c:CON", 0}, {"", 0},
    };
    for (const row& r : rows)
        EXPECT_EQ(is_device_name(r.name), r.device) << r.name;
}

TEST(LockName, Table)
{
    // "LCK" goes in before the first dot, so archive.tar.gz gives archiLCK.tar.gz with the full
    // extension kept. In the double-byte row "ab" and one character fill four bytes, and a fifth
    // would split the next character. In the last row the backslash belongs to the character, so
    // the name starts before it.
    struct row {
        const char* path;
        const char* lock;
    } rows[] = {
        {"C:\\QV\\qv.hst", "C:\\QV\\qvLCK.hst"},
        // Five characters of the name before its first dot.
        {"D:\\LOGS\\operations.log", "D:\\LOGS\\operaLCK.log"},
        {"d:\\x\\name", "d:\\x\\nameLCK"},
        {"d:\\x\\archive.tar.gz", "d:\\x\\archiLCK.tar.gz"},
        {"plain", "plainLCK"},
        {"c:file.txt", "c:fileLCK.txt"},
        // A double-byte character is never cut: four bytes and "LCK".
        {"d:\\ab\x93\xfa\x96\x7b.txt", "d:\\ab\x93\xfaLCK.txt"},
        {"d:\\\x95\\.txt", "d:\\\x95\\LCK.txt"},
    };
    for (const row& r : rows)
        EXPECT_EQ(lock_name(r.path), r.lock) << r.path;
}

TEST(Attributes, ToModeTable)
{
    // Modes are octal, a file type plus permissions. Thus 0x21, read-only and archive, gives
    // 0100000 + 01000 + 0444 = 0101444.
    struct row {
        unsigned attributes;
        unsigned mode;
    } rows[] = {
        {0x00, 0100666},
        {0x01, 0100444},           // read-only: no write anywhere
        {0x02, 0100222},           // hidden: no read
        {0x20, 0101666},           // archive as 01000
        {0x10, 0040777},           // directory: execute for all
        {0x08, 0010666},           // volume label
        {0x04, 0140666},           // system
        {0x21, 0101444},
    };
    for (const row& r : rows)
        EXPECT_EQ(attributes_to_mode(r.attributes), r.mode) << std::hex << r.attributes;
}

TEST(Attributes, FromModeAlwaysSetsArchiveOnFiles)
{
    // Not an exact inverse of the table above: a plain file gains 0x20 even without the 01000 bit,
    // while a directory gets it from that bit alone. For 0100244 the owner cannot read although
    // others can, and the result is hidden, 0x02 + 0x20 = 0x22.
    struct row {
        unsigned mode;
        unsigned attributes;
    } rows[] = {
        {0100644, 0x20},
        {0100444, 0x21},
        {0100244, 0x22},
        {0040755, 0x10},
        {0041755, 0x30},
        {0010644, 0x28},
        {0140644, 0x24},
    };
    for (const row& r : rows)
        EXPECT_EQ(mode_to_attributes(r.mode), r.attributes) << std::oct << r.mode;
}

TEST(DirectoryLeftName, Table)
{
    // Going up gives the first component below the new directory on the way to the old one, so
    // from c:\a\b\c to c:\a it is "b". Letter case is ignored, and a match must end at a
    // component: c:\ab is not below c:\a. Everything else gives "..".
    struct row {
        const char* old_dir;
        const char* new_dir;
        const char* name;
    } rows[] = {
        {"c:\\a\\b\\c", "c:\\a", "b"},
        {"c:\\a\\b", "c:\\", "a"},
        {"c:\\A\\b", "c:\\a", "b"},
        {"c:\\a", "c:\\a\\b", ".."},
        {"c:\\ab", "c:\\a", ".."},
        {"d:\\a", "c:\\", ".."},
        {"c:\\a", "c:\\a", ".."},
    };
    for (const row& r : rows)
        EXPECT_EQ(directory_left_name(r.old_dir, r.new_dir), r.name) << r.old_dir << " " << r.new_dir;
}

struct FullPath : drive_fixture {};

TEST_F(FullPath, ResolvesAgainstEachDrivesDirectory)
{
    fs_test::stdfs::create_directories(host("one/two"));
    ASSERT_EQ(fs::chdir("c:\\"), 0);  // each drive keeps its own directory
    ASSERT_EQ(fs::chdir("d:\\one\\two"), 0);
    // Surplus ".." steps stop at the root: four of them from d:\one\two still give d:\z. The
    // letter case of the input is kept, and a bare "c:" stands for the directory set for C: above.
    struct row {
        const char* path;
        const char* full;
    } rows[] = {
        {"x", "d:\\one\\two\\x"},
        {"..\\y", "d:\\one\\y"},
        {"..\\..\\..\\..\\z", "d:\\z"},
        {".\\.\\w\\.", "d:\\one\\two\\w"},
        {"\\top\\..\\t", "d:\\t"},
        {"d:rel", "d:\\one\\two\\rel"},
        {"D:\\UP", "D:\\UP"},
        {"c:\\usr\\..\\etc", "c:\\etc"},
        {"c:", "c:\\"},
    };
    for (const row& r : rows) {
        std::string full;
        ASSERT_TRUE(full_path(r.path, full, 0)) << r.path;
        EXPECT_EQ(full, r.full) << r.path;
    }
}

TEST_F(FullPath, UsesTheFileManagersDirectoryUnlessAskedForTheSystems)
{
    fs_test::stdfs::create_directories(host("sys"));
    ASSERT_EQ(fs::chdir("d:\\sys"), 0);
    // A non-empty current_dir takes precedence over the system's directory unless full_path_system
    // is given. The directory d:\shown does not exist, so the path is resolved as text.
    std::strcpy(current_dir, "d:\\shown");
    std::string full;
    ASSERT_TRUE(full_path("f", full, 0));
    EXPECT_EQ(full, "d:\\shown\\f");
    ASSERT_TRUE(full_path("f", full, full_path_system));
    EXPECT_EQ(full, "d:\\sys\\f");
}

TEST_F(FullPath, TooLongForTheBufferIsERange)
{
    char small[8];
    errno = 0;
    // The path has 14 characters and needs 15 bytes with its terminator.
    EXPECT_EQ(full_path("d:\\a-long-name", small, 0, sizeof small), nullptr);
    EXPECT_EQ(errno, ERANGE);
}

// A raw layer that serves the letters it is told to, and nothing else.
int served_letters = 0;  // bit per letter
// Bit 0 is 'a', so 'e' is bit 4. The letter has to arrive in lower case.
bool fake_serves(int letter) { return (served_letters >> (letter - 'a')) & 1; }
// The remaining entries stay null, so these tests must not lead to any raw operation beyond the
// question of served letters.
fs::raw_fat_ops fake_ops = [] {
    fs::raw_fat_ops ops{};
    ops.serves = fake_serves;
    return ops;
}();

struct NameClass : drive_fixture {};

TEST_F(NameClass, ByDriveKindLetterCaseAndSetting)
{
    write_file("floppy.img", std::string(1474560, '\0'));
    std::string map = "C=/;D=" + root.string() + ";E=" + host("floppy.img").string();
    // Loads a second map that adds E: on the image file, then selects D: again, which the row with
    // the bare name relies on.
    ASSERT_EQ(host::load_drive_map(map.c_str()), 0);
    ASSERT_EQ(change_drive('d', false), 0);
    fs::raw_ops = &fake_ops;
    served_letters = 1 << ('e' - 'a') | 1 << ('q' - 'a');
    // An upper-case letter gives the short class even for E:, which the raw layer serves. The
    // letter q is served but not mapped, so it needs dosdrive 2, while z is neither and stays
    // invalid even at 3.
    struct row {
        const char* path;
        int dosdrive;
        int cls;
    } rows[] = {
        {"d:\\x", 0, class_long},
        {"D:\\X", 0, class_short},
        {"x", 0, class_long},              // the current drive, selected in lower case
        {"\\\\server\\share", 0, class_network},
        {"e:\\x", 1, class_raw},           // image, emulation allowed, lower case
        {"e:\\x", 0, class_plain},
        {"E:\\X", 1, class_short},
        {"q:\\x", 2, class_bios},          // a partition the host does not map
        {"q:\\x", 1, class_invalid},
        {"z:\\x", 3, class_invalid},
    };
    for (const row& r : rows) {
        config.dosdrive = r.dosdrive;
        EXPECT_EQ(name_class(r.path), r.cls) << r.path << " dosdrive " << r.dosdrive;
    }
    config.dosdrive = 1;
    // A counter above zero makes e: plain again despite dosdrive 1. It is put back by hand,
    // because the fixture does not reset it.
    ++raw_access_suspended;
    EXPECT_EQ(name_class("e:\\x"), class_plain);
    --raw_access_suspended;
}

TEST_F(NameClass, UpperCaseDriveSelectsShortNameMode)
{
    // The letter's case carries the mode: 'D' and 'd' are the same drive, but a bare name is then
    // classed as short or long.
    ASSERT_EQ(change_drive('D', false), 0);
    EXPECT_TRUE(short_name_mode);
    EXPECT_EQ(current_drive_letter(), 'D');
    EXPECT_EQ(name_class("x"), class_short);
    ASSERT_EQ(change_drive('d', false), 0);
    EXPECT_EQ(current_drive_letter(), 'd');
    errno = 0;
    // A refused change must leave the current drive as it was.
    EXPECT_EQ(change_drive('y', false), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(current_drive_letter(), 'd');
}

}  // namespace
