// Completion: the word before the cursor, its candidates, the text put in
// its place, and the list of possibilities.
//
// Choices made here: the common beginning of candidates that differ in
// case takes the case of the first in name order, the characters already
// typed keep theirs, and a unique candidate is spelt as it is; a completed variable name gets no blank after it;
// when the whole completion does not fit the input area, as many
// characters as fit are inserted; a directory is told from a file only for
// a unique candidate and for the names listed, so a first TAB in a large
// directory reads the names alone.
#include "lineedit/completion.h"

#include <algorithm>
#include <cstring>

#include "config/config.h"
#include "format/format.h"
#include "format/path_syntax.h"
#include "format/text.h"
#include "fs/calls.h"
#include "host/console.h"
#include "host/sjis.h"
#include "lineedit/editor.h"
#include "lineedit/history.h"
#include "lineedit/internal.h"
#include "term/keyboard.h"
#include "term/terminal.h"
#include "variables/variables.h"

// Finds the word that ends at the cursor, gathers and sorts the names that could finish it, and
// then either rewrites the word in the edited line or shows the names. Control runs through
// `complete`: word, candidates, then a unique name, a longer common beginning, or a list. The
// full-screen list outlives the call: `shown` holds its names and word while
// `edit.completion_list_shown` is set, `move_selection` walks it, and the next `complete` takes
// the selected name. `erase_possibilities` must end that state, since it clears both the flag and
// the names.
completion_hook_table completion_hooks;

