// The tree behind the tree view, on real directories under a temporary
// drive: what the first view reads along the current directory, opening a
// placeholder and a node, the subdirectory test with its entry limit, the
// order of a level, the paging arithmetic, and directories that go away
// while the tree is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/dir_list.h"
#include "browser/tree_model.h"
#include "fs/fixture.h"
#include "term/terminal.h"

namespace {

namespace stdfs = std::filesystem;
using lines = std::vector<std::string>;

// The tree as text, one line per record in display order: one blank per
// depth, the name ("..." for a placeholder) and ">" for one not read.
void outline_of(const tree_node& owner, int depth, lines& out)
{
    for (const tree_node& node : owner.children) {
        std::string line(static_cast<std::size_t>(depth), ' ');
        line += node.is_placeholder() ? "..." : node.name + (node.count < 0 ? ">" : "");
        out.push_back(line);
        outline_of(node, depth + 1, out);
    }
}

lines outline()
{
    lines out;
    outline_of(tree.top, 0, out);
    return out;
}

struct tree_fixture : fs_test::drive_fixture {
    int saved_columns = 0;

    void SetUp() override
    {
        drive_fixture::SetUp();
        for (dir_window& w : windows)
            w = dir_window();
        current_window = 0;
        window_count = 1;
        cur_win().height = 19;
        // Levels in name order, so the expected outlines do not hang on the
        // order the host lists a directory in.
        cur_win().sort = 1;
        config.sorttree = 1;
        saved_columns = n_columns;
        n_columns = 80;
        tree = tree_state();
        set_variable_value("HOME", nullptr);  // a lost directory is recovered to the root
    }

    void TearDown() override
    {
        free_tree();
        cur_win().tree_path.clear();
        n_columns = saved_columns;
        drive_fixture::TearDown();
    }

    void make_dirs(std::initializer_list<const char*> paths) const
    {
        for (const char* p : paths)
            stdfs::create_directories(host(p));
    }

    // Makes DIR the file manager's directory and builds the tree there.
    void build_at(const char* dir) const
    {
        std::strcpy(current_dir, dir);
        ASSERT_EQ(fs::chdir(dir), 0) << dir;
        build_tree();
    }

    std::string process_directory() const
    {
        char buffer[current_dir_size];
        return fs::getcwd(buffer, sizeof buffer) ? buffer : "";
    }

