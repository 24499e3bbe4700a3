// The logged calls on a host drive: case-insensitive names and 8.3 forms,
// status and execute bits, the edge cases of mkdir, rename and unlink,
// directory streams, raw handles, and host errors mapped onto the
// program's numbers.
#include "fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "base/errors.h"

namespace {

using fs_test::drive_fixture;
namespace stdfs = std::filesystem;

// The fixture's host directory serves as drive d:, and host() gives the host path of a name in it.
// Tests can therefore act through the fs calls and check the outcome with std::filesystem, or the
// other way round.
struct Calls : drive_fixture {};

TEST_F(Calls, NamesAreFoundWithoutRegardToCaseAndThroughAliases)
{
    write_file("Long Directory Name/Read Me.Txt", "hello");
    fs::file_status status;
    EXPECT_EQ(fs::stat("d:\\long directory name\\READ ME.TXT", &status), 0);
    EXPECT_EQ(status.size, 5);
    EXPECT_EQ(fs::stat("d:\\LONG DIRECTORY NAME", &status), 0);
    EXPECT_TRUE(fs::is_dir_mode(status.mode));
    // An upper-case drive letter asks for 8.3 names: the long name is not
    // one, its alias is.
    errno = 0;
    EXPECT_EQ(fs::stat("D:\\long directory name", &status), -1);
    EXPECT_EQ(errno, ENOENT);
    // The alias drops the blanks and keeps six letters before the number, so "Long Directory Name"
    // gives LONGDI~1 and "Read Me.Txt" gives README~1.TXT. With the lower-case drive letter of the
    // next check, aliases work as well as long names.
    EXPECT_EQ(fs::stat("D:\\LONGDI~1", &status), 0);
    EXPECT_EQ(fs::stat("d:\\longdi~1\\readme~1.txt", &status), 0);

    int handle = fs::open("d:\\LONG directory NAME\\read me.txt", fs::o_rdonly);
    ASSERT_GE(handle, 0);
    // The buffer starts out zeroed because read adds no terminator; the five bytes of "hello" can
    // then be compared as a string.
    char buffer[16] = {};
    EXPECT_EQ(fs::read(handle, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(fs::close(handle), 0);
}

TEST_F(Calls, ProgramNamesCarryTheExecuteBitAndHostModesStayReal)
{
    // Only a whole extension after a dot counts, in either case: "RUN.BATCH" merely begins like
    // one, and "bat" has no dot.
    struct row {
        const char* name;
        bool execute;
    } rows[] = {
        {"RUN.Bat", true}, {"tool.exe", true}, {"x.COM", true}, {"RUN.BATCH", false}, {"bat", false}, {"a.txt", false},
    };
    for (const row& r : rows) {
        write_file(r.name, "");
        // Mode 0640 has no execute bit for anyone, so a bit 0100 in the result can only come from
        // the name. The group's 040 must come through unchanged.
        stdfs::permissions(host(r.name), stdfs::perms(0640));
        fs::file_status status;
        std::string path = std::string("d:\\") + r.name;
        ASSERT_EQ(fs::stat(path.c_str(), &status), 0) << r.name;
        EXPECT_EQ((status.mode & 0100) != 0, r.execute) << r.name;
        // Group and other bits are the host's, not copies of the owner's.
        EXPECT_EQ(status.mode & 077, 040u) << r.name;
        // access has to agree with the mode stat reports, although the host file itself is not
        // executable.
        EXPECT_EQ(fs::access(path.c_str(), fs::x_ok) == 0, r.execute) << r.name;
    }
    fs::file_status status;
    stdfs::create_directory(host("dir.exe"));
    // Without the owner's execute bit on the host, a set bit in the result would show that the
    // name rule had been applied to a directory.
    stdfs::permissions(host("dir.exe"), stdfs::perms(0600));
    ASSERT_EQ(fs::stat("d:\\dir.exe", &status), 0);
    EXPECT_EQ(status.mode & 0100, 0u);  // a directory is no program
}

TEST_F(Calls, ChmodNeverSetsTheStickyBitOnHostFiles)
{
    write_file("f", "");
    // Of 01640 the sticky bit 01000 is dropped and 0640 reaches the host. permissions() includes
    // the sticky bit, so the comparison would notice it.
    ASSERT_EQ(fs::chmod("d:\\f", 01640), 0);
    EXPECT_EQ(static_cast<unsigned>(stdfs::status(host("f")).permissions()), 0640u);
}

TEST_F(Calls, MkdirOfAnExistingPathFailsWithoutAskingTheHost)
{
    stdfs::create_directory(host("there"));
    write_file("file", "");
    int calls = 0;
    // The replacement lambda captures nothing, so it reaches the local count through a static
    // pointer. It still calls the real mkdir, which the successful case at the end needs.
    static int* counter;
    counter = &calls;
    host::services.mkdir = [](const char* p, mode_t m) { ++*counter; return ::mkdir(p, m); };
    // The second path differs from the host name only in case and the third names a plain file;
    // both count as existing and give EEXIST.
    for (const char* path : {"d:\\there", "d:\\THERE", "d:\\file"}) {
        errno = 0;
        EXPECT_EQ(fs::mkdir(path, 0777), -1) << path;
        EXPECT_EQ(errno, EEXIST) << path;
    }
    // EEXIST must come from the program's own lookup: a path differing in case would otherwise
    // create a second directory on a host that distinguishes case.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(fs::mkdir("d:\\new", 0777), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(stdfs::is_directory(host("new")));
}

TEST_F(Calls, RenameReplacesTheTargetAndNeverDeletesItFirst)
{
    write_file("a", "new");
    write_file("b", "old");
    // The target already exists here. Its old content has to be gone and the source name too, so
    // the file was moved and not copied.
    ASSERT_EQ(fs::rename("d:\\a", "d:\\b"), 0);
    EXPECT_FALSE(stdfs::exists(host("a")));
    EXPECT_EQ(read_file("b"), "new");

    // A rename the host refuses leaves the target as it was.
    write_file("a", "newer");
    // One injected failure makes the host's rename fail. If the target were deleted beforehand,
    // "b" would be missing afterwards; instead both files must keep their contents.
    host::inject_failure(1, EACCES, "rename");
    errno = 0;
    EXPECT_EQ(fs::rename("d:\\a", "d:\\b"), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(read_file("a"), "newer");
    EXPECT_EQ(read_file("b"), "new");

    // Renaming a missing file onto an existing one keeps the target.
    EXPECT_EQ(fs::rename("d:\\missing", "d:\\b"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(read_file("b"), "new");
}

TEST_F(Calls, RenameAcrossDrivesIsRefusedBeforeTheHostIsAsked)
{
    write_file("a", "x");
    static int calls;
    // The count is static so that the lambda can use it without a capture, and it is set to zero
    // here because a static keeps its value when the test is repeated in one process.
    calls = 0;
    host::services.rename = [](const char* a, const char* b) { ++calls; return ::rename(a, b); };
    // One target is on another drive letter and one is a network path. Both differ from d:, so
    // EXDEV is decided from the names alone and the count stays at zero.
    for (const char* to : {"c:\\tmp-qv-never", "\\\\server\\x"}) {
        errno = 0;
        EXPECT_EQ(fs::rename("d:\\a", to), -1) << to;
        EXPECT_EQ(errno, EXDEV) << to;
    }
    EXPECT_EQ(calls, 0);
    // Drive letters are compared without regard to case, so D: and d: are one drive and the rename
    // goes through to the host.
    EXPECT_EQ(fs::rename("D:\\A", "d:\\b"), 0);  // one drive in either case
}

TEST_F(Calls, UnlinkIsNotRetriedWithAnotherModeOnHostDrives)
{
    write_file("ro", "x");
    stdfs::permissions(host("ro"), stdfs::perms(0444));
    static int chmods;
    chmods = 0;
    host::services.chmod = [](const char* p, mode_t m) { ++chmods; return ::chmod(p, m); };
    // The injected EACCES stands for a host refusal. On a raw FAT drive the same error leads to a
    // chmod and a second unlink; on a host drive it has to be returned at once, with no chmod
    // counted and the mode still 0444.
    host::inject_failure(1, EACCES, "unlink");
    errno = 0;
    EXPECT_EQ(fs::unlink("d:\\ro"), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(chmods, 0);
    EXPECT_EQ(static_cast<unsigned>(stdfs::status(host("ro")).permissions()), 0444u);
    EXPECT_EQ(fs::unlink("d:\\ro"), 0);  // the host's own rules allow it in a writable directory
    EXPECT_FALSE(stdfs::exists(host("ro")));
}

TEST_F(Calls, HostErrorsBecomeTheProgramsNumbers)
{
    write_file("f", "x");
    stdfs::create_directory(host("d"));
    write_file("d/inside", "");
    // Each row names the host call to fail, the host's error and the number the caller must see.
    // EPERM, EROFS and EISDIR all become EACCES, for example, while EIO passes unchanged.
    struct row {
        const char* what;
        int host_error;
        int error;
    } rows[] = {
        {"unlink", EPERM, EACCES},   {"unlink", EROFS, EACCES},   {"unlink", EISDIR, EACCES},
        {"unlink", ELOOP, ENOENT},   {"unlink", ENOTDIR, ENOENT}, {"unlink", EIO, EIO},
        {"rmdir", ENOTEMPTY, EACCES}, {"mkdir", EDQUOT, ENOSPC},  {"mkdir", ENAMETOOLONG, ERANGE},
    };
    for (const row& r : rows) {
        // The failure is set before the call so that the host step itself fails. The mkdir rows
        // use a name that does not exist, since an existing one would end in EEXIST before the
        // host is asked.
        host::inject_failure(1, r.host_error, r.what);
        errno = 0;
        int result = std::string(r.what) == "unlink" ? fs::unlink("d:\\f")
                     : std::string(r.what) == "rmdir" ? fs::rmdir("d:\\d")
                                                      : fs::mkdir("d:\\newdir", 0777);
        EXPECT_EQ(result, -1) << r.what << " " << r.host_error;
        EXPECT_EQ(errno, r.error) << r.what << " " << r.host_error;
        // The mapped number must also have a message; error_text returns an empty string for some
        // numbers inside its range, such as 3.
        EXPECT_STRNE(error_text(errno), "") << r.what << " " << r.host_error;
        // A failure that was not used up must not carry over into the next row.
        host::clear_failures();
    }
    // Each unlink in the table was made to fail, so the file has to be there still.
    EXPECT_TRUE(stdfs::exists(host("f")));
    // Without injection a full directory refuses rmdir with EACCES.
    EXPECT_EQ(fs::rmdir("d:\\d"), -1);
    EXPECT_EQ(errno, EACCES);
    errno = 0;
    fs::file_status status;
    // A drive letter without a mapping gives EINVAL, not the ENOENT of a missing file on a mapped
    // drive.
    EXPECT_EQ(fs::stat("y:\\x", &status), -1);  // an unmapped drive
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(Calls, DirectoryStreamsListEveryNameOnce)
{
    std::set<std::string> expected = {"alpha", "Beta.txt", "gamma dir"};
    write_file("list/alpha", "");
    write_file("list/Beta.txt", "");
    stdfs::create_directory(host("list/gamma dir"));
    fs::dir_stream* stream = fs::opendir("d:\\LIST");
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(fs::directory_of_stream(stream), "d:\\LIST");
    for (int pass = 0; pass < 2; ++pass) {
        std::multiset<std::string> seen;
        while (fs::dir_entry* e = fs::readdir(stream))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                seen.insert(e->d_name);
        EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), expected);
        EXPECT_EQ(seen.size(), expected.size());
        EXPECT_EQ(fs::readdir_size(stream), expected.size() + 2);  // with "." and ".."
        fs::rewinddir(stream);
    }
    EXPECT_EQ(fs::closedir(stream), 0);
    EXPECT_EQ(fs::readdir(stream), nullptr);  // no longer registered
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(fs::opendir("d:\\nowhere"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

// A directory whose name ends in a character with the second byte 5Ch ("\\")
// lists its own entries, not its parent's.
TEST_F(Calls, DirectoryNameEndingInASecondByteBackslash)
{
    write_file("\xe8\xa1\xa8/inside.txt", "");  // U+8868, CP932 95 5C
    write_file("outside.txt", "");
    // The path ends in the byte 5Ch, which belongs to the character begun by 95h. Taken for a
    // separator, it would lead away from this directory, and "outside.txt" or a failed open would
    // show it.
    fs::dir_stream* stream = fs::opendir("d:\\\x95\x5c");
    ASSERT_NE(stream, nullptr);
    std::set<std::string> seen;
    while (fs::dir_entry* e = fs::readdir(stream))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            seen.insert(e->d_name);
    fs::closedir(stream);
    EXPECT_EQ(seen, std::set<std::string>{"inside.txt"});
}

// A raw layer whose handles the registry must send back to it.
std::vector<std::string> raw_calls;
fs::raw_fat_ops raw_table = [] {
    fs::raw_fat_ops ops{};
    ops.serves = [](int letter) { return letter == 'e'; };
    ops.open = [](const char* p, int, unsigned) { raw_calls.push_back(std::string("open ") + p); return 0x4001; };
    ops.read = [](int h, void*, unsigned long) { raw_calls.push_back("read " + std::to_string(h)); return 0L; };
    ops.close = [](int h) { raw_calls.push_back("close " + std::to_string(h)); return 0; };
    ops.unlink = [](const char* p) { raw_calls.push_back(std::string("unlink ") + p); errno = EACCES; return -1; };
    ops.stat = [](const char*, fs::file_status* s) { *s = {}; s->mode = 0100444; return 0; };
    ops.lstat = ops.stat;
    ops.chmod = [](const char* p, unsigned m) {
        raw_calls.push_back(std::string("chmod ") + p + " " + std::to_string(m));
        return 0;
    };
    return ops;
}();

TEST_F(Calls, RawHandlesGoBackToTheRawLayer)
{
    write_file("floppy.img", std::string(4096, '\0'));
    std::string map = "C=/;D=" + root.string() + ";E=" + host("floppy.img").string();
    ASSERT_EQ(host::load_drive_map(map.c_str()), 0);
    config.dosdrive = 1;
    fs::raw_ops = &raw_table;
    raw_calls.clear();
    int handle = fs::open("e:\\file.txt", fs::o_rdonly);
    ASSERT_EQ(handle, 0x4001);
    char c;
    EXPECT_EQ(fs::read(handle, &c, 1), 0);
    errno = 0;
    // A raw handle is no host descriptor, so both dup and dup2 refuse it with EBADF. Neither
    // leaves an entry in the call list checked below.
    EXPECT_EQ(fs::dup(handle), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(fs::dup2(handle, 10), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(fs::close(handle), 0);
    // A read-only file of a FAT volume is made writable for a second try,
    // and gets its mode back when that fails too.
    EXPECT_EQ(fs::unlink("e:\\ro.txt"), -1);
    EXPECT_EQ(errno, EACCES);
    // The log holds numbers in decimal: 16385 is the handle 0x4001, 448 is mode 0700 for the
    // second try, and 33060 is 0100444, the mode stat reported, put back after that try failed
    // too. The order matters, since the old mode may return only after the second unlink.
    std::vector<std::string> expected = {
        "open e:\\file.txt", "read 16385", "close 16385", "unlink e:\\ro.txt", "chmod e:\\ro.txt 448",
        "unlink e:\\ro.txt", "chmod e:\\ro.txt 33060",
    };
    EXPECT_EQ(raw_calls, expected);
    // Group and other bits copy the owner's on FAT volumes.
    fs::file_status status;
    ASSERT_EQ(fs::stat("e:\\ro.txt", &status), 0);
    EXPECT_EQ(status.mode & 0777, 0444u);
}

// A raw directory whose reading opens handles of its own (as the raw layer
// opens its volume at the first read), named by a double-byte character
// whose second byte is "\": the status of every entry, the first too, is
// asked by its whole path in that directory.
std::vector<int> handles_opened_while_reading;
int entries_left = 0;
char raw_stream_token;
fs::dir_entry raw_entry;
fs::raw_fat_ops reading_table = [] {
    fs::raw_fat_ops ops{};
    ops.serves = [](int letter) { return letter == 'e'; };
    ops.opendir = [](const char*) {
        entries_left = 2;
        return reinterpret_cast<fs::dir_stream*>(&raw_stream_token);
    };
    ops.readdir = [](fs::dir_stream*) -> fs::dir_entry* {
        if (entries_left == 0)
            return nullptr;
        for (int i = 0; i < 40 && entries_left == 2; ++i)
            handles_opened_while_reading.push_back(fs::open("d:\\f", fs::o_rdonly));
        std::strcpy(raw_entry.d_name, entries_left-- == 2 ? "FIRST.TXT" : "SECOND.TXT");
        return &raw_entry;
    };
    ops.closedir = [](fs::dir_stream*) { return 0; };
    ops.stat = [](const char* p, fs::file_status* s) {
        raw_calls.push_back(std::string("stat ") + p);
        *s = {};
        s->mode = 0100644;
        return 0;
    };
    ops.lstat = ops.stat;
    return ops;
}();

TEST_F(Calls, RawStreamStatusIsAskedInTheStreamsDirectory)
{
    write_file("f", "x");
    write_file("floppy.img", std::string(4096, '\0'));
    std::string map = "C=/;D=" + root.string() + ";E=" + host("floppy.img").string();
    ASSERT_EQ(host::load_drive_map(map.c_str()), 0);
    config.dosdrive = 1;
    fs::raw_ops = &reading_table;
    raw_calls.clear();
    const std::string directory = "e:\\\x83\x5c";  // katakana SO
    fs::dir_stream* stream = fs::opendir(directory.c_str());
    ASSERT_NE(stream, nullptr);
    std::vector<std::string> expected;
    while (fs::dir_entry* e = fs::readdir(stream)) {
        fs::file_status status;
        EXPECT_EQ(fs::readdir_status(stream, &status, false), 0) << e->d_name;
        expected.push_back("stat " + directory + "\\" + e->d_name);
    }
    fs::closedir(stream);
    for (int handle : handles_opened_while_reading)
        fs::close(handle);
    handles_opened_while_reading.clear();
    EXPECT_EQ(raw_calls, expected);
    EXPECT_EQ(expected.size(), 2u);
}

TEST_F(Calls, DuplicatedHandlesAreRegisteredLikeTheirOriginal)
{
    write_file("f", "abc");
    int handle = fs::open("d:\\f", fs::o_rdonly);
    ASSERT_GE(handle, 0);
    int copy = fs::dup(handle);
    ASSERT_GE(copy, 0);
    // The original is closed before the copy is used, so the copy needs a registration of its own.
    // Nothing has been read yet, so the offset the two share is still 0 and all three bytes
    // arrive.
    EXPECT_EQ(fs::close(handle), 0);
    char buffer[4] = {};
    EXPECT_EQ(fs::read(copy, buffer, 3), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(fs::close(copy), 0);
    errno = 0;
    // The first close removed the registration, so a second one has to fail with EBADF.
    EXPECT_EQ(fs::close(copy), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(Calls, SymbolicLinksPassThroughOnHostDrives)
{
    write_file("target", "t");
    ASSERT_EQ(fs::symlink("target", "d:\\link"), 0);
    fs::file_status status;
    // lstat describes the link itself; stat would follow it to the regular file.
    ASSERT_EQ(fs::lstat("d:\\link", &status), 0);
    EXPECT_TRUE(fs::is_link_mode(status.mode));
    char buffer[64];
    // readlink returns the length, 6 for "target", and writes no terminator, which is why the
    // string below is built from a pointer and a length.
    long n = fs::readlink("d:\\link", buffer, sizeof buffer);
    ASSERT_EQ(n, 6);
    EXPECT_EQ(std::string(buffer, 6), "target");
    errno = 0;
    // An ordinary file exists but is no link, so the error is EINVAL and not ENOENT.
    EXPECT_EQ(fs::readlink("d:\\target", buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(Calls, HostNamesWithoutAFaithfulCp932FormStayReachable)
{
    // U+301C comes back from CP932 as U+FF5E; "é" has no CP932 form at all.
    std::vector<std::string> names = {"wave\xe3\x80\x9c.txt", "caf\xc3\xa9.txt", "plain.txt"};
    // Each file holds its own host name as content, so whatever form the listing shows, the
    // content read back tells which host file was opened.
    for (const std::string& n : names)
        write_file("odd/" + n, n);
    fs::dir_stream* stream = fs::opendir("d:\\odd");
    ASSERT_NE(stream, nullptr);
    std::vector<std::string> shown;
    while (fs::dir_entry* e = fs::readdir(stream))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            shown.push_back(e->d_name);
    fs::closedir(stream);
    ASSERT_EQ(shown.size(), names.size());
    std::set<std::string> contents;
    // The path is built from the name exactly as readdir gave it. Opening it and changing its mode
    // both have to find the host file again, even where the shown form does not convert back to
    // the host name.
    for (const std::string& name : shown) {
        std::string path = "d:\\odd\\" + name;
        int handle = fs::open(path.c_str(), fs::o_rdonly);
        ASSERT_GE(handle, 0) << name;
        char buffer[64] = {};
        fs::read(handle, buffer, sizeof buffer - 1);
        fs::close(handle);
        contents.insert(buffer);
        ASSERT_EQ(fs::chmod(path.c_str(), 0600), 0) << name;
    }
    // Two shown names leading to the same host file would leave one content missing here, even
    // though the count of names was right.
    EXPECT_EQ(contents, std::set<std::string>(names.begin(), names.end()));
    for (const std::string& n : names)  // nothing was renamed on the way
        EXPECT_TRUE(stdfs::exists(host("odd/" + n))) << n;
}

// The status a directory stream gives of the entry it gave last (asked by
// the host name, in the open directory) is the status of the name it gave,
// as lstat and stat of that name give it: for names with double-byte and
// one-way forms, names shown by their 8.3 alias, links of every kind, a
// FIFO and a program name; through a random run of changes made by the
// program and by another one, and for an entry removed between readdir and
// the status.
TEST_F(Calls, StreamStatusIsTheStatusOfTheNameGiven)
{
    stdfs::create_directories(host("st/sub"));
    const std::vector<std::string> pool = {
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe5\x90\x8d\xe5\x89\x8d.txt",  // in CP932
        "w\xe3\x80\x9cz", "w\xef\xbd\x9ez",  // one CP932 form between them, one of them one-way
        "caf\xc3\xa9.txt", "a\\b",           // shown by their aliases
        "readme.txt", "README.TXT", "read me.txt", "longfilename1.txt", "longfilename2.txt",
        "longfilename3.txt", "tool.exe", "plain"};
    std::mt19937 random(2027);
    auto make_outside = [&](const std::string& name) {
        stdfs::path at = host("st/" + name);
        std::error_code error;
        stdfs::remove_all(at, error);
        switch (random() % 6) {
        case 0: stdfs::create_symlink("plain", at, error); break;
        case 1: stdfs::create_directory_symlink("sub", at, error); break;
        case 2: stdfs::create_symlink("nowhere", at, error); break;
        case 3: stdfs::create_symlink(name, at, error); break;  // a loop
        case 4: ::mkfifo(at.c_str(), 0644); break;
        default: write_file("st/" + name, std::string(random() % 100, 'x')); break;
        }
    };
    for (const std::string& name : pool)
        make_outside(name);
    auto same = [](const fs::file_status& a, const fs::file_status& b) {
        return a.dev == b.dev && a.ino == b.ino && a.mode == b.mode && a.nlink == b.nlink && a.size == b.size &&
               a.mtime == b.mtime;
    };
    int compared = 0, gone = 0;
    for (int round = 0; round < 16; ++round) {
        for (int k = 0; k < 3; ++k) {
            std::string path = "d:\\st\\" + pool[random() % pool.size()];
            switch (random() % 3) {
            case 0: {
                int h = fs::open(path.c_str(), fs::o_wronly | fs::o_creat | fs::o_excl);
                if (h >= 0)
                    fs::close(h);
                break;
            }
            case 1: fs::unlink(path.c_str()); break;
            default: fs::rename(path.c_str(), ("d:\\st\\" + pool[random() % pool.size()]).c_str()); break;
            }
            make_outside(pool[random() % pool.size()]);
        }
        // Quiet for longer than a change can hide in: the listing read
        // agrees with the directory.
        ::usleep(120000);
        fs::dir_stream* stream = fs::opendir("d:\\st");
        ASSERT_NE(stream, nullptr);
        bool removed = false;
        while (fs::dir_entry* e = fs::readdir(stream)) {
            std::string path = std::string("d:\\st\\") + e->d_name;
            fs::file_status by_name, by_stream;
            if (random() % 6 == 0 && fs::lstat(path.c_str(), &by_name) == 0 && !fs::is_dir_mode(by_name.mode)) {
                // Gone between readdir and the status: the last entry compared
                // this round (the names of the others may move with it).
                for (const auto& d : stdfs::directory_iterator(host("st"))) {
                    struct stat st;
                    if (::lstat(d.path().c_str(), &st) == 0 && st.st_ino == by_name.ino)
                        ::unlink(d.path().c_str());
                }
                removed = true;
                ++gone;
            }
            for (bool follow : {false, true}) {
                int a = follow ? fs::stat(path.c_str(), &by_name) : fs::lstat(path.c_str(), &by_name);
                int b = fs::readdir_status(stream, &by_stream, follow);
                ASSERT_EQ(a, b) << e->d_name << (follow ? " (stat)" : " (lstat)") << " round " << round;
                if (a == 0) {
                    ASSERT_TRUE(same(by_name, by_stream)) << e->d_name << " round " << round;
                    ++compared;
                }
            }
            if (removed)
                break;
        }
        if (!removed) {
            EXPECT_EQ(fs::readdir_status(stream, nullptr, false), -1);  // past the end
        }
        fs::closedir(stream);
    }
    EXPECT_GT(compared, 100);
    EXPECT_GT(gone, 5);
}

TEST(ErrorText, Table)
{
    // Number 3 lies inside the table but has an empty text, while 35, just past the last entry,
    // and negative numbers give "Unknown error". Zero has a text of its own.
    struct row {
        int error;
        const char* text;
    } rows[] = {
        {0, "Error 0"}, {2, "No such file or directory"}, {7, "Arg list too long"}, {8, "Exec format error"},
        {9, "Bad file number"}, {12, "Not enough core"}, {13, "Permission denied"}, {17, "File exists"},
        {18, "Cross-device link"}, {19, "No such device"}, {22, "Invalid argument"}, {24, "Too many open files"},
        {28, "No space left on device"}, {33, "Math argument"}, {34, "Result too large"}, {3, ""},
        {35, "Unknown error"}, {-1, "Unknown error"},
    };
    for (const row& r : rows)
        EXPECT_STREQ(error_text(r.error), r.text) << r.error;
}

}  // namespace