namespace {

// The list of possibilities while it is shown in full screen.
struct shown_list {
    std::vector<completion_candidate> names;
    completion_word word;
    // `draw_page` divides by `rows * columns`, so both must stay at least 1.
    int top = 0, rows = 1, columns = 1, width = 1;
    int first = 0;  // index of the first name on the page shown
};
shown_list shown;

bool name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

bool begins_with(const std::string& name, const std::string& prefix)
{
    return name.size() >= prefix.size() && compare_ignore_case(name.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// Where the last component of PATH begins (after a separator or "x:").
std::size_t last_component(const std::string& path)
{
    // A drive prefix counts as a boundary of its own, so "a:foo" gives 2 and the component is
    // "foo". A later separator moves the result on.
    std::size_t at = has_drive_prefix(path.c_str()) ? 2 : 0;
    for (std::size_t i = 0; i < path.size();) {
        // The trail byte of a double-byte character may be 5Ch, the code of the backslash.
        // Stepping over both bytes keeps such a character from splitting the path.
        if (is_double_byte(path.c_str() + i)) {
            i += 2;
            continue;
        }
        if (is_path_separator(path[i]))
            at = i + 1;
        ++i;
    }
    return at;
}

// A path that cannot be examined counts as no directory, so a failed `fs::stat` makes the name
// complete like a plain file.
bool is_directory(const std::string& path)
{
    fs::file_status status;
    return fs::stat(path.c_str(), &status) == 0 && fs::is_dir_mode(status.mode);
}

// The files of the word's directory that begin with its last component.
void file_candidates(const std::string& value, std::vector<completion_candidate>& out)
{
    // The tilde is expanded only for the search; the word itself keeps it, so the line still shows
    // what was typed. An empty value is fine here, as `value[0]` is then the terminating zero.
    std::string path = value[0] == '~' ? expand_tilde_path(value.c_str()) : value;
    // For "src\ma" the directory is "src\", separator included, and the base is "ma".
    std::size_t cut = last_component(path);
    std::string directory = path.substr(0, cut);
    std::string base = path.substr(cut);
    fs::dir_stream* stream = fs::opendir(directory.empty() ? "." : directory.c_str());
    if (!stream)
        return;
    while (fs::dir_entry* e = fs::readdir(stream)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // Names are stored without their directory and unmarked; `mark_directories` settles later
        // which of them are directories.
        if (compare_ignore_case(name, base.c_str(), base.size()) == 0 && std::strlen(name) >= base.size())
            out.push_back({name, false});
    }
    fs::closedir(stream);
}

// Case is ignored first and the bytes break the tie, so "Make" comes just before "make". The
// tie-break also puts identical names side by side, which the removal of duplicates in
// `completion_candidates` relies on.
bool name_order(const completion_candidate& a, const completion_candidate& b)
{
    int c = compare_ignore_case(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.name < b.name;
}

// The directory part of the word's path, for telling directories apart.
std::string directory_of(const completion_word& word)
{
    // The path is expanded and cut just as in `file_candidates`, so the result joined to a
    // candidate's name is the path that was found there.
    std::string path = !word.value.empty() && word.value[0] == '~' ? expand_tilde_path(word.value.c_str()) : word.value;
    return path.substr(0, last_component(path));
}

// Costs one status call for each name not yet marked, so it is left until the marks are needed. A
// mark that a candidate already carries is kept without asking the disk.
void mark_directories(const completion_word& word, std::vector<completion_candidate>& names)
{
    if (word.kind != complete_file)
        return;
    std::string directory = directory_of(word);
    for (completion_candidate& c : names)
        if (!c.directory)
            c.directory = is_directory(directory + c.name);
}

// The part of the word the candidates are matched with.
std::string matched_part(const completion_word& word)
{
    if (word.kind != complete_file)
        return word.value;
    // File candidates carry no directory, so only the last component can be compared with them:
    // "ma" of "src\ma".
    return word.value.substr(last_component(word.value));
}

// Puts TEXT (the word completed, unquoted) in place of the word; as much of
// the added part as fits.  `closing`: "" none, " " a blank after a closed
// quote, "\\" a directory's separator with the quote left open.
int replace_word(const completion_word& word, const std::string& added, const char* closing)
{
    // Tries the whole addition first, then drops one character from its end each time the editor
    // refuses the text. The last try is the word with nothing added; if that is refused too, it
    // beeps and returns -1. A shortened insertion still returns 0.
    std::string rest = added;
    for (;;) {
        std::string text;
        if (word.kind == complete_variable) {
            text = word.value + rest;
        } else {
            bool whole = rest.size() == added.size();
            // The quote is closed only when the whole addition goes in and a blank follows. After
            // a shortened name, a common beginning or a directory it stays open, so typing can go
            // on inside it.
            bool open = !whole || !closing || std::strcmp(closing, " ") != 0;
            text = quote_completion(word.value + rest, open);
            if (whole && closing)
                text += closing;
        }
        if (edit_replace_before_cursor(word.start, text))
            return 0;
        if (rest.empty())
            break;
        // Drop the last whole character of the added part.
        std::size_t keep = 0;
        // Walks from the front because a trail byte cannot be told from a single byte when looking
        // backwards. `keep` ends where the last character starts: "abc" gives 2, and a lone
        // double-byte character gives 0.
        for (std::size_t i = 0; i < rest.size();) {
            std::size_t step = is_double_byte(rest.c_str() + i) ? 2 : 1;
            if (i + step >= rest.size())
                break;
            i += step;
            keep = i;
        }
        rest.resize(keep);
    }
    beep();
    return -1;
}

// A unique candidate: the typed part takes the candidate's own spelling.
int complete_with(const completion_word& word, const completion_candidate& c)
{
    std::string part = matched_part(word);
    completion_word spelt = word;
    // Only the matched tail is respelt, the directory before it stays as typed: "src\ma" with the
    // candidate "Makefile" becomes "src\Ma", and "kefile" is added.
    spelt.value.replace(spelt.value.size() - part.size(), part.size(), c.name.substr(0, part.size()));
    std::string added = c.name.substr(std::min(part.size(), c.name.size()));
    if (word.kind == complete_variable)
        return replace_word(spelt, added, nullptr);
    return replace_word(spelt, added, c.directory ? "\\" : " ");
}

// ---- the list below the line ----------------------------------------------------

std::string listed_name(const completion_candidate& c) { return c.directory ? c.name + "\\" : c.name; }

void list_below(const std::vector<completion_candidate>& names)
{
    // The line is left before anything is printed, and each way out of this function draws it
    // again.
    edit_leave_line();
    int count = static_cast<int>(names.size());
    if (count >= 100) {
        term_printf("There are %d possibilities.", count);
        term_printf("  Do you really\r\nwish to see them all? (y or n)");
        term_flush();
        int key;
        for (;;) {
            key = read_key(0, 0);
            // A negative key ends the wait as well and counts as no, because only y or Y goes on
            // to the list.
            if (key == 'y' || key == 'Y' || key == 'n' || key == 'N' || key < 0)
                break;
            // With no console open nobody can answer; without this case the loop would beep
            // forever.
            if (key == KEY_NONE && console_handle < 0) {
                key = 'n';
                break;
            }
            beep();
        }
        term_write("\r\n", 2);
        if (key != 'y' && key != 'Y') {
            edit_draw_again();
            return;
        }
    }
    int longest = 0;
    std::vector<std::string> texts;
    for (const completion_candidate& c : names) {
        texts.push_back(listed_name(c));
        longest = std::max(longest, string_width(texts.back().c_str()));
    }
    // The terminal's own width (a one-line edit never asks the screen's
    // size); the last column stays unwritten, so no row wraps by itself.
    int screen_width = n_columns;
    int lines, host_columns;
    if (host::console_window_size(&lines, &host_columns) == 0 && host_columns > 0)
        screen_width = host_columns;
    int width = longest + 2;
    // The last column needs no two blanks after it, hence the + 1. With 80 columns and a longest
    // name of 25, `width` is 27 and 81 / 27 gives 3 columns: 27 + 27 + 25 = 79 cells, which leaves
    // the last one free.
    int columns = screen_width >= width ? (screen_width + 1) / width : 1;
    // Zero turns the padding off when even one padded name is wider than the screen.
    if (screen_width < width)
        width = 0;
    // Rounded up, so 10 names in 3 columns take 4 rows.
    int rows = (count + columns - 1) / columns;
    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int column = 0; column < columns; ++column) {
            // Names run down the columns: with 4 rows, the second row shows the names 1, 5 and 9.
            int index = column * rows + row;
            if (index >= count)
                break;
            line += texts[static_cast<std::size_t>(index)];
            // Pads only when another name follows on this row, so rows do not end in blanks.
            if (width > 0 && column + 1 < columns && (column + 1) * rows + row < count)
                line.append(static_cast<std::size_t>(width - string_width(texts[static_cast<std::size_t>(index)].c_str())), ' ');
        }
        put_kanji(line.c_str());
        term_write("\r\n", 2);
    }
    edit_draw_again();
}

// ---- the list in the file area ---------------------------------------------------

void draw_page()
{
    int per_page = shown.rows * shown.columns;
    int count = static_cast<int>(shown.names.size());
    // Integer division finds the start of the page that holds the selection: with 30 names a page,
    // selection 47 gives 30.
    shown.first = edit.completion_selection / per_page * per_page;
    int column_width = n_columns / shown.columns;
    for (int row = 0; row < shown.rows; ++row) {
        locate(0, shown.top + row);
        // The row is cleared first, as a partly filled page would otherwise leave names of the
        // page before it.
        put_cap(CAP_CLEAR_EOL);
        for (int column = 0; column < shown.columns; ++column) {
            int index = shown.first + column * shown.rows + row;
            if (index >= count)
                continue;
            std::string text = listed_name(shown.names[static_cast<std::size_t>(index)]);
            // One cell of each column is held back, so that a name cut to fit does not touch its
            // neighbour.
            std::size_t cut = cut_columns(text.c_str(), column_width - 1);
            text.resize(cut);
            locate(column * column_width, shown.top + row);
            bool selected = index == edit.completion_selection;
            if (selected)
                put_cap(CAP_REVERSE);
            put_kanji(text.c_str());
            if (selected)
                put_cap(CAP_ATTR_OFF);
        }
    }
    term_flush();
}

void list_in_window(const completion_word& word, const std::vector<completion_candidate>& names)
{
    shown.names = names;
    shown.word = word;
    int longest = 0;
    for (const completion_candidate& c : names)
        longest = std::max(longest, string_width(listed_name(c).c_str()));
    // On 80 columns, names up to 13 wide give five columns, up to 23 three, up to 37 two, and
    // longer ones a single column.
    shown.columns = longest <= n_columns / 5 - 3 ? 5 : longest <= n_columns / 3 - 3 ? 3 : longest <= n_columns / 2 - 3 ? 2 : 1;
    shown.top = completion_hooks.list_top ? completion_hooks.list_top() : 0;
    // A list that would begin on or below the edited line starts at the top of the screen instead.
    if (shown.top >= edit.edit_row)
        shown.top = 0;
    shown.rows = input_row_count > 0 ? input_row_count : edit.edit_row - shown.top;
    if (shown.rows < 1)
        shown.rows = 1;
    edit.completion_list_shown = 1;
    edit.completion_selection = 0;
    // Names run down the columns, so a step of one column's height lands on the same row of the
    // next column.
    edit.completion_step = shown.rows;
    draw_page();
}

}  // namespace

// Scans from the start of the line, not back from the cursor, because whether a character is
// quoted depends on what came before it. In "ls foo$HO" the word first starts at 3, then the `$`
// at 6 turns it into the variable "HO" starting at 7.
completion_word find_completion_word(const std::string& line, int cursor, bool command_position)
{
    completion_word word;
    quote_scanner scanner;
    int start = 0, dollar = -1;
    const char* text = line.c_str();
    for (int i = 0; i < cursor;) {
        bool quoted;
        int step = scanner.step(text, static_cast<std::size_t>(i), &quoted);
        char c = text[i];
        if (!quoted && step == 1) {
            // A separator starts a new word and forgets any `$` before it. A colon separates too,
            // unless it follows a drive letter that begins the word: "a:x:b" leaves "b" as the
            // word, while "a:x" stays whole.
            if (std::strchr(" \t\n&;()<>|`=", c)) {
                start = i + 1;
                dollar = -1;
            } else if (c == ':' && !(i == start + 1 && is_drive_letter(static_cast<unsigned char>(text[start])))) {
                start = i + 1;
                dollar = -1;
            } else if (c == '$') {
                dollar = i;
            }
        }
        i += step;
    }
    // Each character from the `$` to the cursor must belong to a name, else the word is treated as
    // an ordinary one. A bare `$` passes with an empty name.
    if (dollar >= 0) {
        bool name = true;
        for (int i = dollar + 1; i < cursor && name; ++i)
            name = name_char(text[i]);
        if (name) {
            word.start = dollar + 1;
            word.kind = complete_variable;
            word.value = line.substr(static_cast<std::size_t>(dollar + 1), static_cast<std::size_t>(cursor - dollar - 1));
            return word;
        }
    }
    word.start = start;
    // The word without its quoting.
    quote_scanner inner;
    // A fresh scanner may begin here, because `start` is either 0 or just after an unquoted
    // separator.
    for (int i = start; i < cursor;) {
        // Both values are read before `step` moves the scanner on; the test below needs the state
        // in front of this character.
        bool was_escaped = inner.escaped;
        char open_before = inner.open;
        bool quoted;
        int step = inner.step(text, static_cast<std::size_t>(i), &quoted);
        // Quotes and `%` are dropped only where they act as syntax. In "it's" typed within double
        // quotes, the outer quotes go and the apostrophe stays, since a double quote is open
        // before it.
        bool syntax = !was_escaped && step == 1 &&
                      ((text[i] == '%' && open_before != '\'') || (text[i] == '\'' && open_before != '"') ||
                       (text[i] == '"' && open_before != '\''));
        if (!syntax)
            word.value.append(text + i, static_cast<std::size_t>(step));
        i += step;
    }
    // Looks back over blanks for the start of the line or a character that a command may follow:
    // in "ls | gr" it meets the bar, so "gr" is a command.
    if (command_position) {
        int before = start - 1;
        while (before >= 0 && (text[before] == ' ' || text[before] == '\t'))
            --before;
        if (before < 0 || std::strchr("&;(`|", text[before]))
            word.kind = complete_command;
    }
    return word;
}

std::vector<completion_candidate> completion_candidates(const completion_word& word)
{
    std::vector<completion_candidate> out;
    if (word.kind == complete_variable) {
        for (const std::string& entry : list_variables()) {
            // An entry without "=" is taken whole, as `find` then gives `npos`.
            std::string name = entry.substr(0, entry.find('='));
            if (begins_with(name, word.value))
                out.push_back({name, false});
        }
    } else {
        bool has_path = word.value.find_first_of("\\/") != std::string::npos || has_drive_prefix(word.value.c_str());
        if (word.kind == complete_command && !has_path && completion_hooks.command_names) {
            std::vector<std::string> names;
            completion_hooks.command_names(word.value.c_str(), names);
            for (std::string& n : names)
                if (begins_with(n, word.value))
                    out.push_back({std::move(n), false});
        }
        // A command word that matches no command name falls through to the files.
        if (out.empty()) {
            // A word that is no command and begins with a backslash skips the archive hook. When
            // the hook returns true its answer stands, and the directory is not read.
            bool archive = word.kind != complete_command && !word.value.empty() && word.value[0] == '\\'
                               ? false
                               : completion_hooks.archive_names && completion_hooks.archive_names(word.value.c_str(), out);
            if (!archive)
                file_candidates(word.value, out);
        }
    }
    // `std::unique` drops only neighbours, so the sort must come first. Names that differ in case
    // are both kept.
    std::sort(out.begin(), out.end(), name_order);
    out.erase(std::unique(out.begin(), out.end(),
                          [](const completion_candidate& a, const completion_candidate& b) { return a.name == b.name; }),
              out.end());
    return out;
}

// The "~" part, up to the first separator, stays outside the quotes and only the rest is quoted.
// With `open`, the closing quote is taken off again so that the name can be continued.
std::string quote_completion(const std::string& value, bool open)
{
    std::string head, rest = value;
    if (!value.empty() && value[0] == '~') {
        std::size_t cut = value.find_first_of("\\/");
        head = value.substr(0, cut == std::string::npos ? value.size() : cut);
        rest = value.substr(head.size());
    }
    std::string quoted = quote_for_line(rest.c_str());
    if (open && !quoted.empty() && quoted[0] == '"')
        quoted.pop_back();
    return head + quoted;
}

// Returns 0 only when the line was changed; a beep or a list shown gives -1.
int complete(int, int command_position, int second_tab)
{
    if (!edit.active)
        return -1;
    if (edit.completion_list_shown) {
        // RET in the list: the selected name.
        if (shown.names.empty())
            return -1;
        // Name and word are copied out first, because `erase_possibilities` empties the list they
        // come from.
        completion_candidate chosen = shown.names[static_cast<std::size_t>(edit.completion_selection)];
        completion_word word = shown.word;
        erase_possibilities();
        return complete_with(word, chosen);
    }
    completion_word word = find_completion_word(edit.buffer, edit.cursor, command_position != 0);
    std::vector<completion_candidate> names = completion_candidates(word);
    if (names.empty()) {
        beep();
        return -1;
    }
    if (names.size() == 1) {
        mark_directories(word, names);
        return complete_with(word, names[0]);
    }
    std::string part = matched_part(word);
    // Starts from the whole first name and shrinks with each candidate: "Makefile" and "makeup"
    // leave 4. Comparing by whole characters keeps the cut from falling inside a double-byte one.
    std::size_t common = names[0].name.size();
    for (const completion_candidate& c : names) {
        std::size_t n = 0;
        while (n < common && n < c.name.size()) {
            const std::string& first = names[0].name;
            std::size_t step = is_double_byte(first.c_str() + n) ? 2 : 1;
            if (n + step > c.name.size() || compare_ignore_case(first.c_str() + n, c.name.c_str() + n, step) != 0)
                break;
            n += step;
        }
        common = n;
    }
    // Anything gained beyond the typed part goes in at once: "ma" with a common length of 4 adds
    // "ke". No closing is given, since the name is not finished.
    if (common > part.size())
        return replace_word(word, names[0].name.substr(part.size(), common - part.size()), nullptr);
    if (!second_tab) {
        beep();
        return -1;
    }
    mark_directories(word, names);
    if (edit_full_screen())
        list_in_window(word, names);
    else
        list_below(names);
    return -1;
}

// Directory marks are shown as the caller set them; nothing is looked up here.
void show_possibilities(const std::vector<completion_candidate>& names)
{
    if (edit_full_screen())
        list_in_window(completion_word(), names);
    else
        list_below(names);
}

void move_selection(int step)
{
    int count = static_cast<int>(shown.names.size());
    if (!edit.completion_list_shown || count == 0)
        return;
    // The second `+ count` is needed because the remainder of a negative number is negative: from
    // 0, a step of -1 among 5 names gives -1, then 4, the last name.
    edit.completion_selection = ((edit.completion_selection + step) % count + count) % count;
    draw_page();
}

void erase_possibilities()
{
    if (!edit.completion_list_shown)
        return;
    // The flag goes down before the redraw hook runs, so the hook finds the list already closed.
    // `shown.rows` and `shown.top` still hold the area that was drawn.
    edit.completion_list_shown = 0;
    for (int row = 0; row < shown.rows; ++row) {
        locate(0, shown.top + row);
        put_cap(CAP_CLEAR_EOL);
    }
    shown.names.clear();
    if (editor_hooks.redraw_screen)
        editor_hooks.redraw_screen();
    term_flush();
}