    // The path tree of most tests:
    //   d:\  h\  p\ { b\  q\ { r\ { s\ }  t\  file }  z\ }
    void make_path_tree() const
    {
        make_dirs({"h", "p/b", "p/q/r/s", "p/q/t", "p/z"});
        write_file("p/q/file", "x");
    }
};

TEST_F(tree_fixture, FirstViewReadsOnlyAlongTheCurrentDirectory)
{
    make_path_tree();
    struct row {
        const char* current;
        lines expected;
        int cursor_row;
        const char* path;
    };
    const row rows[] = {
        // The root: every directory beneath it, ">" where it has subdirectories.
        {"d:\\", {"d:\\", " h", " p>"}, 1, "d:\\"},
        // Each level above shows the path's directory and "..." for the others;
        // the current directory shows all of its own.
        {"d:\\p\\q", {"d:\\", " p", "  q", "   r>", "   t", "  ...", " ..."}, 3, "d:\\p\\q"},
        // A level with no other directory gets no "...".
        {"d:\\p\\q\\r", {"d:\\", " p", "  q", "   r", "    s", "   ...", "  ...", " ..."}, 4, "d:\\p\\q\\r"},
        // A directory without subdirectories: nothing below it.
        {"d:\\h", {"d:\\", " h", " ..."}, 2, "d:\\h"},
    };
    for (const row& r : rows) {
        build_at(r.current);
        EXPECT_EQ(outline(), r.expected) << r.current;
        EXPECT_EQ(tree.first_row, 1) << r.current;
        EXPECT_EQ(tree.cursor_row, r.cursor_row) << r.current;
        EXPECT_EQ(tree_path(), r.path) << r.current;
        // Reading went back to the file manager's directory.
        EXPECT_EQ(process_directory(), r.current) << r.current;
    }
}

TEST_F(tree_fixture, DeepCurrentDirectoryScrollsTheTree)
{
    make_path_tree();
    cur_win().height = 4;  // cursor rows 1 and 2
    build_at("d:\\p\\q\\r\\s");
    EXPECT_EQ(tree.cursor_row, 2);
    EXPECT_EQ(tree.first_row, -2);
    EXPECT_EQ(tree_path(), "d:\\p\\q\\r\\s");
}

TEST_F(tree_fixture, TheExactSpellingOfThePathWinsOverAnotherCase)
{
    make_dirs({"p/Q/inner-upper", "p/q/inner-lower"});
    build_at("d:\\p\\q");
    EXPECT_EQ(outline(), (lines{"d:\\", " p", "  q", "   inner-lower", "  ..."}));
}

TEST_F(tree_fixture, MovingOntoThePlaceholderReadsTheLevelAndKeepsThePathFirst)
{
    make_path_tree();
    build_at("d:\\p\\q");
    // Rows: 1 d:\, 2 p, 3 q, 4 r, 5 t, 6 "..." of p's level.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(tree_down(), 0);
    EXPECT_TRUE(tree.changed);
    EXPECT_EQ(tree.cursor_row, 6);
    // q stays first with what was open below it; b and z follow in order.
    EXPECT_EQ(outline(), (lines{"d:\\", " p", "  q", "   r>", "   t", "  b", "  z", " ..."}));
    EXPECT_EQ(tree_path(), "d:\\p\\b");
    // The top level's "..." the same way.
    ASSERT_EQ(tree_down(), 0);
    ASSERT_EQ(tree_down(), 0);
    EXPECT_EQ(outline().back(), " h");
    EXPECT_EQ(tree_path(), "d:\\h");
    EXPECT_EQ(process_directory(), "d:\\p\\q");
    // The tree's last line: nothing further down.
    EXPECT_TRUE(on_last_line());
    EXPECT_EQ(tree_down(), -1);
}

TEST_F(tree_fixture, OpeningClosingAndOpeningAWholeSubtree)
{
    make_path_tree();
    build_at("d:\\");
    // Row 3 is p, which has subdirectories but is not read.
    tree.cursor_row = 3;
    locate_tree_cursor();
    ASSERT_EQ(cursor_node().name, "p");
    ASSERT_EQ(expand_node(cursor_node()), 1);
    locate_tree_cursor();
    EXPECT_EQ(outline(), (lines{"d:\\", " h", " p", "  b", "  q>", "  z"}));

    close_node(cursor_node());
    EXPECT_EQ(outline(), (lines{"d:\\", " h", " p>"}));

    ASSERT_EQ(expand_subtree(&cursor_node()), 1);
    locate_tree_cursor();
    EXPECT_EQ(outline(), (lines{"d:\\", " h", " p", "  b", "  q", "   r", "    s", "   t", "  z"}));
    EXPECT_EQ(tree_path(), "d:\\p");
    EXPECT_EQ(process_directory(), "d:\\");
}

TEST_F(tree_fixture, LevelsBeyondTheWidthAreNotRead)
{
    make_path_tree();
    n_columns = 20;  // the tree is 12 wide: two levels below the top fit
    build_at("d:\\p\\q");
    EXPECT_EQ(outline(), (lines{"d:\\", " p", "  q>", "  ...", " ..."}));
    EXPECT_EQ(cur_win().tree_path, "d:\\p\\q");
    tree_node& q = tree.top.children[0].children[0].children[0];
    EXPECT_EQ(q.count, tree_too_deep);
}

TEST_F(tree_fixture, SubdirectoryTestAndPaneExamineAtMostTheLimit)
{
    make_dirs({"three", "mixed/sub", "empty"});
    for (const char* f : {"three/a", "three/b", "three/c", "mixed/f1", "mixed/f2"})
        write_file(f, "x");
    struct row {
        const char* dir;
        int limit;
        int has_sub;  // has_subdirectories
        int files;    // list_pane_files
    };
    const row rows[] = {
        {"d:\\three", 2, 1, 2},    // the limit runs out: subdirectories assumed
        {"d:\\three", 3, 0, 3},    // all looked at, none found
        {"d:\\three", 0, 1, 0},    // test and pane switched off
        {"d:\\mixed", 50, 1, 2},   // the directory is not a pane entry
        {"d:\\empty", 50, 0, 0},
        {"d:\\missing", 50, 0, -1},
    };
    for (const row& r : rows) {
        config.dircountlimit = r.limit;
        EXPECT_EQ(has_subdirectories(r.dir), r.has_sub) << r.dir << " limit " << r.limit;
        std::vector<std::string> files;
        EXPECT_EQ(list_pane_files(r.dir, files), r.files) << r.dir << " limit " << r.limit;
    }
}

TEST_F(tree_fixture, WithoutTheLimitEveryDirectoryIsOpenableAndTheTreeFullWidth)
{
    make_path_tree();
    config.dircountlimit = 0;
    EXPECT_EQ(tree_width(), 80);
    build_at("d:\\");
    EXPECT_EQ(outline(), (lines{"d:\\", " h>", " p>"}));
    config.dircountlimit = 50;
    EXPECT_EQ(tree_width(), 48);
    EXPECT_EQ(pane_width(), 29);
}

tree_node named(const char* name)
{
    tree_node n;
    n.name = name;
    return n;
}

TEST(TreeOrder, PlaceholdersLastAndTheWindowsKey)
{
    tree_node placeholder;
    placeholder.count = tree_unread;
    struct row {
        int sort;
        std::vector<tree_node> level;
        lines expected;
    };
    const row rows[] = {
        {1, {named("beta"), placeholder, named("Alpha"), named("alpha2")}, {"Alpha", "alpha2", "beta", "..."}},
        {9, {named("beta"), placeholder, named("Alpha"), named("gamma")}, {"gamma", "beta", "Alpha", "..."}},
        {2, {named("b.z"), named("a.y")}, {"a.y", "b.z"}},  // extension: the whole name
        {5, {named("ccc"), named("bb"), named("BA"), named("a")}, {"a", "BA", "bb", "ccc"}},
        {13, {named("ccc"), named("bb"), named("a")}, {"ccc", "bb", "a"}},
        // Size and date keys say nothing about directories here: read order stays.
        {3, {named("z"), named("a"), named("m")}, {"z", "a", "m"}},
        {12, {named("z"), placeholder, named("a")}, {"z", "a", "..."}},
    };
    for (const row& r : rows) {
        std::vector<tree_node> level = r.level;
        sort_tree_level(r.sort, level);
        lines got;
        for (const tree_node& n : level)
            got.push_back(n.is_placeholder() ? "..." : n.name);
        EXPECT_EQ(got, r.expected) << "sort " << r.sort;
    }
    EXPECT_EQ(compare_tree_nodes(1, placeholder, placeholder), 0);
}

TEST_F(tree_fixture, PagingArithmetic)
{
    // d:\ { many\ { n00 .. n29 } }: 32 lines.
    for (int i = 0; i < 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "many/n%02d", i);
        make_dirs({name});
    }
    cur_win().height = 10;  // tree rows 1-9, cursor rows 1-8, half page 4
    build_at("d:\\many");
    ASSERT_EQ(tree.cursor_row, 2);

