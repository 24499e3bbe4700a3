// copy against failures of the system's calls, injected on the N-th call:
// a failed read or write is tried again (up to ten times) and the copy
// succeeds; a write that keeps failing ends the copy with its destination
// removed and the source whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fs/stream.h"
#include "host/drives.h"
#include "host/services.h"
#include "shell/dos_commands.h"

namespace {

struct DosCopy : ::testing::Test {
    std::string root;

    void SetUp() override
    {
        std::string pattern = std::string(std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                              "/qv-doscopy-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern.data()));
        root = pattern;
        ASSERT_EQ(host::load_drive_map(("C=/;D=" + root).c_str()), 0);
        std::ofstream(root + "/a.bin", std::ios::binary) << std::string(300000, 'q') << "end";
    }
    void TearDown() override
    {
        host::clear_failures();
        std::system(("rm -rf '" + root + "'").c_str());
    }

    std::string read(const std::string& name)
    {
        std::ifstream in(root + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool exists(const std::string& name) { return access((root + "/" + name).c_str(), F_OK) == 0; }

    // Runs copy with WORDS; its status, and what it wrote to ERR.
    int copy(std::vector<std::string> words, std::string* err = nullptr)
    {
        std::vector<char*> argv;
        words.insert(words.begin(), "copy");
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        int status = dos_copy(static_cast<int>(words.size()), argv.data());
        stream_flush(stream_stdout);
        stream_flush(stream_stderr);
        host::clear_failures();
        testing::internal::GetCapturedStdout();
        std::string e = testing::internal::GetCapturedStderr();
        if (err)
            *err = e;
        return status;
    }
};

TEST_F(DosCopy, FailedReadsAndWritesAreTriedAgain)
{
    struct {
        const char* call;
        int failures;
    } rows[] = {{"write", 1}, {"write", 9}, {"read", 1}, {"read", 9}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.call) + " x" + std::to_string(r.failures));
        for (int i = 1; i <= r.failures; ++i)
            host::inject_failure(1, EIO, r.call);
        EXPECT_EQ(copy({"/y", "d:\\a.bin", "d:\\b.bin"}), 0);
        EXPECT_EQ(read("b.bin"), read("a.bin"));
    }
}

TEST_F(DosCopy, AWriteThatKeepsFailingRemovesTheDestination)
{
    for (int i = 1; i <= 10; ++i)
        host::inject_failure(1, EIO, "write");
    std::string err;
    EXPECT_EQ(copy({"d:\\a.bin", "d:\\b.bin"}, &err), 1);
    EXPECT_EQ(err.substr(0, 9), "d:\\b.bin\n") << err;
    EXPECT_FALSE(exists("b.bin"));
    EXPECT_EQ(read("a.bin").size(), 300003u);
}

}  // namespace
