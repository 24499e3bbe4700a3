// The drive map, current drive and directories, and path conversion both ways.
#include <gtest/gtest.h>

#include <unistd.h>

#include "host/drives.h"
#include "host/files.h"
#include "temp_root.h"

namespace {

using namespace host;

std::string cwd()
{
    char* p = getcwd(nullptr, 0);
    std::string s = p ? p : "";
    free(p);
    return s;
}

// C is the temporary root's "c", D its "c/sub/d" (inside C), E an image.
class drive_map : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(root.path().empty());
        for (const char* d : {"c/", "c/Sub/", "c/Sub/Deep/", "c/sub2/", "c/Sub/d/", "c/Sub/d/x/"})
            ASSERT_TRUE(root.make(d));
        ASSERT_TRUE(root.make("floppy.img", std::string(1474560 / 512, '\0')));
        ASSERT_TRUE(root.make("c/longfilename.txt", "long"));
        ASSERT_TRUE(root.make("c/Sub/File.Txt", "file"));
        map = "C=" + root.at("c") + ";D=" + root.at("c/Sub/d") + ";E=" + root.at("floppy.img");
        ASSERT_EQ(chdir(root.at("c").c_str()), 0);
        ASSERT_EQ(load_drive_map(map.c_str()), 0);
    }
    temp_root root;
    std::string map;
};

TEST(DriveMapText, EntriesAndErrors)
{
    temp_root root;
    ASSERT_TRUE(root.make("img", "x"));
    std::string text = " c=" + root.path() + " ;bogus;G=relative;;H=;Z=" + root.at("img") + ";Y=" + root.at("not-yet");
    EXPECT_EQ(load_drive_map(text.c_str()), 3);  // bogus, G, H
    EXPECT_EQ(drive_kind('C'), drive_directory);
    EXPECT_EQ(drive_kind('c'), drive_directory);
    EXPECT_EQ(drive_kind('Z'), drive_image);
    EXPECT_EQ(drive_kind('Y'), drive_directory);  // a directory that may appear later
    EXPECT_EQ(drive_kind('G'), drive_none);
    EXPECT_EQ(drive_host_path('z'), root.at("img"));
    EXPECT_EQ(drive_count(), 26);

    EXPECT_EQ(load_drive_map(nullptr), 0);  // unset: C is the host's root
    EXPECT_EQ(drive_host_path('C'), "/");
    EXPECT_EQ(drive_kind('D'), drive_none);
    EXPECT_EQ(current_drive(), 'C');
}

TEST_F(drive_map, CurrentDriveIsTheLongestRootOfTheWorkingDirectory)
{
    struct {
        const char* dir;
        int drive;
        const char* current;
    } cases[] = {
        {"c", 'C', ""},
        {"c/Sub/Deep", 'C', "Sub\\Deep"},
        {"c/Sub/d", 'D', ""},
        {"c/Sub/d/x", 'D', "x"},
    };
    for (auto& c : cases) {
        ASSERT_EQ(chdir(root.at(c.dir).c_str()), 0);
        load_drive_map(map.c_str());
        EXPECT_EQ(current_drive(), c.drive) << c.dir;
        std::string dir;
        EXPECT_EQ(get_current_directory(0, dir), 0);
        EXPECT_EQ(dir, c.current) << c.dir;
    }
    // Outside every drive: the first drive, at its root, and the host follows.
    ASSERT_EQ(chdir(root.path().c_str()), 0);
    load_drive_map(map.c_str());
    EXPECT_EQ(current_drive(), 'C');
    EXPECT_EQ(cwd(), root.at("c"));
}

