// The file commands on a real directory (drive D: is a temporary host
// directory) with the questions answered by a script: rename (taken names,
// the asking loop, a name that appears at the last moment, a change of
// letter case, a move into another directory), delete (the cursor after it,
// a link to a directory, a tree), make directory, the find filter, the
// search in the tree below, the attribute commands' refusals, and typed
// destinations expanded like shell words.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/errors.h"
#include "base/program.h"
#include "browser/dir_list.h"
#include "browser/screen.h"
#include "commands/commands.h"
#include "commands/file_commands.h"
#include "config/config.h"
#include "fileops/engine.h"
#include "fs/directory.h"
#include "fs/log.h"
#include "fs/paths.h"
#include "fs/raw_ops.h"
#include "host/drives.h"
#include "host/names.h"
#include "host/services.h"
#include "locale/catalog.h"
#include "term/terminal.h"

namespace {

// ---- the scripted dialogs ----

struct script {
    std::deque<std::optional<std::string>> lines;  // input_line answers; nullopt cancels
    // Answers for fake_yes_no, taken from the front: 1 is yes, 0 is no.
    std::deque<int> yes_no;
    std::deque<int> menu;  // values; -1 ESC
    // This and the following vectors record what the command showed, in order, so a test can also
    // check that nothing was asked.
    std::vector<std::string> prompts;
    std::vector<std::string> initial_texts;
    std::vector<std::string> questions;
    std::vector<std::string> warnings;
    int beeps = 0;
};
// The hooks are plain function pointers with no argument for a context, so the answers and the
// record have to be global.
script ui;

// The prompt is recorded before the answer is looked up. A prompt the script does not expect fails
// the test but returns a cancel, so a command that asks in a loop still comes to an end. The
// answer is handed out as a heap copy because the popped string ends with this call.
char* fake_input(const char* prompt, bool, int, const char* initial, int)
{
    ui.prompts.push_back(prompt ? prompt : "");
    ui.initial_texts.push_back(initial ? initial : "");
    if (ui.lines.empty()) {
        ADD_FAILURE() << "unexpected prompt: " << (prompt ? prompt : "");
        return nullptr;
    }
    std::optional<std::string> answer = ui.lines.front();
    ui.lines.pop_front();
    return answer ? checked_strdup(answer->c_str()) : nullptr;
}

// A question without a scripted answer fails the test and is answered no, so nothing is deleted or
// made by accident.
int fake_yes_no(const char* question)
{
    ui.questions.push_back(question ? question : "");
    if (ui.yes_no.empty()) {
        ADD_FAILURE() << "unexpected question: " << (question ? question : "");
        return 0;
    }
    int answer = ui.yes_no.front();
    ui.yes_no.pop_front();
    return answer;
}

// Looks for the row whose value is the scripted one, stores that value and returns the row's
// index, which need not be the same number. When no row matches, *value is left alone and the
// result is -1, as for ESC.
int fake_choose(const menu_choice* choices, int count, int, int* value)
{
    if (ui.menu.empty()) {
        ADD_FAILURE() << "unexpected menu";
        return -1;
    }
    int answer = ui.menu.front();
    ui.menu.pop_front();
    for (int i = 0; i < count; ++i)
        if (choices[i].value == answer) {
            *value = answer;
            return i;
        }
    return -1;
}

void fake_warning(const char* text, int error)
{
    std::string line = text ? text : "";
    // An error of 0 means text only, a negative one means the current errno, and a positive one is
    // the error number itself. EEXIST for "taken" thus gives "taken: File exists", the form the
    // tests compare with.
    int number = error < 0 ? errno : error;
    if (error != 0)
        line += std::string(": ") + error_text(number);
    ui.warnings.push_back(line);
}

int no_interrupt() { return 0; }
void fake_bell() { ++ui.beeps; }

void install_fakes()
{
    // Drops unused answers as well as everything recorded. Tests call this again between steps, so
    // answers and counts from one command do not reach the next.
    ui = script{};
    // The members are filled by position, so the six fakes must keep this order. The remaining
    // hooks are null.
    fileops_ui = fileops_hooks{fake_input, fake_yes_no, fake_choose, fake_warning, no_interrupt, fake_bell,
                               nullptr,    nullptr,     nullptr,     nullptr,      nullptr,      nullptr,
                               nullptr,    nullptr,     nullptr};
}

// ---- the directory ----

std::string make_temp_root()
{
    const char* base = getenv("TMPDIR") && *getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
    // mkdtemp writes the final name over the X's, so it needs a string of its own that can be
    // changed.
    std::string pattern = std::string(base) + "/qv-filecmd-XXXXXX";
    char* made = mkdtemp(pattern.data());
    if (!made)
        return "";
    // Links in the path to the temporary directory are resolved, so root is the directory's real
    // path. If that fails the path from mkdtemp is used; free() accepts the null pointer of that
    // case.
    char* real = realpath(made, nullptr);
    std::string result = real ? real : made;
    free(real);
    return result;
}

void remove_tree(const std::string& path)
{
    // The root is empty when SetUp could not make the directory; then there is nothing to remove.
    if (path.empty())
        return;
    // First pass: the owner gets full rights on the directories, since entries of a directory
    // without write permission could not be deleted in the second pass. FTW_PHYS keeps both passes
    // from following a link out of the tree.
    nftw(path.c_str(), [](const char* p, const struct stat* st, int type, struct FTW*) {
        if (type == FTW_D || type == FTW_DNR)
            chmod(p, (st->st_mode & 07777) | 0700);
        return 0;
    }, 16, FTW_PHYS);
    // FTW_DEPTH visits the contents before their directory, which remove() needs because it only
    // deletes an empty one.
    nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

// Every test gets an empty D: of its own, with the current directory at its root, the fakes
// installed and the settings at their defaults. TearDown undoes this, as nearly all of it is
// global state.
struct FileCommands : ::testing::Test {
    std::string root;
    mode_t old_mask = 0;

    void SetUp() override
    {
        // A fixed mask makes the modes predictable: the 0755 that make() asks for is what a
        // directory gets, and the attribute test compares with it.
        old_mask = umask(022);
        root = make_temp_root();
        ASSERT_FALSE(root.empty());
        // The map comes before anything that uses a drive letter: the catalogue path on C: and the
        // change to D: below.
        ASSERT_EQ(host::load_drive_map(("C=/;D=" + root).c_str()), 0);
        config = config_settings{};
        config.sorttype = sort_name;
        catalog_directory = std::string("c:") + QV_BIN_DIR;  // C: is the host's root
        catalog_free();
        fs::raw_ops = nullptr;
        current_dir[0] = '\0';
        short_name_mode = false;
        log_reset_for_tests();
        n_columns = 80;
        n_lines = 25;
        ASSERT_EQ(change_drive('d', false), 0);
        ASSERT_EQ(change_directory("d:\\", true), 0);
        install_fakes();
        reset_operation();
    }

    void TearDown() override
    {
        reset_fileops_ui();
        host::clear_failures();
        // Puts back the host functions a test has replaced, such as the rename functions in the
        // test of a late name.
        host::reset_services();
        // Leaves D: while it is still mapped. Only then are the map dropped and the directory
        // deleted, so the program is never left standing in a directory that is gone.
        change_drive('c', true);
        fs::chdir("c:\\");
        host::forget_all_listings();
        host::load_drive_map(nullptr);
        for (int i = 0; i < max_windows; ++i)
            windows[i] = dir_window();
        remove_tree(root);
        umask(old_mask);
    }

    std::string at(const std::string& relative) const { return root + "/" + relative; }

    // A file with content, or with a trailing "/" a directory.
    void make(const std::string& relative, const std::string& content = "", mode_t mode = 0644) const
    {
        std::string p = at(relative);
        if (!relative.empty() && relative.back() == '/') {
            ASSERT_EQ(mkdir(p.c_str(), 0755), 0) << p;
            return;
        }
        std::ofstream(p, std::ios::binary) << content;
        // The mode is set after writing: the mask would cut it at creation, and a file made 0444
        // from the start could not be filled in a separate step.
        ASSERT_EQ(chmod(p.c_str(), mode), 0);
    }
    bool exists(const std::string& relative) const
    {
        struct stat st;
        // lstat looks at the link itself, so a link that leads nowhere counts as existing.
        return lstat(at(relative).c_str(), &st) == 0;
    }
    std::string read(const std::string& relative) const
    {
        // A file that cannot be opened reads as an empty string, so comparing with some content
        // also shows that the file is there.
        std::ifstream in(at(relative), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> names_in(const std::string& relative) const
    {
        std::vector<std::string> names;
        // Asks the host and not the program, so the names come back exactly as stored, letter case
        // included. -A leaves out "." and "..", and the quotes allow for blanks in the path.
        std::string command = "ls -A " + ("'" + at(relative) + "'");
        FILE* pipe = popen(command.c_str(), "r");
        char line[1024];
        while (pipe && fgets(line, sizeof line, pipe)) {
            std::string name = line;
            if (!name.empty() && name.back() == '\n')
                name.pop_back();
            names.push_back(name);
        }
        if (pipe)
            pclose(pipe);
        return names;
    }

    // The current window reads the current directory sorted by name, the
    // cursor on CURSOR, the names in MARKED marked.
    dir_window& list(const std::string& cursor = "", const std::vector<std::string>& marked = {})
    {
        window_count = 1;
        current_window = 0;
        dir_window& w = windows[0];
        // A fresh window also has no target, so what target() returns afterwards was set by the
        // command under test.
        w = dir_window();
        w.height = 15;
        read_directory();
        // The empty default is passed on as a null pointer, which asks find_entry for no
        // particular name.
        w.cursor = find_entry(w.entries.data(), w.count, cursor.empty() ? nullptr : cursor.c_str());
        for (int i = 0; i < w.count; ++i)
            for (const std::string& m : marked)
                if (w.entries[static_cast<std::size_t>(i)].name == m)
                    set_mark(w.entries[static_cast<std::size_t>(i)], true);
        return w;
    }
    std::string cursor_name() const
    {
        const dir_window& w = windows[0];
        return w.entries[static_cast<std::size_t>(w.cursor)].name;
    }
    std::string target() const { return windows[0].has_target ? windows[0].target_name : "<none>"; }
};

// ---- rename ----

TEST_F(FileCommands, RenameWithAnArgumentNeverTakesAnExistingName)
{
    make("old", "mine");
    make("taken", "theirs");
    make("sub/");
    ASSERT_EQ(symlink("nowhere", at("dangling").c_str()), 0);
    struct row {
        const char* argument;
        // 1 when nothing was renamed, 4 when the file has a new name.
        int result;
        const char* warning;  // "" none
        const char* now_there;
        const char* target;
    } rows[] = {
        {"taken", 1, "taken: File exists", "old", "<none>"},
        {"TAKEN", 1, "TAKEN: File exists", "old", "<none>"},      // another spelling of a taken name
        {"dangling", 1, "dangling: File exists", "old", "<none>"},  // a link to nothing is there all the same
        {"old", 1, "", "old", "<none>"},                          // the same name: nothing to do
        {"'new name'", 4, "", "new name", "new name"},           // typed names are shell words
        {"sub\\moved", 4, "", "sub/moved", ".."},                 // into another directory: the cursor on ..
    };
    for (const row& r : rows) {
        ASSERT_TRUE(exists("old")) << r.argument;
        list("old");
        ui.warnings.clear();
        EXPECT_EQ(rename_file_command(r.argument), r.result) << r.argument;
        std::vector<std::string> warnings;
        if (*r.warning)
            warnings.push_back(r.warning);
        EXPECT_EQ(ui.warnings, warnings) << r.argument;
        EXPECT_TRUE(exists(r.now_there)) << r.argument;
        // The content tells which file is behind the name: "mine" must have moved along, and
        // "taken" must still hold "theirs" after each row.
        EXPECT_EQ(read(r.now_there), "mine") << r.argument;
        EXPECT_EQ(target(), r.target) << r.argument;
        EXPECT_EQ(read("taken"), "theirs");
        // Undone directly on the host, so the next row finds "old" again without another rename by
        // the command.
        if (std::string(r.now_there) != "old") {
            ASSERT_EQ(rename(at(r.now_there).c_str(), at("old").c_str()), 0);
        }
    }
    // A name given as an argument is never asked for, not even when it is refused.
    EXPECT_TRUE(ui.prompts.empty());
}

TEST_F(FileCommands, RenameAsksAgainUntilAFreeNameOrACancel)
{
    make("file.txt", "data");
    make("other.txt", "other");

    list("file.txt");
    // The first answer is taken and brings the warning, the second is free and ends the loop.
    // Texts are compared through get_message, so the test does not depend on their wording.
    ui.lines = {std::string("other.txt"), std::string("third.txt")};
    EXPECT_EQ(rename_file_command(nullptr), 4);
    EXPECT_EQ(ui.warnings, std::vector<std::string>{get_message(62)});
    EXPECT_EQ(ui.prompts, (std::vector<std::string>{get_message(50), get_message(50)}));
    // The current name first; after a taken name, what was typed, to be corrected.
    EXPECT_EQ(ui.initial_texts, (std::vector<std::string>{"file.txt", "other.txt"}));
    EXPECT_EQ(read("third.txt"), "data");
    EXPECT_EQ(read("other.txt"), "other");
    EXPECT_EQ(target(), "third.txt");

    // A cancel and an empty line come to the same: result 1, no warning, and the file keeps its
    // name.
    for (std::optional<std::string> answer : {std::optional<std::string>(), std::optional<std::string>("")}) {
        install_fakes();
        list("third.txt");
        ui.lines = {answer};
        EXPECT_EQ(rename_file_command(nullptr), 1);
        EXPECT_TRUE(ui.warnings.empty());
        EXPECT_EQ(read("third.txt"), "data");
    }

    // "." and ".." are never renamed.
    install_fakes();
    make("sub/");
    // The test goes into a subdirectory so that the list has a ".." entry; the cursor is checked
    // first, as the refusal is meant for that entry only.
    ASSERT_EQ(change_directory("sub", true), 0);
    list("..");
    ASSERT_EQ(cursor_name(), "..");
    EXPECT_EQ(rename_file_command("x"), 0);
    EXPECT_EQ(ui.beeps, 1);
}

TEST_F(FileCommands, RenameChangesOnlyTheLetterCaseOfItsOwnName)
{
    make("readme", "text");
    list("readme");
    // A lookup that ignores case finds "readme" under the new name, but that is the file itself
    // and must not count as taken.
    EXPECT_EQ(rename_file_command("README"), 4);
    EXPECT_TRUE(ui.warnings.empty());
    // The host's own listing is needed here: it shows one file with the new spelling, where a
    // lookup that ignores case could not tell the two apart.
    EXPECT_EQ(names_in(""), std::vector<std::string>{"README"});
    EXPECT_EQ(read("README"), "text");
}

// The rename itself refuses a name that appeared after the check.
std::string late_target;
int (*real_rename_noreplace)(const char*, const char*) = nullptr;
// Stands in for the host's rename function and creates the target just before the real call, that
// is, after the command has found the name free. Both values it needs are global because a plain
// function pointer carries no state.
int appear_then_rename(const char* from, const char* to)
{
    std::ofstream(late_target) << "arrived meanwhile";
    return real_rename_noreplace(from, to);
}

TEST_F(FileCommands, RenameNeverReplacesAFileThatAppearedMeanwhile)
{
    make("mine", "my data");
    late_target = at("wanted");
    // The real function is saved before the slot is overwritten; otherwise appear_then_rename
    // would call itself.
    real_rename_noreplace = host::services.rename_noreplace;
    host::services.rename_noreplace = appear_then_rename;
    // Falling back to the ordinary rename would overwrite the new file, so any call of it fails
    // the test.
    host::services.rename = [](const char*, const char*) {
        ADD_FAILURE() << "a replacing rename";
        return -1;
    };
    list("mine");
    EXPECT_EQ(rename_file_command("wanted"), 1);
    EXPECT_EQ(ui.warnings, std::vector<std::string>{"wanted: File exists"});
    EXPECT_EQ(read("mine"), "my data");
    EXPECT_EQ(read("wanted"), "arrived meanwhile");
}

// ---- delete ----

TEST_F(FileCommands, DeleteFileAsksAndPutsTheCursorOnANeighbour)
{
    make("a", "1");
    make("b", "2");
    make("c", "3");
    make("d", "4");
    make("dir/");
    struct row {
        const char* cursor;
        std::vector<std::string> marked;
        std::vector<int> answers;
        // 4 when files were deleted, 1 when the answer was no.
        int result;
        std::vector<std::string> gone;
        const char* cursor_after;
    } rows[] = {
        {"b", {}, {1}, 4, {"b"}, "c"},                // the next entry
        {"d", {}, {1}, 4, {"d"}, "c"},                // the last: the one above
        {"c", {}, {0}, 1, {}, "c"},                   // answered no
        {"a", {"a", "c"}, {1}, 4, {"a", "c"}, "b"},   // after the run of processed entries from the cursor
        {"a", {"a", "c"}, {0}, 1, {}, "a"},
    };
    for (const row& r : rows) {
        // The rows share one directory, so the files deleted by the row before are made again.
        for (const char* name : {"a", "b", "c", "d"})
            if (!exists(name))
                make(name, "again");
        install_fakes();
        list(r.cursor, r.marked);
        ui.yes_no = std::deque<int>(r.answers.begin(), r.answers.end());
        EXPECT_EQ(delete_file_command(nullptr), r.result) << r.cursor;
        // One question covers the whole command, also with two files marked. For a single file it
        // contains the name in brackets, such as "[b]"; for marked files it is message 64.
        ASSERT_EQ(ui.questions.size(), 1u) << r.cursor;
        std::string question = r.marked.empty() ? std::string("[") + r.cursor + "]" : get_message(64);
        EXPECT_NE(ui.questions[0].find(question), std::string::npos) << ui.questions[0];
        for (const std::string& g : r.gone)
            EXPECT_FALSE(exists(g)) << r.cursor << " " << g;
        // With a and c deleted from the cursor on a, the run of processed entries is just a, so
        // the cursor goes to b. After d, which has nothing below it, the cursor goes up to c.
        EXPECT_EQ(cursor_name(), r.cursor_after) << r.cursor;
        EXPECT_TRUE(ui.warnings.empty()) << r.cursor;
    }
    // A directory is not deleted as a file.
    install_fakes();
    list("dir");
    // Refused with a beep before any question; a question would fail the test, as no answer is
    // scripted.
    EXPECT_EQ(delete_file_command(nullptr), 0);
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_TRUE(exists("dir"));
}

TEST_F(FileCommands, DeleteDirRemovesATreeButOnlyTheLinkToOne)
{
    make("tree/");
    make("tree/sub dir/");
    make("tree/sub dir/file", "x");
    make("tree/read only", "r", 0444);
    make("kept/");
    make("kept/precious", "do not lose");
    // The link is relative and points to a directory with a file in it, so following it while
    // deleting would show up as a lost "precious".
    ASSERT_EQ(symlink("kept", at("link").c_str()), 0);
    // Gives the cursor an entry to land on after "tree" has gone.
    make("zz", "");

    // The link: confirmed as a file is, removed, its directory untouched.
    list("link");
    ui.yes_no = {1};
    EXPECT_EQ(delete_dir_command(nullptr), 4);
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_NE(ui.questions[0].find("[link]"), std::string::npos);
    EXPECT_FALSE(exists("link"));
    EXPECT_EQ(read("kept/precious"), "do not lose");

    // The tree, a read-only file and all.
    install_fakes();
    list("tree");
    // Two different dialogs come in turn: yes to deleting the tree, then the menu for the file
    // with mode 0444.
    ui.yes_no = {1};
    ui.menu = {0};  // the write-protect question: go on
    EXPECT_EQ(delete_dir_command(nullptr), 4);
    EXPECT_FALSE(exists("tree"));
    EXPECT_TRUE(ui.warnings.empty()) << ui.warnings[0];
    EXPECT_EQ(cursor_name(), "zz");

    // Answered no, or on "..": nothing happens.
    install_fakes();
    list("kept");
    ui.yes_no = {0};
    EXPECT_EQ(delete_dir_command(nullptr), 1);
    EXPECT_TRUE(exists("kept/precious"));
    ASSERT_EQ(change_directory("kept", true), 0);
    list("..");
    ASSERT_EQ(cursor_name(), "..");
    EXPECT_EQ(delete_dir_command(nullptr), 0);
    EXPECT_EQ(ui.beeps, 1);
}

// ---- make directory ----

TEST_F(FileCommands, MakeDirMakesEveryMissingLevel)
{
    make("have/");
    struct row {
        std::optional<std::string> answer;
        int result;
        const char* made;      // "" nothing
        const char* warning;   // "" none
        // Of a typed path only the first level shows up in the current list, so the cursor target
        // of "one\two\three" is "one", and "have" is the target even though it was there before.
        const char* target;
    } rows[] = {
        {std::string("one\\two\\three"), 4, "one/two/three", "", "one"},
        {std::string("have\\below"), 4, "have/below", "", "have"},
        {std::string("have"), 4, "", "have: File exists", "<none>"},
        {std::string("'with blank'"), 4, "with blank", "", "with blank"},
        {std::string(""), 1, "", "", "<none>"},
        {std::nullopt, 1, "", "", "<none>"},
    };
    for (const row& r : rows) {
        install_fakes();
        list();
        ui.lines = {r.answer};
        // An existing directory brings a warning but still gives 4, unlike the empty line and the
        // cancel, which give 1.
        EXPECT_EQ(make_dir_command(nullptr), r.result) << r.answer.value_or("<cancel>");
        if (*r.made) {
            struct stat st;
            ASSERT_EQ(stat(at(r.made).c_str(), &st), 0) << r.made;
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        }
        EXPECT_EQ(ui.warnings, *r.warning ? std::vector<std::string>{r.warning} : std::vector<std::string>{});
        EXPECT_EQ(target(), r.target) << r.answer.value_or("<cancel>");
    }
}

// ---- the find filter ----

TEST_F(FileCommands, FindFileSetsOrDropsTheFilter)
{
    make("a.c");
    struct row {
        const char* pattern;
        int result;
        const char* mask;
        const char* warning;
    } rows[] = {
        {"*.c", 4, "*.c", ""},
        {"sub\\*.c", 1, "*.c", "sub\\*.c: No such file or directory"},
        {"sub/x", 1, "*.c", "sub/x: No such file or directory"},
        {"/member*", 4, "/member*", ""},  // a pattern for archive members
        {"", 4, "", ""},
    };
    // The list is read once, before the loop, so the filter carries over from row to row. That is
    // how the two refused patterns show that a refusal leaves the earlier "*.c" in place.
    list();
    for (const row& r : rows) {
        ui.warnings.clear();
        ui.lines = {std::string(r.pattern)};
        EXPECT_EQ(find_file_command(nullptr), r.result) << r.pattern;
        EXPECT_EQ(windows[0].find_mask, r.mask) << r.pattern;
        EXPECT_EQ(ui.warnings, *r.warning ? std::vector<std::string>{r.warning} : std::vector<std::string>{});
    }
}

// ---- finding in the tree below ----

TEST_F(FileCommands, FindDirOffersEachMatchAndGoesToTheOneTaken)
{
    make("top/");
    make("top/target/");
    make("top/deeper/");
    make("top/deeper/target.txt", "t");
    make("top/deeper/other", "o");
    make("plain", "");

    // From a file the search starts at ".": the first offer is declined,
    // the second taken.
    list("plain");
    ui.lines = {std::string("target*")};
    // Two entries match "target*": the directory top/target and the file top/deeper/target.txt.
    // The no must lead on to the next match and the yes must end the search.
    ui.yes_no = {0, 1};
    EXPECT_EQ(find_dir_command(nullptr), 4);
    ASSERT_EQ(ui.questions.size(), 2u);
    EXPECT_EQ(ui.questions[0], get_message(75));
    std::string directory = current_dir;
    bool in_top = directory == "d:\\top";
    bool in_deeper = directory == "d:\\top\\deeper";
    // The order in which a directory is read is not fixed, so either match may come second.
    // Whichever it is, the current directory becomes the one that holds it and the cursor target
    // is its name.
    EXPECT_TRUE(in_top || in_deeper) << directory;
    EXPECT_EQ(target(), in_top ? "target" : "target.txt");

    // The directory under the cursor is where the search starts, not a find.
    ASSERT_EQ(change_directory("d:\\", true), 0);
    install_fakes();
    list("top");
    ui.lines = {std::string("top")};
    // No yes-or-no answer is scripted, so offering "top" itself would fail the test. With no match
    // the result is 1 with message 76, and the current directory stays.
    EXPECT_EQ(find_dir_command(nullptr), 1);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(ui.warnings, std::vector<std::string>{get_message(76)});
    EXPECT_EQ(std::string(current_dir), "d:\\");

    install_fakes();
    list("plain");
    ui.lines = {std::nullopt};
    // A cancel also gives 1, but without the message that nothing was found.
    EXPECT_EQ(find_dir_command(nullptr), 1);
    EXPECT_TRUE(ui.warnings.empty());
}

// ---- attributes ----

TEST_F(FileCommands, AttributesOfALinkAreRefused)
{
    make("dir/");
    make("file", "");
    ASSERT_EQ(symlink("dir", at("dir link").c_str()), 0);
    ASSERT_EQ(symlink("file", at("file link").c_str()), 0);
    struct row {
        const char* cursor;
        // Called through a pointer so that one loop covers both commands. The last row is the
        // plain mismatch: a regular file given to the directory command.
        int (*command)(const char*);
    } rows[] = {{"dir link", attr_dir_command}, {"file link", attr_file_command}, {"file", attr_dir_command}};
    for (const row& r : rows) {
        install_fakes();
        list(r.cursor);
        ASSERT_EQ(cursor_name(), r.cursor);
        EXPECT_EQ(r.command(nullptr), 0) << r.cursor;
        EXPECT_EQ(ui.beeps, 1) << r.cursor;
    }
    struct stat st;
    // Changing the mode through a link would change the directory behind it, so that directory
    // must still have the 0755 it was made with.
    ASSERT_EQ(stat(at("dir").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// ---- copy and move hand typed destinations to the engine expanded ----

TEST_F(FileCommands, TypedDestinationsAreShellWords)
{
    make("a file", "content");
    make("to move", "moved");
    list("a file");
    // The quotes are taken off and the blank stays, so this is one destination. It does not exist
    // yet; the yes makes it a directory, and the file is put inside under its own name.
    ui.lines = {std::string("'new place'")};
    ui.yes_no = {1};  // make it
    EXPECT_EQ(copy_file_command(nullptr), 4);
    EXPECT_EQ(read("new place/a file"), "content");
    EXPECT_EQ(read("a file"), "content");

    install_fakes();
    list("to move");
    ui.yes_no = {1};
    // The % takes the special meaning from the $ after it and disappears, which leaves "cash$box".
    // No input line is scripted, since the argument replaces the prompt; only the question about
    // making the directory remains.
    EXPECT_EQ(move_file_command("cash%$box"), 4);  // the argument of a binding: a word as well
    EXPECT_EQ(read("cash$box/to move"), "moved");
    EXPECT_FALSE(exists("to move"));
}

}  // namespace
