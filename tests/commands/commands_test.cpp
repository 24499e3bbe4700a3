// The command and binding tables, the key lookup, the dispatch rules of the
// main loop, and the cursor, marking, push, sort-argument and window
// arithmetic of the command handlers, on lists made in memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "browser/dir_list.h"
#include "browser/screen.h"
#include "commands/commands.h"
#include "commands/main_loop.h"
#include "config/config.h"
#include "shell/command_line.h"
#include "shell/options.h"
#include "term/keyboard.h"

namespace {

file_entry make_entry(const std::string& name, bool dir, int64_t size = 0)
{
    // The status fields are filled by hand and tflag says they are valid, so a command that needs
    // the status finds it here and reads nothing from disk. The unread entry in the MissingStatus
    // test shows the other case: without this flag the lookup ends in WARNING_BELL.
    file_entry e;
    e.name = name;
    e.st_mode = dir ? 0040755 : 0100644;
    e.st_nlink = 1;
    e.st_size = size;
    e.flags = static_cast<unsigned char>((dir ? entry_directory : 0) | entry_readable | entry_writable);
    e.tflag = entry_status_valid;
    return e;
}

// Window 0 holds `entries` (ent in list order), `height` rows in
// `columns` columns; counters, pushes and settings back to their start.
void set_list(std::vector<file_entry> entries, int height = 10, int columns = 2)
{
    // The window array, like the settings below, is global and outlives a test. Each slot is
    // emptied because an earlier split may have left lists and heights beyond window 0.
    for (int i = 0; i < max_windows; ++i)
        windows[i] = dir_window();
    window_count = 1;
    current_window = 0;
    dir_window& w = windows[0];
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].ent = static_cast<int>(i);
    // The count is taken before the vector is moved away and before the placeholder is added. An
    // empty list thus has count 0 but one element, "No files" with st_nlink -1, so indexing entry
    // 0 stays within the vector.
    w.count = static_cast<int>(entries.size());
    w.entries = std::move(entries);
    if (w.entries.empty()) {
        file_entry placeholder;
        placeholder.name = "No files";
        placeholder.st_nlink = -1;
        w.entries.push_back(placeholder);
    }
    w.height = height;
    column_mode = columns;
    name_shift = 0;
    // With one-byte blocks nothing is rounded and the totals are plain sums of sizes. The marking
    // test sets 1024 afterwards and has to call compute_totals again.
    block_size = 1;
    for (file_entry& p : pushed)
        p = file_entry();
    pushed_count = 0;
    order_changed = 0;
    // Totals come from the entries and block_size, so both must be in place by now.
    compute_totals();
    config.loopcursor = 0;
    key_bindings.clear();
    copy_key_bindings();
}

// n plain files f0, f1, ...
std::vector<file_entry> files(int n)
{
    // There is no "." or ".." in this list, so index i is file "f" + i and every entry can be
    // marked or pushed. With the default 10 rows and 2 columns, 25 files make the pages 0-19 and
    // 20-24.
    std::vector<file_entry> list;
    for (int i = 0; i < n; ++i)
        list.push_back(make_entry("f" + std::to_string(i), false, 100));
    return list;
}

// Goes by count, not by the size of the vector, so the placeholder of an empty list is not
// reported as a name.
std::vector<std::string> list_names()
{
    std::vector<std::string> names;
    for (int i = 0; i < cur_win().count; ++i)
        names.push_back(cur_win().entries[static_cast<std::size_t>(i)].name);
    return names;
}

// ---- the tables ----

