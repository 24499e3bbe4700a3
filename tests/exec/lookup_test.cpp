// Command lookup and program search: the order of kinds, the extension
// rules, the current directory before PATH, host executables without an
// extension, the hash table's hits and its verification after a change of
// directory; host programs with their arguments, environment and statuses.
#include "fixture.h"

#include <algorithm>
#include <random>

#include "format/text.h"
#include "host/process.h"

namespace {

using exec_test::run_result;
using exec_test::shell_fixture;
namespace stdfs = std::filesystem;

struct Lookup : shell_fixture {};

TEST_F(Lookup, KindsInOrder)
{
    struct row {
        const char* word;
        int flags;
        command_kind kind;
    } rows[] = {
        {"", lookup_functions, kind_empty},
        {"TRUE", lookup_functions, kind_builtin},
        {"True", lookup_functions, kind_builtin},
        {"a:", lookup_functions, kind_change_drive},
        {"D:\\", lookup_functions, kind_change_drive},
        {"d:\\x", lookup_functions, kind_external},
        {"fn", lookup_functions, kind_function},
        {"FN", lookup_functions, kind_function},
        {"fn", 0, kind_external},
        {"echo", lookup_functions, kind_function},  // a function named like a built-in comes first
        {"ll", lookup_aliases | lookup_functions, kind_alias},
        {"ll", lookup_functions, kind_external},
        {"sub\\echo", lookup_functions, kind_external},
    };
    run("fn() { :; }; echo() { :; }");
    set_alias("ll", "echo long");
    for (const row& r : rows)
        EXPECT_EQ(look_up_command(r.word, r.flags).kind, r.kind) << r.word;
}

TEST_F(Lookup, ExtensionRulesAndOrder)
{
    write_file("work/foo.com", "");
    write_file("work/foo.exe", "");
    write_file("work/bar.exe", "");
    write_file("bin/bar.exe", "");
    write_file("bin/baz.bat", "");
    write_file("bin/notes.txt", "");
    write_file("bin/tool", "", true);
    write_file("bin/plain", "");
    write_file("bin/run.sh", "", true);
    set_variable_value("PATH", "d:\\bin");
    struct row {
        const char* name;
        const char* path;  // "" when not found
        unsigned flags;
    } rows[] = {
        {"foo", "d:\\work\\foo.com", search_current_dir | search_extension_added},
        {"FOO", "d:\\work\\FOO.com", search_current_dir | search_extension_added},
        {"bar", "d:\\work\\bar.exe", search_current_dir | search_exe | search_extension_added},
        {"baz", "d:\\bin\\baz.bat", search_batch | search_extension_added},
        {"baz.bat", "d:\\bin\\baz.bat", search_batch},
        {"notes.txt", "", 0},
        {"notes", "", 0},
        {"tool", "d:\\bin\\tool", search_host_program},
        {"plain", "", 0},
        {"run.sh", "d:\\bin\\run.sh", search_host_program},
    };
    for (const row& r : rows) {
        search_result found = search_program(r.name);
        if (!*r.path) {
            EXPECT_TRUE(found.flags & search_not_found) << r.name;
            continue;
        }
        ASSERT_FALSE(found.flags & search_not_found) << r.name;
        EXPECT_TRUE(equal_ignore_case(found.path.c_str(), r.path)) << r.name << " -> " << found.path;
        EXPECT_EQ(found.flags & ~search_found, r.flags) << r.name;
    }
    // Not found: "command not found" with status 127; a name with a path
    // is never entered in the table.
    run_result r = run("notes.txt");
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(r.err, "vezu: 1: notes.txt: command not found\n");
    search_program("..\\bin\\tool");
    EXPECT_EQ(find_hash_entry("..\\bin\\tool"), nullptr);
}

TEST_F(Lookup, HashTableHitsCostAndVerification)
{
    write_file("bin/tool", "", true);
    write_file("work/sub/local", "", true);
    write_file("work/local", "", true);
    set_variable_value("PATH", "d:\\none:d:\\bin");
    ASSERT_FALSE(search_program("tool").flags & search_not_found);
    hash_entry* entry = find_hash_entry("TOOL");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->cost, 2u);
    EXPECT_EQ(entry->hits, 0u);
    ASSERT_FALSE(search_program("local").flags & search_not_found);
    EXPECT_EQ(find_hash_entry("local")->cost, 0u);
    // After a change of directory the entry found in the old directory is
    // searched again; the others stay.
    run("cd sub");
    EXPECT_TRUE(find_hash_entry("local")->flags & search_verify);
    EXPECT_FALSE(find_hash_entry("tool")->flags & search_verify);
    search_result again = search_program("local");
    EXPECT_TRUE(equal_ignore_case(again.path.c_str(), "d:\\work\\sub\\local")) << again.path;
    // Assigning PATH forgets the table.
    set_variable_value("PATH", "d:\\bin");
    EXPECT_EQ(find_hash_entry("tool"), nullptr);
    // A file gone since it was entered is searched again.
    search_program("tool");
    stdfs::remove(host("bin/tool"));
    EXPECT_TRUE(search_program("tool").flags & search_not_found);
    EXPECT_EQ(find_hash_entry("tool"), nullptr);
}

