// The launcher and archiver tables: which row a name finds, how patterns are
// stored, and the default archivers run by the real tools on members whose
// names look like options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/launchers.h"
#include "archive/macro.h"
#include "archive/window_files.h"
#include "browser/dir_list.h"
#include "exec/fixture.h"
#include "variables/variables.h"

namespace {

namespace stdfs = std::filesystem;

// Runs a built-in command with its words; its result.
int run(int (*command)(int, char**), std::vector<std::string> words)
{
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return command(static_cast<int>(words.size()), argv.data());
}

struct Tables : ::testing::Test {
    void SetUp() override
    {
        copy_launcher_defaults();
        copy_archiver_defaults();
    }
};

TEST_F(Tables, NamesFindTheFirstMatchingRow)
{
    struct row {
        const char* name;
        const char* launcher;  // the pattern found, or nullptr
    } rows[] = {
        {"DATA.TGZ", "*.tgz"},       {"a.tar.gz", "*.tar.gz"}, {"a.tar", "*.tar"},
        {"a.tar.bz2", "*.tar.bz2"},  {"x.LZH", "*.lzh"},       {"a.tar.gz.bak", nullptr},
        {"tar", nullptr},            {"a.zip", nullptr},
    };
    for (const row& r : rows) {
        int i = find_launcher(r.name);
        if (!r.launcher) {
            EXPECT_EQ(i, -1) << r.name;
            continue;
        }
        ASSERT_GE(i, 0) << r.name;
        EXPECT_EQ(launchers[static_cast<std::size_t>(i)].pattern, r.launcher) << r.name;
        EXPECT_EQ(archivers[static_cast<std::size_t>(find_unpacker(r.name))].pattern, r.launcher) << r.name;
    }
    // A row without a pack command is passed over by the pack lookup only;
    // an earlier row wins over a later one that matches too.
    ASSERT_EQ(run(define_archiver, {"arch", ".zip", "", "unzip %S"}), 0);
    ASSERT_EQ(run(define_archiver, {"arch", "*", "pack %C %T"}), 0);
    EXPECT_EQ(archivers[static_cast<std::size_t>(find_packer("a.zip"))].pattern, "*");
    EXPECT_EQ(archivers[static_cast<std::size_t>(find_unpacker("a.zip"))].pattern, "*.zip");
    EXPECT_EQ(archivers[static_cast<std::size_t>(find_packer("a.tgz"))].pattern, "*.tgz");
    EXPECT_EQ(find_launcher(nullptr), -1);
}

TEST_F(Tables, PatternsAreStoredWithTheirStar)
{
    struct row {
        const char* text;
        const char* pattern;
        unsigned char flags;
    } rows[] = {
        {"lzh", "*lzh", 0}, {".lzh", "*.lzh", 0}, {"*.lzh", "*.lzh", 0}, {"/.LZH", "*.LZH", pattern_exact},
        {"/*x", "*x", pattern_exact}, {"", "*", 0}, {"/", "*", pattern_exact},
    };
    for (const row& r : rows) {
        unsigned char flags = 0xFF;
        EXPECT_EQ(normalise_pattern(r.text, &flags), r.pattern) << r.text;
        EXPECT_EQ(flags, r.flags) << r.text;
    }
    // "/.LZH" replaces the default "*.lzh" in place (the same definition,
    // case ignored) and keeps its own spelling.
    ASSERT_EQ(run(define_launcher, {"launch", "/.LZH", "x"}), 0);
    EXPECT_EQ(launchers.size(), static_cast<std::size_t>(default_launcher_count));
    EXPECT_EQ(launchers[0].pattern, "*.LZH");
    EXPECT_TRUE(launchers[0].formats.empty());
    EXPECT_EQ(launcher_definition(launchers[0]), "launch /.LZH\tx\n");
}

// ---- the default archivers and the real tools ----

struct Members : exec_test::shell_fixture {
    void SetUp() override
    {
        shell_fixture::SetUp();
        install_macro_hooks();
        copy_archiver_defaults();
        set_variable_value("PATH", "c:\\usr\\bin:c:\\bin");
    }
    void TearDown() override
    {
        windows[0] = dir_window();
        marked_count = 0;
        shell_fixture::TearDown();
    }