TEST(CommandTable, NamesAreUniqueAndFoundIgnoringCase)
{
    // insert() gives false for a name already seen, which catches duplicates. The lookup of each
    // name must return its own index, because a command's number is its place in the table.
    std::set<std::string> seen;
    for (int i = 0; i < command_count; ++i) {
        ASSERT_NE(command_table[i].handler, nullptr) << i;
        EXPECT_TRUE(seen.insert(command_table[i].name).second) << command_table[i].name;
        EXPECT_EQ(command_by_name(command_table[i].name), i);
    }
    EXPECT_EQ(command_by_name("COPY_FILE"), COPY_FILE);
    EXPECT_EQ(command_by_name("copy_file"), COPY_FILE);
    EXPECT_EQ(command_by_name("Launch_File"), LAUNCH_FILE);
    // The beginning of a name is not enough: "COPY" does not find COPY_FILE.
    EXPECT_EQ(command_by_name("COPY"), -1);
    EXPECT_EQ(command_count, 69);
    EXPECT_EQ(command_flags(COPY_FILE), 0xC8);
    EXPECT_EQ(command_flags(VIEW_FILE), 0x97);
    // Number 72 is past the table and no user command is added here, yet it has flags: every user
    // command shares one value and needs no row of its own.
    EXPECT_EQ(command_flags(command_count + 3), 0x0F);  // user commands
}

TEST(BindingTable, NinetyFourRowsOfKnownCommandsAndDistinctKeys)
{
    int rows = 0;
    std::set<int> keys;
    // The row with key -1 ends the table and is not counted, so rows must equal
    // default_binding_count without it. A dir_cmd of -1 is accepted below, while file_cmd has to
    // name a real command.
    for (const bind_entry* b = default_bindings; b->key != -1; ++b, ++rows) {
        EXPECT_TRUE(keys.insert(b->key).second) << "key " << b->key << " bound twice: the second row is dead";
        EXPECT_GE(b->file_cmd, 0);
        EXPECT_LT(b->file_cmd, command_count);
        EXPECT_TRUE(b->dir_cmd == -1 || (b->dir_cmd >= 0 && b->dir_cmd < command_count));
    }
    EXPECT_EQ(rows, default_binding_count);
    copy_key_bindings();
    EXPECT_EQ(key_bindings.size(), static_cast<std::size_t>(default_binding_count));
}

TEST(UserCommands, NumberedAfterTheInternalOnes)
{
    // The list is global and the next number is command_count plus its length, so it is emptied
    // first to get 69 and 70, and again at the end for the tests that follow.
    user_commands.clear();
    int first = add_user_command("echo one");
    int second = add_user_command("echo two");
    EXPECT_EQ(first, 69);
    EXPECT_EQ(second, 70);
    EXPECT_STREQ(user_command_text(70), "echo two");
    // A number with no user command behind it, whether past the end or an internal one, gives an
    // empty string and not a null pointer.
    EXPECT_STREQ(user_command_text(71), "");
    EXPECT_STREQ(user_command_text(COPY_FILE), "");
    user_commands.clear();
}

// ---- the command of a key ----

TEST(CommandForKey, BindingsForFilesAndDirectories)
{
    struct row {
        const char* what;
        int key;
        // Selects the entry the key acts on. RET shows why it matters: the same key gives IN_DIR
        // on entry 2 and LAUNCH_FILE on entry 3.
        int cursor;  // on: 0 ".", 1 "..", 2 "sub" (a directory), 3 "file"
        int command;
    };
    const row rows[] = {
        {"RET on a directory", KEY_RET, 2, IN_DIR},
        {"RET on a file", KEY_RET, 3, LAUNCH_FILE},
        {"Ctrl-@ is key 0", 0, 3, MARK_FILE3},
        {"an expired key wait", KEY_EXPIRED, 3, REREAD_DIR},
        {"an unbound key", 'z', 3, NO_OPERATION},
        {"an unbound special key", KEY_F0 + 21, 3, NO_OPERATION},
        {"F1", KEY_F0 + 1, 2, LOG_DIR},
        {"BS", KEY_BS, 3, OUT_DIR},
        {"DEL", KEY_DEL, 3, PUSH_FILE},
        {"Ctrl-S", 'S' & 0x1F, 3, SEARCH_FORW},
        {"HOME", KEY_HOME, 3, MARK_ALL},
        {"BEG", KEY_BEG, 3, CUR_TOP},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        set_list({make_entry(".", true), make_entry("..", true), make_entry("sub", true), make_entry("file", false)});
        cur_win().cursor = r.cursor;
        // Starts at a value that is no flag set of a command, so a lookup that forgets to store
        // the flags is noticed. They are expected for NO_OPERATION as well.
        int flags = -1;
        EXPECT_EQ(command_for_key(r.key, &flags), r.command);
        EXPECT_EQ(flags, command_flags(r.command));
    }
}

