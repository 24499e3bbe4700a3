// Lock files between two processes: a writer gives up after its tries
// while another copy holds the lock, a reader warns and reads, and the
// locks of this process are released one by one or all at once.
#include "fixture.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <functional>

#include "fs/lock.h"
#include "fs/stream.h"
#include "host/clock.h"
#include "host/fs_support.h"
#include "host/process.h"

namespace {

using fs_test::drive_fixture;
namespace stdfs = std::filesystem;

struct Lock : drive_fixture {};

// The clock and the sleep share this one value: a sleep of 50 moves the time from 0 to 50 without
// waiting. Tests set it before they install fake_clock.
int64_t fake_now_ms = 0;
int64_t fake_clock() { return fake_now_ms; }
void fake_sleep(int milliseconds) { fake_now_ms += milliseconds; }

// A second process that takes the lock of PATH and holds it until told.
struct lock_holder {
    pid_t pid = -1;
    int to_child = -1;

    // Returns only once the child has reported over the ready pipe, so a test that finds pid above
    // 0 knows the lock is already held. A pid of -1 means that no lock was obtained.
    explicit lock_holder(const char* path)
    {
        int ready[2], release[2];
        if (::pipe(ready) < 0 || ::pipe(release) < 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // The lock is taken after the fork, so it belongs to the child and not to the test
            // process.
            const char* lock = lock_file(path, lock_take);
            char c = lock && *lock ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(release[0], &c, 1);
            // Reached when the read above returns, which is when the parent closes its end of the
            // release pipe. _exit then ends the child without running the test program's exit
            // handlers or the fixture's TearDown.
            if (lock && *lock)
                lock_file(lock, lock_release);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        // Nothing is ever written to this end; closing it is the signal.
        to_child = release[1];
        char c = 0;
        if (::read(ready[0], &c, 1) != 1 || c != 'y')
            pid = -1;
        ::close(ready[0]);
    }

    // Ends the holder as a power loss or `kill -9` would: its lock stays.
    void kill()
    {
        // SIGKILL cannot be caught, so the child never gets to its lock_release. The waitpid
        // matters too: until it is reaped, an ended child still has a process id that looks alive.
        // With pid at -1 a later release() only closes the pipe.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status;
            ::waitpid(pid, &status, 0);
            pid = -1;
        }
    }

