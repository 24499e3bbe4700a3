// Lock files between two processes: a writer gives up after its tries
// while another copy holds the lock, a reader warns and reads, and the
// locks of this process are released one by one or all at once.
#include "fixture.h"

#include <sys/wait.h>

#include <cstdint>

#include "fs/lock.h"
#include "fs/stream.h"
#include "host/clock.h"
#include "host/fs_support.h"

namespace {

using fs_test::drive_fixture;
namespace stdfs = std::filesystem;

struct Lock : drive_fixture {};

int64_t fake_now_ms = 0;
int64_t fake_clock() { return fake_now_ms; }
void fake_sleep(int milliseconds) { fake_now_ms += milliseconds; }

// A second process that takes the lock of PATH and holds it until told.
struct lock_holder {
    pid_t pid = -1;
    int to_child = -1;

    explicit lock_holder(const char* path)
    {
        int ready[2], release[2];
        if (::pipe(ready) < 0 || ::pipe(release) < 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const char* lock = lock_file(path, lock_take);
            char c = lock && *lock ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(release[0], &c, 1);
            if (lock && *lock)
                lock_file(lock, lock_release);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        to_child = release[1];
        char c = 0;
        if (::read(ready[0], &c, 1) != 1 || c != 'y')
            pid = -1;
        ::close(ready[0]);
    }

    void release()
    {
        if (to_child >= 0) {
            ::close(to_child);
            to_child = -1;
        }
        if (pid > 0) {
            int status;
            ::waitpid(pid, &status, 0);
            pid = -1;
        }
    }
    ~lock_holder() { release(); }
};

TEST_F(Lock, AnotherProcessHoldingTheLockStopsWritersNotReaders)
{
    write_file("data/qv.hst", "old text\n");
    const char* path = "d:\\data\\qv.hst";
    lock_holder holder(path);
    ASSERT_GT(holder.pid, 0);
    EXPECT_TRUE(stdfs::exists(host("data/qvLCK.hst")));

    // The pauses between the tries move a fake clock, so the wait is
    // measured whatever the machine's load.
    fake_now_ms = 0;
    host::set_clock_source(fake_clock);
    host::set_sleep_function(fake_sleep);
    errno = 0;
    EXPECT_EQ(open_locked(path, fs::o_wronly | fs::o_trunc, 0666), nullptr);
    EXPECT_EQ(errno, EACCES);
    int64_t waited = host::time_now_ms();
    host::set_sleep_function(nullptr);
    host::set_clock_source(nullptr);
    // 32 tries with brief pauses between them: neither instant nor long.
    EXPECT_GE(waited, 100);
    EXPECT_LT(waited, 3000);
    EXPECT_EQ(read_file("data/qv.hst"), "old text\n");

    testing::internal::CaptureStderr();
    locked_file* reader = open_locked_stream(path, "r", fs::o_rdonly, 022);
    std::string warning = testing::internal::GetCapturedStderr();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(warning.rfind("d:\\data\\qv.hst: ", 0), 0u) << warning;
    EXPECT_TRUE(reader->lock_path.empty());
    std::string line;
    EXPECT_TRUE(stream_read_line(reader->stream, line));
    EXPECT_EQ(line, "old text");
    EXPECT_EQ(close_locked(reader), 0);
    EXPECT_TRUE(stdfs::exists(host("data/qvLCK.hst")));  // the other process's lock stays

    holder.release();
    EXPECT_FALSE(stdfs::exists(host("data/qvLCK.hst")));
    locked_file* writer = open_locked_stream(path, "w", fs::o_wronly | fs::o_creat | fs::o_trunc, 022);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(stdfs::exists(host("data/qvLCK.hst")));
    stream_puts("new text\n", writer->stream);
    EXPECT_EQ(close_locked(writer), 0);
    EXPECT_FALSE(stdfs::exists(host("data/qvLCK.hst")));
    EXPECT_EQ(read_file("data/qv.hst"), "new text\n");
}

TEST_F(Lock, AMissingFileIsReportedWithoutAHandle)
{
    struct row {
        int flags;
        bool record;  // a record with "no file", or a failure
    } rows[] = {{fs::o_rdonly, true}, {fs::o_rdwr, true}, {fs::o_wronly, false}};
    for (const row& r : rows) {
        errno = 0;
        locked_file* file = open_locked_stream("d:\\none.txt", "r", r.flags, 022);
        if (r.record) {
            ASSERT_NE(file, nullptr);
            EXPECT_TRUE(file->flags & locked_no_file);
            EXPECT_EQ(file->stream, nullptr);
            EXPECT_EQ(close_locked(file), 0);
        } else {
            EXPECT_EQ(file, nullptr);
            EXPECT_EQ(errno, ENOENT);
        }
        EXPECT_EQ(lock_count(), 0) << r.flags;
        EXPECT_FALSE(stdfs::exists(host("noneLCK.txt"))) << r.flags;
    }
}

TEST_F(Lock, TakenLocksAreReleasedSinglyOrAllAtOnce)
{
    const char* a = lock_file("d:\\a.txt", lock_take);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "d:\\aLCK.txt");
    std::string b = lock_file("d:\\bb.txt", lock_take);
    EXPECT_EQ(lock_count(), 2);
    EXPECT_STREQ(lock_file("d:\\a.txt", lock_take), "");  // our own lock is held too
    EXPECT_STREQ(lock_file("d:\\a.txt", lock_check), "");
    EXPECT_STREQ(lock_file("d:\\c.txt", lock_check), "d:\\c.txt");
    EXPECT_STREQ(lock_file(b.c_str(), lock_release), "");
    EXPECT_FALSE(stdfs::exists(host("bbLCK.txt")));
    EXPECT_EQ(lock_count(), 1);
    lock_file(nullptr, lock_release);
    EXPECT_EQ(lock_count(), 0);
    EXPECT_FALSE(stdfs::exists(host("aLCK.txt")));
    errno = 0;
    EXPECT_EQ(lock_file("d:\\nodir\\x.txt", lock_take), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
