// The shell writing onto an image drive: redirections whose targets the
// raw layer serves, and scripts stopped by a signal at any moment, judged
// by mtools and fsck.fat.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "image.h"

namespace fat_test {
namespace {

struct shell_fixture : image_fixture {
    std::string img;

    void SetUp() override
    {
        image_fixture::SetUp();
        stdfs::create_directories(dir / "tmp");
        img = make_image("e.img", "-F 12", 200);
    }

    // Runs vezu -c SCRIPT in the fixture's directory with the image as E:;
    // what it wrote to standard output and error.
    std::string vezu(const std::string& script, int* status)
    {
        return run("cd " + quote(dir.string()) + " && QVDRIVES=" + quote("C=/;E=" + img) + " QV_DOSDRIVE=1 HOME=" +
                       quote(dir.string()) + " TMPDIR=" + quote(path("tmp")) + " " + QV_BIN_DIR "/vezu -c " +
                       quote(script),
                   status, true);
    }
};

// ">>" adds to the end of a file of the image; "<>" lets the command read
// what is there and keeps it.
TEST_F(shell_fixture, appending_and_read_write_redirections)
{
    struct {
        const char* script;
        const char* expected;  // A.TXT afterwards
    } cases[] = {
        {"echo \"a long first line\" >e:\\A.TXT; echo xy >>e:\\A.TXT", "a long first line\nxy\n"},
        {"echo one >>e:\\A.TXT; echo two >>e:\\A.TXT; echo three >>e:\\A.TXT", "one\ntwo\nthree\n"},
        {"echo 0123456789 >e:\\A.TXT; cat <>e:\\A.TXT >out.txt", "0123456789\n"},
        {"echo 0123456789 >e:\\A.TXT; echo ab 1<>e:\\A.TXT", "ab\n3456789\n"},
    };
    for (const auto& c : cases) {
        stdfs::remove(img);
        img = make_image("e.img", "-F 12", 200);
        int status;
        std::string out = vezu(c.script, &status);
        EXPECT_EQ(status, 0) << c.script << "\n" << out;
        EXPECT_EQ(mcopy(img, "A.TXT"), c.expected) << c.script;
        EXPECT_EQ(fsck(img), "") << c.script;
    }
    EXPECT_EQ(read_file(path("out.txt")), "0123456789\n");
    EXPECT_TRUE(stdfs::is_empty(dir / "tmp")) << "the copies are removed";
}

// A redirection kept by exec writes into a copy that stays open: what every
// later command writes through the handle reaches the image when the last
// handle on the copy is closed or redirected elsewhere, or when the shell
// ends (the script's end, exit, a termination signal).
TEST_F(shell_fixture, redirections_kept_by_exec)
{
    std::ofstream(path("in.txt")) << "from a file\n";
    std::ofstream(path("rc.sh")) << "exec 3>>e:\\LOG.TXT\necho from the start-up file >&3\n";
    struct {
        const char* script;
        std::vector<std::pair<const char*, const char*>> files;  // name on the image, contents
        int status;
        bool start_up_file = false;  // run with rc.sh as $ENV
    } cases[] = {
        {"exec >e:\\LOG.TXT; echo one; echo two; exec >&-", {{"LOG.TXT", "one\ntwo\n"}}, 0},
        {"exec >e:\\LOG.TXT; echo one; echo two", {{"LOG.TXT", "one\ntwo\n"}}, 0},
        {"exec >e:\\LOG.TXT; echo one; exit 3; echo two", {{"LOG.TXT", "one\n"}}, 3},
        {"echo old >e:\\LOG.TXT; exec >>e:\\LOG.TXT; echo one; cat <in.txt; echo three",
         {{"LOG.TXT", "old\none\nfrom a file\nthree\n"}},
         0},
        {"echo old >e:\\LOG.TXT; exec 3>>e:\\LOG.TXT; echo one >&3; echo out; cat in.txt >&3; exec 3>&-",
         {{"LOG.TXT", "old\none\nfrom a file\n"}},
         0},
        {"exec 3>e:\\LOG.TXT; echo one >&3; exec 3>&-; echo two >&3", {{"LOG.TXT", "one\n"}}, 0},
        {"exec >e:\\A.TXT; echo a; exec >e:\\LOG.TXT; echo b; exec >&-; echo gone",
         {{"A.TXT", "a\n"}, {"LOG.TXT", "b\n"}},
         1},
        {"exec >>e:\\LOG.TXT; echo a; exec >>e:\\LOG.TXT; echo b", {{"LOG.TXT", "a\nb\n"}}, 0},
        // Still open on another handle, or put back by a redirection in force.
        {"exec 3>e:\\LOG.TXT; exec 4>&3; exec 3>&-; echo through four >&4", {{"LOG.TXT", "through four\n"}}, 0},
        {"exec >e:\\LOG.TXT; echo one; { exec >&-; } >out.txt; echo two", {{"LOG.TXT", "one\ntwo\n"}}, 0},
        {"echo later >&3", {{"LOG.TXT", "from the start-up file\nlater\n"}}, 0, true},
        {"exec >e:\\LOG.TXT; echo one; kill -15 $$; echo two", {{"LOG.TXT", "one\n"}}, 128 + 15},
    };
    for (const auto& c : cases) {
        stdfs::remove(img);
        img = make_image("e.img", "-F 12", 200);
        int status;
        std::string environment = c.start_up_file ? "ENV=" + quote(path("rc.sh")) + " " : "";
        std::string out = run("cd " + quote(dir.string()) + " && " + environment + "QVDRIVES=" +
                                  quote("C=/;E=" + img) + " QV_DOSDRIVE=1 HOME=" + quote(dir.string()) +
                                  " TMPDIR=" + quote(path("tmp")) + " " + QV_BIN_DIR "/vezu -c " + quote(c.script),
                              &status, true);
        EXPECT_EQ(status, c.status) << c.script << "\n" << out;
        std::vector<std::string> names;
        for (const auto& [name, contents] : c.files) {
            EXPECT_EQ(mcopy(img, name), contents) << c.script << ": " << name;
            names.push_back(name);
        }
        EXPECT_EQ(listing(img), names) << c.script;
        EXPECT_EQ(fsck(img), "") << c.script;
        EXPECT_TRUE(stdfs::is_empty(dir / "tmp")) << c.script << ": the copies are removed";
    }
}

// Output that does not fit fails the command: a new target goes, an
// existing one keeps what fitted, and "&&" does not go on.
// "." and ".." at the root name the root, though the root holds no such
// entries on disk (a subdirectory does).
TEST_F(shell_fixture, dot_names_at_the_root)
{
    int status = -1;
    std::string out = vezu("md e:\\sub; for p in e:\\. e:\\.. e:\\sub\\. e:\\sub\\..; do "
                           "test -d $p && echo $p; done; cd e:\\; test -d . && echo here; cd ..; pwd",
                           &status);
    EXPECT_EQ(out, "e:\\.\ne:\\..\ne:\\sub\\.\ne:\\sub\\..\nhere\ne:\\\n") << out;
    EXPECT_EQ(status, 0);
}

TEST_F(shell_fixture, output_that_does_not_fit)
{
    std::ofstream(path("big"), std::ios::binary) << pattern(300000, 1);
    int status;
    std::string out = vezu("cat <big >e:\\BIG.BIN; echo status $?", &status);
    EXPECT_NE(out.find("e:\\BIG.BIN: No space left on device"), std::string::npos) << out;
    EXPECT_NE(out.find("status 1"), std::string::npos) << out;
    EXPECT_EQ(listing(img), std::vector<std::string>{}) << "the partial new file is removed";

    out = vezu("cat big >e:\\BIG.BIN && del big", &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_TRUE(stdfs::exists(path("big"))) << "the source stays when the copy failed";

    // Kept by exec: when the handle closes, and at the script's end.
    out = vezu("exec 3>e:\\BIG.BIN; cat big >&3; exec 3>&-; echo status $?", &status);
    EXPECT_NE(out.find("e:\\BIG.BIN: No space left on device"), std::string::npos) << out;
    EXPECT_NE(out.find("status 1"), std::string::npos) << out;
    out = vezu("exec >e:\\BIG.BIN; cat big", &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("e:\\BIG.BIN: No space left on device"), std::string::npos) << out;
    EXPECT_EQ(listing(img), std::vector<std::string>{});

    out = vezu("echo old >e:\\LOG.TXT; cat big >>e:\\LOG.TXT; echo status $?", &status);
    EXPECT_NE(out.find("status 1"), std::string::npos) << out;
    EXPECT_EQ(mcopy(img, "LOG.TXT").substr(0, 4), "old\n") << "an existing file keeps its contents";
    EXPECT_EQ(fsck(img), "");
    EXPECT_TRUE(stdfs::is_empty(dir / "tmp"));
}

// A script that writes many small files and one large one onto the image,
// stopped by SIGKILL, SIGTERM or SIGINT at a random moment: whatever it had
// written, the volume is sound (no cluster lost, no chain longer or shorter
// than its file).  A file's chain and its entry are written in one transfer
// where the FAT and the directory lie close together (a fixed root); on
// FAT32 they are two transfers right after each other, which only a signal
// that cannot be held back (SIGKILL) may come between, so FAT32 gets the
// others.
TEST_F(shell_fixture, stopped_at_any_moment_the_volume_stays_sound)
{
    const std::string big = pattern(1000000, 3);
    std::ofstream(path("big"), std::ios::binary) << big;
    std::string script = "for n in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do "
                         "echo file $n >e:\\F$n.TXT; echo more >>e:\\F$n.TXT; done; cat big >e:\\BIG.BIN; "
                         "del e:\\F3.TXT; cat big >e:\\BIG.BIN";
    struct volume {
        const char* options;
        unsigned kib;
    } volumes[] = {{"-F 12", 1440}, {"-F 16 -s 2", 8000}, {"-F 32 -s 1", 34000}};
    // The script's whole run on each kind of volume, for the moments to stop it at.
    auto start = [&](const std::string& image) {
        std::vector<std::string> env = {"QVDRIVES=C=/;E=" + image, "QV_DOSDRIVE=1", "HOME=" + dir.string(),
                                        "TMPDIR=" + path("tmp"), "PATH=/usr/bin:/bin", "TERM=dumb", "LANG=C"};
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = QV_BIN_DIR "/vezu";
        std::vector<std::string> words = {"vezu", "-c", script};
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    };
    std::vector<double> whole;
    for (const volume& v : volumes) {
        stdfs::remove(img);
        img = make_image("e.img", v.options, v.kib);
        auto t0 = std::chrono::steady_clock::now();
        int status;
        waitpid(start(img), &status, 0);
        whole.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << v.options;
        ASSERT_EQ(fsck(img), "") << v.options;
        ASSERT_TRUE(mcopy(img, "BIG.BIN") == big) << v.options;
    }
    std::mt19937 random(12345);
    for (int trial = 0; trial < 20; ++trial) {
        const volume& v = volumes[trial % 3];
        stdfs::remove(img);
        img = make_image("e.img", v.options, v.kib);
        std::uniform_real_distribution<double> moment(0, whole[trial % 3]);
        double after = moment(random);
        pid_t pid = start(img);
        std::this_thread::sleep_for(std::chrono::duration<double>(after));
        int signal_number = trial % 3 == 2 ? (trial % 2 ? SIGTERM : SIGINT) : trial % 4 == 3 ? SIGTERM : SIGKILL;
        kill(pid, signal_number);
        int status;
        waitpid(pid, &status, 0);
        std::string report = fsck(img);
        EXPECT_EQ(report, "") << "trial " << trial << ": " << v.options << ", signal " << signal_number << " after "
                              << after << " s";
    }
}

}  // namespace
}  // namespace fat_test
