// Replacing a file with a text: the old file stays whole when the new text cannot be
// written, its permissions carry over, and two processes replacing it at
// the same time leave one whole text or the other.
#include "fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include "fs/lock.h"
#include "fs/replace_file.h"

namespace {

using fs_test::drive_fixture;
namespace stdfs = std::filesystem;

struct Replace : drive_fixture {
    // The names in the root other than the ones given.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : stdfs::directory_iterator(root))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(Replace, NewAndExistingFilesKeepTheirPermissions)
{
    ASSERT_EQ(replace_file_text("d:\\qv2.rc", "first\n", 0), 0);
    EXPECT_EQ(read_file("qv2.rc"), "first\n");
    ::chmod(host("qv2.rc").c_str(), 0640);
    ASSERT_EQ(replace_file_text("d:\\qv2.rc", "second\n", 0), 0);
    EXPECT_EQ(read_file("qv2.rc"), "second\n");
    struct stat status;
    ASSERT_EQ(::stat(host("qv2.rc").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(names(), std::vector<std::string>{"qv2.rc"});
    EXPECT_EQ(lock_count(), 0);
}

TEST_F(Replace, AFailureLeavesTheOldFileAndNothingBeside)
{
    write_file("qv2.rc", "old text\n");
    // The n-th call of its kind fails: the lock file's own open, write (of
    // its taker's line) and close come first.
    struct failing_call {
        const char* call;
        int n;
    } rows[] = {{"write", 2}, {"close", 2}, {"rename", 1}};
    for (auto [call, n] : rows) {
        host::inject_failure(n, ENOSPC, call);
        errno = 0;
        EXPECT_EQ(replace_file_text("d:\\qv2.rc", std::string(100000, 'x'), 0), -1) << call;
        EXPECT_EQ(errno, ENOSPC) << call;
        host::clear_failures();
        EXPECT_TRUE(read_file("qv2.rc") == "old text\n") << call;
        EXPECT_EQ(names(), std::vector<std::string>{"qv2.rc"}) << call;
        EXPECT_EQ(lock_count(), 0) << call;
    }
}

TEST_F(Replace, ALockHeldElsewhereRefusesTheWrite)
{
    write_file("qv2.rc", "old\n");
    write_file("qv2LCK.rc", "");
    EXPECT_EQ(replace_file_text("d:\\qv2.rc", "new\n", 0), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(read_file("qv2.rc"), "old\n");
}

// Two processes each write their own text many times while the parent
// reads the file: every read finds one of the two texts whole.
TEST_F(Replace, TwoWritersAtOnceLeaveOneWholeText)
{
    const std::string texts[2] = {std::string(20000, 'a') + "\n", std::string(30000, 'b') + "\n"};
    write_file("qv2.rc", texts[0]);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            int written = 0;
            for (int i = 0; i < 200; ++i)
                written += replace_file_text("d:\\qv2.rc", texts[c], 0) == 0;
            ::_exit(written > 0 ? 0 : 1);
        }
    }
    int reads = 0;
    for (;;) {
        int status = 0;
        bool running = ::waitpid(children[0], &status, WNOHANG) == 0 || ::waitpid(children[1], &status, WNOHANG) == 0;
        std::string now = read_file("qv2.rc");
        ASSERT_TRUE(now == texts[0] || now == texts[1]) << "a text of " << now.size() << " bytes";
        ++reads;
        if (!running)
            break;
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    EXPECT_GT(reads, 0);
    std::vector<std::string> left = names();
    EXPECT_EQ(left, std::vector<std::string>{"qv2.rc"});
}

}  // namespace
