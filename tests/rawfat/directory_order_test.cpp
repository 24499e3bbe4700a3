// Writing a list's order into a FAT directory: the slot arithmetic, and on
// images made by mkfs.fat the order other tools list afterwards, with long
// names, a hidden entry and a subdirectory; a failure at any rename leaves
// every entry in place and the volume clean.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fs/calls.h"
#include "fs/dialogs.h"
#include "fs/directory.h"
#include "fs/directory_order.h"
#include "fs/paths.h"
#include "fs/raw_ops.h"
#include "image.h"

namespace fat_test {
namespace {

TEST(directory_order, slot_sizes_and_reserve_lengths)
{
    struct {
        const char* name;
        int kind;
        int size;
        int reserve;
    } cases[] = {
        {"README.TXT", 6, 32, 8},
        {"readme.txt", 6, 64, 12},   // lower case: long-name entries
        {"README.TXT", 5, 32, 8},
        {"readme.txt", 5, 32, 8},    // no long names at all
        {".", 6, 32, 8},
        {"..", 6, 32, 8},
        {"ABCDEFGH", 6, 32, 8},
        {"ABCDEFGHI", 6, 64, 12},    // nine bytes without a dot
        {"ABCDEFGH.TXT", 6, 32, 8},
        {"ABCDEFGHI.TX", 6, 64, 12},  // a dot after more than eight bytes
        {"A.TEXT", 6, 64, 12},       // an extension of four
        {"A.B.C", 6, 64, 12},        // two dots
        {".PROFILE", 6, 64, 12},     // a dot in front
        {"A+B", 6, 64, 12},
        {"A B", 6, 64, 12},
        {"A[1]", 6, 64, 12},
        {"ABCDEFGHIJKLM", 6, 96, 25},  // thirteen characters: (13 / 13) x 32 + 64
        {"\x93\xfa\x96\x7b", 6, 64, 12},  // double-byte characters count one each
        {"abcdefghijklmnopqrstuvwxyz", 6, 128, 38},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(name_slot_size(c.name, c.kind), c.size) << c.name << " " << c.kind;
        EXPECT_EQ(reserve_length(name_slot_size(c.name, c.kind)), c.reserve) << c.name;
    }
    EXPECT_EQ(reserve_length(32 * 21), 255);  // at most 255
    EXPECT_EQ(reserve_length(32 * 40), 255);
}

// The failures the tests make: the rename of the raw layer failing on its
// n-th call from now (0: never).
const fs::raw_fat_ops* real_ops = nullptr;
fs::raw_fat_ops failing_ops;
int renames_until_failure = 0;
int renames_seen = 0;
int failing_rename(const char* from, const char* to)
{
    ++renames_seen;
    if (renames_until_failure > 0 && --renames_until_failure == 0) {
        errno = EIO;
        return -1;
    }
    return real_ops->rename(from, to);
}

std::vector<std::string> warnings;
void record_warning(const char* text, int message, int error)
{
    warnings.push_back((text ? text : "#" + std::to_string(message)) + ":" + std::to_string(error));
}

struct order_image : image_fixture, ::testing::WithParamInterface<fat_kind> {
    std::string img;
    std::string data;

    void SetUp() override
    {
        image_fixture::SetUp();
        img = make_image(GetParam().name, GetParam().options, GetParam().kib);
        data = path("data");
        ASSERT_EQ(host::load_drive_map(("C=/;E=" + img).c_str()), 0);
        rawfat::register_raw_fat();
        real_ops = fs::raw_ops;
        failing_ops = *real_ops;
        failing_ops.rename = failing_rename;
        fs::raw_ops = &failing_ops;
        renames_until_failure = renames_seen = 0;
        warnings.clear();
        dialog_hooks.show_warning = record_warning;
    }

    void TearDown() override
    {
        leave();
        dialog_hooks.show_warning = nullptr;
        fs::raw_ops = nullptr;
        image_fixture::TearDown();
    }

    // Files made by mtools in the order given (a name ending in "/" is a
    // directory), each holding its own name.
    void create(const std::string& dir, const std::vector<std::string>& names)
    {
        for (const std::string& n : names) {
            std::string target = "::" + dir + "/" + n;
            if (n.back() == '/') {
                run("mmd -i " + quote(img) + " " + quote(target.substr(0, target.size() - 1)));
            } else {
                std::ofstream(data, std::ios::binary) << n;
                run("mcopy -i " + quote(img) + " " + quote(data) + " " + quote(target));
            }
        }
    }

    // The stored order mtools lists ("." and ".." left out).
    std::vector<std::string> mdir(const std::string& dir)
    {
        std::vector<std::string> names;
        std::istringstream in(run("mdir -a -b -i " + quote(img) + " " + quote("::" + dir + "/")));
        std::string prefix = "::" + dir + "/";
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                names.push_back(line.substr(prefix.size()));
        return names;
    }

    // The stored order the raw layer reads, through the logged calls.
    static std::vector<std::string> raw_listing(const std::string& dir)
    {
        std::vector<std::string> names;
        fs::dir_stream* s = fs::opendir(dir.c_str());
        if (!s)
            return {"(opendir failed)"};
        while (fs::dir_entry* e = fs::readdir(s))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        fs::closedir(s);
        return names;
    }

