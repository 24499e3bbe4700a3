// Failures at every call in turn: a copy, a move and a write onto and off a
// FAT image drive, with the N-th call of the host's file services failing
// (ENOSPC, EIO, EINTR) or the N-th transfer of the image failing.  After
// each, the source is whole, a target is either whole (the operation
// succeeded) or gone (it failed; a plain write that failed may leave what
// it wrote, reported), and the image is sound by fsck.fat.
#include "fixture.h"

#include "fs/rawfat/rawfat.h"
#include "host/disk.h"

namespace {

using fileops_test::shell_quoted;
using fileops_test::tree_fixture;

struct Injection : tree_fixture {
    std::string image;

    void SetUp() override
    {
        tree_fixture::SetUp();
        static bool registered = false;
        if (!registered) {
            registered = true;
            rawfat::register_raw_fat();
        }
        const fs::raw_fat_ops* raw = fs::raw_ops;
        ASSERT_NE(raw, nullptr);
        image = at("fat.img");
        ASSERT_EQ(fileops_test::run("PATH=/usr/sbin:/sbin:$PATH mkfs.fat -C -F 16 -s 2 " + shell_quoted(image) +
                                    " 8000 >/dev/null && echo made"),
                  "made\n");
        std::string map = "C=/;D=" + root + ";F=" + image;
        ASSERT_EQ(host::load_drive_map(map.c_str()), 0);
        config.dosdrive = 1;
        rawfat::fat_reset();
    }

    void TearDown() override
    {
        host::disk_fail_after(0, false);
        rawfat::fat_reset();
        tree_fixture::TearDown();
    }

    // fsck.fat -n of the image: "" when it found nothing to mend.
    std::string fsck()
    {
        rawfat::fat_reset();  // everything written out and the image let go
        std::string out = fileops_test::run("PATH=/usr/sbin:/sbin:$PATH fsck.fat -n " + shell_quoted(image) + " 2>&1");
        return out.find("<status") == std::string::npos ? "" : out;
    }

    // A file of the image through the logged calls ("<none>" when it cannot be opened).
    static std::string contents(const char* path)
    {
        int h = fs::open(path, fs::o_rdonly);
        if (h < 0)
            return "<none>";
        std::string out;
        char buffer[8192];
        long n;
        while ((n = fs::read(h, buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<size_t>(n));
        fs::close(h);
        return out;
    }

    static bool present(const char* path)
    {
        fs::file_status st;
        return fs::lstat(path, &st) == 0;
    }

    static int write_whole(const char* path, const std::string& bytes)
    {
        int h = fs::open(path, fs::o_wronly | fs::o_creat | fs::o_trunc, 0666);
        if (h < 0)
            return -1;
        int result = 0;
        for (size_t at = 0; at < bytes.size() && result == 0; at += 10000) {
            size_t n = std::min<size_t>(10000, bytes.size() - at);
            if (fs::write(h, bytes.data() + at, n) != static_cast<long>(n))
                result = -1;
        }
        return fs::close(h) < 0 ? -1 : result;
    }
};

TEST_F(Injection, EveryCallFailingInTurnLeavesSourcesWholeAndTheImageSound)
{
    const std::string data = std::string(150000, 'd') + "end";
    struct operation {
        const char* what;
        const char* source;  // prepared with `data` before each run
        const char* target;
        int (*run)(const char* source, const char* target, const std::string& data);
        bool moves;          // the source goes when the operation succeeds
        bool plain_write;    // a failed write may leave what it wrote
    } operations[] = {
        {"copy onto the image", "d:\\src.bin", "f:\\dst.bin",
         [](const char* s, const char* t, const std::string&) { return copy_file(s, t, nullptr, nullptr); }, false,
         false},
        {"copy off the image", "f:\\src.bin", "d:\\dst.bin",
         [](const char* s, const char* t, const std::string&) { return copy_file(s, t, nullptr, nullptr); }, false,
         false},
        {"move onto the image", "d:\\src.bin", "f:\\dst.bin",
         [](const char* s, const char* t, const std::string&) { return move_file(s, t, nullptr, nullptr); }, true,
         false},
        {"move off the image", "f:\\src.bin", "d:\\dst.bin",
         [](const char* s, const char* t, const std::string&) { return move_file(s, t, nullptr, nullptr); }, true,
         false},
        {"move within the image", "f:\\src.bin", "f:\\sub\\dst.bin",
         [](const char* s, const char* t, const std::string&) { return move_file(s, t, nullptr, nullptr); }, true,
         false},
        {"write to the image", nullptr, "f:\\new.bin",
         [](const char*, const char* t, const std::string& d) { return write_whole(t, d); }, false, true},
    };
    struct failure {
        const char* what;
        int error;  // 0: a transfer of the image fails
    } failures[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EINTR", EINTR}, {"image transfer", 0}};

    ASSERT_EQ(fs::mkdir("f:\\sub", 0777), 0);
    int runs = 0;
    for (const operation& op : operations)
        for (const failure& f : failures)
            for (int n = 1;; ++n) {
                std::string what = std::string(op.what) + ", " + f.what + " at call " + std::to_string(n);
                if (op.source) {
                    ASSERT_EQ(write_whole(op.source, data), 0) << what;
                }
                fs::unlink(op.target);
                rawfat::fat_reset();
                if (f.error)
                    host::inject_failure(n, f.error);
                else
                    host::disk_fail_after(n, false);
                ui->yes_no = {0};  // a full disk: no retry on another
                int result = op.run(op.source, op.target, data);
                ui->yes_no.clear();
                bool struck = f.error ? !host::failures_pending() : !host::disk_failure_pending();
                host::clear_failures();
                host::disk_fail_after(0, false);
                ++runs;
                if (result == 0) {
                    EXPECT_TRUE(contents(op.target) == data) << what << ": the target is whole";
                    if (op.source) {
                        EXPECT_EQ(present(op.source), !op.moves) << what;
                    }
                } else if (!op.plain_write && present(op.target)) {
                    // A move whose copy was made but whose source could not
                    // be removed keeps both, whole.
                    EXPECT_TRUE(contents(op.target) == data) << what << ": no partial target";
                }
                if (op.source && (result != 0 || !op.moves)) {
                    EXPECT_TRUE(contents(op.source) == data) << what << ": the source is whole";
                }
                EXPECT_EQ(fsck(), "") << what;
                if (!struck)
                    break;  // the operation made fewer calls than n
                ASSERT_LT(n, 400) << what;
            }
    RecordProperty("runs", std::to_string(runs));
}

}  // namespace
