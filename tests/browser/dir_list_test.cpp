// The list model: the sort order with its tie-breaks, the lookup of the
// cursor's target, file status of links, and reading a directory with the
// dot-file rule, the find mask and pushed-aside names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/dir_list.h"
#include "fs/fixture.h"

namespace {

namespace stdfs = std::filesystem;

// Builds an entry in memory as if its status had been read, so the ordering tests need no files.
// The mode and the directory flag are both derived from dir and thus agree; ent is the directory
// position that the comparison falls back on.
file_entry entry(const char* name, int ent, bool dir = false, int64_t size = 0, int64_t mtime = 0)
{
    file_entry e;
    e.name = name;
    e.ent = ent;
    e.st_mode = dir ? 0040755 : 0100644;
    e.st_size = size;
    e.st_mtim = mtime;
    e.flags = static_cast<unsigned char>((dir ? entry_directory : 0) | entry_readable | entry_writable);
    // Without this bit the comparison treats the entry as having no status and puts it behind
    // those that have one.
    e.tflag = entry_status_valid;
    return e;
}

// Takes the list by value, so sorting leaves the caller's copy as it was, and reduces the result
// to names that compare directly with an expected list.
std::vector<std::string> sorted_names(std::vector<file_entry> list, int sort)
{
    // std::sort does not keep equal elements in their input order, so a fixed result for ties has
    // to come from compare_entries_by itself, through ent.
    std::sort(list.begin(), list.end(),
              [sort](const file_entry& a, const file_entry& b) { return compare_entries_by(sort, a, b) < 0; });
    std::vector<std::string> names;
    for (const file_entry& e : list)
        names.push_back(e.name);
    return names;
}

using names = std::vector<std::string>;

TEST(CompareEntries, EveryKeyWithItsTieBreaks)
{
    struct row {
        const char* what;
        std::vector<file_entry> list;
        // Adding 8 to a key reverses it: 9 is name descending, 11 is size descending. The grouping
        // of directories first is not reversed.
        int sort;
        names expected;
    };
    // In the folding row "_x" comes last because letters compare as capitals: '_' is 0x5F, above
    // 'Z' at 0x5A but below 'a' at 0x61. In the row with earlier extension parts, "tar" and "TAR"
    // are equal, so ent 1 puts q before s, and "zip" sends p to the end although its ent is 0.
    const row rows[] = {
        {"name: directories first, then . and ..",
         {entry("b", 0), entry("A", 1), entry("..", 2, true), entry(".", 3, true), entry("dir", 4, true)},
         1, {".", "..", "dir", "A", "b"}},
        {"name descending keeps directories first and . before ..",
         {entry("b", 0), entry("A", 1), entry("..", 2, true), entry(".", 3, true), entry("dir", 4, true)},
         9, {".", "..", "dir", "b", "A"}},
        {"names fold only ASCII letters",
         {entry("abc", 0), entry("ABD", 1), entry("Ab", 2), entry("_x", 3)},
         1, {"Ab", "abc", "ABD", "_x"}},
        {"extension: none first; .profile has none; x.tar.gz and y.tar.gz by ent",
         {entry("y.tar.gz", 0), entry("b.c", 1), entry("x.tar.gz", 2), entry(".profile", 3), entry("a", 4)},
         2, {".profile", "a", "b.c", "y.tar.gz", "x.tar.gz"}},
        {"extension: earlier parts decide when the last ones are equal; fewer parts first",
         {entry("p.zip.gz", 0), entry("q.tar.gz", 1), entry("r.gz", 2), entry("s.TAR.gz", 3)},
         2, {"r.gz", "q.tar.gz", "s.TAR.gz", "p.zip.gz"}},
        {"extension: two directories by name",
         {entry("z.a", 0, true), entry("m.b", 1, true), entry("f.a", 2)},
         2, {"m.b", "z.a", "f.a"}},
        {"size: smaller first, directories by name, equal sizes by ent",
         {entry("big", 0, false, 5000), entry("small", 1, false, 10), entry("d2", 2, true, 4096),
          entry("d1", 3, true, 8192), entry("same", 4, false, 10)},
         3, {"d1", "d2", "small", "same", "big"}},
        {"size descending: directories still first, equal sizes still by ent",
         {entry("big", 0, false, 5000), entry("small", 1, false, 10), entry("d1", 2, true),
          entry("same", 3, false, 10), entry("..", 4, true), entry("huge", 5, false, int64_t{5} << 30)},
         11, {"..", "d1", "huge", "big", "small", "same"}},
        {"date: older first",
         {entry("new", 0, false, 0, 300), entry("old", 1, false, 0, 100), entry("mid", 2, false, 0, 200)},
         4, {"old", "mid", "new"}},
        {"length: shorter first, equal lengths by name",
         {entry("ccc", 0), entry("bb", 1), entry("aaa", 2), entry("B", 3)},
         5, {"B", "bb", "aaa", "ccc"}},
        {"keys 6 and 7: directory groups, then ent",
         {entry("b", 0), entry("d", 1, true), entry("a", 2)},
         6, {"d", "b", "a"}},
        {"key 0: directory order only",
         {entry("b", 2), entry("d", 0, true), entry("a", 1)},
         0, {"d", "a", "b"}},
    };
    for (const row& r : rows)
        EXPECT_EQ(sorted_names(r.list, r.sort), r.expected) << r.what;
}

// An entry without status loses to one with it whatever the names or positions: a has the highest
// ent, 2, and still comes first. The other two follow by ent, b with 0 and c with 1.
TEST(CompareEntries, EntriesWithoutStatusSortLastInDirectoryOrder)
{
    file_entry a = entry("a", 2), b = entry("b", 0), c = entry("c", 1);
    b.tflag = 0;
    c.tflag = 0;
    EXPECT_EQ(sorted_names({c, a, b}, 1), (names{"a", "b", "c"}));
    // Checked in both directions, since std::sort needs a comparison that gives opposite signs
    // when its arguments are swapped.
    EXPECT_GT(compare_entries_by(1, b, a), 0);
    EXPECT_LT(compare_entries_by(1, a, b), 0);
}

// The list model works on global state, so each test starts from reset windows, one window in use,
// nothing pushed aside and d:\work as the current directory.
struct list_fixture : fs_test::drive_fixture {
    void SetUp() override
    {
        // Has to run first, as the directory creation and the chdir below use the drive it
        // prepares.
        drive_fixture::SetUp();
        for (dir_window& w : windows)
            w = dir_window();
        current_window = 0;
        window_count = 1;
        pushed_count = 0;
        // Below the root, where "." and ".." are listed.
        stdfs::create_directory(drive_fixture::host("work"));
        ASSERT_EQ(fs::chdir("d:\\work"), 0);
        // Set by hand to name the same directory as the chdir just above.
        std::strcpy(current_dir, "d:\\work");
    }
    void write_file(const std::string& name, const std::string& text) const
    {
        drive_fixture::write_file("work/" + name, text);
    }
    stdfs::path host(const std::string& relative) const { return drive_fixture::host("work/" + relative); }
    void TearDown() override
    {
        pushed_count = 0;
        drive_fixture::TearDown();
    }
    // Goes by count and not by the size of entries, because an empty list still holds one
    // placeholder element.
    names listed() const
    {
        names out;
        for (int i = 0; i < cur_win().count; ++i)
            out.push_back(cur_win().entries[static_cast<size_t>(i)].name);
        return out;
    }
};

// An exact match wins even when an earlier name matches with case ignored: "README" gives 3, not
// 2. "ReadMe" has no exact match and gets the first folded one, 2. A missing or null name falls
// back to "..", at index 1.
TEST_F(list_fixture, FindEntryPrefersTheExactName)
{
    std::vector<file_entry> list = {entry(".", 0, true), entry("..", 1, true), entry("readme", 2), entry("README", 3)};
    cur_win().entries = list;
    cur_win().count = 4;
    // The fallback to ".." depends on this being the window's own array; the copy in list has
    // equal contents but a different address.
    const file_entry* own = cur_win().entries.data();
    struct row {
        const char* name;
        int index;
    };
    const row rows[] = {{"README", 3}, {"readme", 2}, {"ReadMe", 2}, {"..", 1}, {"missing", 1}, {nullptr, 1}};
    for (const row& r : rows)
        EXPECT_EQ(find_entry(own, 4, r.name), r.index) << (r.name ? r.name : "(none)");
    // Another list than the window's own: no ".." rule.
    EXPECT_EQ(find_entry(list.data(), 4, "missing"), 0);
    // With a count of 1 the ".." at index 1 lies outside the searched range, so the result is 0
    // even for the window's own list.
    EXPECT_EQ(find_entry(own, 1, "missing"), 0);
}

TEST_F(list_fixture, BrokenLinkKeepsItsOwnStatus)
{
    write_file("file", "12345");
    stdfs::create_directory(host("sub"));
    stdfs::create_symlink("nowhere", host("broken"));
    stdfs::create_symlink("sub", host("dirlink"));
    stdfs::create_symlink("file", host("filelink"));

    struct row {
        const char* name;
        bool symlink_mode;
        unsigned char flags;  // directory and link bits
        unsigned type;
        int64_t size;
    };
    // The size of a link itself is the length of its target text: "nowhere" gives 7 and "sub"
    // gives 3. In symlink mode the target's type and size replace it, 5 bytes for "file", while a
    // broken link keeps its own. A link to a directory carries the directory flag in both modes. A
    // size of -1 is not checked, as a directory's size depends on the host's file system.
    const row rows[] = {
        {"broken", false, entry_symlink, 0120000, 7},
        {"broken", true, entry_symlink, 0120000, 7},
        {"dirlink", false, entry_symlink | entry_directory, 0120000, 3},
        {"dirlink", true, entry_symlink | entry_directory, 0040000, -1},
        {"filelink", true, entry_symlink, 0100000, 5},
        {"file", false, 0, 0100000, 5},
    };
    for (const row& r : rows) {
        cur_win().dispflags = r.symlink_mode ? display_symlink : 0;
        // A new entry for each row, so no flags or status carry over from the row before.
        file_entry e;
        e.name = r.name;
        ASSERT_EQ(fill_status(e), 0) << r.name;
        EXPECT_EQ(e.flags & (entry_symlink | entry_directory), r.flags) << r.name;
        EXPECT_EQ(e.st_mode & 0170000, r.type) << r.name;
        if (r.size >= 0) {
            EXPECT_EQ(e.st_size, r.size) << r.name;
        }
        EXPECT_TRUE(entry_has_status(e));
    }
    // A name that does not exist at all fails, unlike a link whose target is missing.
    file_entry gone;
    gone.name = "absent";
    EXPECT_EQ(fill_status(gone), -1);

    // A re-read lists the broken link.
    cur_win().dispflags = 0;
    ASSERT_EQ(read_directory(), 0);
    names got = listed();
    EXPECT_NE(std::find(got.begin(), got.end(), "broken"), got.end());
}

TEST_F(list_fixture, ReadingAppliesDotFilesMaskAndPushedNames)
{
    for (const char* name : {"a.txt", "b.c", ".hidden", "c.txt"})
        write_file(name, "x");
    stdfs::create_directory(host("dir.txt"));
    config.sorttype = 1;
    struct row {
        int dispflags;
        const char* mask;
        const char* pushed;
        names expected;
    };
    // Hiding dot files spares "." and "..", but a find mask drops them, since they do not match
    // "*.txt". The pushed name "b.c" is left out although the file is still on disk.
    const row rows[] = {
        {0, "", nullptr, {".", "..", "dir.txt", ".hidden", "a.txt", "b.c", "c.txt"}},
        {display_hide_dots, "", nullptr, {".", "..", "dir.txt", "a.txt", "b.c", "c.txt"}},
        {0, "*.txt", nullptr, {"dir.txt", "a.txt", "c.txt"}},
        {display_hide_dots, "", "b.c", {".", "..", "dir.txt", "a.txt", "c.txt"}},
    };
    for (const row& r : rows) {
        cur_win().dispflags = r.dispflags;
        cur_win().find_mask = r.mask;
        // Reset for each row, or a name pushed aside earlier would still be missing from a later
        // listing.
        pushed_count = 0;
        if (r.pushed) {
            pushed[0] = entry(r.pushed, 0);
            pushed_count = 1;
        }
        ASSERT_EQ(read_directory(), 0);
        EXPECT_EQ(listed(), r.expected) << r.mask;
        EXPECT_EQ(cur_win().sort, 1);
        for (int i = 0; i < cur_win().count; ++i)
            EXPECT_EQ(cur_win().entries[static_cast<size_t>(i)].tflag & entry_status_valid, entry_status_valid);
    }
}

// A mask that matches nothing is not an error: the read returns 0 with a count of 0. One element
// with st_nlink -1 remains, so entries[0] can still be accessed.
TEST_F(list_fixture, EmptyListHoldsThePlaceholder)
{
    write_file("only.c", "x");
    cur_win().find_mask = "*.none";
    ASSERT_EQ(read_directory(), 0);
    EXPECT_EQ(cur_win().count, 0);
    ASSERT_EQ(cur_win().entries.size(), 1u);
    EXPECT_EQ(cur_win().entries[0].st_nlink, -1);
    EXPECT_TRUE(list_is_empty(cur_win()));
    EXPECT_EQ(total_bytes, 0);
}

// A setting below 100 replaces the window's key, even with 0; from 100 up the window keeps its
// own, so 101 leaves 12 and does not turn it into 1.
TEST_F(list_fixture, SortKeyFollowsTheSettingUnlessSticky)
{
    write_file("x", "1");
    struct row {
        int sorttype, window_sort, after;
    };
    const row rows[] = {{3, 4, 3}, {103, 4, 4}, {0, 9, 0}, {101, 12, 12}};
    for (const row& r : rows) {
        config.sorttype = r.sorttype;
        cur_win().sort = r.window_sort;
        read_directory();
        EXPECT_EQ(cur_win().sort, r.after) << r.sorttype;
    }
}

TEST_F(list_fixture, TotalsRoundToBlocksAndFollowMarks)
{
    write_file("one", std::string(1, 'x'));
    write_file("two", std::string(5000, 'x'));
    write_file("empty", "");
    stdfs::create_directory(host("dir"));
    config.sorttype = 1;
    ASSERT_EQ(read_directory(), 0);
    // Stops the test here if the block size is not positive, because the rounding below divides by
    // it.
    ASSERT_GT(block_size, 0);
    int64_t unit = block_size;
    // Rounds up to whole blocks. With a unit of 4096, 1 byte becomes 4096, 5000 bytes become 8192
    // and an empty file stays 0.
    auto rounded = [unit](int64_t n) { return (n + unit - 1) / unit * unit; };
    EXPECT_EQ(total_bytes, rounded(1) + rounded(5000));
    EXPECT_EQ(marked_count, 0);
    dir_window& w = cur_win();
    int two = find_entry(w.entries.data(), w.count, "two");
    int dir = find_entry(w.entries.data(), w.count, "dir");
    EXPECT_EQ(set_mark(w.entries[static_cast<size_t>(two)], true), 1);
    // set_mark returns 1 when the mark changes and 0 otherwise; marking twice must not add the
    // size a second time.
    EXPECT_EQ(set_mark(w.entries[static_cast<size_t>(two)], true), 0);
    EXPECT_EQ(set_mark(w.entries[static_cast<size_t>(dir)], true), 0);  // directories are never marked
    EXPECT_EQ(marked_count, 1);
    EXPECT_EQ(marked_bytes, rounded(5000));
    // Recounts from the marks held in the entries and must agree with the totals that set_mark
    // kept step by step.
    compute_totals();
    EXPECT_EQ(marked_count, 1);
    EXPECT_EQ(marked_bytes, rounded(5000));
    EXPECT_EQ(set_mark(w.entries[static_cast<size_t>(two)], false), 1);
    EXPECT_EQ(marked_bytes, 0);
}

// A failed read returns -1 and leaves the same placeholder list as an empty one, so the window
// does not go on showing the previous entries.
TEST_F(list_fixture, UnreadableDirectoryShowsAnEmptyList)
{
    write_file("fresh/inside", "x");
    ASSERT_EQ(fs::chdir("fresh"), 0);
    // In front of "::" C++ looks up namespaces and types but not functions, so this names the host
    // namespace and not the fixture's host() method.
    host::inject_failure(1, EACCES, "opendir");
    host::inject_failure(2, EACCES, "opendir");
    int result = read_directory();
    // Cleared before the checks, so that the second read below runs without injected errors.
    host::clear_failures();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(cur_win().count, 0);
    ASSERT_EQ(cur_win().entries.size(), 1u);
    EXPECT_EQ(cur_win().entries[0].st_nlink, -1);
    // The next read works again.
    EXPECT_EQ(read_directory(), 0);
    EXPECT_GT(cur_win().count, 0);
}

}  // namespace