    // The window lists the members NAMES, all marked, as a browsed archive's
    // window does.
    void mark_members(const std::vector<std::string>& names) { archive_test::list_files(names, true); }

    std::string unpack_command(const char* archive)
    {
        int i = find_unpacker(archive);
        return i < 0 ? std::string() : archivers[static_cast<std::size_t>(i)].unpack_command;
    }
    int sh(const std::string& command) { return std::system(command.c_str()); }

    // Runs a template as the unpacking does, for the archive FILE_NAME, the
    // tool's talk kept in d:\out.txt; the status.
    int run_template_quietly(const std::string& text, const char* file_name)
    {
        return run_macro_command((text + " >d:\\out.txt 2>&1").c_str(), file_name, wait_key);
    }
};

// A member whose name is an option of tar is a name after "--": unpacking
// runs nothing, whether the name comes in as typed or as the file list
// puts it in.
TEST_F(Members, TarMemberNamedLikeAnOptionRunsNothing)
{
    std::string work = (root / "work").string(), made = (root / "made").string();
    const std::string hostile = "--to-command=touch PWNED";
    ASSERT_EQ(sh("mkdir -p '" + made + "' && cd '" + made + "' && printf x > '" + hostile +
                 "' && printf y > ok.txt && tar cf '" + work + "/t.tar' -- '" + hostile + "' ok.txt"),
              0);
    std::string command = unpack_command("t.tar");
    ASSERT_EQ(command, "tar xf %C -- %TA");
    // As the file list inserts it: refused as a path ("./--to-...").
    mark_members({hostile, "ok.txt"});
    run_template_quietly(command, "t.tar");
    EXPECT_FALSE(stdfs::exists(root / "work" / "PWNED"));
    EXPECT_TRUE(stdfs::exists(root / "work" / "ok.txt"));
    // Given bare, after the "--" of the default: extracted as a file.
    std::string bare = command.substr(0, command.find("%TA")) + "\"" + hostile + "\"";
    mark_members({});
    EXPECT_EQ(run_template_quietly(bare, "t.tar"), 0);
    EXPECT_FALSE(stdfs::exists(root / "work" / "PWNED"));
    EXPECT_EQ(read_host(root / "work" / hostile), "x");
    for (const char* compressed : {"t.tgz", "t.tar.gz"}) {
        ASSERT_EQ(sh("gzip -c '" + work + "/t.tar' > '" + work + "/" + compressed + "' && rm -f '" + work + "/" +
                     hostile + "'"),
                  0);
        std::string piped = unpack_command(compressed);
        ASSERT_EQ(piped, "gzip -cd %S|tar xf - -- %TA");
        bare = piped.substr(0, piped.find("%TA")) + "\"" + hostile + "\"";
        EXPECT_EQ(run_template_quietly(bare, compressed), 0) << compressed;
        EXPECT_FALSE(stdfs::exists(root / "work" / "PWNED")) << compressed;
        EXPECT_EQ(read_host(root / "work" / hostile), "x") << compressed;
    }
}

// The lzh archiver reads options from its first word only: a member "-rf"
// after the archive is a member.
TEST_F(Members, LzhMemberNamedLikeAnOptionIsAMember)
{
    std::string work = (root / "work").string();
    ASSERT_EQ(sh("xxd -r '" QV_SOURCE_DIR "/tests/archive/fixtures/members.lzh.hex' > '" + work + "/m.lzh'"), 0);
    std::string command = unpack_command("m.lzh");
    ASSERT_EQ(command, "lha x %S %TA");
    std::string bare = command.substr(0, command.find("%TA")) + "-rf";
    EXPECT_EQ(run_template_quietly(bare, "m.lzh"), 0);
    EXPECT_EQ(read_host(root / "work" / "-rf"), "-rf\n");
    EXPECT_FALSE(stdfs::exists(root / "work" / "ok.txt"));
}

}  // namespace