TEST(CommandForKey, MissingStatusIsReadFirstAndAFailureRingsTheBell)
{
    // Built without make_entry, so its status is not marked as valid. The name does not exist in
    // the working directory, so the attempt to read the status fails.
    file_entry unread;
    unread.name = "no-such-file-in-the-test-directory";
    set_list({make_entry(".", true), unread});
    cur_win().cursor = 1;
    EXPECT_EQ(command_for_key('c'), WARNING_BELL);   // COPY_FILE needs the status
    EXPECT_EQ(command_for_key(KEY_RET), WARNING_BELL);  // the choice between file and directory does
    EXPECT_EQ(command_for_key(KEY_DOWN), CUR_DOWN);   // a cursor move does not
}

// ---- the dispatch rules ----

TEST(RunCommand, RefusedByTheWindowAndTheShell)
{
    struct row {
        const char* what;
        bool empty, archive, restricted;
        int command;
        // What run_command returns: 0 when the command is refused, otherwise the handler's own
        // result, such as 2 for a cursor move or 4 for a mode change.
        int result;
    };
    const row rows[] = {
        {"a cursor move in an empty list", true, false, false, CUR_DOWN, 0},
        {"a mode toggle allowed in an empty list", true, false, false, SYMLINK_MODE, 4},
        {"marking in an archive window", false, true, false, MARK_FILE, 2},
        {"a mode not allowed in an archive window", false, true, false, DOTFILE_MODE, 0},
        {"a user command in an archive window", false, true, false, command_count, 0},
        {"leaving the directory in a restricted shell", false, false, true, OUT_DIR, 0},
        {"the same move unrestricted is allowed", false, false, false, CUR_DOWN, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        set_list(r.empty ? std::vector<file_entry>{} : files(3));
        // A name is all it takes to make this an archive window; no archive is opened. The user
        // command in the table is the number command_count itself, refused without its text being
        // needed.
        if (r.archive)
            cur_win().archive.archive_name = "a.tar";
        set_option(option_restricted, r.restricted);
        // Kept to show that a refusal leaves the window's display flags as they were, so no redraw
        // is asked for.
        int dispflags = cur_win().dispflags;
        EXPECT_EQ(run_command(r.command, nullptr, false, nullptr), r.result);
        if (r.result == 0) {
            EXPECT_EQ(cur_win().dispflags, dispflags);
        }
        // The option is global. Left on, it would make later tests fail that run OUT_DIR.
        set_option(option_restricted, false);
    }
}

TEST(RunCommand, ArgumentReachesTheHandlerOnlyFromTheShell)
{
    // The same "3" is passed twice. Without the shell flag it is dropped and the cursor goes from
    // 0 to 1; with it the count applies and the cursor goes from 1 to 4.
    set_list(files(10));
    last_command_result = 0;
    EXPECT_EQ(run_command(CUR_DOWN, "3", false, nullptr), 2);
    EXPECT_EQ(cur_win().cursor, 1);
    EXPECT_EQ(run_command(CUR_DOWN, "3", true, nullptr), 2);
    EXPECT_EQ(cur_win().cursor, 4);
    EXPECT_EQ(last_command_result, 0);  // only results below 0 or from 4 on are kept
    EXPECT_EQ(run_command(REREAD_DIR, nullptr, true, nullptr), 4);
    EXPECT_EQ(last_command_result, 4);
}

// ---- cursor movement: 25 entries, 10 rows, 2 columns (pages of 20) ----

TEST(CursorCommands, MovesWithAndWithoutLooping)
{
    struct row {
        const char* what;
        int command;
        // Stands for config.loopcursor. Off, a move may cross into another page or stops at the
        // end of the list; on, a plain step wraps within the page. For CUR_RIGHT from 15, that is
        // entry 24 against entry 5.
        bool loop;
        int from;
        const char* argument;
        // One column is 10 entries. Right from 5 gives 15; 15 + 10 = 25 is past entry 24, so the
        // cursor stops there, but from 22, already on the last page, it stays. Left from 22 gives
        // 12, which lies on the page before. A result of 0 goes with a cursor that has not moved.
        int to;
        int result;
    };
    const row rows[] = {
        {"down on the last entry", CUR_DOWN, false, 24, nullptr, 24, 0},
        {"down on the last entry, looping: the page's first", CUR_DOWN, true, 24, nullptr, 20, 2},
        {"down onto the next page", CUR_DOWN, false, 19, nullptr, 20, 2},
        {"down off the page, looping: back to its top", CUR_DOWN, true, 19, nullptr, 0, 2},
        {"down by a count", CUR_DOWN, false, 0, "3", 3, 2},
        {"down by a count past the end", CUR_DOWN, false, 20, "30", 24, 2},
        {"up on the first entry", CUR_UP, false, 0, nullptr, 0, 0},
        {"up on the first entry, looping: the page's last", CUR_UP, true, 0, nullptr, 19, 2},
        {"up off a short last page, looping: its last entry", CUR_UP, true, 20, nullptr, 24, 2},
        {"right within the page", CUR_RIGHT, false, 5, nullptr, 15, 2},
        {"right past the end from an earlier page: the last entry", CUR_RIGHT, false, 15, nullptr, 24, 2},
        {"right past the end on the last page stays", CUR_RIGHT, false, 22, nullptr, 22, 0},
        {"right off the page, looping: the first column", CUR_RIGHT, true, 15, nullptr, 5, 2},
        {"left within the page", CUR_LEFT, false, 22, nullptr, 12, 2},
        {"left from the first column stays in its row", CUR_LEFT, false, 5, nullptr, 5, 0},
        {"left from the first column, looping: the last column", CUR_LEFT, true, 3, nullptr, 13, 2},
        {"left on a one-column last page, looping", CUR_LEFT, true, 21, nullptr, 21, 0},
        {"page forward", ROLL_UP, false, 3, nullptr, 20, 2},
        {"page forward on the last page rings the bell", ROLL_UP, false, 21, nullptr, 21, 0},
        {"page back", ROLL_DOWN, false, 21, nullptr, 0, 2},
        {"page back on the first page rings the bell", ROLL_DOWN, false, 3, nullptr, 3, 0},
        {"to the top", CUR_TOP, false, 7, nullptr, 0, 2},
        {"to the top already there", CUR_TOP, false, 0, nullptr, 0, 0},
        {"to the bottom", CUR_BOTTOM, false, 7, nullptr, 24, 2},
        {"to the bottom already there", CUR_BOTTOM, false, 24, nullptr, 24, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        set_list(files(25));
        config.loopcursor = r.loop;
        cur_win().cursor = r.from;
        // The handler is called directly, not through run_command, so the argument arrives without
        // the shell flag and no refusal rule comes in between.
        EXPECT_EQ(command_table[r.command].handler(r.argument), r.result);
        EXPECT_EQ(cur_win().cursor, r.to);
    }
    config.loopcursor = 0;
}

TEST(CursorCommands, CountArguments)
{
    struct row {
        const char* text;
        int count;
    };
    // Leading digits are read and the rest is ignored, so "12abc" is 12. Whatever gives less than
    // 1, or no number at all, counts as 1, so a handler never moves by zero or backwards.
    const row rows[] = {{nullptr, 1}, {"4", 4}, {"0", 1}, {"-3", 1}, {"x", 1}, {"12abc", 12}};
    for (const row& r : rows)
        EXPECT_EQ(count_argument(r.text), r.count) << (r.text ? r.text : "(none)");
}

// ---- marking ----

TEST(Marking, CountsAndBytesRoundedToBlocks)
{
    set_list({make_entry(".", true), make_entry("dir", true), make_entry("one", false, 1),
              make_entry("block", false, 1024), make_entry("more", false, 1025), make_entry("empty", false, 0)});
    block_size = 1024;
    compute_totals();
    // With blocks of 1024 the sizes 1, 1024 and 1025 count as 1024, 1024 and 2048, and the empty
    // file as 0. The two directories add nothing.
    EXPECT_EQ(total_bytes, 1024 + 1024 + 2048);

    cur_win().cursor = 1;
    EXPECT_EQ(mark_file(nullptr), 0);  // a directory is never marked
    EXPECT_EQ(marked_count, 0);

    cur_win().cursor = 4;
    EXPECT_EQ(mark_file(nullptr), 2);
    EXPECT_EQ(marked_count, 1);
    EXPECT_EQ(marked_bytes, 2048);

    EXPECT_EQ(mark_all(nullptr), 2);  // something marked: everything unmarked
    EXPECT_EQ(marked_count, 0);
    EXPECT_EQ(marked_bytes, 0);
    EXPECT_EQ(mark_all(nullptr), 2);  // nothing marked: every file marked
    EXPECT_EQ(marked_count, 4);
    EXPECT_EQ(marked_bytes, 4096);
    EXPECT_FALSE(entry_is_marked(cur_win().entries[1]));

    // An argument fixes the direction, where a call without one goes by whether something is
    // marked: "0" unmarks everything.
    EXPECT_EQ(mark_all("0"), 2);
    EXPECT_EQ(marked_count, 0);
    cur_win().cursor = 2;
    mark_file(nullptr);
    // Only "one" is marked before this call. Afterwards the other three files are, with 1024 +
    // 2048 + 0 bytes, and the directories are still left out.
    EXPECT_EQ(mark_reverse(nullptr), 2);
    EXPECT_EQ(marked_count, 3);
    EXPECT_EQ(marked_bytes, 1024 + 2048);
    EXPECT_FALSE(entry_is_marked(cur_win().entries[2]));
    // Any number other than 0 marks every file. Three are marked already, so without the argument
    // this call would have unmarked them.
    EXPECT_EQ(mark_all("7"), 2);
    EXPECT_EQ(marked_count, 4);
}

TEST(Marking, MarkAndMoveOn)
{
    struct row {
        const char* what;
        int command;
        int from;
        int to;
    };
    // 25 files, pages of 20.
    const row rows[] = {
        {"mark and down", MARK_FILE2, 3, 4},
        {"mark and stay on the last entry", MARK_FILE2, 24, 24},
        {"mark and down within the page", MARK_FILE3, 3, 4},
        {"mark at the page's end: back to its first entry", MARK_FILE3, 19, 0},
        {"mark on the last entry: the page's first", MARK_FILE3, 24, 20},
    };
    // loopcursor is 0 in each row, so the jump back to the page's first entry belongs to
    // MARK_FILE3 itself and does not depend on the setting. MARK_FILE2 stays on the last entry
    // instead.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        set_list(files(25));
        cur_win().cursor = r.from;
        EXPECT_EQ(command_table[r.command].handler(nullptr), 2);
        EXPECT_EQ(cur_win().cursor, r.to);
        // The mark must be on the entry the cursor came from, not on the one it moved to.
        EXPECT_TRUE(entry_is_marked(cur_win().entries[static_cast<std::size_t>(r.from)]));
        EXPECT_EQ(marked_count, 1);
    }
}

// ---- pushing aside ----

TEST(PushAndPop, FiveAsideAtMostAndPutBackAfterTheCursor)
{
    std::vector<file_entry> list = {make_entry(".", true), make_entry("..", true)};
    for (const char* n : {"a", "b", "c", "d", "e", "f", "g"})
        list.push_back(make_entry(n, false, 10));
    set_list(list);
    cur_win().cursor = 0;
    EXPECT_EQ(push_file(nullptr), 0);  // "." stays
    cur_win().cursor = 1;
    EXPECT_EQ(push_file(nullptr), 0);  // ".." stays
    // The cursor can stay at 2 for all five pushes, because the entry below moves up into the
    // place of the one taken out: a, b, c, d and e go in turn.
    cur_win().cursor = 2;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(push_file(nullptr), 2);
    EXPECT_EQ(push_file(nullptr), 0);  // the sixth
    EXPECT_EQ(pushed_count, 5);
    EXPECT_EQ(list_names(), (std::vector<std::string>{".", "..", "f", "g"}));
    EXPECT_EQ(total_bytes, 20);

    // Another entry makes no difference: with five aside the push is refused until one is put
    // back.
    cur_win().cursor = 3;
    EXPECT_EQ(push_file(nullptr), 0);
    cur_win().cursor = 2;
    // The last one in comes out first. Here "e" is inserted at index 3, behind the cursor on "f",
    // and not at its old place in the order, and order_changed is set.
    EXPECT_EQ(pop_file(nullptr), 2);  // the last pushed, after the cursor
    EXPECT_EQ(list_names(), (std::vector<std::string>{".", "..", "f", "e", "g"}));
    EXPECT_EQ(order_changed, 1);
    EXPECT_EQ(cur_win().cursor, 2);
    EXPECT_EQ(pushed_count, 4);
}

TEST(PushAndPop, LastEntryPushedMovesTheCursorBack)
{
    set_list(files(3));
    // Index 2 is gone once the last of three entries is pushed, so the cursor has to step back to
    // 1 to stay inside the list.
    cur_win().cursor = 2;
    EXPECT_EQ(push_file(nullptr), 2);
    EXPECT_EQ(cur_win().cursor, 1);
    EXPECT_EQ(cur_win().count, 2);
}

TEST(PushAndPop, PushedFilesComeBackBeforeACommandThatLeaves)
{
    // Without a terminal the question reads the standard input; at its end
    // the answer is no, and the command is not run.
    int saved_input = dup(0);
    int null_input = open("/dev/null", O_RDONLY);
    ASSERT_GE(null_input, 0);
    // saved_input keeps the real standard input so that it can be put back before the last checks.
    dup2(null_input, 0);
    close(null_input);
    set_list(files(4));
    cur_win().cursor = 1;
    push_file(nullptr);
    EXPECT_EQ(run_command(REREAD_DIR, nullptr, false, nullptr), 4);  // no put-back flag
    EXPECT_EQ(run_command(OUT_DIR, nullptr, false, nullptr), 0);
    dup2(saved_input, 0);
    close(saved_input);
    // The answer no leaves everything as it was: f1 is still aside and not back in the list.
    EXPECT_EQ(pushed_count, 1);
    EXPECT_EQ(cur_win().count, 3);
}

// ---- sort arguments ----

TEST(SortArgument, KeyAndDirection)
{
    struct row {
        // The steps behind each row: a negative value keeps the current sort; then the value is
        // taken modulo 100; 0-13 is used as it is; above that the low three bits are the key, if 5
        // or less, and bit 8 the direction. So 114 becomes 14, 14 & 7 = 6 is no key, and the
        // current 3 stays.
        int current, value, sort;
    };
    const row rows[] = {
        {1, 9, 9},      // name, descending
        {1, 109, 9},    // 100 and above: modulo 100
        {4, 0, 0},      // directory order
        {1, 13, 13},    // length, descending
        {1, 6, 6},      // "no key" is still 0-13
        {3, 14, 3},     // 14: neither 0-13 nor a key of 5 or less
        {3, 15, 3},
        {3, 16, 0},     // 16 & 7 = 0
        {3, 25, 9},     // 25 & 7 = 1, 25 & 8 = 8
        {3, 200, 0},
        {3, 114, 3},
        {11, -1, 11},
    };
    for (const row& r : rows)
        EXPECT_EQ(sort_key_from_argument(r.current, r.value), r.sort) << r.value;
}

// ---- windows ----

TEST(WindowCommands, SplitWidenNarrowClose)
{
    set_list(files(5), 20);
    EXPECT_EQ(split_window(nullptr), 4);
    ASSERT_EQ(window_count, 2);
    EXPECT_EQ(current_window, 1);
    // The line between two windows costs one row: 20 = 9 + 1 + 10, with the larger part going to
    // the lower window, which becomes the current one.
    EXPECT_EQ(windows[0].height, 9);
    EXPECT_EQ(windows[1].height, 10);
    EXPECT_EQ(windows[1].count, 5);  // a copy of the list

    current_window = 0;
    EXPECT_EQ(widen_window("3"), 4);
    EXPECT_EQ(windows[0].height, 12);
    EXPECT_EQ(windows[1].height, 7);
    // Of the 50 lines asked for, the neighbour can give 7 - 1 = 6, so 12 becomes 18. Narrowing
    // works the same way in reverse, and the two heights add up to 19 throughout.
    EXPECT_EQ(widen_window("50"), 4);  // the next window keeps one line
    EXPECT_EQ(windows[0].height, 18);
    EXPECT_EQ(windows[1].height, 1);
    EXPECT_EQ(widen_window(nullptr), 0);  // nothing more to give
    EXPECT_EQ(narrow_window("50"), 4);
    EXPECT_EQ(windows[0].height, 1);
    EXPECT_EQ(windows[1].height, 18);
    EXPECT_EQ(narrow_window(nullptr), 0);

    current_window = 1;
    EXPECT_EQ(kill_window(nullptr), 4);
    EXPECT_EQ(window_count, 1);
    EXPECT_EQ(current_window, 0);
    // Closing the lower window returns its 18 lines and the line between them: 1 + 18 + 1 = 20.
    EXPECT_EQ(windows[0].height, 20);
    EXPECT_EQ(kill_window(nullptr), 0);  // the last window stays
    EXPECT_EQ(next_window(nullptr), 0);
    EXPECT_EQ(widen_window(nullptr), 0);
}

TEST(WindowCommands, ClosingTheFirstGivesItsLinesToTheLast)
{
    set_list(files(5), 20);
    split_window(nullptr);  // 9 + 10, current 1
    split_window(nullptr);  // 9 + 4 + 5, current 2
    ASSERT_EQ(window_count, 3);
    EXPECT_EQ(windows[1].height, 4);
    EXPECT_EQ(windows[2].height, 5);
    current_window = 0;
    windows[0].path = "first";
    windows[2].path = "last";
    EXPECT_EQ(kill_window(nullptr), 4);
    EXPECT_EQ(window_count, 2);
    // The windows behind the closed one move down a place, so the former last window is now number
    // 1 and the former middle one number 0. The freed 9 + 1 lines go to the last window, which
    // also becomes the current one; the middle one keeps its 4.
    EXPECT_EQ(current_window, 1);
    EXPECT_EQ(windows[1].height, 5 + 9 + 1);
    EXPECT_EQ(windows[0].height, 4);
}

TEST(WindowCommands, SplitRefusedWhenSmallOrFull)
{
    // Two lines cannot hold two windows and the line between them. The refusal is result 1, and
    // the number of windows does not change.
    set_list(files(5), 2);
    EXPECT_EQ(split_window(nullptr), 1);
    EXPECT_EQ(window_count, 1);
    // Every split divides the current, lower window, so the height is roughly halved each time.
    // Forty lines are enough for the four splits that lead to five windows.
    set_list(files(5), 40);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(split_window(nullptr), 4);
    EXPECT_EQ(split_window(nullptr), 1);
    EXPECT_EQ(window_count, 5);
}

}  // namespace