// The directories that QV_PRECEDEPATH names (":" between them), and those
// below them, and no other, letters in any case; a name that ends in a
// double-byte character whose second byte is "\" ends there, not in a
// separator.
TEST(PrecedePath, DirectoriesAndThoseBelowThem)
{
    struct row {
        const char* list;
        const char* here;
        bool precedes;
    } rows[] = {
        {"c:\\src", "c:\\src", true},
        {"c:\\src\\", "c:\\SRC\\lib", true},
        {"c:\\src", "c:\\srcs", false},
        {"d:", "d:\\any\\where", true},
        {"c:\\x:d:\\y", "d:\\y\\z", true},  // ":" between paths
        {"c:\\\x83\x5c", "c:\\\x83\x5c\\sub", true},  // ends in a double-byte character
        {"c:\\\x83\x5c", "c:\\\x83", false},
        {"c:\\\x83\x5c", "c:\\\x83\x5c" "a", false},
    };
    std::string saved_setting = config.precedepath;
    std::string saved_dir = current_dir;
    for (const row& r : rows) {
        config.precedepath = r.list;
        std::strcpy(current_dir, r.here);
        EXPECT_EQ(precede_directory(), r.precedes) << r.list << " / " << r.here;
    }
    config.precedepath = saved_setting;
    std::strcpy(current_dir, saved_dir.c_str());
}
