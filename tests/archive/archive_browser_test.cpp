// The archive browser with the real archivers: archives made by tar (plain,
// gzip, bzip2, compress), jlha and zip are listed through the launcher
// table, walked, and their members extracted and compared byte for byte;
// members named like options and members that climb out of the directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_browser.h"
#include "archive/browse.h"
#include "archive/launchers.h"
#include "archive/pack_unpack.h"
#include "archive/macro.h"
#include "archive/window_files.h"
#include "base/program.h"
#include "browser/dir_list.h"
#include "exec/fixture.h"
#include "fs/directory.h"
#include "host/codeset.h"
#include "lineedit/completion.h"
#include "variables/variables.h"

namespace {

namespace stdfs = std::filesystem;

const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt";  // three kanji

struct Browser : exec_test::shell_fixture {
    std::string made;  // the tree the archives are made of
    void SetUp() override
    {
        shell_fixture::SetUp();
        install_macro_hooks();
        install_archive_browser();
        copy_launcher_defaults();
        copy_archiver_defaults();
        set_variable_value("PATH", "c:\\usr\\bin:c:\\bin");
        made = (root / "made").string();
        ASSERT_EQ(sh("mkdir -p '" + made + "' && cd '" + made +
                     "' && mkdir -p top/sub/deep 'top/with blank' empty && printf 'deep\\n' > top/sub/deep/d.txt"
                     " && printf 'blank' > 'top/with blank/b c.txt' && printf 'kanji' > 'top/" + japanese +
                     "' && printf 'dash' > ./-rf && printf 'hostile' > './--to-command=touch PWNED'"
                     " && head -c 70000 /dev/urandom > top/big.bin && ln -s sub/deep/d.txt top/link"),
                  0);
    }
    void TearDown() override
    {
        while (leave_archive()) {
        }
        windows[0] = dir_window();
        marked_count = 0;
        shell_fixture::TearDown();
    }
    int sh(const std::string& command) { return std::system(command.c_str()); }
    int define(std::vector<std::string> words, int (*command)(int, char**))
    {
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        return command(static_cast<int>(words.size()), argv.data());
    }
    std::string work() const { return (root / "work").string(); }

    // Lists FILE in d:\work by its launcher: the member names as "/" paths
    // in the host's code, directories with a "/" at the end.
    std::set<std::string> listed_names(const char* file, int* result = nullptr)
    {
        std::vector<file_entry> entries;
        std::vector<std::string> listed;
        int i = find_launcher(file);
        EXPECT_GE(i, 0) << file;
        std::string path = std::string("d:\\work\\") + file;
        int r = list_archive(launchers[static_cast<std::size_t>(i)], path.c_str(), entries, listed, true);
        if (result)
            *result = r;
        std::set<std::string> names;
        for (std::size_t k = 1; k < entries.size(); ++k) {
            std::string n = host::to_utf8(entries[k].name);
            std::replace(n.begin(), n.end(), '\\', '/');
            names.insert(n + (entry_is_dir(entries[k]) ? "/" : ""));
        }
        return names;
    }

    // The current window lists d:\work with the cursor on FILE.
    void cursor_on(const std::string& file)
    {
        archive_test::list_files({file});
        windows[0].cursor = 0;
    }

    // The names of the current window's list.
    std::vector<std::string> shown()
    {
        read_directory();
        std::vector<std::string> out;
        for (const file_entry& e : cur_win().entries)
            out.push_back(host::to_utf8(e.name));
        return out;
    }

    void move_to(const char* path)
    {
        bool left = false;
        std::string cursor;
        ASSERT_EQ(window_hooks.archive_move(path, &left, &cursor), 0) << path;
    }

    void mark(const std::vector<std::string>& names)
    {
        for (file_entry& e : cur_win().entries)
            if (std::find(names.begin(), names.end(), host::to_utf8(e.name)) != names.end())
                set_mark(e, true);
    }

    // A path of drive D: on the host.
    stdfs::path host_path(std::string dos) const
    {
        std::replace(dos.begin(), dos.end(), '\\', '/');
        return root / dos.substr(3);
    }