// Names with a path are remembered apart from the table and taken again
// only while the search would give the same.  A random run of changes to
// the programs they name (made through the program's own calls and behind
// its back, as another process would), of directory, and of "hash -r"; after
// each, every name gives what a search that remembers nothing gives.  (A
// program that the search would take first, made later beside the one
// found, is left out: like an entry of the table, the one found stays.)
TEST_F(Lookup, RememberedPathNamesAreAFreshSearch)
{
    for (const char* dir : {"bin/sub", "work/sub"})
        stdfs::create_directories(host(dir));
    const char* files[] = {"bin/tool", "bin/run.bat", "work/sub/tool", "work/tool", "bin/sub/tool"};
    const char* words[] = {"d:\\bin\\tool", "..\\bin\\tool", "sub\\tool", ".\\tool", "d:\\bin\\run",
                           "\\bin\\run.bat", ".\\sub\\..\\tool", "d:/work/sub/tool"};
    const char* directories[] = {"d:\\work", "d:\\work\\sub", "d:\\bin"};
    std::mt19937 random(1919);
    for (int step = 0; step < 400; ++step) {
        std::string file = files[random() % std::size(files)];
        std::string dos = "d:\\" + file;
        std::replace(dos.begin(), dos.end(), '/', '\\');
        switch (random() % 9) {
        case 0: {
            int handle = fs::open(dos.c_str(), fs::o_wronly | fs::o_creat, 0755);
            if (handle >= 0)
                fs::close(handle);
            break;
        }
        case 1: fs::unlink(dos.c_str()); break;
        case 2: write_file(file, "", random() % 2); break;
        case 3: stdfs::remove(host(file)); break;
        case 4:
            if (stdfs::is_regular_file(host(file)))
                stdfs::permissions(host(file), stdfs::perms::owner_exec,
                                   random() % 2 ? stdfs::perm_options::add : stdfs::perm_options::remove);
            break;
        case 5:
            if (stdfs::is_directory(host(file)))
                stdfs::remove(host(file));
            else if (stdfs::remove(host(file)))
                stdfs::create_directory(host(file));
            break;
        case 6: ASSERT_EQ(fs::chdir(directories[random() % std::size(directories)]), 0); break;
        case 7:
            if (random() % 4 == 0)
                forget_all_hash_entries();
            break;
        default: break;
        }
        for (const char* word : words) {
            search_result kept = search_program(word);
            search_result fresh = search_program(word, "");
            EXPECT_EQ(kept.flags, fresh.flags) << "step " << step << ": " << word;
            EXPECT_EQ(kept.path, fresh.path) << "step " << step << ": " << word;
        }
    }
}

// ---- host programs --------------------------------------------------------

struct Programs : shell_fixture {
    void SetUp() override
    {
        shell_fixture::SetUp();
        stdfs::create_directories(host("bin"));
        stdfs::copy_file(QV_PROBE, host("bin/probe"));
        set_variable_value("PATH", "d:\\bin");
    }
};

TEST_F(Programs, StatusesAndArguments)
{
    write_file("work/dir/file.txt", "");
    std::string work = host("work").string();
    const struct {
        const char* text;
        std::string out;
        int status;
    } cases[] = {
        {"probe exit 3", "", 3},
        {"probe signal 15", "", 128 + 15},
        {"probe args d:\\work\\dir\\file.txt dir\\file.txt '%s\\n' nodir\\x -",
         work + "/dir/file.txt\ndir/file.txt\n%s\\n\nnodir\\x\n-\n", 0},
        {"probe args \\work .\\dir", host("work").string() + "\n./dir\n", 0},
        {"probe cwd", work + "\n", 0},
        {"X=temp probe env X; probe env X", "temp\n(unset)\n", 0},
        {"probe fds", "none\n", 0},
        {"echo piped | probe stdin", "piped\n", 0},
        {"probe args a | probe stdin | probe stdin", "a\n", 0},
        {"nosuch", "", 127},
        {"x=$(probe exit 4); echo $?", "4\n", 0},
    };
    for (const auto& c : cases) {
        fresh_shell();
        set_variable_value("PATH", "d:\\bin");
        run_result r = run(c.text);
        EXPECT_EQ(r.out, c.out) << c.text << "\nerrors: " << r.err;
        EXPECT_EQ(r.status, c.status) << c.text << "\nerrors: " << r.err;
    }
}

