// CD-ROM name translation: table lines, the six table names and how each
// makes the drive present its names, links, devices, names the table does
// not list, and no translation (nor any table opened) outside QV_RRPATH.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>

#include "fs/cdrom_names.h"
#include "fs/codetable.h"
#include "fixture.h"

namespace {

using fs_test::drive_fixture;

TEST(trans_table_line, fields_by_kind)
{
    struct {
        const char* line;
        int naming;
        bool parsed;
        const char* drive_name;
        const char* long_name;
        const char* target;
        int device;
        char type;
    } cases[] = {
        // As the table writer pads them: the recorded name, blanks, one TAB.
        {"F README.TXT;1                    \tReadMe.text", 1, true, "README.TXT", "ReadMe.text", "", -1, 'F'},
        {"F A_LONG_N.TXT;1      \ta long name with blanks.txt", 1, true, "A_LONG_N.TXT", "a long name with blanks.txt", "", -1, 'F'},
        {"D SUB_DIR      \tSub Dir", 1, true, "SUB_DIR", "Sub Dir", "", -1, 'D'},
        {"L LINK_TO_.;1    \tlink to readme\t../Read Me.text", 1, true, "LINK_TO_", "link to readme", "../Read Me.text", -1, 'L'},
        {"C CHARDEV.;1     \tchardev\t4 1", 1, true, "CHARDEV", "chardev", "", 1025, 'C'},
        {"B BLOCKDEV.;1    \tblockdev\t8 17", 1, true, "BLOCKDEV", "blockdev", "", 8 * 256 + 17, 'B'},
        {"P FIFO1.;1       \tfifo1", 1, true, "FIFO1", "fifo1", "", -1, 'P'},
        {"S SOCK.;1\tsock", 1, true, "SOCK", "sock", "", -1, 'S'},
        {"F README.TXT;1\tReadMe.text\r", 1, true, "README.TXT", "ReadMe.text", "", -1, 'F'},
        // Tables separated by blanks alone.
        {"F README.TXT;1   ReadMe.text", 1, true, "README.TXT", "ReadMe.text", "", -1, 'F'},
        // How the drive presents the recorded name.
        {"F README.TXT;1\tReadMe.text", 5, true, "README.TXT;1", "ReadMe.text", "", -1, 'F'},
        {"F README.TXT;1\tReadMe.text", 13, true, "README.TXT-1", "ReadMe.text", "", -1, 'F'},
        {"F README.TXT;1\tReadMe.text", 3, true, "readme.txt", "ReadMe.text", "", -1, 'F'},
        {"F README.TXT;1\tReadMe.text", 7, true, "readme.txt;1", "ReadMe.text", "", -1, 'F'},
        {"F README.TXT;1\tReadMe.text", 15, true, "readme.txt-1", "ReadMe.text", "", -1, 'F'},
        {"P FIFO1.;1\tfifo1", 7, true, "fifo1;1", "fifo1", "", -1, 'P'},
        // Not records.
        {"X README.TXT;1\tReadMe.text", 1, false, "", "", "", -1, 0},
        {"F README.TXT;1", 1, false, "", "", "", -1, 0},
        {"F README.TXT;1      \t", 1, false, "", "", "", -1, 0},
        {"", 1, false, "", "", "", -1, 0},
        {"FREADME.TXT;1\tReadMe.text", 1, false, "", "", "", -1, 0},
    };
    for (const auto& c : cases) {
        trans_record r;
        ASSERT_EQ(parse_table_line(c.line, c.naming, r), c.parsed) << c.line;
        if (!c.parsed)
            continue;
        EXPECT_EQ(r.drive_name, c.drive_name) << c.line;
        EXPECT_EQ(r.long_name, c.long_name) << c.line;
        EXPECT_EQ(r.link_target, c.target) << c.line;
        EXPECT_EQ(r.device, c.device) << c.line;
        EXPECT_EQ(r.type, c.type) << c.line;
    }
}

// The host opens of a table file.
int table_opens = 0;
int counting_open(const char* path, int flags, mode_t mode)
{
    if (std::strstr(path, "TRANS.TBL"))
        ++table_opens;
    return ::open(path, flags, mode);
}

struct translation : drive_fixture {
    void SetUp() override
    {
        drive_fixture::SetUp();
        forget_translation_table();
    }
    void TearDown() override
    {
        forget_translation_table();
        drive_fixture::TearDown();
    }

