// Failures at every call in turn: a copy, a move and a write onto and off a
// FAT image drive, and a history save and a start-up file write onto either, with the N-th call of
// the host's file services failing (ENOSPC, EIO, EINTR) or the N-th
// transfer of the image failing.  After each, the source (or the file
// saved over) is whole, a target is either whole (the operation
// succeeded) or gone (it failed; a plain write that failed may leave what
// it wrote, reported), and the image is sound by fsck.fat.
#include "fixture.h"

#include <algorithm>

#include "customizer/customizer.h"
#include "fs/lock.h"
#include "fs/rawfat/rawfat.h"
#include "host/disk.h"
#include "lineedit/history.h"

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

    // Runs RUN with the N-th host call failing with each error in turn, then
    // with the N-th transfer of the image failing, N from 1 until RUN makes
    // fewer calls; PREPARE before each, CHECK(result, what) after each, and
    // the image checked by fsck.fat.  The number of runs.
    template <typename Prepare, typename Run, typename Check>
    int every_failure(const std::string& what, Prepare prepare, Run run, Check check)
    {
        struct failure {
            const char* what;
            int error;  // 0: a transfer of the image fails
        } failures[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EINTR", EINTR}, {"image transfer", 0}};
        int runs = 0;
        for (const failure& f : failures)
            for (int n = 1;; ++n) {
                std::string at_call = what + ", " + f.what + " at call " + std::to_string(n);
                prepare();
                rawfat::fat_reset();
                if (f.error)
                    host::inject_failure(n, f.error);
                else
                    host::disk_fail_after(n, false);
                ui->yes_no = {0};  // a full disk: no retry on another
                int result = run();
                ui->yes_no.clear();
                bool struck = f.error ? !host::failures_pending() : !host::disk_failure_pending();
                host::clear_failures();
                host::disk_fail_after(0, false);
                ++runs;
                check(result, at_call);
                EXPECT_EQ(fsck(), "") << at_call;
                if (!struck || n >= 400)
                    break;  // the operation made fewer calls than n
            }
        return runs;
    }

    // The names of a directory through the logged calls, sorted.
    static std::vector<std::string> names_in(const char* dir)
    {
        std::vector<std::string> names;
        fs::dir_stream* d = fs::opendir(dir);
        if (!d)
            return {"<unreadable>"};
        while (fs::dir_entry* e = fs::readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        fs::closedir(d);
        std::sort(names.begin(), names.end());
        return names;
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
    ASSERT_EQ(fs::mkdir("f:\\sub", 0777), 0);
    int runs = 0;
    for (const operation& op : operations) {
        auto prepare = [&] {
            if (op.source) {
                ASSERT_EQ(write_whole(op.source, data), 0);
            }
            fs::unlink(op.target);
        };
        auto check = [&](int result, const std::string& what) {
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
        };
        runs += every_failure(op.what, prepare, [&] { return op.run(op.source, op.target, data); }, check);
    }

    // The command history and the start-up file saved over the ones there:
    // the old file stays whole until the new one is, and no file of the
    // saving is left (but the lock when the failing call was its removal;
    // it is taken away before the next run, or it would keep every later
    // save out).
    std::string history_text;
    for (int i = 0; i < 40; ++i)
        history_text += "command number " + std::to_string(i) + " with some words\n";
    config.histsize = config.savehist = 100;
    struct saving {
        const char* what;
        const char* file;
        std::string new_text;
        int (*run)(const char* file);
    } savings[] = {
        {"history saved to", "d:\\qv.hst", history_text, [](const char*) { return history_save(command_history); }},
        {"history saved to", "f:\\qv.hst", history_text, [](const char*) { return history_save(command_history); }},
        {"start-up file written to", "d:\\qv2.rc", rc_new_text(category_variables),
         [](const char* file) { return write_rc_new(file, category_variables); }},
        {"start-up file written to", "f:\\qv2.rc", rc_new_text(category_variables),
         [](const char* file) { return write_rc_new(file, category_variables); }},
    };
    const std::string old_text = "old line\n";
    for (const saving& save : savings) {
        const char* file = save.file;
        std::string dir = std::string(file, 3), lock = lock_name(file);
        auto without_lock = [&] {
            std::vector<std::string> names = names_in(dir.c_str());
            names.erase(std::remove(names.begin(), names.end(), lock.substr(3)), names.end());
            return names;
        };
        std::vector<std::string> names_before;
        auto prepare = [&] {
            fs::unlink(lock.c_str());
            ASSERT_EQ(write_whole(file, old_text), 0);
            if (names_before.empty())
                names_before = names_in(dir.c_str());
            config.histfile = file;
            history_reset();
            for (int i = 0; i < 40; ++i)
                history_add(("command number " + std::to_string(i) + " with some words").c_str(), command_history,
                            false);
        };
        auto check = [&](int result, const std::string& what) {
            std::string now = contents(file);
            EXPECT_TRUE(now == (result == 0 ? save.new_text : old_text) || (result != 0 && now == save.new_text))
                << what << ": " << now.size() << " bytes";
            EXPECT_EQ(without_lock(), names_before) << what << ": nothing left of the saving";
        };
        runs += every_failure(std::string(save.what) + " " + file, prepare, [&] { return save.run(file); }, check);
    }
    config.histfile.clear();
    history_reset();
    RecordProperty("runs", std::to_string(runs));
}

}  // namespace