TEST_F(drive_map, EachDriveKeepsItsDirectoryAndTheHostFollowsTheCurrentOne)
{
    ASSERT_EQ(change_directory("d:x"), 0);  // D's, while C is current
    EXPECT_EQ(cwd(), root.at("c"));
    ASSERT_EQ(change_directory("sub\\deep"), 0);  // without regard to case
    EXPECT_EQ(cwd(), root.at("c/Sub/Deep"));
    std::string dir;
    EXPECT_EQ(get_current_directory('D', dir), 0);
    EXPECT_EQ(dir, "x");
    EXPECT_EQ(get_current_directory('C', dir), 0);
    EXPECT_EQ(dir, "Sub\\Deep");

    ASSERT_EQ(set_current_drive('d'), 0);
    EXPECT_EQ(cwd(), root.at("c/Sub/d/x"));
    EXPECT_EQ(current_drive(), 'D');
    std::string host_path;
    EXPECT_EQ(dos_to_host_path("c:..\\sub2", host_path, resolve_existing_parent), 0);  // relative to C's directory
    EXPECT_EQ(host_path, root.at("c/Sub/sub2"));  // new: "sub2" is not in Sub
    EXPECT_EQ(dos_to_host_path("c:..\\..\\sub2", host_path, resolve_existing), 1);
    EXPECT_EQ(host_path, root.at("c/sub2"));

    EXPECT_EQ(change_directory("c:\\longfilename.txt"), -1);  // not a directory
    EXPECT_EQ(dos_error(), dos_path_not_found);
    EXPECT_EQ(change_directory("q:\\"), -1);
    EXPECT_EQ(dos_error(), dos_invalid_drive);
    EXPECT_EQ(set_current_drive('Q'), -1);
    EXPECT_EQ(dos_error(), dos_invalid_drive);
    EXPECT_EQ(current_drive(), 'D');
}

TEST_F(drive_map, DosPathsToHostPaths)
{
    struct {
        const char* dos;
        name_mode mode;
        int result;       // 1 exists, 0 new, -1 fails
        const char* host; // below the root, or the DOS error for a failure
    } cases[] = {
        {"c:\\Sub\\File.Txt", long_names, 1, "c/Sub/File.Txt"},        // exact
        {"c:\\SUB\\file.txt", long_names, 1, "c/Sub/File.Txt"},        // without regard to case
        {"c:/sub//FILE.TXT", long_names, 1, "c/Sub/File.Txt"},         // either separator, runs of them
        {"c:\\LONGFI~1.TXT", long_names, 1, "c/longfilename.txt"},     // alias in long form
        {"C:\\LONGFI~1.TXT", short_names, 1, "c/longfilename.txt"},    // alias in 8.3 form
        {"C:\\longfi~1.txt", short_names, 1, "c/longfilename.txt"},
        {"C:\\longfilename.txt", short_names, -1, "2"},                // no long names in 8.3 form
        {"C:\\SUB\\FILE.TXT", short_names, 1, "c/Sub/File.Txt"},
        {"c:\\..\\..\\Sub", long_names, 1, "c/Sub"},                   // never above the root
        {"c:\\Sub\\.\\Deep\\..\\File.Txt", long_names, 1, "c/Sub/File.Txt"},
        {"c:\\Sub\\new.txt", long_names, 0, "c/Sub/new.txt"},
        {"C:\\Sub\\newname.html", short_names, 0, "c/Sub/NEWNAME.HTM"},
        {"c:\\nodir\\new.txt", long_names, -1, "3"},
        {"c:\\SUB\\new.txt", long_names, 0, "c/Sub/new.txt"},       // the directory in another case
        {"c:\\Sub\\nodir\\new.txt", long_names, -1, "3"},
        {"c:\\Sub\\File.Txt\\x", long_names, -1, "3"},              // through a file
        {"d:\\x", long_names, 1, "c/Sub/d/x"},
        {"e:\\x", long_names, -1, "21"},                               // an image: files not served
        {"f:\\x", long_names, -1, "15"},
        {"\\\\server\\share", long_names, -1, "3"},
    };
    for (auto& c : cases) {
        std::string host_path;
        int need = c.result == 0 ? resolve_existing_parent : resolve_existing;
        int r = dos_to_host_path(c.dos, host_path, need, c.mode);
        EXPECT_EQ(r, c.result) << c.dos;
        if (c.result >= 0)
            EXPECT_EQ(host_path, root.at(c.host)) << c.dos;
        else
            EXPECT_EQ(dos_error(), std::atoi(c.host)) << c.dos;
    }
    std::string host_path;
    EXPECT_EQ(dos_to_host_path("c:\\Sub\\new.txt", host_path, resolve_existing), -1);
    EXPECT_EQ(dos_error(), dos_file_not_found);
}

