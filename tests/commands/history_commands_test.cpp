// fc in its three forms against the command history: the listing and its
// ranges, running an entry again with substitutions, and editing entries in
// an editor (a script that records the file it was given and changes it),
// the file in the terminal's code and the untouched lines back byte for
// byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "archive/macro.h"
#include "commands/history_commands.h"
#include "exec/fixture.h"
#include "lineedit/history.h"

namespace {

using exec_test::run_result;

struct Fc : exec_test::shell_fixture {
    void SetUp() override
    {
        shell_fixture::SetUp();
        install_macro_hooks();
        history_reset();
    }
    void TearDown() override
    {
        history_reset();
        shell_fixture::TearDown();
    }
    static void add_all(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines)
            history_add(line.c_str(), command_history, false);
    }
    // Runs "fc ARGS" as typed: the line enters the history first.
    run_result fc(const std::vector<std::string>& args)
    {
        std::string line = "fc";
        std::vector<std::string> words = {"fc"};
        for (const std::string& a : args) {
            line += " " + a;
            words.push_back(a);
        }
        history_add(line.c_str(), command_history, false);
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        return capture_output([&] { return fc_command(static_cast<int>(words.size()), argv.data()); });
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> out;
        for (int slot = history_count(command_history) - 1; slot >= 0; --slot)
            if (const char* e = history_entry(command_history, slot))
                out.push_back(e);
        return out;
    }
    // An editor that appends its file to "record" and then APPENDS a line
    // to the file (a shell script; its DOS name).
    std::string editor(const std::string& appended)
    {
        std::ofstream(root / "ed.sh") << "#!/bin/sh\ncat \"$1\" >> " << (root / "record").string()
                                      << "\nprintf '" << appended << "' >> \"$1\"\n";
        std::filesystem::permissions(root / "ed.sh", std::filesystem::perms(0755));
        return "d:\\ed.sh";
    }
    std::string record() const { return read_host(root / "record"); }
};

TEST_F(Fc, Listing)
{
    for (int i = 1; i <= 20; ++i)
        history_add(("echo " + std::to_string(i)).c_str(), command_history, false);
    run_result r = fc({"-l"});
    std::string expected;
    for (int i = 5; i <= 20; ++i)
        expected += (i < 10 ? "    " : "   ") + std::to_string(i) + "  echo " + std::to_string(i) + "\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(entries().back(), "fc -l");  // kept after the listing, not listed

    struct listing {
        std::vector<std::string> args;
        const char* out;
    };
    const std::vector<listing> cases = {
        {{"-ln", "-3"}, "echo 19\necho 20\nfc -l\n"},
        {{"-l", "19", "20"}, "   19  echo 19\n   20  echo 20\n"},
        {{"-lr", "19", "20"}, "   20  echo 20\n   19  echo 19\n"},
        {{"-l", "20", "19"}, "   20  echo 20\n   19  echo 19\n"},
        {{"-nl", "ec", "-2"}, "echo 20\n"},
    };
    for (const listing& c : cases) {
        run_result rc = fc(c.args);
        EXPECT_EQ(rc.out, c.out) << c.args[1];
        history_remove_newest(command_history);
    }

    run_result bad = fc({"-l", "nothing"});
    EXPECT_EQ(bad.status, -1);
    EXPECT_EQ(bad.err, "fc: nothing: Event not found.\n");
    EXPECT_EQ(entries().back(), "fc -l nothing");
    run_result usage = fc({"-x"});
    EXPECT_EQ(usage.status, -1);
    EXPECT_EQ(usage.err, "fc: usage: fc [-ls] [-nr] [-e editor] [old=new] [first] [last]\n");
    EXPECT_EQ(fc({"-e"}).err, "fc: usage: fc [-ls] [-nr] [-e editor] [old=new] [first] [last]\n");
}

TEST_F(Fc, AFewEntriesListWhole)
{
    add_all({"echo a"});
    EXPECT_EQ(fc({"-l"}).out, "    1  echo a\n");
    history_reset();
    run_result empty = fc({"-l"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "");
}

TEST_F(Fc, RunAgainWithSubstitutions)
{
    add_all({"echo other", "echo aaa"});
    run_result r = fc({"-s", "a=b"});
    EXPECT_EQ(r.out, "echo baa\nbaa\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"echo other", "echo aaa", "echo baa"}));

    // In their order, each on the first occurrence; the entry by a word.
    run_result twice = fc({"-s", "o=0", "h=H", "e=E", "echo o"});
    EXPECT_EQ(twice.err, "fc: echo o: Event not found.\n");
    history_remove_newest(command_history);
    twice = fc({"-s", "o=0", "h=H", "e=E", "ec"});
    EXPECT_EQ(twice.out.substr(0, 9), "EcH0 baa\n");
    run_result missing = fc({"-s", "zzz"});
    EXPECT_EQ(missing.status, -1);
    EXPECT_EQ(missing.err, "fc: zzz: Event not found.\n");
}

TEST_F(Fc, EditInAnEditor)
{
    add_all({"echo one", "echo two"});
    std::string ed = editor("echo three\\n");
    run_result r = fc({"-e", ed, "-2", "!"});
    EXPECT_EQ(record(), "echo one\necho two\n");
    EXPECT_EQ(r.out, "echo one\none\necho two\ntwo\necho three\nthree\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"echo one", "echo two", "echo one", "echo two", "echo three"}));

    // QV_FCEDIT names the editor; one entry by default.
    std::filesystem::remove(root / "record");
    set_variable_value("QV_FCEDIT", (ed).c_str());
    run_result one = fc({});
    EXPECT_EQ(record(), "echo three\n");
    EXPECT_EQ(one.out, "echo three\nthree\necho three\nthree\n");

    // An editor that fails: nothing runs and the fc line stays.
    set_variable_value("QV_FCEDIT", "false");
    run_result failed = fc({});
    EXPECT_EQ(failed.status, -1);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find("false: "), std::string::npos) << failed.err;
    EXPECT_EQ(entries().back(), "fc");
}

TEST_F(Fc, TheEditorsFileIsInTheTerminalsCode)
{
    // "あ" and a character with two Shift JIS codes (ED40 and FA5C are one
    // character): untouched, both come back with their own bytes; a line the
    // editor wrote comes back in Shift JIS.
    add_all({"echo \x82\xa0", "echo \xed\x40"});
    std::string ed = editor("echo \xe3\x81\x84\\n");
    run_result r = fc({"-e", ed, "-2", "-1"});
    EXPECT_EQ(record(), "echo \xe3\x81\x82\necho \xe7\xba\x8a\n");
    EXPECT_EQ(r.out, "echo \x82\xa0\n\x82\xa0\necho \xed\x40\n\xed\x40\necho \x82\xa2\n\x82\xa2\n");
}

}  // namespace
