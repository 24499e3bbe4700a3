// The file manager's change of directory: the special names, the texts it
// keeps in step, and the landing place after the directory went away.
#include "fixture.h"

#include <sys/wait.h>
#include <vector>

namespace {

using fs_test::drive_fixture;
namespace stdfs = std::filesystem;

// Paths reported through directory_history_hook, oldest first. The list is global because the hook
// is a plain function with no object to write to.
std::vector<std::string> history;
void record_history(const char* path) { history.push_back(path); }

// Each test starts in d:\one with d:\one as the start directory as well, and with the history hook
// installed.
struct Directory : drive_fixture {
    void SetUp() override
    {
        // The base set-up comes first because host() and the d: paths below need the drive it
        // provides.
        drive_fixture::SetUp();
        for (const char* d : {"one", "Two", "home", "gone/deep"})
            stdfs::create_directories(host(d));
        start_directory = "d:\\one";
        history.clear();
        directory_history_hook = record_history;
        ASSERT_EQ(change_directory("d:\\one", false), 0);
    }
    void TearDown() override
    {
        // The hook and the start directory are globals that outlive the test, so they are reset
        // here before the base class takes the drive down.
        directory_history_hook = nullptr;
        start_directory.clear();
        drive_fixture::TearDown();
    }
    // Removes a host directory from another process, as another program would.
    void remove_elsewhere(const std::string& relative)
    {
        // The child leaves through _exit, so it runs none of the test program's exit handlers and
        // does not flush output buffers copied by the fork. The parent waits, so the directory is
        // gone on return.
        pid_t pid = ::fork();
        if (pid == 0) {
            std::error_code error;
            stdfs::remove_all(host(relative), error);
            ::_exit(error ? 1 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
};

TEST_F(Directory, SpecialNames)
{
    struct row {
        const char* path;
        bool literal;
        const char* lands;  // nullptr: fails with ENOENT and stays
    } rows[] = {
        {"@", false, nullptr},          // never on a raw drive: no outer directory
        {"d:\\two", false, "d:\\Two"},  // the directory's own spelling
        {"-", false, "d:\\one"},
        {"-", false, "d:\\Two"},        // "-" alternates
        {"?", false, "d:\\one"},        // the start directory
        {"..", false, "d:\\"},
        {".", false, "d:\\"},
        {"Two", false, "d:\\Two"},
        {"nowhere", false, nullptr},
        {"-", false, "d:\\"},
    };
    for (const row& r : rows) {
        // The text is copied before the call because current_dir changes in place. On success it
        // must turn up as the previous directory, on failure still as the current one.
        std::string before = current_dir;
        errno = 0;
        int result = change_directory(r.path, r.literal);
        if (r.lands) {
            EXPECT_EQ(result, 0) << r.path;
            EXPECT_STREQ(current_dir, r.lands) << r.path;
            EXPECT_EQ(previous_directory, before) << r.path;
        } else {
            EXPECT_EQ(result, -1) << r.path;
            EXPECT_EQ(errno, ENOENT) << r.path;
            EXPECT_EQ(current_dir, before) << r.path;
        }
        char system[1024];
        // The directory the fs layer reports and the text the program keeps must agree after
        // failures too.
        ASSERT_NE(fs::getcwd(system, sizeof system), nullptr);
        EXPECT_STREQ(system, current_dir) << r.path;
    }
    EXPECT_EQ(history.back(), "d:\\");
}

TEST_F(Directory, LiteralNamesAreOrdinary)
{
    stdfs::create_directories(host("one/?"));
    stdfs::create_directories(host("one/-"));
    // Without the literal flag "?" would lead to the start directory. In the next change ".."
    // still means the parent, so the path goes up to d:\one and then into the directory named "-".
    EXPECT_EQ(change_directory("?", true), 0);
    EXPECT_STREQ(current_dir, "d:\\one\\?");
    EXPECT_EQ(change_directory("..\\-", true), 0);
    EXPECT_STREQ(current_dir, "d:\\one\\-");
}

TEST_F(Directory, BeforeAnyChangeThereIsNoPreviousDirectory)
{
    // The change made in SetUp may already have left a previous directory, so it is emptied to get
    // the state at program start.
    previous_directory.clear();
    errno = 0;
    EXPECT_EQ(change_directory("-", false), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Directory, PwdFollowsOnlyWhenSet)
{
    // With PWD unset, a change of directory must not create it. Once it exists, whatever its
    // value, the next change overwrites it.
    ASSERT_EQ(change_directory("d:\\two", false), 0);
    EXPECT_EQ(get_variable("PWD"), nullptr);
    set_variable_value("PWD", "x");
    ASSERT_EQ(change_directory("d:\\one", false), 0);
    EXPECT_STREQ(get_variable("PWD"), "d:\\one");
}

TEST_F(Directory, UpperCaseDriveLetterKeepsTheShortForm)
{
    stdfs::create_directories(host("A Long Name"));
    // The alias of "A Long Name" is ALONGN~1, and behind a capital D it stays as typed. Behind a
    // small d the same directory appears under its full host spelling.
    ASSERT_EQ(change_directory("D:\\ALONGN~1", false), 0);
    EXPECT_STREQ(current_dir, "D:\\ALONGN~1");
    EXPECT_EQ(current_drive_letter(), 'D');
    ASSERT_EQ(change_directory("d:\\a long name", false), 0);
    EXPECT_STREQ(current_dir, "d:\\A Long Name");
}

TEST_F(Directory, RecoversWhenTheDirectoryWasRemovedElsewhere)
{
    // The second row changes to ".", which fails as well once the directory is gone. Without HOME,
    // given as nullptr, the program falls back to the root of the drive.
    struct row {
        const char* home;
        const char* change;
        const char* lands;
    } rows[] = {
        {"d:\\home", "d:\\gone\\deep\\missing", "d:\\home"},
        {"d:\\home", ".", "d:\\home"},
        {nullptr, "d:\\gone\\deep\\missing", "d:\\"},
    };
    for (const row& r : rows) {
        // The previous row removed the tree, so it is made anew. It has to be entered before it is
        // removed, so that the program is left standing in a directory that no longer exists.
        stdfs::create_directories(host("gone/deep"));
        set_variable_value("HOME", r.home);
        ASSERT_EQ(change_directory("d:\\gone\\deep", false), 0);
        remove_elsewhere("gone");
        testing::internal::CaptureStderr();
        change_directory(r.change, false);
        std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(current_dir, r.lands) << r.change;
        char system[1024];
        ASSERT_NE(fs::getcwd(system, sizeof system), nullptr);
        EXPECT_STREQ(system, r.lands) << r.change;
        EXPECT_FALSE(warning.empty()) << r.change;  // the user is told where the program landed
    }
}

}  // namespace
