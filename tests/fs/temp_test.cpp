// Temporary directories and files: names, the session directory, removal
// on every path, and nothing left behind in the temporary root.
#include "fixture.h"

#include <algorithm>

#include "fs/temp.h"
#include "host/creation_mask.h"

namespace {

using fs_test::drive_fixture;
namespace stdfs = std::filesystem;

struct Temp : drive_fixture {
    void SetUp() override
    {
        drive_fixture::SetUp();
        stdfs::create_directory(host("tmp"));
    }
    void TearDown() override
    {
        EXPECT_TRUE(stdfs::is_empty(host("tmp"))) << "left in the temporary root";
        drive_fixture::TearDown();
    }
    static bool valid_name(const std::string& name, const std::string& prefix)
    {
        if (name.size() != 8 || name.rfind(prefix, 0) != 0)
            return false;
        return name.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::string::npos;
    }
};

TEST(UniqueCharacters, DrawFromTheAlphabetAndShuffleIt)
{
    char buffer[4000];
    unique_characters(buffer, sizeof buffer);
    std::string drawn(buffer, sizeof buffer);
    EXPECT_EQ(drawn.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_"), std::string::npos);
    // Every letter turns up in a few thousand draws.
    for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_"))
        EXPECT_NE(drawn.find(c), std::string::npos) << c;
    unique_characters(nullptr, 0);
    unique_characters(buffer, 8);
    EXPECT_EQ(std::string(buffer, 8).find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_"), std::string::npos);
}

TEST_F(Temp, DirectoriesLiveInOneSessionDirectoryAndGoAway)
{
    std::string a, b, session;
    ASSERT_EQ(make_temp_directory("AR", a), 0);
    ASSERT_EQ(make_temp_directory("AR", b), 0);
    ASSERT_EQ(make_temp_directory("", session), 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(session, session_directory());
    EXPECT_EQ(session.rfind("d:\\tmp\\", 0), 0u) << session;
    EXPECT_TRUE(valid_name(session.substr(7), "QV")) << session;
    EXPECT_EQ(a.rfind(session + "\\", 0), 0u) << a;
    EXPECT_TRUE(valid_name(a.substr(session.size() + 1), "AR")) << a;

    // A directory goes with what was put into it; the session directory
    // goes with the last one.
    int h = fs::open((a + "\\file").c_str(), fs::o_wronly | fs::o_creat, 0644);
    ASSERT_GE(h, 0);
    fs::close(h);
    ASSERT_EQ(fs::mkdir((a + "\\sub").c_str(), 0755), 0);
    write_file("keep/precious", "x");
    ASSERT_EQ(fs::symlink("d:\\keep", (a + "\\sub\\link").c_str()), 0);
    EXPECT_EQ(remove_temp_directory(a.c_str()), 0);
    EXPECT_EQ(read_file("keep/precious"), "x");  // a link is removed, never followed
    EXPECT_FALSE(session_directory().empty());
    EXPECT_EQ(remove_temp_directory(b.c_str()), 0);
    EXPECT_TRUE(session_directory().empty());
}

TEST_F(Temp, FilesComeInTheirOwnDirectory)
{
    std::string file;
    ASSERT_EQ(make_temp_file(file), 0);
    fs::file_status status;
    ASSERT_EQ(fs::stat(file.c_str(), &status), 0);
    EXPECT_TRUE(fs::is_file_mode(status.mode));
    EXPECT_EQ(status.mode & 0777, 0644u);  // 0666 less QV_TMPUMASK 022
    EXPECT_EQ(remove_temp_file(file.c_str()), 0);
    EXPECT_TRUE(session_directory().empty());
}

TEST_F(Temp, NobodyElseLooksIntoTheSessionDirectory)
{
    // What a pipeline or a here-document passes on lies in the session
    // directory: it is the owner's alone whatever the mask; the mask still
    // decides the files and subdirectories made in it.
    unsigned process_mask = host::set_file_creation_mask(0);
    for (int mask : {022, 0, 077}) {
        config.tmpumask = mask;
        std::string file;
        ASSERT_EQ(make_temp_file(file), 0);
        std::string session = session_directory();
        auto mode = [&](std::string path) {
            std::replace(path.begin(), path.end(), '\\', '/');
            return static_cast<unsigned>(stdfs::status(host("tmp/" + path.substr(7))).permissions()) & 0777;
        };
        EXPECT_EQ(mode(session), 0700u) << mask;
        EXPECT_EQ(mode(file.substr(0, file.rfind('\\'))), 0777u & ~mask) << mask;
        EXPECT_EQ(mode(file), 0666u & ~mask) << mask;
        EXPECT_EQ(remove_temp_file(file.c_str()), 0);
    }
    host::set_file_creation_mask(process_mask);
}

TEST_F(Temp, RemovalRefusesEverythingOutsideTheSession)
{
    std::string a;
    ASSERT_EQ(make_temp_directory("XX", a), 0);
    stdfs::create_directory(host("keep"));
    for (const char* path : {"d:\\keep", "d:\\tmp", "d:\\", "d:\\tmp\\QV"}) {
        errno = 0;
        EXPECT_EQ(remove_temp_directory(path), -1) << path;
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_TRUE(stdfs::exists(host("keep")));
    EXPECT_EQ(remove_temp_directory(a.c_str()), 0);
}

TEST_F(Temp, FailuresLeaveNothingBehind)
{
    // The subdirectory cannot be made: the new session directory goes again.
    host::inject_failure(2, ENOSPC, "mkdir");
    std::string a;
    errno = 0;
    EXPECT_EQ(make_temp_directory("AR", a), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(session_directory().empty());
    host::clear_failures();

    // The file cannot be created: its directory goes.
    host::inject_failure(1, EACCES, "open");
    std::string file;
    EXPECT_EQ(make_temp_file(file), -1);
    host::clear_failures();

    // No temporary root at all.
    config.tmpdir = "d:\\missing-root";
    EXPECT_EQ(make_temp_directory("AR", a), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(make_temp_directory(nullptr, a), -1);
}

TEST_F(Temp, NameCollisionsDrawAgain)
{
    // The first names drawn are taken: count that mkdir sees EEXIST and goes on.
    std::string a;
    ASSERT_EQ(make_temp_directory("", a), 0);
    std::string session = a;
    for (int i = 0; i < 3; ++i) {
        std::string b;
        ASSERT_EQ(make_temp_directory("ABCDEFG", b), 0);  // one unique character: 37 choices
    }
    // A full-length prefix (not one the draws above could have made).
    std::string b;
    ASSERT_EQ(make_temp_directory("HGFEDCBA", b), 0);
    ASSERT_EQ(make_temp_directory("HGFEDCBA", b), -1);  // no room for a unique character
    EXPECT_EQ(errno, EEXIST);
    cleanup_at_exit(session.substr(0, session.rfind('\\')).c_str(), session.substr(session.rfind('\\') + 1).c_str());
    EXPECT_FALSE(stdfs::exists(host("tmp/" + session.substr(7))));
    remove_temp_directory(session.c_str());
}

TEST_F(Temp, AnEmptySettingUsesTheHostsTemporaryDirectory)
{
    ::setenv("TMPDIR", host("tmp").c_str(), 1);
    config.tmpdir.clear();
    std::string a;
    ASSERT_EQ(make_temp_directory("AR", a), 0);
    EXPECT_EQ(a.rfind("d:\\tmp\\QV", 0), 0u) << a;
    EXPECT_FALSE(stdfs::is_empty(host("tmp")));
    EXPECT_EQ(remove_temp_directory(a.c_str()), 0);
    ::unsetenv("TMPDIR");
}

}  // namespace