    bool same_bytes(const stdfs::path& a, const stdfs::path& b)
    {
        return sh("cmp -s '" + a.string() + "' '" + b.string() + "'") == 0;
    }
};

// Every archiver's listing through its launcher names what the archiver
// itself lists; files come out byte for byte; the names that read as
// options are members and run nothing.
TEST_F(Browser, RealArchivesListWalkAndExtract)
{
    std::string members = "top empty -rf '--to-command=touch PWNED'";
    struct kind {
        const char* file;
        std::string make;
        std::string own_listing;  // the archiver's own names, one a line
    } kinds[] = {
        {"t.tar", "tar cf W/t.tar -- " + members, "tar tf W/t.tar"},
        {"t.tgz", "tar czf W/t.tgz -- " + members, "tar tzf W/t.tgz"},
        {"t.tar.gz", "tar czf W/t.tar.gz -- " + members, "tar tzf W/t.tar.gz"},
        {"t.tar.bz2", "tar cjf W/t.tar.bz2 -- " + members, "tar tjf W/t.tar.bz2"},
        // compress ends with 2 when the output did not shrink
        {"t.tar.Z", "tar cf - -- " + members + " | { compress -c; test $? -le 2; } > W/t.tar.Z", "gzip -cd W/t.tar.Z | tar tf -"},
        {"t.lzh", "jlha a W/t.lzh top empty ./-rf >/dev/null", ""},
        {"t.zip", "zip -qry W/t.zip -- " + members, "zipinfo -1 W/t.zip"},
    };
    ASSERT_EQ(define({"launch", ".zip", "unzip -l %S", "-f", " %s %y-%m-%d %t %*f", "-i", "Archive:*", "-i",
                      "Length *", "-i", "---------*", "-i", "* files"}, define_launcher),
              0);
    ASSERT_EQ(define({"arch", ".zip", "zip -qry %C -- %TA", "unzip -qo %S %TA"}, define_archiver), 0);
    for (const kind& k : kinds) {
        SCOPED_TRACE(k.file);
        auto fill = [&](std::string text) {
            for (std::size_t at; (at = text.find("W/")) != std::string::npos;)
                text.replace(at, 2, work() + "/");
            return text;
        };
        ASSERT_EQ(sh("cd '" + made + "' && " + fill(k.make)), 0);
        std::set<std::string> names = listed_names(k.file);
        std::set<std::string> expected;
        if (!k.own_listing.empty()) {
            std::string own = (root / "own.txt").string();
            ASSERT_EQ(sh("cd '" + made + "' && " + fill(k.own_listing) + " > '" + own + "'"), 0);
            std::istringstream lines(read_host(root / "own.txt"));
            for (std::string line; std::getline(lines, line);)
                expected.insert(line);
        } else {
            // jlha: names as the tree has them (the link is stored as its
            // target's bytes); lhasa shows a name it cannot print as "?".
            for (const char* n : {"top/", "top/sub/", "top/sub/deep/", "top/sub/deep/d.txt", "top/with blank/",
                                  "top/with blank/b c.txt", "top/big.bin", "top/link", "empty/", "-rf"})
                expected.insert(n);
            for (const std::string& n : names)
                if (n.rfind("top/?", 0) == 0)
                    expected.insert(n);
        }
        EXPECT_EQ(names, expected);

        // Walk: enter, down two levels, back up with the cursor kept.
        cursor_on(k.file);
        ASSERT_EQ(enter_archive(launchers[static_cast<std::size_t>(find_launcher(k.file))], 0), 1);
        std::vector<std::string> top = shown();
        EXPECT_EQ(top.front(), "..");
        EXPECT_NE(std::find(top.begin(), top.end(), "top"), top.end());
        EXPECT_NE(std::find(top.begin(), top.end(), "-rf"), top.end());
        move_to("top");
        move_to("sub\\deep");
        EXPECT_EQ(shown(), (std::vector<std::string>{"..", "d.txt"}));
        bool left = false;
        std::string cursor;
        ASSERT_EQ(window_hooks.archive_move("..", &left, &cursor), 0);
        EXPECT_EQ(cursor, "deep");
        EXPECT_FALSE(left);
        move_to("..");

        // Marked files of "top" out byte for byte (lhasa lists the kanji
        // name as "?": not reachable by name).
        shown();
        bool kanji_listed = std::string(k.file) != "t.lzh";
        mark({"big.bin", japanese});
        std::string temp = extract_for_use(false);
        ASSERT_FALSE(temp.empty());
        EXPECT_TRUE(same_bytes(host_path(temp) / "top" / "big.bin", stdfs::path(made) / "top" / "big.bin"));
        if (kanji_listed) {
            EXPECT_TRUE(same_bytes(host_path(temp) / "top" / japanese, stdfs::path(made) / "top" / japanese));
        }
        remove_extracted(temp);

        // The option-like members at the top, each alone.
        move_to("..");
        ASSERT_TRUE(!left);
        shown();
        for (const char* odd : {"-rf", "--to-command=touch PWNED"}) {
            if (std::string(k.file) == "t.lzh" && odd[1] == '-')
                continue;  // not in the lzh archive
            auto& es = cur_win().entries;
            auto at = std::find_if(es.begin(), es.end(), [&](const file_entry& e) { return e.name == odd; });
            ASSERT_NE(at, es.end()) << odd;
            cur_win().cursor = static_cast<int>(at - es.begin());
            std::string t = extract_for_use(true);
            ASSERT_FALSE(t.empty()) << odd;
            EXPECT_TRUE(same_bytes(host_path(t) / odd, stdfs::path(made) / odd)) << odd;
            remove_extracted(t);
        }
        EXPECT_FALSE(stdfs::exists(root / "work" / "PWNED"));
        EXPECT_FALSE(leave_archive());
    }
}

// An archive with no members, and a listing command that fails.
TEST_F(Browser, EmptyArchiveAndFailedListing)
{
    ASSERT_EQ(sh("cd '" + made + "' && tar cf '" + work() + "/e.tar' -T /dev/null"), 0);
    int result = 1;
    EXPECT_TRUE(listed_names("e.tar", &result).empty());
    EXPECT_EQ(result, 0);
    cursor_on("e.tar");
    ASSERT_EQ(enter_archive(launchers[static_cast<std::size_t>(find_launcher("e.tar"))], 0), 1);
    read_directory();
    EXPECT_EQ(cur_win().count, 0);  // the empty list's one line
    EXPECT_FALSE(leave_archive());

    ASSERT_EQ(sh("printf 'not a tar' > '" + work() + "/bad.tar'"), 0);
    listed_names("bad.tar", &result);
    EXPECT_EQ(result, -1);
    cursor_on("bad.tar");
    EXPECT_EQ(enter_archive(launchers[static_cast<std::size_t>(find_launcher("bad.tar"))], 0), -1);
    EXPECT_FALSE(in_archive(cur_win()));
}

// Names whose double-byte characters have "\\" as their second byte (ソ is
// 835C, 表 955C in the local code): the member is given back to the archiver
// under the name it listed, so it is extracted (the second byte once became
// "/", and tar was asked for a member that is not there).
TEST_F(Browser, AMemberNamedWithBackslashSecondBytesIsExtracted)
{
    const std::string so = "\xe3\x82\xbd", hyo = "\xe8\xa1\xa8";
    const std::string member = hyo + " " + so + ".txt";
    ASSERT_EQ(sh("mkdir -p '" + made + "/s/" + so + "' && printf member > '" + made + "/s/" + so + "/" + member +
                 "' && cd '" + made + "/s' && tar cf '" + work() + "/s.tar' '" + so + "'"),
              0);
    EXPECT_EQ(listed_names("s.tar"), (std::set<std::string>{so + "/", so + "/" + member}));
    cursor_on("s.tar");
    ASSERT_EQ(enter_archive(launchers[static_cast<std::size_t>(find_launcher("s.tar"))], 0), 1);
    std::string local_so;
    ASSERT_TRUE(host::to_cp932(so, local_so));
    move_to(local_so.c_str());
    EXPECT_EQ(shown(), (std::vector<std::string>{"..", member}));
    cur_win().cursor = 1;
    std::string temp = extract_for_use(true);
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(same_bytes(host_path(temp) / so / member, stdfs::path(made) / "s" / so / member));
    remove_extracted(temp);
}

// An archive inside an archive: the inner one is extracted into an "AR"
// directory for its listing; leaving it removes that directory.
TEST_F(Browser, ArchiveInsideAnArchive)
{
    ASSERT_EQ(sh("cd '" + made + "' && tar czf inner.tgz top && tar cf '" + work() + "/outer.tar' inner.tgz"), 0);
    cursor_on("outer.tar");
    ASSERT_EQ(enter_archive(launchers[static_cast<std::size_t>(find_launcher("outer.tar"))], 0), 1);
    std::vector<std::string> top = shown();
    ASSERT_EQ(top, (std::vector<std::string>{"..", "inner.tgz"}));
    cur_win().cursor = 1;
    ASSERT_EQ(enter_archive(launchers[static_cast<std::size_t>(find_launcher("inner.tgz"))], 0), 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"..", "top"}));
    std::string temp = cur_win().archive.archive_temp_dir;
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(stdfs::exists(host_path(temp) / "inner.tgz"));
    EXPECT_EQ(host_path(temp).filename().string().substr(0, 2), "AR");
    EXPECT_TRUE(leave_archive());
    EXPECT_FALSE(stdfs::exists(host_path(temp)));
    EXPECT_EQ(shown(), (std::vector<std::string>{"..", "inner.tgz"}));
    EXPECT_FALSE(leave_archive());
}