    void enter(const std::string& dir)
    {
        ASSERT_EQ(change_drive('e', false), 0) << std::strerror(errno);
        ASSERT_EQ(fs::chdir(("e:\\" + dir).c_str()), 0) << std::strerror(errno);
        std::snprintf(current_dir, current_dir_size, "e:\\%s", dir.c_str());
    }
    // Back on C:, which lets the image go (everything written out).
    void leave()
    {
        change_drive('c', false);
        fs::chdir("c:\\");
    }
};

TEST_P(order_image, root_in_list_order_with_a_hidden_entry_last)
{
    create("", {"ZED.TXT", "a long name.txt", "readme.txt", "SUB/", "BETA", "HID.DAT", "Mixed Case File.dat"});
    run("mattrib -i " + quote(img) + " +h ::/HID.DAT");
    // Sorted by name, the hidden file left out of the list; the first entry needs long-name slots.
    std::vector<std::string> list = {"a long name.txt", "BETA", "Mixed Case File.dat", "readme.txt", "SUB", "ZED.TXT"};
    enter("");
    ASSERT_EQ(write_name_order(list, 6, nullptr), 0);
    std::vector<std::string> expected = {"a long name.txt", "BETA", "Mixed Case File.dat", "readme.txt", "SUB/", "ZED.TXT",
                                         "HID.DAT"};
    std::vector<std::string> seen = raw_listing(".");
    EXPECT_EQ(seen, (std::vector<std::string>{"a long name.txt", "BETA", "Mixed Case File.dat", "readme.txt", "SUB",
                                              "ZED.TXT", "HID.DAT"}));
    leave();
    EXPECT_EQ(mdir(""), expected);
    EXPECT_EQ(warnings, std::vector<std::string>{});
    EXPECT_EQ(fsck(img), "");
    EXPECT_EQ(mcopy(img, "readme.txt"), "readme.txt");
    EXPECT_EQ(mcopy(img, "a long name.txt"), "a long name.txt");

    // Reversed, with a plain 8.3 name first.
    std::reverse(list.begin(), list.end());
    enter("");
    ASSERT_EQ(write_name_order(list, 6, nullptr), 0);
    leave();
    EXPECT_EQ(mdir(""), (std::vector<std::string>{"ZED.TXT", "SUB/", "readme.txt", "Mixed Case File.dat", "BETA",
                                                  "a long name.txt", "HID.DAT"}));
    EXPECT_EQ(fsck(img), "");
}

TEST_P(order_image, subdirectory_keeps_its_dot_entries)
{
    create("", {"SUB/"});
    create("/SUB", {"E5", "D4", "c3.txt", "B2", "A1 with blanks.txt"});
    enter("SUB");
    ASSERT_EQ(write_name_order({".", "..", "A1 with blanks.txt", "B2", "c3.txt", "D4", "E5"}, 6, nullptr), 0);
    leave();
    EXPECT_EQ(mdir("/SUB"), (std::vector<std::string>{"A1 with blanks.txt", "B2", "c3.txt", "D4", "E5"}));
    EXPECT_EQ(fsck(img), "");
    // The dot entries are still the first two slots.
    std::string listing = run("mdir -a -i " + quote(img) + " ::/SUB");
    EXPECT_LT(listing.find(".            <DIR>"), listing.find("A1WITH~1")) << listing;
}

TEST_P(order_image, only_dot_entries_changes_nothing)
{
    create("", {"SUB/"});
    enter("SUB");
    EXPECT_EQ(write_name_order({".", ".."}, 6, nullptr), -1);
    EXPECT_EQ(renames_seen, 0);
    leave();
    EXPECT_EQ(mdir("/SUB"), std::vector<std::string>{});
}

// A failure at each rename in turn: a warning, every entry back where the
// directory holds it, no reserve left, a clean volume.
TEST_P(order_image, failure_at_any_rename_puts_everything_back)
{
    std::vector<std::string> made = {"F6", "e5.txt", "D4", "a long c3", "B2", "A1"};
    create("", made);
    std::vector<std::string> list = {"A1", "a long c3", "B2", "D4", "e5.txt", "F6"};
    enter("");
    ASSERT_EQ(write_name_order(list, 6, nullptr), 0);
    int renames = renames_seen;
    ASSERT_GT(renames, 12);
    std::vector<std::string> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    for (int n = 1; n <= renames; ++n) {
        warnings.clear();
        renames_until_failure = n;
        std::reverse(list.begin(), list.end());
        write_name_order(list, 6, nullptr);
        bool failed = renames_until_failure == 0;  // this run had n renames
        renames_until_failure = 0;
        EXPECT_EQ(warnings.empty(), !failed) << "failure at rename " << n;
        std::vector<std::string> there = raw_listing(".");
        std::sort(there.begin(), there.end());
        EXPECT_EQ(there, sorted) << "failure at rename " << n;
        leave();
        EXPECT_EQ(fsck(img), "") << "failure at rename " << n;
        EXPECT_EQ(mcopy(img, "a long c3"), "a long c3") << "failure at rename " << n;
        enter("");
    }
}

INSTANTIATE_TEST_SUITE_P(kinds, order_image, ::testing::ValuesIn(fat_kinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fat_test