    // The names readdir gives for a directory, sorted.
    static std::vector<std::string> names_in(const char* dir)
    {
        std::vector<std::string> names;
        fs::dir_stream* s = fs::opendir(dir);
        if (!s)
            return {"(opendir failed)"};
        while (fs::dir_entry* e = fs::readdir(s))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        fs::closedir(s);
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string read_all(const char* path)
    {
        int h = fs::open(path, fs::o_rdonly);
        if (h < 0)
            return "(open failed: " + std::string(std::strerror(errno)) + ")";
        std::string out;
        char buf[256];
        long n;
        while ((n = fs::read(h, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<std::size_t>(n));
        fs::close(h);
        return out;
    }
};

// Each table name fixes how the recorded names appear; a name in the
// other case is not taken for it.
TEST_F(translation, the_six_table_names)
{
    struct {
        const char* table;
        const char* on_drive;
    } cases[] = {
        {"TRANS.TBL", "README.TXT"},   {"TRANS.TBL;1", "README.TXT;1"}, {"TRANS.TBL-1", "README.TXT-1"},
        {"trans.tbl", "readme.txt"},   {"trans.tbl;1", "readme.txt;1"}, {"trans.tbl-1", "readme.txt-1"},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string dir = "cd" + std::to_string(++n);
        write_file(dir + "/" + c.table, "F README.TXT;1\tReadMe.text\nF OTHER.TXT;1\tOther name.txt\n");
        write_file(dir + "/" + c.on_drive, c.table);
        config.rrpath = "d:\\" + dir;
        std::string d = "d:\\" + dir;
        EXPECT_EQ(names_in(d.c_str()), (std::vector<std::string>{"ReadMe.text", c.table})) << c.table;
        EXPECT_EQ(read_all((d + "\\ReadMe.text").c_str()), c.table);
        EXPECT_EQ(read_all((d + "\\readme.TEXT").c_str()), c.table);  // long names without regard to case
    }
    // Only "trans.tbl" there: the lower-case table, never read as "TRANS.TBL".
    write_file("lower/trans.tbl", "F README.TXT;1\tReadMe.text\n");
    write_file("lower/readme.txt", "lower");
    write_file("lower/README.TXT", "upper");
    config.rrpath = "d:\\lower";
    EXPECT_EQ(read_all("d:\\lower\\ReadMe.text"), "lower");
}

TEST_F(translation, links_devices_and_unlisted_names)
{
    write_file("cd/TRANS.TBL",
               "F README.TXT;1\tReadMe.text\n"
               "L LINK.;1\tthe link\tReadMe.text\n"
               "L UPLINK.;1\tup link\t../ReadMe.text\n"
               "C CHARDEV.;1\tchardev\t4 1\n"
               "P FIFO1.;1\tfifo1\n"
               "D SUB_DIR\tSub Dir\n");
    write_file("cd/README.TXT", "text");
    write_file("cd/LINK", "");
    write_file("cd/CHARDEV", "");
    write_file("cd/FIFO1", "");
    write_file("cd/PLAIN.DAT", "plain");
    write_file("cd/SUB_DIR/UPLINK", "");
    write_file("cd/SUB_DIR/TRANS.TBL", "L UPLINK.;1\tup link\t../ReadMe.text\n");
    config.rrpath = "x:\\other:d:\\cd";
    ASSERT_EQ(fs::chdir("d:\\cd"), 0);

    fs::file_status st;
    ASSERT_EQ(fs::lstat("the link", &st), 0);
    EXPECT_TRUE(fs::is_link_mode(st.mode));
    ASSERT_EQ(fs::stat("the link", &st), 0);  // followed to the file it names
    EXPECT_EQ(st.size, 4);
    char target[64];
    long n = fs::readlink("the link", target, sizeof target);
    EXPECT_EQ(std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0), "ReadMe.text");
    EXPECT_EQ(fs::readlink("the link", target, 4), 4);  // cut at the size, no terminator
    EXPECT_EQ(fs::readlink("ReadMe.text", target, sizeof target), -1);

    // A relative target is the link's directory's.
    ASSERT_EQ(fs::stat("d:\\cd\\Sub Dir\\up link", &st), 0);
    EXPECT_EQ(st.size, 4);
    ASSERT_EQ(fs::lstat("d:\\cd\\Sub Dir\\up link", &st), 0);
    EXPECT_TRUE(fs::is_link_mode(st.mode));

    ASSERT_EQ(fs::lstat("chardev", &st), 0);
    EXPECT_EQ(st.mode & fs::mode_type, fs::mode_char);
    EXPECT_EQ(st.dev, 1025u);
    ASSERT_EQ(fs::lstat("fifo1", &st), 0);
    EXPECT_EQ(st.mode & fs::mode_type, fs::mode_fifo);

    // Not in the table: as it is, both ways.
    EXPECT_EQ(read_all("PLAIN.DAT"), "plain");
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"PLAIN.DAT", "ReadMe.text", "Sub Dir", "TRANS.TBL", "chardev",
                                                       "fifo1", "the link"}));
    // The current directory in long names.
    ASSERT_EQ(fs::chdir("Sub Dir"), 0);
    char cwd[256];
    ASSERT_NE(fs::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_STREQ(cwd, "d:\\cd\\Sub Dir");
    std::string buffer;
    EXPECT_STREQ(system_name("up link", buffer, nullptr, name_bare), "UPLINK");
    EXPECT_STREQ(system_name("up link", buffer, nullptr, 0), "d:\\cd\\SUB_DIR\\UPLINK");
}

TEST_F(translation, nothing_outside_the_list_nor_while_the_code_table_opens)
{
    write_file("cd/TRANS.TBL", "F README.TXT;1\tReadMe.text\n");
    write_file("cd/README.TXT", "text");
    std::string buffer;
    // Empty list: names pass, and no table is ever opened.
    table_opens = 0;
    host::services.open = counting_open;
    config.rrpath = "";
    EXPECT_STREQ(system_name("d:\\cd\\ReadMe.text", buffer, nullptr, 0), "d:\\cd\\ReadMe.text");
    EXPECT_EQ(names_in("d:\\cd"), (std::vector<std::string>{"README.TXT", "TRANS.TBL"}));
    EXPECT_EQ(table_opens, 0);
    // Another directory of the list: nothing translated here.
    config.rrpath = "d:\\cdx";
    EXPECT_STREQ(system_name("d:\\cd\\ReadMe.text", buffer, nullptr, 0), "d:\\cd\\ReadMe.text");
    EXPECT_EQ(table_opens, 0);
    config.rrpath = "d:\\cd";
    ++table_opening;
    EXPECT_STREQ(system_name("d:\\cd\\ReadMe.text", buffer, nullptr, 0), "d:\\cd\\ReadMe.text");
    --table_opening;
    EXPECT_STREQ(system_name("d:\\cd\\ReadMe.text", buffer, nullptr, 0), "d:\\cd\\README.TXT");
    EXPECT_EQ(table_opens, 1);
    // The ring cursor and the cache: no more reads for the same directory.
    EXPECT_STREQ(system_name("d:\\cd\\ReadMe.text", buffer, nullptr, 0), "d:\\cd\\README.TXT");
    EXPECT_EQ(names_in("d:\\cd"), (std::vector<std::string>{"ReadMe.text", "TRANS.TBL"}));
    EXPECT_EQ(table_opens, 1);
}

}  // namespace