// TAB completes the names inside the archive the window browses, from the
// window's place in it; outside an archive the file names are used.
TEST_F(Browser, CompletionOfNamesInsideTheArchive)
{
    ASSERT_EQ(sh("cd '" + made + "' && tar cf '" + work() + "/t.tar' top"), 0);
    cursor_on("t.tar");
    auto names = [](const std::string& value) {
        completion_word word;
        word.value = value;
        std::vector<std::string> out;
        for (const completion_candidate& c : completion_candidates(word))
            out.push_back(host::to_utf8(c.name) + (c.directory ? "\\" : ""));
        return out;
    };
    EXPECT_EQ(names("t."), (std::vector<std::string>{"t.tar"}));
    ASSERT_EQ(enter_archive(launchers[static_cast<std::size_t>(find_launcher("t.tar"))], 0), 1);
    EXPECT_EQ(names("T"), (std::vector<std::string>{"top\\"}));
    EXPECT_EQ(names("top\\s"), (std::vector<std::string>{"sub\\"}));
    EXPECT_EQ(names("top\\sub\\deep\\"), (std::vector<std::string>{"d.txt"}));
    move_to("top");
    EXPECT_EQ(names("w"), (std::vector<std::string>{"with blank\\"}));
    EXPECT_EQ(names("..\\to"), (std::vector<std::string>{"top\\"}));
    EXPECT_TRUE(names("nothing").empty());
}