    struct step {
        const char* what;
        void (*action)();
        int first_row, cursor_row;
        const char* path;
    };
    const step steps[] = {
        // Down to the window's last cursor row, four further, cursor to the middle.
        {"page down", tree_page_down, -3, 5, "d:\\many\\n06"},
        {"page down again", tree_page_down, -7, 5, "d:\\many\\n10"},
        {"page up", tree_page_up, -3, 5, "d:\\many\\n06"},
        {"page up at most to the top", tree_page_up, 1, 5, "d:\\many\\n02"},
        {"end", [] { while (tree_down() == 0) {} }, -23, 8, "d:\\many\\n29"},
        {"home", [] { tree.first_row = 1; tree.cursor_row = 1; locate_tree_cursor(); }, 1, 1, "d:\\"},
        {"up on the first row changes nothing", [] { EXPECT_EQ(tree_up(), -1); }, 1, 1, "d:\\"},
        {"letter N: the next name beginning with it", [] { tree_to_letter('N'); }, 1, 3, "d:\\many\\n00"},
        {"next sibling", tree_next_sibling, 1, 4, "d:\\many\\n01"},
        {"previous sibling", tree_previous_sibling, 1, 3, "d:\\many\\n00"},
        {"parent", tree_to_parent, 1, 2, "d:\\many"},
    };
    for (const step& s : steps) {
        s.action();
        EXPECT_EQ(tree.first_row, s.first_row) << s.what;
        EXPECT_EQ(tree.cursor_row, s.cursor_row) << s.what;
        EXPECT_EQ(tree_path(), s.path) << s.what;
    }

