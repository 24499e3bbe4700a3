// The engine on real trees: copies and moves compared with what `cp -a`
// makes of the same tree, a copy into its own subdirectory, the walk
// orders, the conflict answers, the write-protect menu, the destination
// prompt, interruption, a full disk, the progress bar, moves across host
// file systems.
#include "fixture.h"

#include <algorithm>
#include <functional>

#include "locale/catalog.h"

namespace {

using fileops_test::shell_quoted;
using fileops_test::run;
using fileops_test::tree_fixture;

// Shift JIS names: "テスト" and "表" (whose second byte is "\").
const char* const test_sjis = "\x83\x65\x83\x58\x83\x67";
// The trees are made through host calls, so the names in them are spelled in UTF-8.
const char* const test_utf8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
const char* const table_sjis = "\x95\x5C";
const char* const table_utf8 = "\xE8\xA1\xA8";

// The helpers work on host paths: a test builds a tree, takes a reference of it before the engine
// runs, and then compares the result by differences() for contents and link targets and by
// listing() for modes, sizes and times.
struct Engine : tree_fixture {
    // A tree with the awkward things a real disk holds.  Times are set
    // last, directories after their contents.
    void make_awkward_tree(const std::string& top, bool with_fifo)
    {
        // make() creates a single level, so each directory has to come before what lies in it.
        make(top + "/");
        make(top + "/a file with blanks.txt", "blanks");
        make(top + "/" + test_utf8, "katakana name");
        make(top + "/" + table_utf8 + "/");
        make(top + "/" + table_utf8 + "/inside " + table_utf8, "second byte is a backslash");
        make(top + "/sub dir/");
        make(top + "/sub dir/deep/");
        make(top + "/sub dir/deep/leaf", std::string(300000, 'L'));
        make(top + "/sub dir/empty/");
        // make() sets the mode after writing, so the content gets in although the file ends up
        // without any write bit.
        make(top + "/read only.txt", "do not touch", 0444);
        make(top + "/locked/");
        make(top + "/locked/kept", "in a read-only directory");
        // Both names share one inode, so the time stamped on the first further down holds for this
        // one too.
        ASSERT_EQ(link(at(top + "/a file with blanks.txt").c_str(), at(top + "/hard link").c_str()), 0);
        ASSERT_EQ(symlink("a file with blanks.txt", at(top + "/file link").c_str()), 0);
        ASSERT_EQ(symlink("sub dir", at(top + "/dir link").c_str()), 0);
        // This link leads back to the top of the tree: a walk that followed it would go round
        // without end.
        ASSERT_EQ(symlink("..", at(top + "/sub dir/up").c_str()), 0);
        // The two links point at each other, so neither can be resolved; they can be copied only
        // as links, by their text.
        ASSERT_EQ(symlink("loop two", at(top + "/loop one").c_str()), 0);
        ASSERT_EQ(symlink("loop one", at(top + "/loop two").c_str()), 0);
        if (with_fifo) {
            ASSERT_EQ(mkfifo(at(top + "/pipe").c_str(), 0644), 0);
        }
        const char* files[] = {"a file with blanks.txt", "read only.txt", "sub dir/deep/leaf", "locked/kept"};
        // Each stamped entry gets its own time, an hour after the one before: the first file has
        // 1300003600, the second 1300007200. A time that lands on the wrong entry therefore shows
        // in the listing.
        time_t when = 1300000000;
        for (const char* f : files)
            stamp(top + "/" + f, when += 3600);
        stamp(top + "/" + test_utf8, when += 3600);
        stamp(top + "/" + table_utf8 + "/inside " + table_utf8, when += 3600);
        const char* dirs[] = {"sub dir/deep", "sub dir/empty", "sub dir", "locked"};
        for (const char* d : dirs)
            stamp(top + "/" + d, when += 3600);
        stamp(top + "/" + table_utf8, when += 3600);
        // The write bits go last, since an ordinary user could not make the file inside after
        // that. A chmod leaves the modification time stamped above alone.
        ASSERT_EQ(chmod(at(top + "/locked").c_str(), 0555), 0);
        stamp(top, when += 3600);
    }

    // `cp -a` of a host tree, for comparison.
    std::string reference(const std::string& top)
    {
        // The reference lies beside the place where a tree moved to drive E: arrives, so its name
        // must differ from the trees the tests move.
        std::string ref = shm + "/reference";
        // An old reference has to go first: cp would put the tree inside an existing directory,
        // not in its place.
        run("rm -rf " + shell_quoted(ref) + " && cp -a " + shell_quoted(at(top)) + " " + shell_quoted(ref));
        return ref;
    }