// Members whose paths climb out of the directory are refused, in tar and
// lzh archives made for the purpose; nothing is written outside.
TEST_F(Browser, MembersThatClimbOutAreRefused)
{
    ASSERT_EQ(sh("python3 '" QV_SOURCE_DIR "/tests/archive/fixtures/climbing.py' '" + work() + "'"), 0);
    for (const char* file : {"climb.tar", "climb.lzh"}) {
        SCOPED_TRACE(file);
        cursor_on(file);
        ASSERT_EQ(enter_archive(launchers[static_cast<std::size_t>(find_launcher(file))], 0), 1);
        read_directory();
        for (file_entry& e : cur_win().entries)
            if (!entry_is_dir(e))
                e.tflag |= entry_marked;
        // The climbing members are refused; the harmless one alone comes out.
        std::string temp = extract_for_use(false);
        if (!temp.empty())
            remove_extracted(temp);
        EXPECT_FALSE(stdfs::exists(root / "x"));
        EXPECT_FALSE(stdfs::exists(root / "work" / "x"));
        EXPECT_FALSE(stdfs::exists(root / "y"));
        EXPECT_FALSE(leave_archive());
    }
    EXPECT_TRUE(member_stays_inside("a/../b"));
    EXPECT_TRUE(member_stays_inside("./a"));
    for (const char* bad : {"../x", "/etc/x", "a/../../x", "c:x", "\\x", "..", "a/b/../../.."})
        EXPECT_FALSE(member_stays_inside(bad)) << bad;
}

}  // namespace

