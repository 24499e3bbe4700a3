// The operation log: which records each level writes, the record's shape,
// where QV_LOGFILE leads, rotation at QV_LOGSIZE, long texts, and that the
// caller's error number survives the writing.
#include "fixture.h"

#include <ctime>
#include <regex>
#include <sys/stat.h>

#include "base/program.h"
#include "fs/lock.h"

// The clock's time source (host/clock.h; its local_time record clashes with
// the one of host/files.h, which the fixture needs).
namespace host {
using clock_source = int64_t (*)();
clock_source set_clock_source(clock_source source);
}  // namespace host

namespace {

using fs_test::drive_fixture;
namespace stdfs = std::filesystem;

// The tests here run fs calls, or log_call and log_message directly, and then read the log back
// from the host side. Each starts at level 1 with a relative log name, which HOME turns into
// d:\home\qv.log, the host's home/qv.log. The log keeps state from one call to the next, and once
// turned off it stays off, so a loop over several log paths has to call log_reset_for_tests for
// each row.
struct Log : drive_fixture {
    void SetUp() override
    {
        drive_fixture::SetUp();
        stdfs::create_directory(host("home"));
        set_variable_value("HOME", "d:\\home");
        config.logfile = "qv.log";
        config.loglevel = 1;
    }

    std::string log_text() const { return read_file("home/qv.log"); }

