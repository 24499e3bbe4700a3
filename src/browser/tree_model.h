// The directory tree behind the tree view: its nodes, the reading of a
// level (only the path's own directory and one placeholder on the levels
// above the current directory, everything on the last), the test for
// subdirectories, the order of a level, opening a node, the cursor's place
// in the rows, and the cursor moves.  Drawing and keys are in tree_view.cpp.
//
// Rows are counted from the window's first line: row 0 is the title line,
// rows 1 to height - 1 hold the tree, and the cursor stays on rows 1 to
// height - 2.  The path under the cursor is the current window's tree_path.
#pragma once
#include <string>
#include <vector>

// One directory of the tree.
struct tree_node {
    // The plain name; the top node's is the root part of the path ("c:\",
    // or "\\host" of a network path).  Empty marks a placeholder: it stands
    // for the other directories of its level, not yet read.
    std::string name;
    // >= 0: read, `children` holds that many records (0: no subdirectories);
    // tree_unread: not read, subdirectories assumed; tree_too_deep: not read
    // because the level would not fit the width (shown like tree_unread).
    int count = 0;
    std::vector<tree_node> children;

    bool is_placeholder() const { return name.empty(); }
};

constexpr int tree_unread = -1;
constexpr int tree_too_deep = -2;

// The state of the view while it runs.
struct tree_state {
    tree_node top;                        // sentinel: count 1, children = the top node
    tree_node* cursor_parent = nullptr;   // the record whose children hold the cursor node
    int cursor_index = 0;                 // the cursor node's index in them
    int first_row = 1;                    // row of the top node (0 or less: scrolled up)
    int cursor_row = 1;                   // 1 .. height - 2
    int end_row = 2;                      // the row after the tree's last line
    bool changed = false;                 // the shape changed: redraw the whole tree
    void (*reading_notice)() = nullptr;   // shows that directories are being read
};
extern tree_state tree;

// The width of the tree's part of the window (3/5 of the screen with the
// file pane, the whole width without), the pane's name width, and the
// window's height.
int tree_width();
int pane_width();
int tree_height();
// The path under the cursor (the current window's tree_path).
std::string& tree_path();

// The node under the cursor.
tree_node& cursor_node();

// Reads a level for the tree: PATH is what is still to follow below the
// process's current directory (the first call passes the whole current
// directory), DEPTH the level's depth.  On the levels above the last only
// the directory named by the next component and one placeholder are kept;
// the last level keeps every subdirectory, each marked tree_unread when it
// has subdirectories itself.  The process returns to where it started.
// Returns the count (>= 0, or tree_unread when interrupted, tree_too_deep
// when the level would not fit) and fills RECORDS.
int read_tree_level(const char* path, int depth, std::vector<tree_node>& records);

// Whether PATH has a subdirectory among its first QV_DIRCOUNTLIMIT entries
// (1; also 1 when the limit runs out or is 0 or less), else 0.
int has_subdirectories(const char* path);
// The plain files of PATH in the pane's order, as the pane lists them
// (at most QV_DIRCOUNTLIMIT entries examined); -1 when it cannot be read.
int list_pane_files(const char* path, std::vector<std::string>& files);

// The order of a level by a window's sort key: placeholders after every
// named record in both directions; name and extension keys compare whole
// names without regard to case, the length key lengths and then names;
// other keys keep the order read.  <0, 0 or >0.
int compare_tree_nodes(int sort, const tree_node& a, const tree_node& b);
void sort_tree_level(int sort, std::vector<tree_node>& records);

// Builds the tree for the current directory: the top node, the levels along
// the path, the cursor on the current directory's line (scrolled when it
// lies below the window) and the cursor located.
void build_tree();
// Frees the whole tree.
void free_tree();

// Reads the subdirectories of NODE, the directory named by tree_path; the
// directory on the path that NODE already held keeps its opened subtree and
// moves to the front.  1, or 0 when interrupted.  A directory that cannot be
// entered warns and is shown without subdirectories.
int expand_node(tree_node& node);
// expand_node for NODE and every unread directory below it.  1, or 0 when
// interrupted.
int expand_subtree(tree_node* node);
// Closes NODE: its subtree is freed and it reads as unread again.
void close_node(tree_node& node);

// Finds the record on the cursor row, walking the rows from first_row (into
// the children only where their names have room): sets cursor_parent,
// cursor_index, tree_path and end_row.  A cursor row past the tree's end
// moves onto its last line.
void locate_tree_cursor();

// The cursor moves; each locates the cursor afterwards.  -1 when nothing
// moved, else 0.  tree_down onto a placeholder reads the placeholder's
// level (tree.changed then set); when that is interrupted the cursor stays.
int tree_up();
int tree_down();
// Moves the cursor down to the window's last cursor row or the tree's end:
// -1 (the cursor back where it was) when the whole tree fits, else 0.
int page_check();
// The paging keys.
void tree_page_down();
void tree_page_up();
// "?": back onto the line of the current directory.
void tree_find_current();
// "(" and ")": to the previous or next directory of the same level.
void tree_previous_sibling();
void tree_next_sibling();
// BS: up to the parent directory's line.
void tree_to_parent();
// "A" to "Z": down to the next directory whose name begins with LETTER; on
// the tree's last line back to the top.
void tree_to_letter(int letter);
// The cursor is on the tree's last line.
bool on_last_line();
