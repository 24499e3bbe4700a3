// The shell writing onto an image drive: redirections whose targets the
// raw layer serves, judged by mtools and fsck.fat.
#include <cerrno>
#include <cstring>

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

// Output that does not fit fails the command: a new target goes, an
// existing one keeps what fitted, and "&&" does not go on.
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

    out = vezu("echo old >e:\\LOG.TXT; cat big >>e:\\LOG.TXT; echo status $?", &status);
    EXPECT_NE(out.find("status 1"), std::string::npos) << out;
    EXPECT_EQ(mcopy(img, "LOG.TXT").substr(0, 4), "old\n") << "an existing file keeps its contents";
    EXPECT_EQ(fsck(img), "");
    EXPECT_TRUE(stdfs::is_empty(dir / "tmp"));
}

}  // namespace
}  // namespace fat_test
