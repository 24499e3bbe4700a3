// Names and directories: short names, comparison, path resolution, the
// layout of long-name entries, and the operations' particular cases.
#include <cerrno>
#include <cstring>
#include <map>

#include "fs/rawfat/dir.h"
#include "image.h"
#include "shell/dos_commands.h"

namespace fat_test {
namespace {

using namespace rawfat;

std::string short_of(const char* name, unsigned sequence)
{
    unsigned char out[11];
    bool lossy;
    if (!make_short_name(name, std::strlen(name), sequence, out, &lossy))
        return "(none)";
    return std::string(reinterpret_cast<char*>(out), 11);
}

TEST(short_names, made_from_long_names)
{
    struct {
        const char* name;
        unsigned sequence;
        const char* expected;
    } cases[] = {
        {"readme.txt", 1, "README  TXT"},
        {"Long file name.text", 1, "LONGFI~1TEX"},
        {"Long file name.text", 2, "LONGFI~2TEX"},
        {"Long file name.text", 12345, "LO~12345TEX"},
        {"a+b.c", 1, "A_B~1   C  "},
        {"a+b.c", 0, "A_B     C  "},
        {"a*b", 1, "(none)"},
        {".profile", 0, "(none)"},
        {".profile", 1, "~1      PRO"},
        {"...", 1, "(none)"},
        {".", 0, ".          "},
        {"..", 0, "..         "},
        {"name.", 0, "NAME       "},
        {"\xe5xyz", 0, "\x05xYZ       "},  // E5h 78h is one double-byte character
        // Double-byte characters: never split by the end of a part or the tail.
        {"\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x74.txt", 1, "\x93\xfa\x96\x7b\x8c\xea~1TXT"},
        {"a\x93\xfa\x96\x7b\x8c\xea\x82\xcc.txt", 1, "A\x93\xfa\x96\x7b~1 TXT"},
        {"x.\x93\xfa\x96\x7b", 1, "X~1     \x93\xfa "},
        {"\x95\x5c\x8e\xa6", 1, "_\x8e\xa6~1      "},  // a 5Ch trail byte is no short-name byte
        {"\x84\x70.txt", 1, "\x84\x40      TXT"},    // folded, not lossy
    };
    for (const auto& c : cases) {
        EXPECT_EQ(short_of(c.name, c.sequence), c.expected) << c.name << " " << c.sequence;
    }
    unsigned char name[11];
    std::memcpy(name, "README  TXT", 11);
    EXPECT_EQ(short_checksum(name), 0x73);
}

TEST(names_match, rules)
{
    struct {
        const char* name;
        const char* stored;
        bool prefix;
        bool match;
    } cases[] = {
        {"readme.txt", "README.TXT", false, true},
        {"readme.txt. ", "README.TXT", false, true},
        {"..", "..", false, true},
        {"readme", "README.TXT", false, false},
        {"docs", "docs\\sub", true, true},
        {"docs", "docsx", true, false},
        {"\x87\x54", "\xfa\x4a", false, true},  // variants of one character
        {"\x84\x70", "\x84\x40", false, false},  // no case folding of Cyrillic
        {"\x83\x41", "\x83\x61", false, false},  // trail bytes are compared exactly
    };
    for (const auto& c : cases)
        EXPECT_EQ(names_match(c.name, std::strlen(c.name), c.stored, c.prefix), c.match) << c.name << " " << c.stored;
}

TEST(resolve, paths)
{
    rawfat::fat_reset();
    struct {
        const char* path;
        bool keep;
        const char* resolved;
    } cases[] = {
        {"e:\\a\\b\\..\\c", false, "\\a\\c"},
        {"e:/a//b/./", false, "\\a\\b"},
        {"e:\\..\\..", false, "\\"},
        {"e:\\dir.\\file.", false, "\\dir\\file"},
        {"e:\\a\\.", true, "\\a\\."},
        {"e:\\\x95\x5c\\x", false, "\\\x95\x5c\\x"},  // a 5Ch trail byte is no separator
    };
    char out[300];
    for (const auto& c : cases) {
        ASSERT_EQ(resolve_path(c.path, c.keep, out), 'e') << c.path;
        EXPECT_STREQ(out, c.resolved) << c.path;
    }
    std::string long_path = "e:\\" + std::string(260, 'x');
    EXPECT_EQ(resolve_path(long_path.c_str(), false, out), -1);
    EXPECT_EQ(fat_error, ERANGE);
}

struct dir_fixture : image_fixture {
    std::string img;
    void SetUp() override
    {
        image_fixture::SetUp();
        img = make_image("dir.img", "-F 16 -s 1", 8000);
        attach('e', img);
    }
    // The 32-byte entries of the root directory on the image.
    std::vector<std::string> root_entries()
    {
        std::string b = read_file(img);
        unsigned bps = static_cast<unsigned char>(b[11]) | static_cast<unsigned char>(b[12]) << 8;
        unsigned reserved = static_cast<unsigned char>(b[14]) | static_cast<unsigned char>(b[15]) << 8;
        unsigned spf = static_cast<unsigned char>(b[22]) | static_cast<unsigned char>(b[23]) << 8;
        size_t root = (reserved + 2 * spf) * static_cast<size_t>(bps);
        std::vector<std::string> out;
        for (size_t at = root; b[at] != 0; at += 32)
            out.push_back(b.substr(at, 32));
        return out;
    }
};

// 13 units fill one long-name entry without an end unit; 14 need two, the
// second holding one unit, 0000h and eleven FFFFh.
TEST_F(dir_fixture, long_name_entries)
{
    put("e:\\abcdefghijklm", "13");
    put("e:\\abcdefghijklmn", "14");
    rawfat::fat_reset();
    std::vector<std::string> e = root_entries();
    ASSERT_EQ(e.size(), 5u);  // 1 + 1 and 2 + 1
    EXPECT_EQ(static_cast<unsigned char>(e[0][0]), 0x41);
    EXPECT_EQ(e[0][30], 'm') << "the 13th unit";
    EXPECT_EQ(static_cast<unsigned char>(e[2][0]), 0x42);
    EXPECT_EQ(e[2][1], 'n');
    EXPECT_EQ(e[2].substr(3, 2), std::string(2, '\0'));
    EXPECT_EQ(e[2].substr(30, 2), "\xff\xff");
    EXPECT_EQ(static_cast<unsigned char>(e[3][0]), 0x01);
    // A run whose checksum does not match its short entry is ignored.
    std::string b = read_file(img);
    size_t at = b.find(e[0]);
    b[at + 13] = static_cast<char>(b[at + 13] ^ 1);
    std::ofstream(img, std::ios::binary) << b;
    EXPECT_EQ(names_in("e:\\"), (std::vector<std::string>{"ABCDEF~1", "abcdefghijklmn"}));
}

// Directory operations and their particular cases.
TEST_F(dir_fixture, directory_operations)
{
    ASSERT_EQ(fat_mkdir("e:\\Parent dir", 0777), 0);
    ASSERT_EQ(fat_mkdir("e:\\Parent dir\\child", 0777), 0);
    EXPECT_EQ(fat_mkdir("e:\\parent DIR", 0777), -1);
    EXPECT_EQ(errno, EEXIST);
    // Into itself, by its long and by its short name; onto itself.
    for (const char* to : {"e:\\Parent dir\\child\\x", "E:\\PARENT~1\\CHILD\\X"}) {
        EXPECT_EQ(fat_rename("e:\\Parent dir", to), -1) << to;
        EXPECT_EQ(errno, EINVAL) << to;
    }
    EXPECT_EQ(fat_rename("e:\\Parent dir", "e:\\parent dir"), -1);
    EXPECT_EQ(errno, EINVAL);
    // Not empty, then empty but for deleted entries.
    put("e:\\Parent dir\\child\\f.txt", "f");
    EXPECT_EQ(fat_rmdir("e:\\Parent dir\\child"), -1);
    EXPECT_EQ(errno, EACCES);
    ASSERT_EQ(fat_unlink("e:\\Parent dir\\child\\f.txt"), 0);
    EXPECT_EQ(fat_unlink("e:\\Parent dir\\child"), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(names_in("e:\\Parent dir\\child"), (std::vector<std::string>{".", ".."}));
    ASSERT_EQ(fat_rmdir("e:\\Parent dir\\child"), 0);
    // "." and ".." of a new directory: directory attribute, the stamp, size 0.
    ASSERT_EQ(fat_mkdir("e:\\Parent dir\\new", 0777), 0);
    fs::file_status st;
    ASSERT_EQ(fat_stat("e:\\Parent dir\\new\\..", &st), 0);
    EXPECT_TRUE(fs::is_dir_mode(st.mode));
    ASSERT_EQ(fat_stat("e:\\Parent dir\\new\\.", &st), 0);
    EXPECT_TRUE(fs::is_dir_mode(st.mode));
    EXPECT_GT(st.mtime, 0);
    ASSERT_EQ(fat_stat("e:\\Parent dir\\new", &st), 0);
    EXPECT_EQ(st.size, 0);
    // Execute bits for programs; a constant device per drive.
    put("e:\\PROG.EXE", "");
    put("e:\\PROG.EXE2", "");
    fs::file_status a, b;
    ASSERT_EQ(fat_stat("e:\\PROG.EXE", &a), 0);
    ASSERT_EQ(fat_stat("e:\\PROG.EXE2", &b), 0);
    EXPECT_EQ(a.mode & 0111, 0111u);
    EXPECT_EQ(b.mode & 0111, 0u);
    EXPECT_EQ(a.dev, b.dev);
    EXPECT_EQ(fsck(img), "");
}

// An opening that makes or truncates a file has that on the image when it
// returns, before anything is written or the file closed.
TEST_F(dir_fixture, opening_that_changes_is_on_the_image_at_once)
{
    put("e:\\OLD.TXT", "old bytes");
    int held = fat_hold_drive('e');
    int made = fat_open("e:\\NEW.TXT", fs::o_wronly | fs::o_creat, 0666);
    int cut = fat_open("e:\\OLD.TXT", fs::o_wronly | fs::o_trunc, 0666);
    ASSERT_GE(made, first_handle);
    ASSERT_GE(cut, first_handle);
    std::string b = read_file(img);
    EXPECT_NE(b.find("NEW     TXT"), std::string::npos);
    size_t old = b.find("OLD     TXT");
    ASSERT_NE(old, std::string::npos);
    EXPECT_EQ(b.substr(old + 26, 6), std::string(6, '\0')) << "no first cluster, size 0";
    fat_close(made);
    fat_close(cut);
    fat_release_drive(held);
    EXPECT_EQ(fsck(img), "");
}

// Seeking past the end: a writer grows the file with zeros, a reader stops at the end.
TEST_F(dir_fixture, seeking_past_the_end)
{
    put("e:\\grow.bin", "abc");
    int h = fat_open("e:\\grow.bin", fs::o_rdonly, 0);
    EXPECT_EQ(fat_lseek(h, 100, fs::seek_end), 3);
    EXPECT_EQ(fat_lseek(h, 0, 7), -1);
    EXPECT_EQ(errno, EINVAL);
    fat_close(h);
    h = fat_open("e:\\grow.bin", fs::o_rdwr, 0);
    EXPECT_EQ(fat_lseek(h, 1000, fs::seek_end), 1003);
    ASSERT_EQ(fat_write(h, "z", 1), 1);
    ASSERT_EQ(fat_close(h), 0);
    std::string expected = "abc" + std::string(1000, '\0') + "z";
    EXPECT_TRUE(get("e:\\grow.bin") == expected);
    rawfat::fat_reset();
    EXPECT_TRUE(mcopy(img, "grow.bin") == expected);
    EXPECT_EQ(fsck(img), "");
}

// A file renamed while open keeps its new entry when the handle closes.
TEST_F(dir_fixture, rename_of_an_open_file)
{
    int h = fat_open("e:\\open.txt", fs::o_wronly | fs::o_creat, 0666);
    ASSERT_EQ(fat_write(h, "data", 4), 4);
    ASSERT_EQ(fat_rename("e:\\open.txt", "e:\\moved.txt"), 0);
    ASSERT_EQ(fat_close(h), 0);
    rawfat::fat_reset();
    EXPECT_EQ(names_in("e:\\"), (std::vector<std::string>{"moved.txt"}));
}

// A listing that asks for the status of each name reads the directory once.
TEST_F(dir_fixture, listing_with_status_stays_linear)
{
    ASSERT_EQ(fat_mkdir("e:\\list", 0777), 0);
    const int count = 300;
    for (int i = 0; i < count; ++i)
        put("e:\\list\\name " + std::to_string(i) + ".txt", std::to_string(i));
    rawfat::fat_reset();
    long before = slots_read;
    fat_dir_stream* s = fat_opendir("e:\\list");
    ASSERT_NE(s, nullptr);
    int seen = 0;
    while (fat_dirent* d = fat_readdir(s)) {
        std::string name = d->name;
        fs::file_status st;
        ASSERT_EQ(fat_stat(("e:\\list\\" + name).c_str(), &st), 0) << name;
        if (name != "." && name != "..") {
            EXPECT_EQ(st.size, static_cast<int64_t>(std::to_string(std::stoi(name.substr(5))).size())) << name;
        }
        ++seen;
    }
    fat_closedir(s);
    EXPECT_EQ(seen, count + 2);
    EXPECT_LT(slots_read - before, 4 * (2 * count + 2)) << "entries read for one listing";
}

// A new name takes the first run of free slots that holds its entries, a
// run may cross into the next cluster (16 slots each here), and one that
// reaches the end mark goes on past it.
TEST_F(dir_fixture, new_entries_take_the_first_run_that_fits)
{
    ASSERT_EQ(fat_mkdir("e:\\d", 0777), 0);
    // Slots: 0 ".", 1 "..", 2 A1, 3 K1, 4-5 "a2", 6 K2, 7-14 F1-F8, 15-17 "a three", 18 K3.
    for (const char* name : {"A1", "K1", "a2", "K2", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
                             "a three slots name", "K3"})
        put(std::string("e:\\d\\") + name, name);
    for (const char* gone : {"A1", "a2", "a three slots name"})
        ASSERT_EQ(fat_unlink((std::string("e:\\d\\") + gone).c_str()), 0) << gone;
    put("e:\\d\\b2", "2 slots: the run at 4");
    put("e:\\d\\another three slots", "3 slots: the run at 15, across the cluster end");
    put("e:\\d\\N1", "1 slot: the run at 2");
    ASSERT_EQ(fat_unlink("e:\\d\\K3"), 0);
    put("e:\\d\\four slots for this long name", "4 slots: from 18 past the end mark");
    rawfat::fat_reset();
    std::vector<std::string> order;
    fat_dir_stream* s = fat_opendir("e:\\d");
    ASSERT_NE(s, nullptr);
    while (fat_dirent* d = fat_readdir(s))
        order.push_back(d->name);
    fat_closedir(s);
    EXPECT_EQ(order, (std::vector<std::string>{".", "..", "N1", "K1", "b2", "K2", "F1", "F2", "F3", "F4", "F5", "F6",
                                               "F7", "F8", "another three slots", "four slots for this long name"}));
    EXPECT_EQ(get("e:\\d\\four slots for this long name"), "4 slots: from 18 past the end mark");
    EXPECT_EQ(fsck(img), "");
}

// Names made, replaced, renamed and deleted in large directories (the
// fixed root and a subdirectory of many clusters) while the drive is held,
// checked after every step against what they must hold: a lookup never
// finds a name that is gone nor misses one that is there, in either name
// mode, and the volume stays sound.
TEST_F(dir_fixture, large_directories_searched_while_they_change)
{
    std::vector<std::string> pool;
    for (int i = 0; i < 20; ++i) {
        char n[64];
        std::snprintf(n, sizeof n, "F%03d.TXT", i);  // 8.3: one slot
        pool.push_back(n);
        std::snprintf(n, sizeof n, "f%03d.txt", i + 10);  // half of them the same names in lower case
        pool.push_back(n);
        std::snprintf(n, sizeof n, "long name number %d.text", i);  // three slots
        pool.push_back(n);
        std::snprintf(n, sizeof n, "Long file name %d.text", i);  // short names that clash: ~1, ~2, ...
        pool.push_back(n);
        std::snprintf(n, sizeof n, "a name long enough for four or five entries %d", i);
        pool.push_back(n);
    }
    auto key = [](std::string n) {
        for (char& c : n)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return n;
    };
    for (const char* dir : {"e:\\", "e:\\many\\"}) {
        SCOPED_TRACE(dir);
        rawfat::fat_reset();
        if (std::string(dir) != "e:\\") {
            ASSERT_EQ(fat_mkdir("e:\\many", 0777), 0);
        }
        int held = fat_hold_drive('e');
        ASSERT_GE(held, 0);
        std::map<std::string, std::pair<std::string, std::string>> model;  // key -> shown name, bytes
        uint32_t x = 12345;
        auto pick = [&](size_t n) { return ((x = x * 1103515245u + 12345u) >> 8 & 0xFFFFFF) % n; };
        auto check = [&](const std::string& name, int step) {
            auto it = model.find(key(name));
            std::string got = get(dir + name);
            if (it == model.end())
                EXPECT_EQ(got.rfind("(open failed", 0), 0u) << "step " << step << ": " << name << " is gone";
            else
                EXPECT_TRUE(got == it->second.second) << "step " << step << ": " << name;
            if (it != model.end() && key(name) == name) {
                std::string upper = "E" + std::string(dir + 1);  // the 8.3 names
                EXPECT_TRUE(get(upper + name) == it->second.second) << "step " << step << ": 8.3 " << name;
            }
        };
        for (int step = 0; step < 700; ++step) {
            const std::string& name = pool[pick(pool.size())];
            auto it = model.find(key(name));
            unsigned what = pick(100);
            if (what < 45) {
                std::string bytes = pattern(1 + pick(1500), static_cast<unsigned>(step));
                put(dir + name, bytes);
                if (it == model.end())
                    model[key(name)] = {name, bytes};
                else
                    it->second.second = bytes;
            } else if (what < 65 && it != model.end()) {
                ASSERT_EQ(fat_unlink((dir + name).c_str()), 0) << step << " " << name;
                model.erase(it);
            } else if (what < 80 && it != model.end()) {
                const std::string& to = pool[pick(pool.size())];
                if (key(to) == key(name))
                    continue;
                ASSERT_EQ(fat_rename((dir + name).c_str(), (dir + to).c_str()), 0) << step << " " << name << " " << to;
                std::string bytes = it->second.second;
                model.erase(it);
                model[key(to)] = {to, bytes};
            } else if (what < 85 && it != model.end()) {
                ASSERT_EQ(fat_utimes((dir + name).c_str(), 1000000000), 0);
            }
            check(name, step);
            check(pool[pick(pool.size())], step);
        }
        for (const std::string& name : pool)
            check(name, -1);
        fat_release_drive(held);
        rawfat::fat_reset();
        std::vector<std::string> shown;
        for (const auto& [k, v] : model)
            shown.push_back(v.first);
        if (std::string(dir) != "e:\\") {
            shown.push_back(".");
            shown.push_back("..");
        }
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(names_in(dir), shown);
        for (const std::string& name : pool)
            check(name, -2);
        EXPECT_EQ(fsck(img), "");
        for (const auto& [k, v] : model)
            ASSERT_EQ(fat_unlink((dir + v.first).c_str()), 0);
    }
}

// Deletions and renames in a large directory searched through its index,
// then new names made there: each takes the slots it would take with the
// directory read afresh for every step (the index's runs of deleted slots
// are those of the directory), and the volume stays sound.
TEST_F(dir_fixture, entries_made_after_deletions_take_the_slots_of_a_fresh_read)
{
    auto layout = [&](bool afresh) {
        rawfat::fat_reset();
        img = make_image(afresh ? "fresh.img" : "indexed.img", "-F 16 -s 1", 8000);
        attach('e', img);
        EXPECT_EQ(fat_mkdir("e:\\many", 0777), 0);
        int held = afresh ? -1 : fat_hold_drive('e');
        uint32_t x = 777;
        auto pick = [&](size_t n) { return ((x = x * 1103515245u + 12345u) >> 8 & 0xFFFFFF) % n; };
        std::vector<std::string> there;
        for (int step = 0; step < 600; ++step) {
            if (afresh)
                rawfat::fat_reset();
            std::string name = pick(2) ? "F" + std::to_string(step) + ".TXT"
                                       : "a long name of " + std::string(1 + pick(40), 'x') + std::to_string(step);
            unsigned what = pick(10);
            if (there.size() < 40 || what < 5) {
                put("e:\\many\\" + name, "");
                there.push_back(name);
            } else if (what < 8) {
                size_t i = pick(there.size());
                EXPECT_EQ(fat_unlink(("e:\\many\\" + there[i]).c_str()), 0) << step;
                there.erase(there.begin() + static_cast<long>(i));
            } else {
                size_t i = pick(there.size());
                EXPECT_EQ(fat_rename(("e:\\many\\" + there[i]).c_str(), ("e:\\many\\" + name).c_str()), 0) << step;
                there[i] = name;
            }
        }
        if (held >= 0)
            fat_release_drive(held);
        rawfat::fat_reset();
        std::vector<std::string> order;  // the names in the order of their slots
        fat_dir_stream* s = fat_opendir("e:\\many");
        EXPECT_NE(s, nullptr);
        while (fat_dirent* d = s ? fat_readdir(s) : nullptr)
            order.push_back(d->name);
        if (s)
            fat_closedir(s);
        EXPECT_EQ(fsck(img), "") << (afresh ? "afresh" : "indexed");
        EXPECT_EQ(order.size(), there.size() + 2);
        return order;
    };
    std::vector<std::string> indexed = layout(false);
    EXPECT_EQ(indexed, layout(true));
}

// Of two entries with one name (as another system may leave them), a
// lookup finds the first, also once the directory is large enough to be
// searched through its index.
TEST_F(dir_fixture, first_of_two_entries_with_one_name)
{
    put("e:\\A.TXT", "first");
    for (int i = 0; i < 80; ++i)
        put("e:\\F" + std::to_string(i) + ".TXT", "");
    put("e:\\B.TXT", "second");
    rawfat::fat_reset();
    std::string b = read_file(img);
    size_t at = b.find("B       TXT");
    ASSERT_NE(at, std::string::npos);
    b.replace(at, 11, "A       TXT");
    std::ofstream(img, std::ios::binary) << b;
    int held = fat_hold_drive('e');
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(get("e:\\missing.txt").rfind("(open failed", 0), 0u);
        EXPECT_EQ(get("e:\\a.txt"), "first") << i;
    }
    fat_release_drive(held);
}

// Making many names in one directory and reading them back reads the
// directory a few times, not once per name.
TEST_F(dir_fixture, many_names_read_the_directory_a_few_times)
{
    ASSERT_EQ(fat_mkdir("e:\\many", 0777), 0);
    const int count = 400;  // 800 slots
    int held = fat_hold_drive('e');
    long before = slots_read;
    for (int i = 0; i < count; ++i)
        put("e:\\many\\name " + std::to_string(i) + ".txt", std::to_string(i));
    EXPECT_LT(slots_read - before, 10 * 2 * count) << "slots read making the names";
    before = slots_read;
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(get("e:\\many\\name " + std::to_string(i) + ".txt"), std::to_string(i));
    EXPECT_LT(slots_read - before, 10 * 2 * count) << "slots read finding them";
    fat_release_drive(held);
    EXPECT_EQ(fsck(img), "");
}

// A system command holds the drives it works on: copying many files into a
// directory of an image reads that directory a few times for the whole
// command (until it is large enough to be indexed, then through its index).
// Served call by call, every file reads the volume afresh, and with it the
// whole directory.
TEST_F(dir_fixture, a_system_command_reads_its_volume_once)
{
    ASSERT_EQ(host::load_drive_map(("C=/;E=" + img).c_str()), 0);
    rawfat::register_raw_fat();
    const int count = 300;  // 600 slots and more
    stdfs::create_directories(dir / "src");
    for (int i = 0; i < count; ++i)
        std::ofstream(path("src/name " + std::to_string(i) + ".txt")) << i;
    std::string sources = "c:";
    for (char c : path("src/*.*"))
        sources += c == '/' ? '\\' : c;
    auto copy_into = [&](const char* target, bool held) {
        ASSERT_EQ(fat_mkdir(target, 0777), 0);
        std::vector<std::string> words = {"copy", "/y", sources, target};
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        int status = held ? run_holding_drives(dos_copy, 4, argv.data()) : dos_copy(4, argv.data());
        EXPECT_EQ(status, 0);
    };
    long before = slots_read;
    copy_into("e:\\held", true);
    long held = slots_read - before;
    before = slots_read;
    copy_into("e:\\apart", false);
    long apart = slots_read - before;
    EXPECT_LT(held, 16 * 2 * count) << "slots read by the held copy";
    EXPECT_GT(apart, 10 * held) << "the copy served call by call reads " << apart;
    EXPECT_EQ(names_in("e:\\held").size(), static_cast<size_t>(count + 2));
    EXPECT_EQ(fsck(img), "");
}

// The current directory: kept per drive, text with room for its terminator.
TEST_F(dir_fixture, current_directory)
{
    ASSERT_EQ(fat_mkdir("e:\\Some dir", 0777), 0);
    ASSERT_EQ(fat_chdir("e:\\SOMEDI~1"), 0);
    char buf[64];
    ASSERT_NE(fat_getcwd(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "e:\\Some dir");
    EXPECT_EQ(fat_getcwd(buf, 11), nullptr) << "no room for the terminator";
    EXPECT_EQ(errno, ERANGE);
    EXPECT_NE(fat_getcwd(buf, 12), nullptr);
    put("relative.txt", "r");
    EXPECT_EQ(get("e:\\Some dir\\relative.txt"), "r");
    EXPECT_EQ(fat_rmdir("e:\\Some dir"), -1) << "the drive's current directory";
    ASSERT_EQ(fat_chdir("E:\\"), 0);
    ASSERT_NE(fat_getcwd(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "E:\\");
}

}  // namespace
}  // namespace fat_test