namespace {

// Packing the marked files by the archive's name, and unpacking archives
// and the marked members of a browsed one into a directory.
TEST_F(Browser, PackAndUnpack)
{
    ASSERT_EQ(sh("cd '" + made + "' && cp -r top/sub '" + work() + "/' && printf one > '" + work() +
                 "/one.txt' && printf dash > '" + work() + "/-rf'"),
              0);
    archive_test::list_files({"one.txt", "-rf", "sub"});
    cur_win().entries[0].tflag |= entry_marked;
    cur_win().entries[1].tflag |= entry_marked;
    marked_count = 2;
    // (Debian's lha lists and extracts only: the lzh row cannot pack there.)
    for (const char* archive : {"x.tgz", "x.tar"}) {
        SCOPED_TRACE(archive);
        ASSERT_EQ(pack_files(archive), 1);
        std::string own = std::string(archive) == "x.tar" ? "tar tf " : "tar tzf ";
        ASSERT_EQ(sh("cd '" + work() + "' && " + own + archive + " > '" + work() + "/../own.txt'"), 0);
        std::string listing = read_host(root / "own.txt");
        EXPECT_NE(listing.find("one.txt"), std::string::npos) << listing;
        EXPECT_NE(listing.find("-rf"), std::string::npos) << listing;
        EXPECT_EQ(listing.find("sub"), std::string::npos) << listing;
    }
    // No archiver packs a ".zip": nothing is made.
    EXPECT_EQ(pack_files("x.zip"), -1);
    EXPECT_FALSE(stdfs::exists(root / "work" / "x.zip"));

    // The whole archive into an existing directory, and marked members of a
    // browsed archive into another.
    ASSERT_EQ(sh("mkdir '" + work() + "/all' '" + work() + "/some' && cd '" + made + "' && tar cf '" + work() +
                 "/t.tar' top"),
              0);
    cursor_on("t.tar");
    EXPECT_EQ(unpack_archive("t.tar", "all", false, name_used | slash_separator | no_edit | no_marked | wait_key), 1);
    EXPECT_TRUE(same_bytes(root / "work" / "all" / "top" / "big.bin", stdfs::path(made) / "top" / "big.bin"));
    ASSERT_EQ(enter_archive(launchers[static_cast<std::size_t>(find_launcher("t.tar"))], 0), 1);
    move_to("top\\sub\\deep");
    shown();
    mark({"d.txt"});
    EXPECT_EQ(unpack_archive(nullptr, "d:\\work\\some", false, slash_separator | no_edit | wait_key), 1);
    EXPECT_TRUE(same_bytes(root / "work" / "some" / "top" / "sub" / "deep" / "d.txt",
                           stdfs::path(made) / "top" / "sub" / "deep" / "d.txt"));
    EXPECT_FALSE(stdfs::exists(root / "work" / "some" / "top" / "big.bin"));

    // Packing inside an archive: its marked members into a new archive.
    EXPECT_EQ(pack_files("d:\\work\\from.tar"), 1);
    ASSERT_EQ(sh("tar tf '" + work() + "/from.tar' > '" + work() + "/../own.txt'"), 0);
    EXPECT_EQ(read_host(root / "own.txt"), "d.txt\n");
    EXPECT_FALSE(leave_archive());
}

}  // namespace

namespace {

// The words of `browse`: levels with their options, "-@" word files, and
// the errors with their texts.
TEST_F(Browser, BrowseArgumentsAndErrors)
{
    file_manager_mode = true;
    archive_test::list_files({"x"});
    write_file("work/words", "# a comment\n'echo one; echo two' -f \\\n  \"%*f\"\n-n noprep -p 'touch prepared'\n");
    struct row {
        std::vector<std::string> words;
        std::string err;  // "" when the first level is listed
    } rows[] = {
        {{"browse"}, "browse: Too few or many arguments.\n"},
        {{"browse", "echo a"}, "browse: Too few or many arguments.\n"},
        {{"browse", "echo a", "-f", "%f", "echo b", "echo c", "-f", "%f"}, "browse: Too few or many arguments.\n"},
        {{"browse", "echo a", "-f", "%f", "-d", "sometimes"}, "browse: sometimes: Syntax error.\n"},
        {{"browse", "echo a", "-f", "%f", "-q"}, "browse: -q: Unknown option.\n"},
        {{"browse", "echo a", "-f"}, "browse: -f: No argument is specified.\n"},
        {{"browse", "-@"}, "browse: -@: No argument is specified.\n"},
        {{"browse", "-@", "d:\\work\\missing"}, "browse: d:\\work\\missing: No such file or directory.\n"},
        {{"browse", "echo a", "-f", "%f", "echo b"}, ""},
        {{"browse", "-@d:\\work\\words"}, ""},
    };
    for (const row& r : rows) {
        std::vector<std::string> words = r.words;
        exec_test::run_result out = capture_output([&] { return define(words, browse_command); });
        EXPECT_EQ(out.err, r.err) << words.back();
        EXPECT_EQ(out.status, r.err.empty() ? 0 : -1) << words.back();
        if (r.err.empty()) {
            EXPECT_TRUE(in_archive(cur_win()));
            // A browse is active: not again.
            out = capture_output([&] { return define(words, browse_command); });
            EXPECT_EQ(out.err, "browse: Cannot execute recursively.\n");
            EXPECT_FALSE(leave_archive());
        }
    }
    // The word file's level: its lines, its options.
    ASSERT_EQ(capture_output([&] { return define({"browse", "-@d:\\work\\words"}, browse_command); }).status, 0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"..", "one", "two"}));
    EXPECT_FALSE(leave_archive());
    file_manager_mode = false;
    EXPECT_EQ(capture_output([&] { return define({"browse", "echo a", "-f", "%f"}, browse_command); }).err,
              "browse: Cannot execute in shell mode.\n");
}

}  // namespace