    void release()
    {
        // Closing the pipe ends the child's read, and waiting for its exit ensures that its lock
        // file has been dealt with before this returns. Both members are reset, so a second call,
        // such as the destructor's, does nothing.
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
    // Installed only after the holder is ready, and taken out again before the reader part, which
    // runs on the real clock. The elapsed time has to be read before the clock is put back.
    host::set_clock_source(fake_clock);
    host::set_sleep_function(fake_sleep);
    errno = 0;
    // The open asks for truncation, so the unchanged text checked below shows that a refused
    // writer never reached the file.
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
    // An empty lock_path marks a reader that went ahead without a lock of its own, and
    // close_locked then has none to remove.
    EXPECT_TRUE(reader->lock_path.empty());
    std::string line;
    EXPECT_TRUE(stream_read_line(reader->stream, line));
    EXPECT_EQ(line, "old text");
    EXPECT_EQ(close_locked(reader), 0);
    EXPECT_TRUE(stdfs::exists(host("data/qvLCK.hst")));  // the other process's lock stays

    // release() waits for the child to exit, so the lock file can be checked at once.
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
    // The mode string stays "r" in each row; the flags alone decide the outcome. Reading and
    // read-write opens give a record that has no stream but must still be closed, while a
    // write-only open gives null and ENOENT. No case may leave a lock behind.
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
    // Copied into a string because it is passed back after further calls of lock_file, while the
    // first result is compared at once.
    std::string b = lock_file("d:\\bb.txt", lock_take);
    EXPECT_EQ(lock_count(), 2);
    // The results differ by case: an empty string means the lock is held, a check of a free file
    // gives back the path itself, and null with errno set means that the lock file could not be
    // made.
    EXPECT_STREQ(lock_file("d:\\a.txt", lock_take), "");  // our own lock is held too
    EXPECT_STREQ(lock_file("d:\\a.txt", lock_check), "");
    EXPECT_STREQ(lock_file("d:\\c.txt", lock_check), "d:\\c.txt");
    EXPECT_STREQ(lock_file(b.c_str(), lock_release), "");
    EXPECT_FALSE(stdfs::exists(host("bbLCK.txt")));
    EXPECT_EQ(lock_count(), 1);
    // A null path releases all the locks this process still holds, here the one for a.txt.
    lock_file(nullptr, lock_release);
    EXPECT_EQ(lock_count(), 0);
    EXPECT_FALSE(stdfs::exists(host("aLCK.txt")));
    errno = 0;
    EXPECT_EQ(lock_file("d:\\nodir\\x.txt", lock_take), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

// The id of a process that has ended (and been reaped).
long ended_process()
{
    // The child exits at once and is reaped before its id is returned, so the id no longer names a
    // process.
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status;
    ::waitpid(pid, &status, 0);
    return pid;
}

TEST_F(Lock, ALockWhoseTakerIsGoneIsTakenOverAndAHeldOneIsNot)
{
    write_file("data/qv.hst", "text\n");
    const char* path = "d:\\data\\qv.hst";
    stdfs::path lock = host("data/qvLCK.hst");
    long ended = ended_process();
    std::string here = host::host_name();
    ASSERT_FALSE(here.empty());

    // Each row leaves a lock file in some state and runs twice, once as a check and once as a
    // take, starting afresh each time.
    struct row {
        const char* what;
        // Leaves a lock file for PATH; may start a holder.
        std::function<void(lock_holder*&)> make;
        int age_seconds;  // of the lock file, by the clock the lock code reads
        bool taken;
    };
    // The text is captured by value because the parameter is gone by the time the row's function
    // runs.
    auto contents = [&](std::string text) {
        return [&, text](lock_holder*&) { write_file("data/qvLCK.hst", text); };
    };
    // An ended process on this host loses its lock even at age 0, while a living one keeps it
    // after an hour. Age counts only for the empty file, taken over at 120 seconds but not at 5; a
    // process id from another host, or with no host name, is left alone.
    const row rows[] = {
        {"taker killed", [&](lock_holder*& h) { h = new lock_holder(path); h->kill(); }, 0, true},
        {"taker alive", [&](lock_holder*& h) { h = new lock_holder(path); }, 3600, false},
        {"ended process of this host", contents(std::to_string(ended) + " " + here + "\n"), 0, true},
        {"ended process of this host, CR LF", contents(std::to_string(ended) + " " + here + "\r\n"), 0, true},
        {"same process id on another host", contents(std::to_string(ended) + " elsewhere.invalid\n"), 3600, false},
        {"no host name", contents(std::to_string(ended) + "\n"), 3600, false},
        {"empty, old", contents(""), 120, true},
        {"empty, fresh", contents(""), 5, false},
        {"no identity line (older copy), old", contents("x"), 3600, false},
    };
    // Takes that are refused pause between their tries; with this they cost no real time.
    host::set_sleep_function(fake_sleep);
    for (const row& r : rows)
        for (lock_mode mode : {lock_check, lock_take}) {
            SCOPED_TRACE(std::string(r.what) + (mode == lock_take ? ", take" : ", check"));
            lock_holder* holder = nullptr;
            r.make(holder);
            ASSERT_TRUE(stdfs::exists(lock));
            fs::file_status status;
            ASSERT_EQ(fs::lstat("d:\\data\\qvLCK.hst", &status), 0);
            // The clock is set relative to the file's own modification time, in milliseconds: an
            // mtime of 1000 s and an age of 120 give 1120000.
            fake_now_ms = (status.mtime + r.age_seconds) * 1000;
            host::set_clock_source(fake_clock);
            // The fake clock is in place for this call alone. The result is copied, as it is used
            // again after the checks.
            std::string result = lock_file(path, mode);
            host::set_clock_source(nullptr);
            if (!r.taken)
                EXPECT_EQ(result, "");
            else if (mode == lock_check)
                EXPECT_EQ(result, path);
            else
                EXPECT_EQ(result, "d:\\data\\qvLCK.hst");
            // Taken by a check: gone; taken by a take: ours, with our line.
            std::ifstream in(lock, std::ios::binary);
            // Read before the cleanup below; it stays empty if the file is gone.
            std::string left((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (r.taken && mode == lock_check)
                EXPECT_FALSE(stdfs::exists(lock));
            else if (r.taken)
                EXPECT_EQ(left, std::to_string(::getpid()) + " " + here + "\n");
            else
                EXPECT_TRUE(stdfs::exists(lock));
            if (r.taken && mode == lock_take)
                lock_file(result.c_str(), lock_release);
            // Released only after the checks, since a living holder removes its lock file on the
            // way out.
            if (holder)
                holder->release();
            delete holder;
            std::error_code error;
            // Rows that were not taken over still have their file here, and it must not reach the
            // next round. The error argument keeps a failed removal from throwing.
            stdfs::remove(lock, error);
            EXPECT_EQ(lock_count(), 0);
        }
    host::set_sleep_function(nullptr);
}

}  // namespace