TEST_F(drive_map, HostPathsToDosPaths)
{
    struct {
        std::string host;
        name_mode mode;
        const char* dos;  // nullptr: not reachable
    } cases[] = {
        {root.at("c"), long_names, "c:\\"},
        {root.at("c/Sub/File.Txt"), long_names, "c:\\Sub\\File.Txt"},
        {root.at("c/Sub/File.Txt"), short_names, "c:\\SUB\\FILE.TXT"},
        {root.at("c/longfilename.txt"), short_names, "c:\\LONGFI~1.TXT"},
        {root.at("c/Sub/d/x"), long_names, "d:\\x"},  // the longest root wins
        {root.at("c//Sub/./Deep/"), long_names, "c:\\Sub\\Deep"},
        {root.at("c/Sub/not-yet"), long_names, "c:\\Sub\\not-yet"},
        {root.path(), long_names, nullptr},
        {root.at("floppy.img"), long_names, nullptr},
    };
    for (auto& c : cases) {
        std::string dos;
        int r = host_to_dos_path(c.host.c_str(), dos, c.mode);
        if (!c.dos) {
            EXPECT_EQ(r, -1) << c.host;
            EXPECT_EQ(dos_error(), dos_path_not_found);
        } else {
            EXPECT_EQ(r, 0) << c.host;
            EXPECT_EQ(dos, c.dos) << c.host;
        }
    }
}

TEST_F(drive_map, ImageDrivesAreNotInvalidDrives)
{
    volume_info v;
    EXPECT_EQ(volume_information("e:\\", v), -1);
    EXPECT_EQ(dos_error(), dos_invalid_function);
    EXPECT_EQ(volume_information("f:\\", v), -1);
    EXPECT_EQ(dos_error(), dos_invalid_drive);
    ASSERT_EQ(volume_information("c:\\", v), 0);
    EXPECT_TRUE(v.flags & volume_long_names);
    EXPECT_NE(v.file_system, "FAT32");  // the test root is no vfat volume
    // An image drive can be current (the raw layer serves it); the host's
    // directory stays.
    EXPECT_EQ(set_current_drive('E'), 0);
    EXPECT_EQ(cwd(), root.at("c"));
    std::string dir;
    EXPECT_EQ(get_current_directory(0, dir), -1);
    EXPECT_EQ(dos_error(), dos_not_ready);
}

TEST_F(drive_map, ProgramAndTemporaryDirectories)
{
    std::string dir;
    // The test program lies outside C.
    EXPECT_EQ(program_directory(dir), -1);
    load_drive_map(nullptr);
    ASSERT_EQ(program_directory(dir), 0);
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string expected(exe, static_cast<size_t>(n));
    expected = "c:" + expected.substr(0, expected.rfind('/'));
    for (char& c : expected)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(dir, expected);

    load_drive_map(map.c_str());
    const char* old = getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", root.at("c/Sub").c_str(), 1);
    EXPECT_EQ(temporary_directory(dir), 0);
    EXPECT_EQ(dir, "c:\\Sub");
    setenv("TMPDIR", "/nowhere-on-a-drive", 1);
    EXPECT_EQ(temporary_directory(dir), -1);  // neither it nor /tmp is on a drive
    load_drive_map(nullptr);
    unsetenv("TMPDIR");
    EXPECT_EQ(temporary_directory(dir), 0);
    EXPECT_EQ(dir, "c:\\tmp");
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace
