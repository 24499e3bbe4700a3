// The directory tree behind the tree view: reading levels, the
// subdirectory test and the file pane's listing, the order of a level,
// opening and closing nodes, locating the cursor in the rows, and the
// cursor moves (tree_model.h).
//
// Reading enters each level with the plain change of directory and lists
// "." there, so that a deep path is resolved once per level rather than
// once per entry.  Every read returns the process to where it was; when
// that directory is gone, the file manager's directory is recovered (with
// its warning) and the level shows no subdirectories: the view never ends
// the program over a directory that went away.
#include "browser/tree_model.h"

#include <algorithm>
#include <cstring>

#include "browser/dir_list.h"
#include "config/config.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "host/sjis.h"
#include "lineedit/dialogs.h"
#include "shell/expand/path_text.h"
#include "term/keyboard.h"
#include "term/terminal.h"

tree_state tree;

int tree_width() { return config.dircountlimit > 0 ? n_columns * 3 / 5 : n_columns; }
int pane_width() { return n_columns - tree_width() - 3; }
int tree_height() { return cur_win().height; }
std::string& tree_path() { return cur_win().tree_path; }

tree_node& cursor_node() { return tree.cursor_parent->children[static_cast<std::size_t>(tree.cursor_index)]; }

namespace {

// ---- path text ----

// The length of PATH's root part: "x:\" 3, a network path's separators and
// host name, a lone leading separator 1; 0 for a relative path.
std::size_t root_part_length(const char* path)
{
    if (has_drive_prefix(path) && is_path_separator(path[2]))
        return 3;
    if (is_path_separator(path[0]) && is_path_separator(path[1]))
        return static_cast<std::size_t>(path_prefix_length(path));
    return is_path_separator(path[0]) ? 1 : 0;
}

// The end of the component that starts at TEXT (a separator or the end).
const char* component_end(const char* text)
{
    while (*text && !is_path_separator(*text))
        text += is_double_byte(text) ? 2 : 1;
    return text;
}

const char* skip_separators(const char* text)
{
    while (is_path_separator(*text))
        ++text;
    return text;
}

// DIRECTORY and NAME with one separator between them (none after a
// directory that ends in one, the root's).
std::string join_path(const std::string& directory, const std::string& name)
{
    std::string joined = directory;
    if (!joined.empty() && !(is_path_separator(joined.back()) && !is_second_byte(joined.c_str(), joined.size() - 1)))
        joined += '\\';
    joined += name;
    return joined;
}

// The number of components below the root.
int components_below_root(const char* path)
{
    int count = 0;
    for (const char* p = skip_separators(path + root_part_length(path)); *p; p = skip_separators(component_end(p)))
        ++count;
    return count;
}

bool is_dot_name(const char* name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

// A level of DEPTH fits the tree's width.
bool level_fits(int depth) { return tree_width() - 2 >= depth * 3 + 5; }

void reading_notice()
{
    if (tree.reading_notice)
        tree.reading_notice();
}

// ---- reading ----

// Back to where a level's read started: the file manager's directory when
// the path began at the root, RETURN_TO otherwise (nothing for "." ).  When
// that fails the directory is recovered and false comes back.
bool return_from_level(bool from_root, bool from_dot, const char* return_to)
{
    if (from_dot)
        return true;
    if (from_root ? fs::chdir(current_dir) == 0 : fs::chdir(return_to) == 0)
        return true;
    if (from_root) {
        recover_directory(current_dir);
    } else {
        char recovered[current_dir_size];
        recover_directory(recovered);
    }
    return false;
}

// Lists the subdirectories of the process's current directory into
// RECORDS: all of them on the last level (NEXT null), else the directory
// named NEXT first and one placeholder for the others.
void list_level(const char* next, std::vector<tree_node>& records)
{
    fs::dir_stream* dir = fs::opendir(".");
    if (!dir)
        return;
    bool matched = false, exact = false, others = false;
    while (fs::dir_entry* e = fs::readdir(dir)) {
        const char* name = e->d_name;
        if (is_dot_name(name))
            continue;
        fs::file_status status;
        if (fs::stat(name, &status) < 0 || !fs::is_dir_mode(status.mode))
            continue;
        if (!next) {
            tree_node node;
            node.name = name;
            records.push_back(std::move(node));
            continue;
        }
        // The path's own directory: the exact spelling first, else one that
        // differs only in letter case (the host may hold both).
        if (!exact && equal_ignore_case(name, next)) {
            if (matched)
                others = true;  // the one matched so far is another directory
            matched = true;
            exact = std::strcmp(name, next) == 0;
            if (records.empty())
                records.emplace_back();
            records[0].name = name;
        } else if (!others) {
            others = true;
        }
        if (exact && others)
            break;
    }
    fs::closedir(dir);
    if (next && others) {
        tree_node placeholder;
        placeholder.count = tree_unread;
        records.push_back(std::move(placeholder));
    }
}

}  // namespace

int read_tree_level(const char* path, int depth, std::vector<tree_node>& records)
{
    records.clear();
    if (!level_fits(depth))
        return tree_too_deep;
    if (check_interrupt(KEY_ESC))
        return tree_unread;
    char started[current_dir_size];
    if (!fs::getcwd(started, sizeof started))
        return 0;

    std::size_t root = root_part_length(path);
    const char* end = root > 0 ? path + root : component_end(path);
    std::string first(path, static_cast<std::size_t>(end - path));
    const char* rest = skip_separators(end);
    bool last = *rest == '\0';
    std::string next = last ? std::string() : std::string(rest, static_cast<std::size_t>(component_end(rest) - rest));
    bool from_dot = std::strcmp(path, ".") == 0;

    if (fs::chdir(first.c_str()) < 0)
        return 0;
    list_level(last ? nullptr : next.c_str(), records);
    if (last) {
        // Whether each directory can be opened further.
        for (tree_node& node : records)
            if (has_subdirectories(node.name.c_str()))
                node.count = tree_unread;
    } else if (!records.empty() && !records[0].is_placeholder()) {
        // The path's own directory, one level further down.
        records[0].count = read_tree_level(rest, depth + 1, records[0].children);
    }
    if (config.sorttree && cur_win().sort != 0)
        sort_tree_level(cur_win().sort, records);

    if (!return_from_level(root > 0, from_dot, started)) {
        records.clear();
        return 0;
    }
    return static_cast<int>(records.size());
}

namespace {

// Examines up to QV_DIRCOUNTLIMIT entries of PATH: without FILES, 1 at the
// first subdirectory (or when the limit runs out), else 0; with FILES, the
// names of the plain files are collected and their number returned (-1
// when PATH cannot be opened).
int scan_directory(const char* path, std::vector<std::string>* files)
{
    int units = config.dircountlimit;
    fs::dir_stream* dir = fs::opendir(path);
    if (!dir)
        return files ? -1 : 0;
    int answer = 0;
    while (fs::dir_entry* e = fs::readdir(dir)) {
        const char* name = e->d_name;
        if (is_dot_name(name))
            continue;
        if (units <= 0) {
            if (!files)
                answer = 1;  // too many to look at: subdirectories assumed
            break;
        }
        --units;
        fs::file_status status;
        bool directory = fs::stat(join_path(path, name).c_str(), &status) == 0 && fs::is_dir_mode(status.mode);
        if (!files && directory) {
            answer = 1;
            break;
        }
        if (files && !directory)
            files->push_back(name);
    }
    fs::closedir(dir);
    return files ? static_cast<int>(files->size()) : answer;
}

}  // namespace

int has_subdirectories(const char* path)
{
    if (config.dircountlimit <= 0)
        return 1;
    return scan_directory(path, nullptr);
}

int list_pane_files(const char* path, std::vector<std::string>& files)
{
    files.clear();
    if (config.dircountlimit <= 0)
        return 0;
    return scan_directory(path, &files);
}

int compare_tree_nodes(int sort, const tree_node& a, const tree_node& b)
{
    if (a.is_placeholder() || b.is_placeholder())
        return static_cast<int>(a.is_placeholder()) - static_cast<int>(b.is_placeholder());
    int result = 0;
    switch (sort & sort_key_mask) {
    case sort_name:
    case sort_extension:
        result = compare_ignore_case(a.name.c_str(), b.name.c_str());
        break;
    case sort_length:
        result = static_cast<int>(a.name.size()) - static_cast<int>(b.name.size());
        if (result == 0)
            result = compare_ignore_case(a.name.c_str(), b.name.c_str());
        break;
    default:
        break;
    }
    return (sort & sort_reverse) ? -result : result;
}

void sort_tree_level(int sort, std::vector<tree_node>& records)
{
    std::stable_sort(records.begin(), records.end(),
                     [sort](const tree_node& a, const tree_node& b) { return compare_tree_nodes(sort, a, b) < 0; });
}

// ---- building and opening ----

void free_tree()
{
    tree.top = tree_node();
    tree.cursor_parent = nullptr;
    tree.cursor_index = 0;
}

void build_tree()
{
    free_tree();
    tree_node top;
    std::size_t root = root_part_length(current_dir);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string start = current_dir;
        root = root_part_length(current_dir);
        top.name.assign(current_dir, root);
        top.count = read_tree_level(current_dir, 0, top.children);
        if (start == current_dir)
            break;
        // The directory was gone and another one recovered: the tree of that one.
    }
    tree.top.count = 1;
    tree.top.children.push_back(std::move(top));

    // The cursor goes onto the current directory's line: one row per
    // component along the path that was read and fits the width.
    int count = 0;
    const tree_node* node = &tree.top.children[0];
    for (const char* p = skip_separators(current_dir + root); *p && level_fits(count);) {
        const char* end = component_end(p);
        if (node->children.empty() || node->children[0].is_placeholder() ||
            !equal_ignore_case(node->children[0].name.c_str(), node->children[0].name.size(), p,
                               static_cast<std::size_t>(end - p)))
            break;
        node = &node->children[0];
        ++count;
        p = skip_separators(end);
    }
    tree.first_row = 1;
    tree.cursor_row = 1 + count;
    int last_row = tree_height() - 2;
    if (tree.cursor_row > last_row) {
        tree.first_row -= tree.cursor_row - last_row;
        tree.cursor_row = last_row;
    }
    tree.changed = true;
    locate_tree_cursor();
}

int expand_node(tree_node& node)
{
    bool had_children = !node.children.empty();
    tree_node kept;
    if (had_children)
        kept = std::move(node.children[0]);
    std::string path = tree_path();
    if (fs::chdir(path.c_str()) < 0) {
        show_warning(path.c_str(), 0, -1);
        node.children.clear();
        node.count = 0;
        return 1;
    }
    std::vector<tree_node> records;
    int count = read_tree_level(".", components_below_root(path.c_str()), records);
    if (fs::chdir(current_dir) < 0)
        recover_directory(current_dir);

    if (count < 0) {
        node.children.clear();
        if (had_children) {
            bool path_kept = !kept.is_placeholder();
            if (path_kept)
                node.children.push_back(std::move(kept));
            tree_node placeholder;
            placeholder.count = tree_unread;
            node.children.push_back(std::move(placeholder));
            node.count = static_cast<int>(node.children.size());
        } else {
            node.count = tree_unread;
        }
        return count == tree_unread ? 0 : 1;
    }
    if (had_children && !kept.is_placeholder()) {
        // The kept directory, with what was opened below it, goes first.
        auto same = [&kept](const tree_node& n) { return n.name == kept.name; };
        auto folded = [&kept](const tree_node& n) { return equal_ignore_case(n.name.c_str(), kept.name.c_str()); };
        auto found = std::find_if(records.begin(), records.end(), same);
        if (found == records.end())
            found = std::find_if(records.begin(), records.end(), folded);
        if (found != records.end()) {
            records.erase(found);
            records.insert(records.begin(), std::move(kept));
        }
    }
    node.children = std::move(records);
    node.count = static_cast<int>(node.children.size());
    return 1;
}

int expand_subtree(tree_node* node)
{
    if (!node || node->count >= 0)
        return 1;
    if (!expand_node(*node))
        return 0;
    std::string base = tree_path();
    for (tree_node& child : node->children) {
        if (child.is_placeholder())
            continue;
        tree_path() = join_path(base, child.name);
        if (!expand_subtree(&child))
            return 0;
    }
    return 1;
}

void close_node(tree_node& node)
{
    node.children.clear();
    node.count = tree_unread;
    tree.changed = true;
}

// ---- the cursor ----

namespace {

struct cursor_walk {
    int row = 1;
    bool found = false;
    std::vector<const std::string*> names;  // from the top node down to the record walked
};

void walk_rows(tree_node& owner, int depth, cursor_walk& walk)
{
    int room = tree_width() - 3 - depth * 3;
    for (std::size_t i = 0; i < owner.children.size(); ++i) {
        tree_node& node = owner.children[i];
        walk.names.push_back(&node.name);
        if (walk.row == tree.cursor_row) {
            tree.cursor_parent = &owner;
            tree.cursor_index = static_cast<int>(i);
            std::string path;
            for (const std::string* name : walk.names)
                path = path.empty() ? *name : join_path(path, *name);
            tree_path() = path;  // a placeholder's ends in a separator
            walk.found = true;
        }
        ++walk.row;
        if (room >= 3 && !node.children.empty())
            walk_rows(node, depth + 1, walk);
        walk.names.pop_back();
    }
}

}  // namespace

void locate_tree_cursor()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        cursor_walk walk;
        walk.row = tree.first_row;
        walk_rows(tree.top, 0, walk);
        tree.end_row = walk.row;
        if (walk.found)
            return;
        // The tree got shorter than the cursor's row: onto its last line,
        // which is scrolled into the window when it is above it.
        if (tree.end_row - 1 < 1)
            tree.first_row += 1 - (tree.end_row - 1);
        tree.cursor_row = std::max(1, std::min(tree.cursor_row, tree.end_row - 1));
    }
}

bool on_last_line() { return tree.cursor_row == tree.end_row - 1; }

int tree_up()
{
    if (tree.cursor_row > 1)
        --tree.cursor_row;
    else if (tree.first_row >= 1)
        return -1;
    else
        ++tree.first_row;
    locate_tree_cursor();
    return 0;
}

int tree_down()
{
    int old_first = tree.first_row, old_cursor = tree.cursor_row;
    if (tree.cursor_row < tree.end_row - 1 && tree.cursor_row < tree_height() - 2)
        ++tree.cursor_row;
    else if (tree.end_row < tree_height())
        return -1;
    else
        --tree.first_row;
    locate_tree_cursor();
    if (!cursor_node().is_placeholder())
        return 0;
    // Onto "...": the rest of that level is read now.
    reading_notice();
    std::string& path = tree_path();
    const char* cut = find_last_character(path.c_str(), '\\');
    std::size_t root = root_part_length(path.c_str());
    if (cut) {
        std::size_t at = static_cast<std::size_t>(cut - path.c_str());
        path.resize(at + 1 <= root ? root : at);
    }
    if (!expand_node(*tree.cursor_parent)) {
        tree.first_row = old_first;
        tree.cursor_row = old_cursor;
        locate_tree_cursor();
        return -1;
    }
    tree.changed = true;
    locate_tree_cursor();
    return 0;
}

int page_check()
{
    int old_first = tree.first_row, old_cursor = tree.cursor_row;
    while (tree.cursor_row < tree_height() - 2)
        if (tree_down() < 0)
            break;
    if (on_last_line() && tree.first_row >= 1) {
        tree.first_row = old_first;
        tree.cursor_row = old_cursor;
        locate_tree_cursor();
        return -1;
    }
    return 0;
}

namespace {

// The middle row the paging keys put the cursor on.
int half_page() { return (tree_height() - 1) / 2; }
void cursor_to_row(int row)
{
    tree.cursor_row = std::max(1, std::min(row, tree_height() - 2));
    locate_tree_cursor();
}

}  // namespace

void tree_page_down()
{
    if (page_check() < 0)
        return;
    int n = half_page();
    for (int i = 0; i < n; ++i)
        if (tree_down() < 0)
            break;
    cursor_to_row(n + 1);
}

void tree_page_up()
{
    if (page_check() < 0)
        return;
    int n = half_page();
    tree.first_row = std::max(tree.first_row, std::min(tree.first_row + n, 1));
    cursor_to_row(n + 1);
}

void tree_find_current()
{
    int old_first = tree.first_row, old_cursor = tree.cursor_row;
    while (!equal_ignore_case(tree_path().c_str(), current_dir)) {
        if (tree_up() < 0) {
            tree.first_row = old_first;
            tree.cursor_row = old_cursor;
            locate_tree_cursor();
            while (!equal_ignore_case(tree_path().c_str(), current_dir))
                if (tree_down() < 0)
                    break;
            return;
        }
    }
}

void tree_previous_sibling()
{
    const tree_node* parent = tree.cursor_parent;
    int target = tree.cursor_index - 1;
    if (target < 0) {
        tree_up();
        return;
    }
    while (!(tree.cursor_parent == parent && tree.cursor_index == target))
        if (tree_up() < 0)
            break;
}

void tree_next_sibling()
{
    const tree_node* parent = tree.cursor_parent;
    int target = tree.cursor_index + 1;
    if (target >= static_cast<int>(parent->children.size())) {
        tree_down();
        return;
    }
    while (!(tree.cursor_parent == parent && tree.cursor_index == target))
        if (tree_down() < 0)
            break;
}

void tree_to_parent()
{
    const tree_node* parent = tree.cursor_parent;
    while (&cursor_node() != parent)
        if (tree_up() < 0)
            break;
}

void tree_to_letter(int letter)
{
    if (on_last_line()) {
        tree.first_row = 1;
        tree.cursor_row = 1;
        locate_tree_cursor();
        return;
    }
    while (tree_down() == 0) {
        const tree_node& node = cursor_node();
        if (!node.is_placeholder() && upper_byte(node.name[0]) == letter)
            return;
    }
}