    // Empty when the trees agree. diff ends with a nonzero status on a difference or an error, and
    // run() appends that status, so even a failure without text gives a non-empty result. Modes
    // and times are not compared here.
    std::string differences(const std::string& a, const std::string& b)
    {
        return run("diff -r --no-dereference " + shell_quoted(a) + " " + shell_quoted(b) + " 2>&1");
    }

    // Gives one element for each time the message was shown without an error text, so a caller can
    // check that it came exactly once or not at all.
    std::vector<std::string> completions(int message) const
    {
        std::vector<std::string> found;
        for (const std::string& w : ui->warnings)
            if (w == get_message(message))
                found.push_back(w);
        return found;
    }
};

TEST_F(Engine, TreeCopyMatchesCpAndSkipsThePipe)
{
    make_awkward_tree("src", true);
    std::string ref = reference("src");
    // cp -a copies the pipe, the engine is expected to refuse it. Removing it changes the time of
    // the reference's top directory, which listing() leaves out by starting one level down.
    run("rm -f " + shell_quoted(ref + "/pipe"));
    // A copy is always writable by its owner.
    run("find " + shell_quoted(ref) + " -type f -exec chmod u+w {} +");
    dir_window w = window_of({"..", "src"}, 1);
    // The null destination below makes the engine ask for one, and this is the answer.
    ui->lines = {std::string("dst")};
    ui->yes_no = {1};  // make the missing destination
    EXPECT_EQ(copy_marked_or_tree(w, nullptr, 0), handler_reread);

    EXPECT_EQ(differences(ref, root + "/dst/src"), "");
    EXPECT_EQ(listing(root + "/dst/src"), listing(ref));
    // The two lookups guard against a reference that is itself wrong: the directory keeps 555, and
    // the read-only file shows 644 after the chmod above, with the 12 bytes of its text.
    EXPECT_NE(listing(ref).find("locked d 555 "), std::string::npos) << listing(ref);
    EXPECT_NE(listing(ref).find("read only.txt f 644 12 "), std::string::npos) << listing(ref);
    // The pipe gives one warning and does not stop the copy, which still reaches its end message.
    std::vector<std::string> expected = {"src\\pipe: Invalid argument", get_message(59)};
    EXPECT_EQ(ui->warnings, expected);
    EXPECT_EQ(w.cursor, 1);
    // The source is as it was.
    EXPECT_EQ(read("src/read only.txt"), "do not touch");
    EXPECT_TRUE(S_ISFIFO(status("src/pipe").st_mode));
}

TEST_F(Engine, CopyIntoItsOwnSubdirectoryCopiesTheTreeOnce)
{
    make("A/");
    make("A/top", "t");
    make("A/SUB/");
    make("A/SUB/below", "b");
    make("A/SUB/more/");
    make("A/SUB/more/deepest", "d");
    // The times go from the inside out. Making the copy inside SUB changes the time of the
    // source's SUB, yet the copied SUB must still show 1200003600 as the reference does.
    stamp("A/SUB/more", 1200000000);
    stamp("A/SUB", 1200003600);
    stamp("A", 1200007200);
    // Taken before the copy, so the reference holds the tree without any copy in it.
    std::string ref = reference("A");
    dir_window w = window_of({"A"}, 0);
    EXPECT_EQ(copy_marked_or_tree(w, "A\\SUB", 0), handler_reread);
    EXPECT_EQ(listing(root + "/A/SUB/A"), listing(ref));
    // The copied SUB is there with its own contents, but the new A must not be copied into itself
    // once more.
    EXPECT_FALSE(exists("A/SUB/A/SUB/A"));
    std::vector<std::string> expected = {get_message(59)};
    EXPECT_EQ(ui->warnings, expected);
}

// Records the calls of a walk.
std::vector<std::string> walk_record;
// The walk's actions are plain functions with no argument for the caller's data, so the three
// recorders share one global list. The first character tells the calls apart: f for a file, + for
// entering a directory, - for leaving it. Returning action_done lets the walk go on.
int record_file(const char* path, const fs::file_status*)
{
    walk_record.push_back(std::string("f ") + path);
    return action_done;
}
int record_enter(const char* path, const fs::file_status*)
{
    walk_record.push_back(std::string("+ ") + path);
    return action_done;
}
int record_leave(const char* path, const fs::file_status*)
{
    walk_record.push_back(std::string("- ") + path);
    return action_done;
}

TEST_F(Engine, WalkOrders)
{
    make("T/");
    make("T/x");
    make("T/S1/");
    make("T/S1/y");
    make("T/S1/S2/");
    make("T/S1/S2/z");
    // The link points to a directory, T, but has to arrive as a file call: a walk going through it
    // would never end.
    ASSERT_EQ(symlink("..", at("T/S1/back").c_str()), 0);
    // Each row gives an order, which directory actions are passed, and the exact calls expected.
    // walk_depth goes into S2 before it handles the files of S1; walk_listed finishes S1, its
    // leave call included, before it enters S2, although S2 lies inside it. In both, the file x of
    // the top directory comes after the subdirectories.
    struct row {
        int order;
        bool enter, leave;
        std::vector<std::string> calls;
    } rows[] = {
        {walk_depth, true, true,
         {"+ T", "+ T\\S1", "+ T\\S1\\S2", "f T\\S1\\S2\\z", "- T\\S1\\S2", "f T\\S1\\back", "f T\\S1\\y", "- T\\S1",
          "f T\\x", "- T"}},
        {walk_listed, true, true,
         {"+ T", "+ T\\S1", "f T\\S1\\back", "f T\\S1\\y", "- T\\S1", "+ T\\S1\\S2", "f T\\S1\\S2\\z", "- T\\S1\\S2",
          "f T\\x", "- T"}},
        {walk_no_enter, false, true,
         {"f T\\S1\\S2\\z", "- T\\S1\\S2", "f T\\S1\\back", "f T\\S1\\y", "- T\\S1", "f T\\x", "- T"}},
        {walk_depth, false, false, {"f T\\x"}},  // no enter nor leave action: the files only
    };
    for (const row& r : rows) {
        walk_record.clear();
        ui->warnings.clear();
        // An action that the row leaves out is passed as null. The last argument is the message
        // expected once at the end.
        int result = walk_tree("T", record_file, r.enter ? record_enter : nullptr, r.leave ? record_leave : nullptr,
                               r.order, 59);
        EXPECT_EQ(result, action_done);
        // Files within one directory come in listing order: compare them sorted per run.
        std::vector<std::string> got = walk_record;
        // One pass over neighbours is enough, as no directory here holds more than two files. A
        // listing that gives y before back is put right: both have their last backslash at index
        // 6. Only its position is compared, so files of different depth are never exchanged.
        for (std::size_t i = 0; i + 1 < got.size(); ++i)
            if (got[i][0] == 'f' && got[i + 1][0] == 'f' && got[i] > got[i + 1] &&
                got[i].rfind('\\') == got[i + 1].rfind('\\'))
                std::swap(got[i], got[i + 1]);
        EXPECT_EQ(got, r.calls) << r.order;
        EXPECT_EQ(completions(59).size(), 1u) << r.order;
    }
    // The top directory itself is not in the result, nor is the link back. With 0 the search goes
    // all the way down, with 1 it stops at the direct subdirectories.
    std::vector<std::string> all = collect_subdirectories("T", 0);
    EXPECT_EQ(all, (std::vector<std::string>{"T\\S1", "T\\S1\\S2"}));
    EXPECT_EQ(collect_subdirectories("T", 1), (std::vector<std::string>{"T\\S1"}));
}

// Three marked files; the destination holds b and c already.
struct conflict_row {
    const char* name;
    // One entry for each menu shown. A policy is answered once and covers both b and c, while ESC
    // settles one file, so that row needs it twice.
    std::vector<int> menu;
    // Answers to the text prompts, in order. In the rename row b becomes b2, and the empty answer
    // leaves c uncopied.
    std::vector<std::optional<std::string>> lines;
    std::vector<int> yes_no;
    // The next three are the contents expected in the destination afterwards, for the files of the
    // same name.
    const char* a;
    const char* b;
    const char* c;
    const char* extra;  // another file expected in the destination, "name=content"
    // Whether the end message 59 is expected; a copy broken off must not show it.
    bool completed;
};

TEST_F(Engine, ConflictAnswers)
{
    using fake_ui::escape;
    using fake_ui::other_key;
    // The forward row needs the most answers: two menus, the directory for the displaced files,
    // and a yes to making that directory.
    conflict_row rows[] = {
        {"overwrite", {policy_overwrite}, {}, {}, "new a", "new b", "new c", nullptr, true},
        {"skip", {policy_skip}, {}, {}, "new a", "old b", "old c", nullptr, true},
        // b is newer than its target, c older: only b is copied.
        {"update", {policy_update}, {}, {}, "new a", "new b", "old c", nullptr, true},
        {"rename", {policy_rename}, {std::string("b2"), std::string("")}, {}, "new a", "old b", "old c", "b2=new b", true},
        {"forward", {policy_forward_update, policy_forward_overwrite}, {std::string("d:\\fwd")}, {1}, "new a", "new b",
         "new c", nullptr, true},
        {"escape skips that file only", {escape, escape}, {}, {}, "new a", "old b", "old c", nullptr, true},
        {"another key aborts", {other_key}, {}, {}, "new a", "old b", "old c", nullptr, false},
    };
    for (const conflict_row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from fresh trees. The forward directory goes too, or the question
        // whether to make it would not be asked and its scripted answer would be left over.
        run("rm -rf " + shell_quoted(at("src")) + " " + shell_quoted(at("dst")) + " " + shell_quoted(at("fwd")));
        make("src/");
        make("dst/");
        make("src/a", "new a");
        make("src/b", "new b");
        make("src/c", "new c");
        make("dst/b", "old b");
        make("dst/c", "old c");
        // For b the source is newer, 2000000000 against 1900000000, and for c it is older,
        // 1800000000 against 1900000000. The update row depends on exactly this.
        stamp("src/b", 2000000000);
        stamp("dst/b", 1900000000);
        stamp("src/c", 1800000000);
        stamp("dst/c", 1900000000);
        // The window holds bare names, which window_of() and the engine look up in the current
        // directory, so this must come before both.
        ASSERT_EQ(fs::chdir("d:\\src"), 0);
        dir_window w = window_of({"a", "b", "c"}, 0, {"a", "b", "c"});
        ui->menu.assign(r.menu.begin(), r.menu.end());
        ui->lines.assign(r.lines.begin(), r.lines.end());
        ui->yes_no.assign(r.yes_no.begin(), r.yes_no.end());
        ui->menus.clear();
        ui->warnings.clear();
        EXPECT_EQ(copy_marked_or_tree(w, "d:\\dst", 0), handler_reread);
        // Leaves src again, because the next row deletes it and the checks of that row begin from
        // the drive's root.
        ASSERT_EQ(fs::chdir("d:\\"), 0);
        EXPECT_EQ(read("dst/a"), r.a);
        EXPECT_EQ(read("dst/b"), r.b);
        EXPECT_EQ(read("dst/c"), r.c);
        if (r.extra) {
            std::string extra = r.extra;
            // The text is split at the first equals sign: "b2=new b" gives the file b2 with the
            // content "new b".
            std::size_t eq = extra.find('=');
            EXPECT_EQ(read("dst/" + extra.substr(0, eq)), extra.substr(eq + 1));
        }
        // Unused answers mean that the engine asked less than expected; a question too many
        // already fails in the scripted dialogs.
        EXPECT_TRUE(ui->menu.empty());
        EXPECT_TRUE(ui->lines.empty());
        EXPECT_EQ(completions(59).size(), r.completed ? 1u : 0u);
        if (std::string(r.name) == "forward") {
            // The displaced targets wait under the forward directory.
            EXPECT_EQ(read("fwd/b"), "old b");
            EXPECT_EQ(read("fwd/c"), "old c");
        }
    }
}

// What another program does while a copy runs: called at every interrupt
// check (the walk makes one before each file), ahead of the scripted one.
std::function<void()> meanwhile;
// The check that check_after_meanwhile() passes on to, so the scripted count of checks and
// interrupts still works.
int (*scripted_check)() = nullptr;
int check_after_meanwhile()
{
    if (meanwhile)
        meanwhile();
    return scripted_check();
}
// Wraps the check hook on the first call of a test; later calls only exchange the action. Wrapping
// twice would make scripted_check point to the wrapper itself, which would then call itself
// without end.
void install_meanwhile(std::function<void()> action)
{
    meanwhile = std::move(action);
    if (fileops_ui.check_interrupt != check_after_meanwhile) {
        scripted_check = fileops_ui.check_interrupt;
        fileops_ui.check_interrupt = check_after_meanwhile;
    }
}

// Another program puts names into the directory the copy has just made,
// before anything is copied into it (files, a link, a directory); the copy
// takes no look there, and still treats them as conflicts.
TEST_F(Engine, NamesAnotherProgramTakesInADirectoryTheCopyMadeAreConflicts)
{
    struct row {
        const char* name;
        int answer;  // asked once, then the policy for the rest
        const char* b;
        // Whether the name l is the copied link afterwards, or still the other program's plain
        // file.
        bool l_is_link;
    } rows[] = {
        {"skip keeps theirs", policy_skip, "theirs", false},
        {"overwrite replaces theirs", policy_overwrite, "new b", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        run("rm -rf " + shell_quoted(at("tree")) + " " + shell_quoted(at("dst")));
        make("tree/");
        make("tree/a", "new a");
        make("tree/b", "new b");
        ASSERT_EQ(symlink("a", at("tree/l").c_str()), 0);
        make("tree/sub/");
        make("tree/sub/s", "new s");
        make("dst/");
        std::string made = at("dst/tree");
        // The action runs at every check but must act only once, and not before the copy has made
        // its directory.
        bool done = false;
        install_meanwhile([&] {
            if (done || !exists("dst/tree"))
                return;
            done = true;
            // The mode 700 differs from the 755 of the source's sub, so the check at the end of
            // the row can tell whose mode was kept.
            run("printf theirs > " + shell_quoted(made + "/b") + "; printf theirs > " + shell_quoted(made + "/l") +
                "; mkdir -m 700 " + shell_quoted(made + "/sub"));
        });
        dir_window w = window_of({"tree"}, 0);
        // A single answer for two conflicts, b and l: the policy has to hold for the link as well
        // as for the file.
        ui->menu = {r.answer};
        ui->menus.clear();
        EXPECT_EQ(copy_marked_or_tree(w, "dst", 0), handler_reread);
        // The action refers to local variables of this row, so it is taken out before they go out
        // of scope.
        meanwhile = nullptr;
        EXPECT_TRUE(done);
        // The existing directory sub must not bring up a menu of its own.
        EXPECT_EQ(ui->menus.size(), 1u);
        EXPECT_TRUE(ui->menu.empty());
        EXPECT_EQ(read("dst/tree/a"), "new a");
        EXPECT_EQ(read("dst/tree/b"), r.b);
        // status() does not follow links, so this looks at the name itself and not at its target.
        EXPECT_EQ(S_ISLNK(status("dst/tree/l").st_mode), r.l_is_link);
        if (!r.l_is_link) {
            EXPECT_EQ(read("dst/tree/l"), "theirs");
        }
        // Their directory is merged into, and keeps its own mode.
        EXPECT_EQ(read("dst/tree/sub/s"), "new s");
        EXPECT_EQ(status("dst/tree/sub").st_mode & 07777, 0700u);
    }

    // Unpacking into a directory replaces what stands there, what another
    // program put there meanwhile too.
    make("work/");
    make("work/d/");
    make("work/d/y", "ours");
    make("out/");
    // No answers are scripted for this part, so a menu about the file in the way would fail the
    // test.
    bool done = false;
    install_meanwhile([&] {
        if (done || !exists("out/d"))
            return;
        done = true;
        run("printf theirs > " + shell_quoted(at("out/d/y")));
    });
    ASSERT_EQ(fs::chdir("d:\\work"), 0);
    EXPECT_EQ(copy_tree_into("d:\\out"), action_done);
    ASSERT_EQ(fs::chdir("d:\\"), 0);
    meanwhile = nullptr;
    EXPECT_TRUE(done);
    EXPECT_EQ(read("out/d/y"), "ours");
}

TEST_F(Engine, CopyIntoTheCurrentDirectoryAsksANewNameForEachFile)
{
    make("a", "A");
    make("b", "B");
    dir_window w = window_of({"a", "b"}, 0, {"a", "b"});
    // The first file gets a new name, and the empty answer leaves the second one uncopied.
    ui->lines = {std::string("a.bak"), std::string("")};
    EXPECT_EQ(copy_marked_or_tree(w, ".", 0), handler_reread);
    EXPECT_EQ(read("a.bak"), "A");
    EXPECT_EQ(ui->prompts.size(), 2u);
    EXPECT_TRUE(ui->menus.empty());
    // The whole directory is compared, so a stray file left by the skipped copy would show.
    EXPECT_EQ(run("ls " + shell_quoted(root)), "a\na.bak\nb\n");
}

TEST_F(Engine, PreCopyMenuAsksOnceBeforeTheWork)
{
    config.precopymenu = 1;
    make("src/");
    make("src/a", "new");
    make("dst/");
    // This file is in nobody's way, as the copy goes to dst/src/a. The one menu counted below can
    // therefore come only from the setting.
    make("dst/a", "old");
    dir_window w = window_of({"src"}, 0);
    ui->menu = {policy_overwrite};
    EXPECT_EQ(copy_marked_or_tree(w, "dst", 0), handler_reread);
    EXPECT_EQ(ui->menus.size(), 1u);
    EXPECT_EQ(read("dst/src/a"), "new");
}

TEST_F(Engine, InterruptStopsBetweenFilesAndInsideACopy)
{
    make("a", "1");
    make("b", "2");
    make("c", "3");
    make("dst/");
    dir_window w = window_of({"a", "b", "c"}, 0, {"a", "b", "c"});
    ui->interrupt_at = 2;  // before the second file
    EXPECT_EQ(copy_marked_or_tree(w, "dst", 0), handler_reread);
    EXPECT_TRUE(exists("dst/a"));
    EXPECT_FALSE(exists("dst/b"));
    EXPECT_FALSE(exists("dst/c"));
    EXPECT_TRUE(completions(59).empty());

    // In a tree: the walk checks before the directory and before the file,
    // the copy every few blocks.
    make("tree/");
    make("tree/big", std::string(4 << 20, 'b'));
    dir_window t = window_of({"tree"}, 0);
    // The count runs on from the first copy and is compared with interrupt_at, so it has to start
    // again from 0.
    ui->interrupt_checks = 0;
    // Check 1 comes before the directory, check 2 before the file, and check 3 falls inside the
    // copy of the 4 MB file.
    ui->interrupt_at = 3;
    ui->warnings.clear();
    EXPECT_EQ(copy_marked_or_tree(t, "dst", 0), handler_reread);
    EXPECT_TRUE(exists("dst/tree"));
    // The half-written target must be gone, while the source keeps its full size.
    EXPECT_FALSE(exists("dst/tree/big"));
    EXPECT_EQ(read("tree/big").size(), 4u << 20);
    EXPECT_TRUE(ui->warnings.empty());
}

TEST_F(Engine, FullDiskInTheMiddleOfACopyAsksToRetry)
{
    make("src/");
    make("src/one", std::string(1 << 20, '1'));
    make("src/two", std::string(1 << 20, '2'));
    make("dst/");
    dir_window w = window_of({"src"}, 0);
    // One yes is scripted, so the full disk may be asked about only once for the two files.
    ui->yes_no = {1};
    host::inject_failure(3, ENOSPC, "write");
    EXPECT_EQ(copy_marked_or_tree(w, "dst", 0), handler_reread);
    EXPECT_EQ(ui->prompts.size(), 1u);
    EXPECT_EQ(ui->prompts[0], get_message(52));
    EXPECT_EQ(read("dst/src/one"), read("src/one"));
    EXPECT_EQ(read("dst/src/two"), read("src/two"));
    std::vector<std::string> expected = {get_message(57), get_message(59)};
    EXPECT_EQ(ui->warnings, expected);

    // Refusing the retry: that file fails with "No space left on device"
    // and leaves nothing; the others are copied.
    run("rm -rf " + shell_quoted(at("dst/src")));
    ui->yes_no = {0};
    ui->warnings.clear();
    ui->prompts.clear();
    host::inject_failure(1, ENOSPC, "write");
    EXPECT_EQ(copy_marked_or_tree(w, "dst", 0), handler_reread);
    // The order in which the directory lists the two files is not fixed, so the test counts the
    // survivors and does not name the one that failed.
    int copied = exists("dst/src/one") + exists("dst/src/two");
    EXPECT_EQ(copied, 1);
    // Stops the test here if the list is shorter, as the next line reads its first element.
    ASSERT_EQ(ui->warnings.size(), 2u);
    EXPECT_NE(ui->warnings[0].find(": No space left on device"), std::string::npos);
}

TEST_F(Engine, DestinationPrompt)
{
    make("f", "x");
    make("plain", "not a directory");
    struct row {
        const char* name;
        std::optional<std::string> typed;
        // The yes for x\y does not help, because only the last level of a path is made and x is
        // missing too.
        std::vector<int> yes_no;
        int result;
        // The copied file to look for; when null, the directory "new" must not exist.
        const char* made;
        std::vector<std::string> warnings;
    } rows[] = {
        {"cancelled", std::nullopt, {}, handler_cursor, nullptr, {}},
        {"missing, not made", std::string("new"), {0}, handler_cursor, nullptr, {}},
        {"a file", std::string("plain"), {}, handler_cursor, nullptr, {"plain: No such file or directory"}},
        {"two levels missing", std::string("x\\y"), {1}, handler_cursor, nullptr,
         {"x\\y: No such file or directory"}},
        {"missing, made", std::string("new"), {1}, handler_reread, "new/f", {}},
    };
    // Nothing is cleaned up between rows, so the row that makes "new" has to be the last: the
    // others check that it is absent.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        dir_window w = window_of({"f"}, 0);
        ui->lines = {r.typed};
        ui->yes_no.assign(r.yes_no.begin(), r.yes_no.end());
        ui->warnings.clear();
        EXPECT_EQ(copy_marked_or_tree(w, nullptr, 0), r.result);
        EXPECT_TRUE(ui->yes_no.empty());
        if (r.made) {
            EXPECT_EQ(read(r.made), "x");
        } else {
            EXPECT_FALSE(exists("new"));
        }
        // The last row expects no warnings at all, so copying the single unmarked file under the
        // cursor shows no end message.
        EXPECT_EQ(ui->warnings, r.warnings);
    }
}

TEST_F(Engine, ProgressBarCountsFilesAndEndsFull)
{
    config.progressbar = 1;
    make("a");
    make("b");
    make("c");
    make("dst/");
    dir_window w = window_of({"a", "b", "c"}, 0, {"a", "b", "c"});
    EXPECT_EQ(copy_marked_or_tree(w, "dst", 0), handler_reread);
    // Empty files still move the bar, 32 units each, up to the full width.
    ASSERT_FALSE(ui->cells.empty());
    // Equal neighbours are allowed, but the bar must never go back.
    EXPECT_TRUE(std::is_sorted(ui->cells.begin(), ui->cells.end()));
    EXPECT_GT(ui->cells.size(), 2u);
    // The fixture sets 80 columns, so the last draw has to reach 79.
    EXPECT_EQ(ui->cells.back(), n_columns - 1);

    // An interrupted first pass: no bar at all.
    ui->cells.clear();
    ui->interrupt_checks = 0;
    // The scripted interrupt is reported once only. It ends the first pass, and the checks of the
    // copy proper find none, so all files still arrive.
    ui->interrupt_at = 1;
    // An empty destination again, or the files of the first copy would bring up conflict menus.
    run("rm -rf " + shell_quoted(at("dst")) + " && mkdir " + shell_quoted(at("dst")));
    EXPECT_EQ(copy_marked_or_tree(w, "dst", 0), handler_reread);
    EXPECT_TRUE(ui->cells.empty());
    EXPECT_TRUE(exists("dst/c"));
}

TEST_F(Engine, MoveTreeAcrossDrivesMatchesCp)
{
    make_awkward_tree("src", false);
    // Taken first, since the source is gone after the move. Unlike in the copy test no write bit
    // is added: a moved read-only file keeps its mode 444.
    std::string ref = reference("src");
    // No file zz exists; the entry only gives the cursor a place to go, as it is expected on the
    // next entry once src has left.
    dir_window w = window_of({"src", "zz"}, 0);
    EXPECT_EQ(move_marked_or_tree(w, "e:\\", 0), handler_reread);
    EXPECT_FALSE(exists("src"));
    EXPECT_EQ(differences(ref, shm + "/src"), "");
    EXPECT_EQ(listing(shm + "/src"), listing(ref));
    std::vector<std::string> expected = {get_message(61)};
    EXPECT_EQ(ui->warnings, expected);
    EXPECT_EQ(w.cursor, 1);
}

TEST_F(Engine, MoveOnOneDriveAcrossHostFileSystemsCopiesAndRemoves)
{
    make_awkward_tree("src", false);
    std::string ref = reference("src");
    // Drive C: is the host root: the work directory and /dev/shm both lie on it.
    std::string here = "c:" + root;
    std::string there = "c:" + shm;
    // Turns host paths into paths of drive C:, so /dev/shm/x becomes c:\dev\shm\x.
    for (std::string* p : {&here, &there})
        std::replace(p->begin(), p->end(), '/', '\\');
    ASSERT_EQ(fs::chdir(here.c_str()), 0);
    dir_window w = window_of({"src"}, 0);
    // The drive letter is the same on both sides, but a host rename cannot cross file systems, so
    // the tree has to be copied and then removed.
    EXPECT_EQ(move_marked_or_tree(w, there.c_str(), 0), handler_reread);
    EXPECT_FALSE(exists("src"));
    EXPECT_EQ(listing(shm + "/src"), listing(ref));
    EXPECT_EQ(differences(ref, shm + "/src"), "");
    // Not even the end message of a move between drives is expected here. The text after the check
    // is evaluated only when it fails, so an empty list is never indexed.
    EXPECT_TRUE(ui->warnings.empty()) << ui->warnings[0];
}

TEST_F(Engine, MoveWithinAFileSystemRenamesTheDirectoryWhole)
{
    make("dir/");
    make("dir/f", "x");
    make("dst/");
    // Noted before the move: the same inode number afterwards shows a rename, where a copy would
    // have made a new directory.
    ino_t inode = status("dir").st_ino;
    dir_window w = window_of({"dir", "dst"}, 0);
    EXPECT_EQ(move_marked_or_tree(w, "dst", 0), handler_reread);
    EXPECT_EQ(status("dst/dir").st_ino, inode);
    EXPECT_EQ(read("dst/dir/f"), "x");

    // The current directory as destination: nothing happens, nothing is said.
    dir_window again = window_of({"dst"}, 0);
    EXPECT_EQ(move_marked_or_tree(again, ".", 0), handler_cursor);
    EXPECT_TRUE(exists("dst/dir/f"));
    EXPECT_TRUE(ui->warnings.empty());

    // Into itself: refused.
    EXPECT_EQ(move_marked_or_tree(again, "dst\\dir", 0), handler_reread);
    EXPECT_EQ(ui->warnings, (std::vector<std::string>{"dst: Invalid argument"}));
    EXPECT_TRUE(exists("dst/dir/f"));
}

TEST_F(Engine, MoveIntoAnExistingDirectoryMergesFileByFile)
{
    make("m/");
    make("m/new", "n");
    make("m/same", "from the source");
    make("dst/");
    make("dst/m/");
    make("dst/m/old", "o");
    make("dst/m/same", "in the target");
    dir_window w = window_of({"m"}, 0);
    // Only "same" is in conflict. The directory m exists on both sides and is merged without a
    // question, which keeps "old" in place.
    ui->menu = {policy_overwrite};
    EXPECT_EQ(move_marked_or_tree(w, "dst", 0), handler_reread);
    EXPECT_FALSE(exists("m"));
    EXPECT_EQ(read("dst/m/new"), "n");
    EXPECT_EQ(read("dst/m/old"), "o");
    EXPECT_EQ(read("dst/m/same"), "from the source");
}

// As root, access(2) grants writing everywhere: files without the owner's
// write bit are refused here as they are for a user.
int access_as_user(const char* path, int how)
{
    struct stat st;
    // Follows links as access(2) does, and leaves errno as stat set it.
    if (::stat(path, &st) != 0)
        return -1;
    if ((how & W_OK) && !(st.st_mode & 0200)) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

TEST_F(Engine, WriteProtectMenuOnDelete)
{
    // The files a and b are read-only and c is writable; a_left and b_left tell which survive, and
    // menus how often the user is asked.
    struct row {
        const char* name;
        std::vector<int> menu;
        bool a_left, b_left;
        std::size_t menus;
    } rows[] = {
        {"skip all", {protect_skip_all}, true, true, 1},
        {"all", {protect_all}, false, false, 1},
        {"skip this one, then yes", {-1, 0}, true, false, 2},
        {"escape skips this one", {fake_ui::escape, 0}, true, false, 2},
    };
    // Stays in force for all rows; the fixture's TearDown puts the real services back.
    host::services.access = access_as_user;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        make("a", "", 0444);
        make("b", "", 0444);
        make("c", "");
        dir_window w = window_of({"a", "b", "c"}, 0, {"a", "b", "c"});
        ui->menu.assign(r.menu.begin(), r.menu.end());
        ui->menus.clear();
        // Each row expects its menu anew, so an answer for all files must not last into the next
        // row.
        ASSERT_EQ(prepare_for_delete(w, false, 3), 0);
        apply_to_marked(w, delete_one, 0);
        EXPECT_EQ(exists("a"), r.a_left);
        EXPECT_EQ(exists("b"), r.b_left);
        // The writable file goes in every row, whatever was answered for the others.
        EXPECT_FALSE(exists("c"));
        EXPECT_EQ(ui->menus.size(), r.menus);
        EXPECT_TRUE(ui->warnings.empty());
        // Removes the files a row has left, since an ordinary user could not open a read-only one
        // again to rewrite it.
        run("rm -f " + shell_quoted(at("a")) + " " + shell_quoted(at("b")));
    }
}

TEST_F(Engine, DeleteTreeRemovesLinksNotWhatTheyPointTo)
{
    make("keep/");
    make("keep/precious", "p");
    make("gone/");
    make("gone/ro", "", 0444);
    make("gone/sub/");
    make("gone/sub/f");
    // The target is relative to gone/sub, so two levels up and then keep. Following the link would
    // delete the precious file.
    ASSERT_EQ(symlink("../../keep", at("gone/sub/link").c_str()), 0);
    dir_window w = window_of({"gone"}, 0);
    ASSERT_EQ(prepare_for_delete(w, true, 1), 0);
    // In this order a directory's leave action comes after everything in it, so delete_leave_dir
    // finds it empty.
    EXPECT_EQ(walk_tree("gone", delete_one, nullptr, delete_leave_dir, walk_no_enter, 0), action_done);
    EXPECT_FALSE(exists("gone"));
    EXPECT_EQ(read("keep/precious"), "p");
}

TEST_F(Engine, CopyTreeIntoADirectory)
{
    make("work/");
    make("work/x", "x");
    make("work/d/");
    // Mode and time differ from what a newly made file would get, so the checks below show that
    // both were carried over.
    make("work/d/y", "y", 0600);
    stamp("work/d/y", 1111111111);
    make("out/");
    // The file has to give way to the directory, and without a question, as no answer is scripted.
    make("out/d", "a file standing where a directory goes");
    ASSERT_EQ(fs::chdir("d:\\work"), 0);
    EXPECT_EQ(copy_tree_into("d:\\out"), action_done);
    ASSERT_EQ(fs::chdir("d:\\"), 0);
    EXPECT_EQ(read("out/x"), "x");
    EXPECT_EQ(read("out/d/y"), "y");
    EXPECT_EQ(status("out/d/y").st_mode & 07777, 0600u);
    EXPECT_EQ(status("out/d/y").st_mtime, 1111111111);
}

}  // namespace