    // The whole tree fits: the paging keys do nothing.
    cur_win().height = 40;
    build_at("d:\\many");
    tree_page_down();
    EXPECT_EQ(tree.cursor_row, 2);
    tree_page_up();
    EXPECT_EQ(tree.cursor_row, 2);
    EXPECT_EQ(tree.first_row, 1);
}

TEST_F(tree_fixture, CurrentDirectoryFoundAgainFromAboveAndBelow)
{
    make_path_tree();
    build_at("d:\\p\\q");
    tree.cursor_row = 1;
    locate_tree_cursor();
    tree_find_current();
    EXPECT_EQ(tree_path(), "d:\\p\\q");
    tree.cursor_row = 5;
    locate_tree_cursor();
    ASSERT_EQ(tree_path(), "d:\\p\\q\\t");
    tree_find_current();
    EXPECT_EQ(tree.cursor_row, 3);
}

TEST_F(tree_fixture, DirectoriesRemovedWhileShownNeverEndTheView)
{
    make_path_tree();
    build_at("d:\\p\\q");
    // r, with subdirectories, goes away before it is opened: it shows
    // without subdirectories and the reading stays in the current directory.
    stdfs::remove_all(host("p/q/r"));
    tree.cursor_row = 4;
    locate_tree_cursor();
    ASSERT_EQ(cursor_node().name, "r");
    EXPECT_EQ(expand_node(cursor_node()), 1);
    EXPECT_EQ(cursor_node().count, 0);
    EXPECT_TRUE(cursor_node().children.empty());
    EXPECT_EQ(process_directory(), "d:\\p\\q");

    // The current directory itself goes: reading p's level cannot return
    // there, so the file manager's directory is recovered.
    stdfs::remove_all(host("p/q"));
    tree.cursor_row = 6;  // p's "..."
    locate_tree_cursor();
    ASSERT_TRUE(cursor_node().is_placeholder());
    tree.cursor_row = 5;
    locate_tree_cursor();
    ASSERT_EQ(tree_down(), 0);
    EXPECT_EQ(outline(), (lines{"d:\\", " p", "  b", "  z", " ..."}));
    EXPECT_EQ(std::string(current_dir), "d:\\");
    EXPECT_EQ(process_directory(), "d:\\");

    // A tree asked for a directory that is gone shows the one recovered.
    std::strcpy(current_dir, "d:\\p\\q");
    build_tree();
    EXPECT_EQ(std::string(current_dir), "d:\\");
    EXPECT_EQ(process_directory(), "d:\\");
    EXPECT_EQ(outline(), (lines{"d:\\", " h", " p>"}));
    EXPECT_EQ(tree_path(), "d:\\");
}

}  // namespace
