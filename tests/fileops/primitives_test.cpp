// The single-file primitives on real files: copies of read-only files and
// onto read-only targets, the same file under another name, devices, links,
// a 5 GiB sparse file, a full disk with the retry question, interruption,
// moves within and across host file systems, attributes, directory making.
#include "fixture.h"

#include <sys/sysmacros.h>

#include <chrono>

namespace {

using fileops_test::tree_fixture;

// Each case lays out files under the drive's root with host calls, hands DOS names to the
// primitive under test, and looks at the result through the host again, so a wrong name mapping
// cannot hide itself. Disk errors come from failures injected at a counted host call, and answers
// to questions from a queue filled beforehand. errno is given a known value before a call wherever
// its value afterwards matters.
struct Primitives : tree_fixture {};

TEST_F(Primitives, ReadOnlySourceGivesAWritableCopyWithItsTimes)
{
    make("ro.txt", "read only", 0444);
    stamp("ro.txt", 1000000000);
    ASSERT_EQ(copy_file("ro.txt", "copy.txt", nullptr, nullptr), 0);
    EXPECT_EQ(read("copy.txt"), "read only");
    // The source's 0444 gains the owner's write bit, 0200, and becomes 0644.
    EXPECT_EQ(status("copy.txt").st_mode & 07777, 0644u);
    EXPECT_EQ(status("copy.txt").st_mtime, 1000000000);
}

TEST_F(Primitives, ExistingReadOnlyTargetIsOverwrittenAndCut)
{
    make("new.txt", "new");
    make("old.txt", "a much longer old content", 0444);
    ASSERT_EQ(copy_file("new.txt", "old.txt", nullptr, nullptr), 0);
    // The old text was 25 bytes and the new one is 3, so a target that was not cut would still
    // show the old tail.
    EXPECT_EQ(read("old.txt"), "new");
}

TEST_F(Primitives, CopyOntoTheSameFileIsRefusedAndLeavesItWhole)
{
    make("f.txt", "precious content");
    ASSERT_EQ(link(at("f.txt").c_str(), at("hard.txt").c_str()), 0);
    ASSERT_EQ(symlink("f.txt", at("soft.txt").c_str()), 0);
    make("sub/");
    ASSERT_EQ(symlink("..", at("sub/up").c_str()), 0);
    // The names reach one file by different routes: a hard link, a symbolic link, another letter
    // case, its own name, a linked directory leading back to the root, and a drive path with dots.
    // Comparing names alone would miss most of them, and opening the target for writing would then
    // cut the source.
    const char* targets[] = {"hard.txt", "soft.txt", "F.TXT", "f.txt", "sub\\up\\f.txt", "d:\\.\\sub\\..\\f.txt"};
    for (const char* target : targets) {
        errno = 0;
        EXPECT_EQ(copy_file("f.txt", target, nullptr, nullptr), -1) << target;
        EXPECT_EQ(errno, EINVAL) << target;
        EXPECT_EQ(read("f.txt"), "precious content") << target;
    }
    EXPECT_TRUE(exists("soft.txt"));
}

TEST_F(Primitives, CharacterDeviceIsReadToItsEnd)
{
    ASSERT_EQ(copy_file("c:\\dev\\null", "empty", nullptr, nullptr), 0);
    // The contents are copied, not the device: the target is a regular file, and empty because the
    // null device is at its end from the first read.
    EXPECT_TRUE(S_ISREG(status("empty").st_mode));
    EXPECT_EQ(status("empty").st_size, 0);
}

TEST_F(Primitives, SymbolicLinkIsCopiedAsALinkAndReplacesAFile)
{
    make("f.txt", "x");
    ASSERT_EQ(symlink("f.txt", at("l").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", at("dangling").c_str()), 0);
    make("there", "an old file");
    ASSERT_EQ(copy_file("l", "l2", nullptr, nullptr), 0);
    // The link points at nothing, so the copy works only if the link itself is read and never
    // followed.
    ASSERT_EQ(copy_file("dangling", "there", nullptr, nullptr), 0);
    // readlink adds no terminator; reading at most 63 bytes into a zeroed buffer leaves one in
    // place.
    char text[64] = {};
    ASSERT_GT(readlink(at("l2").c_str(), text, sizeof text - 1), 0);
    EXPECT_STREQ(text, "f.txt");
    std::memset(text, 0, sizeof text);
    ASSERT_GT(readlink(at("there").c_str(), text, sizeof text - 1), 0);
    EXPECT_STREQ(text, "nowhere");
    // The five are f.txt, l, dangling, there and l2; "there" was replaced, so it adds no name.
    EXPECT_EQ(fileops_test::run("ls -A " + fileops_test::shell_quoted(root) + " | wc -l"), "5\n");  // no passing name left behind
}

TEST_F(Primitives, FiveGibibyteSparseFileCopiesWholeAndStaysSparse)
{
    // 5 GiB is past 2^32, so a size kept in 32 bits would wrap to 1 GiB.
    const off_t size = 5LL << 30;
    {
        int fd = open(at("big").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // This sets the length without writing data; the two small writes that follow are the only
        // parts that need disk blocks.
        ASSERT_EQ(ftruncate(fd, size), 0);
        ASSERT_EQ(pwrite(fd, "middle", 6, 3LL << 30), 6);
        ASSERT_EQ(pwrite(fd, "end", 3, size - 3), 3);
        close(fd);
    }
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(copy_file("big", "big.copy", nullptr, nullptr), 0);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    struct stat st = status("big.copy");
    EXPECT_EQ(st.st_size, size);
    // st_blocks counts units of 512 bytes. The limit of 1 MiB leaves room for the few blocks with
    // data, while a copy with its holes filled would take 5 GiB.
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the holes were written out";
    int fd = open(at("big.copy").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buffer[8] = {};
    EXPECT_EQ(pread(fd, buffer, 6, 3LL << 30), 6);
    EXPECT_STREQ(buffer, "middle");
    // The buffer is filled with ones first, so the zeros expected next must come from the hole at
    // 1 GiB and not from the earlier clearing.
    std::memset(buffer, 1, sizeof buffer);
    EXPECT_EQ(pread(fd, buffer, 4, 1LL << 30), 4);
    EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
    EXPECT_EQ(pread(fd, buffer, 3, size - 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "end");
    close(fd);
    RecordProperty("seconds", std::to_string(seconds));
}

TEST_F(Primitives, FullDiskAsksToRetryAndNoLeavesNothing)
{
    std::string data(1 << 20, 'q');
    struct row {
        int answer;
        int result;
    } rows[] = {{0, -1}, {1, 0}};
    make("src", data);
    for (const row& r : rows) {
        ui->yes_no = {r.answer};
        // Only the first write fails, so a retry after the answer 1 finds room and succeeds, while
        // the answer 0 ends the copy with the error.
        host::inject_failure(1, ENOSPC, "write");
        errno = 0;
        EXPECT_EQ(copy_file_retry("src", "dst", nullptr, nullptr), r.result) << r.answer;
        host::clear_failures();
        if (r.result < 0) {
            EXPECT_EQ(errno, ENOSPC);
            EXPECT_FALSE(exists("dst"));
        } else {
            EXPECT_EQ(read("dst"), data);
            // The warnings are not cleared between the rows, so a count of one here also shows
            // that the refused retry gave none.
            ASSERT_EQ(ui->warnings.size(), 1u);  // "change the disk"
        }
        EXPECT_EQ(read("src"), data);
        // An empty queue shows that the question was really asked and took the answer.
        EXPECT_TRUE(ui->yes_no.empty());
    }
}

// Everything in the drive's root, in name order.
std::string names_in(const std::string& directory)
{
    // Each newline becomes a blank, so a listing ends in one too, as in "dst src ".
    return fileops_test::run("ls -A " + fileops_test::shell_quoted(directory) + " | tr '\\n' ' '");
}

TEST_F(Primitives, InterruptedCopyRemovesOnlyWhatItWroteBeforeSayingSo)
{
    std::string data(4 << 20, 'z');
    make("src", data);
    for (bool target_existed : {false, true}) {
        if (target_existed)
            make("dst", "old");
        // Both values are set anew in each round, so the second copy is interrupted at the same
        // check as the first.
        fake_ui::current().interrupt_checks = 0;
        fake_ui::current().interrupt_at = 1;
        std::string seen;
        // The listing is taken inside the report itself, so a partial file removed only after the
        // message would show up in it.
        fake_ui::current().on_interrupt_report = [&] { seen = names_in(root); };
        // The 5 is a marker: the 0 expected afterwards must have been set by the copy. A result of
        // -1 with errno 0 is how an interrupt is told from an error.
        errno = 5;
        EXPECT_EQ(copy_file_retry("src", "dst", nullptr, nullptr), -1);
        EXPECT_EQ(errno, 0);
        EXPECT_TRUE(copy_was_interrupted());
        EXPECT_EQ(ui->interrupt_reports, 1);
        ui->interrupt_reports = 0;
        EXPECT_EQ(seen, target_existed ? "dst src " : "src ") << "when \"Interrupted.\" was shown";
        EXPECT_EQ(names_in(root), seen);
        if (target_existed) {
            EXPECT_EQ(read("dst"), "old");
        }
        EXPECT_EQ(read("src"), data);
        EXPECT_TRUE(ui->prompts.empty()) << "an interrupt is no full disk";
    }
}

TEST_F(Primitives, OverwriteReplacesTheTargetOnlyWhenTheCopyIsComplete)
{
    // The old target, with its permissions, stays whole until the new
    // contents are complete; then they take its place and its permissions.
    std::string data(1 << 20, 'n');
    make("new", data, 0600);
    struct row {
        const char* what;
        // Calls are counted from 1 among those of the given name. With 2 and "write" one write
        // gets through, so part of the new contents exists when the copy gives up.
        int failing_call;  // 0: none
        int error;
        const char* call;
    } rows[] = {
        {"a full disk", 1, ENOSPC, "write"},
        {"an I/O error", 2, EIO, "write"},
        {"an error at the rename", 1, EIO, "rename"},
        {"success", 0, 0, ""},
    };
    for (const row& r : rows) {
        make("old", "the old contents", 0640);
        ui->yes_no = {0};  // no retry on a full disk
        if (r.failing_call)
            host::inject_failure(r.failing_call, r.error, r.call);
        errno = 0;
        int result = copy_file_retry("new", "old", nullptr, nullptr);
        host::clear_failures();
        EXPECT_EQ(names_in(root), "new old ") << r.what;
        // The new file has 0600 and the old one 0640, so this tells whose permissions the target
        // carries, after a success as well as after a failure.
        EXPECT_EQ(status("old").st_mode & 07777, 0640u) << r.what;
        if (r.failing_call) {
            EXPECT_EQ(result, -1) << r.what;
            EXPECT_EQ(errno, r.error) << r.what;
            EXPECT_EQ(read("old"), "the old contents") << r.what;
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(read("old"), data);
        }
    }
    // Where nothing new may be made beside it, the file is written in place.
    make("old", "the old contents", 0640);
    host::inject_failure(2, EACCES, "open");  // the first is the source's
    EXPECT_EQ(copy_file_retry("new", "old", nullptr, nullptr), 0);
    host::clear_failures();
    EXPECT_EQ(read("old"), data);
    EXPECT_EQ(names_in(root), "new old ");
}

TEST_F(Primitives, MovesKeepContentModeAndTimesWithinAndAcrossFileSystems)
{
    struct row {
        const char* to;            // DOS target
        std::string host_target;   // where it lands
        // A rename keeps the inode, whereas a move done by copying and deleting makes a new file.
        bool same_inode;
    } rows[] = {
        {"d:\\sub\\moved", root + "/sub/moved", true},
        {"e:\\moved", shm + "/moved", false},
        // One drive, two host file systems: the host refuses the rename.
        {nullptr, shm + "/moved2", false},
    };
    make("sub/");
    for (row& r : rows) {
        // The source is made again for each row because the move before took it away.
        make("f", "payload", 0640);
        stamp("f", 1234567890);
        ino_t inode = status("f").st_ino;
        std::string to = r.to ? r.to : "c:" + r.host_target;
        for (char& c : to)
            if (c == '/')
                c = '\\';
        ASSERT_EQ(move_file("f", to.c_str(), nullptr, nullptr), 0) << to;
        EXPECT_FALSE(exists("f")) << to;
        struct stat st = {};
        ASSERT_EQ(lstat(r.host_target.c_str(), &st), 0) << to;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << to;
        EXPECT_EQ(st.st_mtime, 1234567890) << to;
        EXPECT_EQ(st.st_ino == inode, r.same_inode) << to;
        std::ifstream in(r.host_target);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, "payload") << to;
    }
}

// The source of the move below, written to while it is copied.
std::string growing_source;

// This stands in for the interrupt check, which the copy calls while it runs, and so gets to
// change the source midway. It returns 0, meaning no interrupt. The flag limits it to one append;
// otherwise every check would lengthen the source that the copy is trying to finish.
int append_once()
{
    static bool appended = false;
    if (!appended && !growing_source.empty()) {
        std::ofstream(growing_source, std::ios::app) << "written meanwhile";
        appended = true;
    }
    return 0;
}

TEST_F(Primitives, AMoveAcrossFileSystemsKeepsASourceWrittenToMeanwhile)
{
    // The copy runs to the end, past the size the source had at the start;
    // the source changed, so it stays, and the move fails.
    std::string data(3 << 20, 'a');
    make("f", data);
    growing_source = at("f");
    fileops_ui.interrupt_requested = append_once;
    errno = 0;
    EXPECT_EQ(move_file("f", "e:\\f", nullptr, nullptr), -1);
    EXPECT_EQ(errno, EBUSY);
    growing_source.clear();
    EXPECT_EQ(read("f"), data + "written meanwhile");
    std::ifstream in(shm + "/f");
    std::string copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The finished copy is not taken back when the move fails: both files now hold the 3 MiB and
    // the added text.
    EXPECT_EQ(copy, data + "written meanwhile");
}

TEST_F(Primitives, DirectoryAcrossFileSystemsFailsWithEXDEVAndFailedMovesKeepTheSource)
{
    make("dir/");
    make("dir/inside", "x");
    errno = 0;
    EXPECT_EQ(move_file("dir", "e:\\dir", nullptr, nullptr), -1);
    // A directory is not copied piece by piece here; the caller gets EXDEV and the tree stays
    // untouched.
    EXPECT_EQ(errno, EXDEV);
    EXPECT_EQ(read("dir/inside"), "x");

    make("f", std::string(1 << 20, 'f'));
    ui->yes_no = {0};
    host::inject_failure(1, ENOSPC, "write");
    EXPECT_EQ(move_file("f", "e:\\f", nullptr, nullptr), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(read("f").size(), 1u << 20);
    EXPECT_FALSE(std::ifstream(shm + "/f").good());
}

TEST_F(Primitives, SetAttributesFollowsTheRequest)
{
    struct row {
        unsigned start;
        // The values are the flags, the mode, the mask of mode bits to keep, the access time and
        // the modification time. With request_keep the masked bits come from the file: for 0751
        // with mode 0600 and mask 0071 the result is 0600 | (0751 & 0071) = 0600 | 0051 = 0651.
        attribute_request request;
        unsigned mode;
        // Where the request sets no modification time, this is the 5000 stamped on the file before
        // the call.
        time_t mtime;
    } rows[] = {
        {0644, {request_mode, 0600, 0, 0, 0}, 0600, 5000},
        {0444, {request_mtime, 0, 0, 0, 777}, 0444, 777},  // read-only: made writable for the moment only
        {0751, {request_mode | request_keep, 0600, 0071, 0, 0}, 0651, 5000},
        {0644, {request_atime | request_mtime | request_mode, 0400, 0, 11, 22}, 0400, 22},
    };
    for (const row& r : rows) {
        make("f", "", r.start);
        stamp("f", 5000);
        EXPECT_EQ(set_attributes("f", r.request), 0);
        EXPECT_EQ(status("f").st_mode & 07777, r.mode) << std::oct << r.start;
        EXPECT_EQ(status("f").st_mtime, r.mtime) << std::oct << r.start;
        // Some rows leave the file at 0444 or 0400; it is made writable again so that the next row
        // can write it anew.
        chmod(at("f").c_str(), 0644);
    }
    ASSERT_EQ(symlink("f", at("l").c_str()), 0);
    // A symbolic link gives 1, which is neither success nor the -1 of a missing file.
    EXPECT_EQ(set_attributes("l", {request_mode, 0600, 0, 0, 0}), 1);
    EXPECT_EQ(set_attributes("missing", {request_mode, 0600, 0, 0, 0}), -1);
    EXPECT_EQ(set_attributes("missing", {request_mode | request_ignore_errors, 0600, 0, 0, 0}), 0);
}

TEST_F(Primitives, MakeDirectoriesMakesTheMissingLevels)
{
    make("A/");
    // "\x95\x5C" is a double-byte character whose second byte is "\".
    struct row {
        const char* path;
        int result;
        // This is the name on the host, in UTF-8, where the pair 95 5C becomes E8 A1 A8. Cutting
        // the path at every 5C byte would split the character and make other directories.
        const char* host;
    } rows[] = {
        {"A\\B\\C", 0, "A/B/C"},
        {"A\\B\\C", -1, "A/B/C"},  // exists: EEXIST from the first mkdir
        {"x\\y\\z\\\\", 0, "x/y/z"},
        {"\x95\x5C\\\x95\x5C", 0, "\xE8\xA1\xA8/\xE8\xA1\xA8"},
        {"d:\\p\\q", 0, "p/q"},
    };
    // The rows build on each other: the second expects the directories the first one made, so
    // their order matters.
    for (const row& r : rows) {
        errno = 0;
        EXPECT_EQ(make_directories(r.path, 0777), r.result) << r.path;
        if (r.result < 0) {
            EXPECT_EQ(errno, EEXIST) << r.path;
        }
        // This holds for the failing row too: the directory that was already there must remain.
        EXPECT_TRUE(S_ISDIR(status(r.host).st_mode)) << r.path;
    }
}

}  // namespace