TEST_F(Programs, HitsCountRunsAndBatchFiles)
{
    run("probe exit 0; probe exit 0");
    ASSERT_NE(find_hash_entry("probe"), nullptr);
    EXPECT_EQ(find_hash_entry("probe")->hits, 2u);
    // A batch file with QV_COMSPEC or COMSPEC set runs through it with "/C"
    // (without one, as a new shell: the shell cases try that).
    write_file("bin/job.bat", "echo batch $1\n");
    write_file("bin/interp", "#!/bin/sh\nfor a; do echo $a; done\n", true);
    set_variable_value("COMSPEC", "interp");
    run_result r = run("job.bat two");
    EXPECT_EQ(r.out, "/C\n" + host("bin/job.bat").string() + "\ntwo\n") << r.err;
}

// A remembered program is started without a look at its file; when the
// start fails, the look is made then, and a program that is no longer the
// one remembered sends the command through the search again: it runs what a
// fresh search finds, or fails as a fresh search fails.
TEST_F(Programs, RememberedProgramsThatChangedAreSearchedAgain)
{
    stdfs::create_directories(host("later"));
    stdfs::copy_file(QV_PROBE, host("later/probe"));
    set_variable_value("PATH", "d:\\bin:d:\\later");
    write_file("bin/job.bat", "echo job\n");
    write_file("bin/interp", "#!/bin/sh\necho interp $2\n", true);
    set_variable_value("COMSPEC", "interp");
    struct row {
        const char* word;
        std::function<void()> change;
        const char* out;   // of "WORD exit 3; echo $?"
        const char* err;   // the start of the error, "" for none
    } rows[] = {
        // The first of PATH gone: the second one runs.
        {"probe", [&] { stdfs::remove(host("bin/probe")); }, "3\n", ""},
        // Gone with a path: the batch file beside it is found.
        {"d:\\later\\probe", [&] {
             stdfs::remove(host("later/probe"));
             write_file("later/probe.bat", "echo batch\n");
         }, "", ""},
        // Made a directory: not found.
        {"d:\\later\\probe", [&] {
             stdfs::remove(host("later/probe"));
             stdfs::create_directory(host("later/probe"));
         }, "127\n",
         "vezu: 1: d:\\later\\probe: command not found"},
    };
    for (const row& r : rows) {
        stdfs::remove(host("later/probe.bat"));
        stdfs::remove_all(host("later/probe"));
        stdfs::copy_file(QV_PROBE, host("later/probe"));
        if (!stdfs::exists(host("bin/probe")))
            stdfs::copy_file(QV_PROBE, host("bin/probe"));
        std::string line = std::string(r.word) + " exit 3; echo $?";
        ASSERT_EQ(run(line).out, "3\n") << r.word;  // remembered
        r.change();
        run_result got = run(line);
        EXPECT_EQ(got.err.substr(0, std::strlen(r.err)), r.err) << r.word << ": " << got.err;
        if (std::string(r.out).empty())
            EXPECT_EQ(got.out.substr(0, 7), "interp ") << r.word << ": " << got.out;
        else
            EXPECT_EQ(got.out, r.out) << r.word << ": " << got.err;
    }
    // A host program that lost its execute permission: named with a path it
    // is no program any more (not found); by a remembered name it is still
    // the table's (cannot execute), as before the table started programs
    // unchecked.
    ASSERT_EQ(run("d:\\later\\probe exit 3; probe exit 3").status, 3);
    stdfs::permissions(host("later/probe"), stdfs::perms::owner_exec | stdfs::perms::group_exec | stdfs::perms::others_exec,
                       stdfs::perm_options::remove);
    stdfs::permissions(host("bin/probe"), stdfs::perms::owner_exec | stdfs::perms::group_exec | stdfs::perms::others_exec,
                       stdfs::perm_options::remove);
    run_result got = run("d:\\later\\probe; echo $?; probe; echo $?");
    EXPECT_EQ(got.out, "127\n126\n");
    EXPECT_NE(got.err.find("d:\\later\\probe: command not found"), std::string::npos) << got.err;
    EXPECT_NE(got.err.find("probe: cannot execute"), std::string::npos) << got.err;
}

TEST_F(Programs, NotExecutableAndRestricted)
{
    write_file("bin/locked.exe", "");
    run_result r = run("locked; echo $?");
    EXPECT_EQ(r.out, "126\n");
    EXPECT_NE(r.err.find(": cannot execute"), std::string::npos) << r.err;
    set_option(option_restricted, true);
    r = run("d:\\bin\\probe exit 0; echo $?; echo x > f; echo $?");
    EXPECT_EQ(r.out, "1\n1\n");
    EXPECT_EQ(r.err, "vezu: 1: d:\\bin\\probe: restricted\nvezu: 1: echo: f: restricted\n");
}

// exec replaces the shell by the program; a program that is not found
// leaves the shell running with 127.
TEST_F(Programs, ExecReplacesTheShell)
{
    EXPECT_EXIT(
        {
            subshell_exit_slot = -2;
            execute_string("exec probe exit 5; exit 9");
        },
        ::testing::ExitedWithCode(5), "");
    run_result r = run("exec nosuch; echo $?");
    EXPECT_EQ(r.out, "127\n");
}

}  // namespace
