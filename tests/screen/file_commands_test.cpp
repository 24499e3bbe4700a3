// The file commands in a real terminal on real trees: a tree with blanks,
// Shift JIS names, links, a hard link, a read-only file and a FIFO copied
// and moved (also onto another host file system) and compared with what
// `cp -a` makes of it; each answer of the conflict menu; a 5 GiB sparse
// file copied whole and interrupted in the middle; the destination prompt
// that offers to make a missing directory; the tree forms; rename, make
// directory, delete (a file, a tree, a link to a directory) and the
// attribute dialog for a file and a tree.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "screen/harness/screen.h"

namespace {

using screen::session;

// Drive D: is the test's work directory, so paths are short and the tree
// view starts close to it.
std::vector<std::string> in_shell(const std::string& fixture)
{
    return {"sh", "-c", fixture + " && export QVDRIVES=\"C=/;D=$PWD\" && exec qv"};
}

screen::options settings(std::vector<std::string> more = {})
{
    screen::options o;
    o.clock = 999999960;
    o.environment = {"QV_SORTTYPE=1", "QV_EDITMODE=emacs"};
    for (std::string& m : more)
        o.environment.push_back(std::move(m));
    return o;
}

std::string run(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "<popen failed>";
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int status = pclose(pipe);
    if (status != 0)
        output += "<status " + std::to_string(status) + ">";
    return output;
}

std::string single_quoted(const std::string& path) { return "'" + path + "'"; }

// The tree below a directory as find prints it: path, type, link target,
// mode, size and (not for links) the modification time in whole seconds.
std::string listing(const std::string& dir)
{
    return run("cd " + single_quoted(dir) +
               " && find . -mindepth 1 \\( -type l -printf '%P %y -> %l\\n' \\) -o \\( -type d -printf '%P %y %m %T@\\n' \\)"
               " -o \\( -printf '%P %y %m %s %T@\\n' \\) | sed -E 's/\\.[0-9]+$//' | LC_ALL=C sort");
}

std::string differences(const std::string& a, const std::string& b)
{
    return run("diff -r --no-dereference " + single_quoted(a) + " " + single_quoted(b) + " 2>&1");
}

::testing::AssertionResult start(session& s)
{
    if (!s.started())
        return ::testing::AssertionFailure() << "tmux did not start";
    return s.ready();
}

// Keys one at a time, each read and acted on before the next is sent: a
// command's work is done when the program waits for a key again.
void press(session& s, std::initializer_list<std::string> keys) { ASSERT_TRUE(s.press(keys)); }

void type_line(session& s, const std::string& text)
{
    s.type(text);
    press(s, {"Enter"});
}

// The cursor onto NAME with the incremental search.
void go_to(session& s, const std::string& name)
{
    press(s, {"<", "C-s"});
    ASSERT_TRUE(s.wait_for("Search:")) << s.dump();
    s.type(name);
    // The escape is read on its own (press waits for it), so it does not
    // make one key with the next.
    press(s, {"Escape"});
    ASSERT_TRUE(s.wait_for("Logdir", 0)) << s.dump();
    ASSERT_NE(s.row(24).find(name), std::string::npos) << "cursor not on " << name << "\n" << s.dump();
}

bool shown(session& s, const std::string& text, int timeout_ms = 5000) { return s.wait_for(text, timeout_ms); }

// The awkward tree: blanks, Shift JIS names ("テスト", and "表" whose second
// byte is "\"), a hard link, links to a file, a directory and upwards, a
// read-only file, a read-only directory, a FIFO; times set last.
constexpr const char awkward_tree[] =
    "mkdir -p 'src/sub dir/deep' 'src/sub dir/empty' src/表 src/locked && "
    "printf blanks > 'src/a file with blanks.txt' && printf katakana > src/テスト && "
    "printf second > 'src/表/inside 表' && head -c 300000 /dev/zero | tr '\\000' L > 'src/sub dir/deep/leaf' && "
    "printf 'do not touch' > 'src/read only.txt' && chmod 444 'src/read only.txt' && "
    "printf kept > src/locked/kept && ln 'src/a file with blanks.txt' 'src/hard link' && "
    "ln -s 'a file with blanks.txt' 'src/file link' && ln -s 'sub dir' 'src/dir link' && "
    "ln -s .. 'src/sub dir/up' && mkfifo src/pipe && "
    "touch -d '2011-03-13 10:00 UTC' 'src/a file with blanks.txt' src/テスト 'src/表/inside 表' && "
    "touch -d '2011-03-14 10:00 UTC' 'src/sub dir/deep/leaf' 'src/read only.txt' src/locked/kept && "
    "touch -d '2011-03-15 10:00 UTC' 'src/sub dir/deep' 'src/sub dir/empty' src/表 && "
    "touch -d '2011-03-16 10:00 UTC' 'src/sub dir' && chmod 555 src/locked && "
    "touch -d '2011-03-17 10:00 UTC' src/locked src && "
    "cp -a src ../reference && rm ../reference/pipe && chmod u+w ../reference/'read only.txt'";

TEST(FileCommandsScreen, TreeCopiedAndMovedAsCpMakesIt)
{
    session s(in_shell(awkward_tree), settings());
    ASSERT_TRUE(start(s)) << s.dump();
    std::string work = s.work();
    std::string reference = s.root() + "/reference";
    std::string shm = "/dev/shm/qv-screen-" + std::to_string(getpid());
    run("rm -rf " + single_quoted(shm));

    // Copy into a directory that is made on the way; the FIFO is left out.
    go_to(s, "src");
    press(s, {"c"});
    ASSERT_TRUE(shown(s, "Copy to:")) << s.dump();
    type_line(s, "dst");
    ASSERT_TRUE(shown(s, "Make this directory?")) << s.dump();
    press(s, {"y"});
    ASSERT_TRUE(shown(s, "pipe: A named pipe or socket is not copied")) << s.dump();
    press(s, {"Enter"});
    ASSERT_TRUE(shown(s, "Copy completed.")) << s.dump();
    press(s, {"Enter"});
    EXPECT_EQ(differences(reference, work + "/dst/src"), "");
    EXPECT_EQ(listing(work + "/dst/src"), listing(reference));
    EXPECT_EQ(listing(reference).find("pipe"), std::string::npos);
    EXPECT_NE(listing(reference).find("locked d 555 1300356000"), std::string::npos) << listing(reference);
    EXPECT_EQ(run("cat " + single_quoted(work + "/src/read only.txt")), "do not touch");

    // Moved on one file system: renamed whole, the FIFO with it.
    std::string before = listing(work + "/src");
    go_to(s, "src");
    press(s, {"m"});
    ASSERT_TRUE(shown(s, "Move to:")) << s.dump();
    type_line(s, "moved");
    press(s, {"y"});
    EXPECT_EQ(listing(work + "/moved/src"), before);
    EXPECT_NE(access((work + "/src").c_str(), F_OK), 0);

    // The copy moved onto another host file system: copied there, removed here.
    go_to(s, "dst");
    press(s, {"m"});
    type_line(s, "c:" + shm);
    ASSERT_TRUE(shown(s, "Make this directory?")) << s.dump();
    press(s, {"y"});
    EXPECT_EQ(listing(shm + "/dst/src"), listing(reference));
    EXPECT_EQ(differences(reference, shm + "/dst/src"), "");
    EXPECT_NE(access((work + "/dst").c_str(), F_OK), 0) << s.dump();
    run("chmod -R u+w " + single_quoted(shm) + " && rm -rf " + single_quoted(shm));
}

// Three files, two of which the destination holds already: b there is newer
// than the source's b, c there older than the source's c.
constexpr const char conflict_files[] =
    "printf 'new a' > a && printf 'new b' > b && printf 'new c' > c && mkdir dst && "
    "printf 'old b' > dst/b && printf 'old c' > dst/c && "
    "touch -d '2010-01-01 UTC' a c dst/b && touch -d '2009-01-01 UTC' b dst/c";

TEST(FileCommandsScreen, EachAnswerOfTheConflictMenu)
{
    struct row {
        const char* what;
        std::vector<std::string> answers;  // keys and lines, "\n" ending a line
        std::vector<std::pair<std::string, std::string>> files;  // path below work, content
    } rows[] = {
        {"update: the older source is skipped", {"U"}, {{"dst/a", "new a"}, {"dst/b", "old b"}, {"dst/c", "new c"}}},
        {"overwrite: asked once for both", {"O"}, {{"dst/a", "new a"}, {"dst/b", "new b"}, {"dst/c", "new c"}}},
        {"skip", {"S"}, {{"dst/a", "new a"}, {"dst/b", "old b"}, {"dst/c", "old c"}}},
        {"rename: a new name each time", {"R", "b2\n", "c2\n"},
         {{"dst/b", "old b"}, {"dst/b2", "new b"}, {"dst/c", "old c"}, {"dst/c2", "new c"}}},
        {"forward: the old files moved aside first", {"F", "O", "fwd\n", "y"},
         {{"dst/b", "new b"}, {"dst/c", "new c"}, {"fwd/b", "old b"}, {"fwd/c", "old c"}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        session s(in_shell(conflict_files), settings());
        ASSERT_TRUE(start(s)) << s.dump();
        press(s, {"Home"});  // mark every file
        ASSERT_NE(s.row(1).find("Mark:   3"), std::string::npos) << s.dump();
        press(s, {"c"});
        type_line(s, "dst");
        ASSERT_TRUE(shown(s, "[dst\\b] already exists.")) << s.dump();
        for (const std::string& a : r.answers) {
            if (!a.empty() && a.back() == '\n')
                type_line(s, a.substr(0, a.size() - 1));
            else
                press(s, {a});
        }
        ASSERT_TRUE(shown(s, "Copy completed.")) << s.dump();
        for (const auto& [path, content] : r.files)
            EXPECT_EQ(run("cat " + single_quoted(s.work() + "/" + path)), content) << path;
        // The sources are never touched.
        EXPECT_EQ(run("cat " + single_quoted(s.work() + "/b")), "new b");
    }
}

// Starts copying NAME into DESTINATION and waits until the progress bar
// shows the copy under way (it moves from the Enter on: no settling before
// looking for it).
void start_copy(session& s, const std::string& name, const std::string& destination)
{
    go_to(s, name);
    press(s, {"c"});
    ASSERT_TRUE(shown(s, "Copy to:")) << s.dump();
    s.type(destination);
    ASSERT_TRUE(shown(s, "Copy to: " + destination)) << s.dump();
    s.keys({"Enter"});
    ASSERT_TRUE(shown(s, "oooo", 20000)) << s.dump();
}

// A 5 GiB sparse file: copied whole it stays sparse; interrupted in the
// middle, nothing of the copy is left.  The copy reads no key until it
// ends: the program's next key wait is the proof that it has.  The longest
// waits stay well inside the test's time limit (120 s), so a slow run fails
// with its screen.
TEST(FileCommandsScreen, SparseFileCopiedWholeAndInterrupted)
{
    session s(in_shell("truncate -s 5G big && printf end >> big && mkdir whole part"),
              settings({"QV_PROGRESSBAR=1"}));
    ASSERT_TRUE(start(s)) << s.dump();
    std::string work = s.work();

    start_copy(s, "big", "part");
    // The copy sees the key between two blocks and ends with the message,
    // the partial copy already gone while it is shown.
    s.keys({"C-c"});
    ASSERT_TRUE(s.taken(30000));
    ASSERT_TRUE(shown(s, "Interrupted.", 0)) << s.dump();
    EXPECT_NE(access((work + "/part/big").c_str(), F_OK), 0) << "the partial copy is left";
    press(s, {"Enter"});
    EXPECT_EQ(run("stat -c %s " + single_quoted(work + "/big")), "5368709123\n");

    go_to(s, "big");
    press(s, {"c"});
    ASSERT_TRUE(shown(s, "Copy to:")) << s.dump();
    s.type("whole");
    ASSERT_TRUE(shown(s, "Copy to: whole")) << s.dump();
    ASSERT_TRUE(s.press({"Enter"}, 60000));
    ASSERT_TRUE(shown(s, "Logdir", 0)) << s.dump();
    EXPECT_EQ(run("stat -c %s " + single_quoted(work + "/whole/big")), "5368709123\n");
    EXPECT_EQ(run("tail -c 3 " + single_quoted(work + "/whole/big")), "end");
    std::string kib = run("du -k " + single_quoted(work + "/whole/big") + " | cut -f1");
    EXPECT_LT(std::stol(kib), 1024L) << "the copy is not sparse";
    EXPECT_EQ(run("stat -c %Y " + single_quoted(work + "/whole/big")), run("stat -c %Y " + single_quoted(work + "/big")));
}

// A hang-up or a termination in the middle of a copy ends the program, and
// the partial copy goes before it does.
TEST(FileCommandsScreen, SignalDuringACopyLeavesNoPartialTarget)
{
    for (int signal_number : {SIGTERM, SIGHUP}) {
        // The shell's process number is the program's after the exec.
        session s({"sh", "-c",
                   "truncate -s 5G big && mkdir part && echo $$ > ../qv.pid && "
                   "export QVDRIVES=\"C=/;D=$PWD\" && exec qv"},
                  settings({"QV_PROGRESSBAR=1"}));
        ASSERT_TRUE(start(s)) << s.dump();
        std::string work = s.work();
        start_copy(s, "big", "part");
        ASSERT_EQ(access((work + "/part/big").c_str(), F_OK), 0) << "no copy under way";
        pid_t pid = static_cast<pid_t>(std::stol(screen::read_file(s.root() + "/qv.pid")));
        ASSERT_EQ(kill(pid, signal_number), 0);
        int status = 0;
        ASSERT_TRUE(s.wait_exit(&status, 30000)) << s.dump();
        EXPECT_EQ(status, 128 + signal_number);
        EXPECT_NE(access((work + "/part/big").c_str(), F_OK), 0) << "the partial copy is left, signal " << signal_number;
        EXPECT_EQ(run("stat -c %s " + single_quoted(work + "/big")), "5368709120\n");
    }
}

TEST(FileCommandsScreen, DestinationPromptMakesAMissingDirectoryOnlyWhenAsked)
{
    session s(in_shell("printf data > 'one file'"), settings());
    ASSERT_TRUE(start(s)) << s.dump();
    go_to(s, "one file");
    press(s, {"c"});
    type_line(s, "'new dir'");
    ASSERT_TRUE(shown(s, "Make this directory?")) << s.dump();
    press(s, {"n"});
    EXPECT_NE(access((s.work() + "/new dir").c_str(), F_OK), 0);
    press(s, {"c"});
    type_line(s, "'new dir'");
    ASSERT_TRUE(shown(s, "Make this directory?")) << s.dump();
    press(s, {"y"});
    EXPECT_EQ(run("cat " + single_quoted(s.work() + "/new dir/one file")), "data");
    // A typed destination that is a file is refused.
    press(s, {"c"});
    type_line(s, "'one file'");
    EXPECT_TRUE(shown(s, "one file: No such file or directory")) << s.dump();
}

TEST(FileCommandsScreen, TreeFormsTakeTheDirectoryChosenInTheTree)
{
    session s(in_shell("printf first > a.txt && mkdir target"), settings());
    ASSERT_TRUE(start(s)) << s.dump();
    go_to(s, "a.txt");
    press(s, {"C"});
    ASSERT_TRUE(shown(s, "Tree=")) << s.dump();
    press(s, {"Down", "Enter"});
    EXPECT_EQ(run("cat " + single_quoted(s.work() + "/target/a.txt")), "first");

    run("printf second > " + single_quoted(s.work() + "/a.txt"));
    go_to(s, "a.txt");
    press(s, {"M"});
    ASSERT_TRUE(shown(s, "Tree=")) << s.dump();
    press(s, {"Down", "Enter"});
    ASSERT_TRUE(shown(s, "already exists.")) << s.dump();
    press(s, {"O"});
    EXPECT_EQ(run("cat " + single_quoted(s.work() + "/target/a.txt")), "second");
    EXPECT_NE(access((s.work() + "/a.txt").c_str(), F_OK), 0);

    // ESC in the tree: nothing happens.
    run("printf third > " + single_quoted(s.work() + "/b.txt"));
    press(s, {"C-l"});
    go_to(s, "b.txt");
    press(s, {"C"});
    ASSERT_TRUE(shown(s, "Tree=")) << s.dump();
    press(s, {"Escape"});
    EXPECT_NE(access((s.work() + "/target/b.txt").c_str(), F_OK), 0);
}

constexpr const char small_things[] =
    "printf mine > 'old name' && printf theirs > taken && printf x > 'del me' && "
    "mkdir -p 'a tree/sub' && printf y > 'a tree/sub/file' && mkdir kept && printf z > kept/precious && "
    "ln -s kept dirlink && printf a > attr.txt && chmod 644 attr.txt && "
    "mkdir -p stamps/inner && printf s > stamps/inner/f && ln -s inner stamps/link";

TEST(FileCommandsScreen, RenameMakeDirDeleteAndAttributes)
{
    session s(in_shell(small_things), settings());
    ASSERT_TRUE(start(s)) << s.dump();
    std::string work = s.work();

    // Make directory: three levels.
    press(s, {"k"});
    ASSERT_TRUE(shown(s, "Make directory:")) << s.dump();
    type_line(s, "one\\two\\three");
    struct stat st;
    EXPECT_EQ(stat((work + "/one/two/three").c_str(), &st), 0);

    // Rename: a taken name is refused and asked again; the cursor follows.
    go_to(s, "old name");
    press(s, {"r"});
    ASSERT_TRUE(shown(s, "New name: old name")) << s.dump();
    press(s, {"C-k"});
    type_line(s, "taken");
    ASSERT_TRUE(shown(s, "That name is already taken.")) << s.dump();
    press(s, {"Enter"});
    press(s, {"C-a", "C-k"});
    type_line(s, "new name");
    EXPECT_EQ(run("cat " + single_quoted(work + "/new name")), "mine");
    EXPECT_EQ(run("cat " + single_quoted(work + "/taken")), "theirs");
    EXPECT_NE(s.row(24).find("new name"), std::string::npos) << s.dump();

    // Delete a file, a tree, and a link to a directory (only the link).
    go_to(s, "del me");
    press(s, {"d"});
    ASSERT_TRUE(shown(s, "Delete [del me]?")) << s.dump();
    press(s, {"y"});
    EXPECT_NE(access((work + "/del me").c_str(), F_OK), 0);
    go_to(s, "a tree");
    press(s, {"D"});
    ASSERT_TRUE(shown(s, "Delete [a tree] with all it holds?")) << s.dump();
    press(s, {"y"});
    EXPECT_NE(access((work + "/a tree").c_str(), F_OK), 0);
    go_to(s, "dirlink");
    press(s, {"D"});
    ASSERT_TRUE(shown(s, "Delete [dirlink]?")) << s.dump();
    press(s, {"y"});
    EXPECT_NE(access((work + "/dirlink").c_str(), F_OK), 0);
    EXPECT_EQ(run("cat " + single_quoted(work + "/kept/precious")), "z");

    // Attributes of a file: owner write off, a new date and time.
    go_to(s, "attr.txt");
    press(s, {"a"});
    ASSERT_TRUE(shown(s, "Current")) << s.dump();
    press(s, {"Right", "Space", "d"});
    s.type("990101");
    s.type("123456");
    ASSERT_TRUE(shown(s, "-rw--     -r---")) << s.dump();
    ASSERT_TRUE(shown(s, "99-01-01")) << s.dump();
    ASSERT_TRUE(shown(s, "12:34:56")) << s.dump();
    press(s, {"Enter"});
    EXPECT_EQ(run("stat -c '%a %Y' " + single_quoted(work + "/attr.txt")), "444 915194096\n");

    // An impossible date is refused and edited again.
    press(s, {"a", "d"});
    s.type("131313");
    press(s, {"Enter"});
    ASSERT_TRUE(shown(s, "Invalid date or time.")) << s.dump();
    press(s, {"Enter"});
    ASSERT_TRUE(shown(s, "13-13-13")) << s.dump();
    press(s, {"Escape"});
    EXPECT_EQ(run("stat -c '%a %Y' " + single_quoted(work + "/attr.txt")), "444 915194096\n");

    // A tree's time stamps: every file and directory, the link left alone.
    std::string link_time = run("stat -c %Y " + single_quoted(work + "/stamps/link"));
    go_to(s, "stamps");
    press(s, {"A"});
    ASSERT_TRUE(shown(s, "Change the whole tree:")) << s.dump();
    press(s, {"T"});
    ASSERT_TRUE(shown(s, "Current")) << s.dump();
    s.type("000102");
    s.type("030405");
    press(s, {"Enter"});
    for (const char* path : {"stamps", "stamps/inner", "stamps/inner/f"})
        EXPECT_EQ(run("stat -c %Y " + single_quoted(work + "/" + path)), "946782245\n") << path;
    EXPECT_EQ(run("stat -c %Y " + single_quoted(work + "/stamps/link")), link_time);
}

}  // namespace