    // A record is two lines, the stamp and the text below it, so the line ends are halved. Filler
    // without a line end adds nothing to the count.
    int records() const
    {
        std::string text = log_text();
        return static_cast<int>(std::count(text.begin(), text.end(), '\n')) / 2;
    }
};

// The rows pin down the base levels. chmod fails at 1 and succeeds at 2, so its base is 1; chdir
// and open need 2 and 3, so theirs is 2. unlink logs even a success at 1, which makes its base 0,
// yet at level 0 its failure is not written either.
TEST_F(Log, EachLevelWritesTheRecordsItAsksFor)
{
    stdfs::create_directory(host("sub"));
    write_file("present", "x");
    struct row {
        int level;
        const char* call;
        bool logged;
    } rows[] = {
        // A failure is written at the call's base level, a success one above.
        {1, "unlink missing", true},   {1, "unlink present", true},  {1, "chdir sub", false},
        {1, "chdir missing", false},   {1, "open present", false},   {2, "chdir missing", true},
        {2, "chdir sub", false},       {2, "open missing", true},    {2, "open present", false},
        {3, "chdir sub", true},        {3, "open present", true},    {0, "unlink missing", false},
        {1, "chmod present", false},   {2, "chmod present", true},   {1, "chmod missing", true},
    };
    for (const row& r : rows) {
        config.loglevel = r.level;
        write_file("present", "x");
        int before = records();
        std::string call = r.call;
        std::string name = call.substr(call.find(' ') + 1);
        std::string path = "d:\\" + name;
        if (call.rfind("unlink", 0) == 0)
            fs::unlink(path.c_str());
        else if (call.rfind("chdir", 0) == 0)
            fs::chdir(path.c_str());
        else if (call.rfind("chmod", 0) == 0)
            fs::chmod(path.c_str(), 0644);
        else if (int h = fs::open(path.c_str(), fs::o_rdonly); h >= 0)
            fs::close(h);
        // Count before going back to d:\, because that chdir also succeeds and level 3 would log
        // it as a second record.
        int after = records();
        fs::chdir("d:\\");
        EXPECT_EQ(after - before, r.logged ? 1 : 0) << "level " << r.level << ": " << r.call;
    }
}

int64_t fixed_clock() { return 1700000000000; }  // milliseconds

TEST_F(Log, RecordIsAStampLineAndTheCallText)
{
    host::set_clock_source(fixed_clock);
    errno = 0;
    EXPECT_EQ(fs::unlink("d:\\missing"), -1);
    EXPECT_EQ(errno, ENOENT);  // the record's own calls leave it alone
    EXPECT_EQ(fs::mkdir("d:\\made", 0755), 0);
    host::set_clock_source(nullptr);

    // The source gives milliseconds and time_t wants seconds, so this is 1700000000. The stamp is
    // in local time, so it is worked out here to hold in any time zone.
    std::time_t t = fixed_clock() / 1000;
    std::tm local;
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
    std::string head = std::string(stamp) + " " + program_name + "[" + std::to_string(::getpid()) + "]:\n ";
    EXPECT_EQ(log_text(), head + "unlink(\"d:\\missing\"); -- FAILED -- (No such file or directory)\n" + head +
                              "mkdir(\"d:\\made\", 00755); succeeded\n");
    // Writing takes a lock file beside the log, with LCK put before the extension; it must be gone
    // after the record.
    EXPECT_EQ(lock_count(), 0);
    EXPECT_FALSE(stdfs::exists(host("home/qvLCK.log")));
}

TEST_F(Log, RecordsWithTheRealClockHaveAValidStamp)
{
    fs::rename("d:\\a", "c:\\b");
    // The line breaks in the raw string belong to the pattern, and regex_match must cover the
    // whole log, so there can be only one record.
    std::regex shape(R"(\d{4}/(0[1-9]|1[0-2])/(0[1-9]|[12]\d|3[01]) ([01]\d|2[0-3]):[0-5]\d:[0-5]\d \w+\[\d+\]:
 rename\("d:\\a", "c:\\b"\); -- FAILED -- \(Cross-device link\)
)");
    EXPECT_TRUE(std::regex_match(log_text(), shape)) << log_text();
}

TEST_F(Log, NamesAreWrittenInUtf8)
{
    // Two bytes per character go in and three come out. The last byte, 7b, is also an ASCII brace,
    // so it must be read together with the one before it.
    fs::unlink("d:\\\x93\xfa\x96\x7b");  // two kanji in the program's code
    EXPECT_NE(log_text().find("unlink(\"d:\\\xe6\x97\xa5\xe6\x9c\xac\");"), std::string::npos) << log_text();
}

TEST_F(Log, WhereTheLogFileLeads)
{
    struct row {
        const char* logfile;
        const char* home;
        const char* host_file;  // "" when nothing may be written
    } rows[] = {
        {"qv.log", "d:\\home", "home/qv.log"},
        {"d:\\abs.log", "d:\\home", "abs.log"},
        {"\\root.log", nullptr, "root.log"},
        {"rel.log", nullptr, ""},
        {"", "d:\\home", ""},
    };
    for (const row& r : rows) {
        log_reset_for_tests();
        config.logfile = r.logfile;
        set_variable_value("HOME", r.home);
        fs::unlink("d:\\missing");
        if (*r.host_file) {
            EXPECT_NE(read_file(r.host_file).find("unlink"), std::string::npos) << r.logfile;
            stdfs::remove(host(r.host_file));
        }
        std::vector<std::string> left;
        // The expected log is already removed, so a file found here is a log in the wrong place or
        // a leftover lock file.
        for (auto& e : stdfs::recursive_directory_iterator(root))
            if (e.is_regular_file())
                left.push_back(e.path().string());
        EXPECT_TRUE(left.empty()) << r.logfile << ": " << (left.empty() ? "" : left[0]);
    }
}

// The first unlink settles where the log goes. Without HOME that turns the log off, and setting
// HOME afterwards comes too late for the second.
TEST_F(Log, WithoutHomeLoggingStaysOffForTheRun)
{
    set_variable_value("HOME", nullptr);
    fs::unlink("d:\\missing");
    set_variable_value("HOME", "d:\\home");
    fs::unlink("d:\\missing");
    EXPECT_FALSE(stdfs::exists(host("home/qv.log")));
}

TEST_F(Log, RotatesOnlyBeyondTheSizeLimit)
{
    // The limit counts units of 1024 bytes and is checked before the record is added. A log of
    // exactly 1024 bytes still takes the record and grows past the limit; one of 1025 is first
    // moved to qv.log.old, replacing the older one.
    config.logsize = 1;
    struct row {
        std::size_t size;
        bool rotated;
    } rows[] = {{1024, false}, {1025, true}};
    for (const row& r : rows) {
        write_file("home/qv.log", std::string(r.size, 'x'));
        write_file("home/qv.log.old", "older");
        fs::unlink("d:\\missing");
        std::string log = log_text();
        if (r.rotated) {
            EXPECT_EQ(read_file("home/qv.log.old"), std::string(r.size, 'x'));
            EXPECT_EQ(records(), 1);
            EXPECT_EQ(log.find('x'), std::string::npos);
        } else {
            EXPECT_EQ(read_file("home/qv.log.old"), "older");
            EXPECT_EQ(log.substr(0, r.size), std::string(r.size, 'x'));
        }
    }
    // The default limit is a mebibyte.
    config.logsize = 1024;
    write_file("home/qv.log", std::string(1048577, 'y'));
    fs::unlink("d:\\missing");
    EXPECT_EQ(stdfs::file_size(host("home/qv.log.old")), 1048577u);
    EXPECT_EQ(records(), 1);
}

// A text may have 255 characters. At 250 the failure suffix no longer fits and is left off; 256 is
// too long by itself, so the record is dropped; 245 and the ten characters of " succeeded" make
// exactly 255.
TEST_F(Log, LongCallTextsLoseTheSuffixOrTheRecord)
{
    std::string fits(250, 'a');      // with " -- FAILED -- (...)" over 255
    std::string too_long(256, 'b');
    log_call(0, -1, "%s", fits);
    log_call(0, -1, "%s", too_long);
    log_call(0, 0, "%s", std::string(245, 'c'));  // " succeeded" fits exactly
    EXPECT_EQ(records(), 2);
    std::string log = log_text();
    EXPECT_NE(log.find("\n " + fits + "\n"), std::string::npos);
    EXPECT_EQ(log.find('b'), std::string::npos);
    EXPECT_NE(log.find("\n " + std::string(245, 'c') + " succeeded\n"), std::string::npos);
}

TEST_F(Log, MessagesAndTheEndOfTheLog)
{
    config.loglevel = 3;
    log_message(3, "%s starts; PWD=%k", "qv", "d:\\");
    log_message(4, "too verbose");
    // Closing ends the log for messages and logged calls alike, although both that follow would
    // pass the level check.
    log_close();
    log_message(1, "after the end");
    fs::unlink("d:\\missing");
    EXPECT_EQ(records(), 1);
    EXPECT_NE(log_text().find("\n qv starts; PWD=d:\\\n"), std::string::npos);
}

TEST_F(Log, ALogLockedByAnotherWriterLosesTheRecordQuietly)
{
    fs::unlink("d:\\missing");
    ASSERT_EQ(records(), 1);
    // This file stands for another writer's lock. The log was already opened once, so only the
    // record is lost and the log stays on.
    write_file("home/qvLCK.log", "");
    errno = 0;
    fs::unlink("d:\\missing");
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(records(), 1);
    stdfs::remove(host("home/qvLCK.log"));
    fs::unlink("d:\\missing");  // the known path is tried again
    EXPECT_EQ(records(), 2);
}

// Here the lock is met by the first logged call, before the path has ever worked. The log goes off
// for good, and removing the lock file does not bring it back.
TEST_F(Log, AFreshPathThatCannotBeOpenedTurnsTheLogOff)
{
    write_file("home/qvLCK.log", "");
    fs::unlink("d:\\missing");
    stdfs::remove(host("home/qvLCK.log"));
    fs::unlink("d:\\missing");
    EXPECT_FALSE(stdfs::exists(host("home/qv.log")));
}

TEST_F(Log, OnlyARegularFileOfTheUsersOwnIsWritten)
{
    // Anything else at the log's name is refused with one warning, and the
    // log stays off: a planted link, a FIFO (which would block the first
    // logged call for ever), a file of another user.
    struct row {
        const char* what;
        void (*plant)(const Log&);
    } rows[] = {
        {"a link", [](const Log& t) { stdfs::create_symlink(t.host("home/victim"), t.host("home/qv.log")); }},
        {"a link to nowhere", [](const Log& t) { stdfs::create_symlink(t.host("home/none"), t.host("home/qv.log")); }},
        {"a FIFO", [](const Log& t) { ASSERT_EQ(::mkfifo(t.host("home/qv.log").c_str(), 0600), 0); }},
        {"another user's file",
         [](const Log& t) {
             t.write_file("home/qv.log", "theirs\n");
             // The tests run as root, which may give a file away.
             ASSERT_EQ(::chown(t.host("home/qv.log").c_str(), ::geteuid() + 1, ::getegid()), 0);
         }},
    };
    for (const row& r : rows) {
        log_reset_for_tests();
        write_file("home/victim", "keep\n");
        r.plant(*this);
        testing::internal::CaptureStderr();
        errno = 0;
        EXPECT_EQ(fs::unlink("d:\\missing"), -1);
        EXPECT_EQ(errno, ENOENT) << r.what;
        // The second call must add no warning, since the captured text is compared whole.
        fs::unlink("d:\\missing");
        std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(warnings, "d:\\home\\qv.log: Permission denied\n") << r.what;
        EXPECT_EQ(read_file("home/victim"), "keep\n") << r.what;
        EXPECT_FALSE(stdfs::exists(host("home/none"))) << r.what;
        EXPECT_FALSE(stdfs::exists(host("home/qvLCK.log"))) << r.what;
        // symlink_status does not follow links, so only the other user's file is read here. A link
        // to the victim would otherwise pass as a regular file and fail the comparison.
        if (stdfs::is_regular_file(stdfs::symlink_status(host("home/qv.log")))) {
            EXPECT_EQ(read_file("home/qv.log"), "theirs\n") << r.what;
        }
        stdfs::remove(host("home/qv.log"));
    }
}

TEST_F(Log, ControlCharactersInNamesCannotMakeLinesOfTheirOwn)
{
    // Written raw, the two line ends in this name would bring the log to six, and records() would
    // give 3 instead of 2.
    fs::unlink("d:\\a\n2027/01/01 00:00:00 qv[1]:\n rmdir(\"d:\\\\x\"); succeeded");
    fs::unlink("d:\\\x1b]0;title\x07");
    EXPECT_EQ(records(), 2);
    std::string log = log_text();
    // A control character is written as a caret and the character 64 above it: 0a becomes ^J, 1b
    // becomes ^[ and 07 becomes ^G.
    EXPECT_NE(log.find("\n unlink(\"d:\\a^J2027/01/01 00:00:00 qv[1]:^J rmdir("), std::string::npos) << log;
    EXPECT_NE(log.find("\n unlink(\"d:\\^[]0;title^G\"); -- FAILED --"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

}  // namespace
