// Editing one configuration row by its type: menus of catalog messages, the
// line editor for numbers and texts, the colour table of the palette.  The
// new value is assigned to the variable under the full name when that is
// set, else under the short name.
#include <cstring>

#include "base/alloc.h"
#include "config/config.h"
#include "customizer/internal.h"
#include "format/format.h"
#include "format/scan.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "locale/catalog.h"
#include "variables/variables.h"

namespace {

// One digit per palette position, in position order. edit_palette takes the digit at the same
// index when the stored text is too short or holds something other than a digit there, and when
// the user picks the position's own default.
constexpr const char palette_defaults[] = "89624351888";
// The colour classes of the palette's positions, and the colours a
// position may take: 0-7, the normal foreground, none, the position's own
// default.
constexpr int palette_class_messages[11] = {329, 330, 331, 332, 333, 334, 335, 336, 337, 338, 347};
// Indexed by the digit stored for a position, 0 to 9. The last entry has no digit of its own:
// edit_palette turns choice 10 into the position's digit from palette_defaults.
constexpr int colour_messages[11] = {339, 340, 341, 342, 343, 344, 345, 346, 349, 350, 351};

// Octal numbers are padded with zeros to four digits, so 18 becomes "0022"; decimal ones are
// written plainly.
std::string number_text(int n, bool octal)
{
    std::string text;
    format_string(text, octal ? "%04o" : "%d", n);
    return text;
}

// Assigns VALUE to the row's variable; false after the warning.
bool assign(int row, const std::string& value)
{
    const char* name = config_table[row].name;
    if (!get_variable(name))
        name = config_variable_name(row, true);
    if (set_variable_value(name, value.c_str()) < 0) {
        show_warning(name, 0, -1);
        return false;
    }
    return true;
}

// Reads the setting in effect through the row's member pointer; a row without a number member
// counts as 0.
int current_number(int row)
{
    const config_variable& v = config_table[row];
    return v.number ? config.*v.number : 0;
}

std::optional<std::string> edit_sort_type(int row)
{
    int h = current_number(row);
    // The hundreds hold the third answer; in the remainder the low three bits are the key and 8
    // means reversed. 112 splits into sticky 1, key 4 and reverse 8, and the return below packs
    // them again as 1 * 100 + 4 + 8.
    int key = h % 100 & 7, reverse = h % 100 & 8, sticky = h / 100;
    // Keys 1 to 5 are entries 0 to 4 and key 0 is the last entry, so key 3 opens the menu at entry
    // 2 and key 0 at entry 5.
    int chosen = ask_menu({19, 20, 21, 22, 23, 24}, key ? key - 1 : 5);
    if (chosen < 0)
        return std::nullopt;
    key = chosen == 5 ? 0 : chosen + 1;
    if (key) {
        int order = ask_menu({26, 27}, reverse ? 1 : 0);
        if (order < 0)
            return std::nullopt;
        reverse = order ? 8 : 0;
    }
    int part = ask_menu({305, 306, 307}, sticky);
    if (part < 0)
        return std::nullopt;
    return number_text(part * 100 + key + reverse, false);
}

std::optional<std::string> edit_display_mode(int row)
{
    const int messages[] = {308, 309, 310};
    const char* choices[3];
    bool marks[3];
    int mode = current_number(row);
    // Choice i stands for bit i of the mode. The marks go in as the present state and are read
    // back after the selection, so first and third marked give 1 + 4 = 5.
    for (int i = 0; i < 3; ++i) {
        choices[i] = get_message(messages[i]);
        marks[i] = mode & (1 << i);
    }
    if (select_choice(choices, 3, 0, marks) < 0)
        return std::nullopt;
    return number_text((marks[0] ? 1 : 0) | (marks[1] ? 2 : 0) | (marks[2] ? 4 : 0), false);
}

std::optional<std::string> edit_dos_drive(int row)
{
    int mode = current_number(row);
    int emulate = ask_menu({300, 301}, mode & 1);
    if (emulate < 0)
        return std::nullopt;
    int bios = ask_yes_no(302);
    // The two answers are independent, giving "0", "1", "0,BIOS" or "1,BIOS".
    return std::string(emulate ? "1" : "0") + (bios ? ",BIOS" : "");
}

std::optional<std::string> edit_palette(int row)
{
    std::string digits = config_row_text(row);
    // Brings the text to a digit in every position, since the loop below uses each digit as an
    // index into colour_messages. "12" grows to "12624351888".
    for (std::size_t i = 0; i < 11; ++i) {
        if (i >= digits.size())
            digits += palette_defaults[i];
        else if (digits[i] < '0' || digits[i] > '9')
            digits[i] = palette_defaults[i];
    }
    digits.resize(11);
    int position = 0;
    // The rows are rebuilt on each pass to show the colour just chosen, and the list reopens at
    // the same position. Leaving the list ends the editing but keeps the choices made; leaving
    // only the colour menu changes nothing.
    for (;;) {
        std::vector<list_row> rows;
        for (int i = 0; i < 11; ++i) {
            int digit = digits[static_cast<std::size_t>(i)] - '0';
            rows.push_back({get_message(palette_class_messages[i]), get_message(colour_messages[digit])});
        }
        position = choose_from_list(get_message(326), rows, position);
        if (position < 0)
            break;
        int digit = digits[static_cast<std::size_t>(position)] - '0';
        int colour = ask_menu(std::vector<int>(std::begin(colour_messages), std::end(colour_messages)), digit);
        if (colour >= 0)
            digits[static_cast<std::size_t>(position)] = colour == 10 ? palette_defaults[position] : static_cast<char>('0' + colour);
    }
    redraw_customizer();
    // The comparison is with the text before it was filled up, so a short or partly invalid value
    // is assigned in its full form even when no colour was picked.
    return digits == config_row_text(row) ? std::nullopt : std::optional<std::string>(digits);
}

std::optional<std::string> edit_code_set(int row)
{
    std::string text = config_row_text(row);
    int chosen = ask_menu({363, 364, 387}, text == "ja" ? 1 : 0);
    // The third entry has the same effect as leaving the menu: the variable is not assigned.
    if (chosen < 0 || chosen == 2)
        return std::nullopt;
    return std::string(chosen ? "ja" : "C");
}

std::optional<std::string> edit_key_layout(int row)
{
    // The number of keys is in the hundreds and the group size in the remainder: 1005 means 10
    // keys in groups of 5. The limits checked below keep the group at 20 or less, so it cannot
    // spill into the hundreds.
    int h = current_number(row);
    std::optional<int> keys = ask_number(311, h / 100);
    if (!keys)
        return std::nullopt;
    std::optional<int> group = ask_number(312, h % 100);
    if (!group)
        return std::nullopt;
    if (*keys > 20 || *group > *keys) {
        show_warning(nullptr, 427, 0);
        return std::nullopt;
    }
    return number_text(*keys * 100 + *group, false);
}

// A menu whose choices stand for the numbers 0, 1, ... (or the texts given).
std::optional<std::string> edit_by_menu(int row, const std::vector<int>& messages, const std::vector<int>& values)
{
    int n = current_number(row);
    int current = 0;
    // A number that is not among the values leaves the menu on its first entry.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == n)
            current = static_cast<int>(i);
    int chosen = ask_menu(messages, current);
    if (chosen < 0)
        return std::nullopt;
    return number_text(values[static_cast<std::size_t>(chosen)], false);
}

std::optional<std::string> edit_by_words(int row, const std::vector<const char*>& words)
{
    std::string text = config_row_text(row);
    std::vector<menu_choice> choices;
    int current = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        choices.push_back({words[i], static_cast<int>(i)});
        if (text == words[i])
            current = static_cast<int>(i);
    }
    int value = 0;
    if (select_choice(choices.data(), static_cast<int>(choices.size()), current, &value) < 0)
        return std::nullopt;
    return std::string(words[static_cast<std::size_t>(value)]);
}

}  // namespace

// Gives nullopt when input_line returns no line; an empty line is an answer and comes back as an
// empty string. The line is copied before it is released here.
std::optional<std::string> ask_text(const std::string& prompt, const std::string& initial)
{
    char* line = input_line(prompt.c_str(), false, -1, initial.c_str(), -1);
    if (!line)
        return std::nullopt;
    std::string text = line;
    checked_free(line);
    return text;
}

std::optional<std::string> ask_text(int prompt_message, const std::string& initial)
{
    return ask_text(std::string(get_message(prompt_message)), initial);
}

// Returns the index of the chosen entry within messages, not the message number, or -1 when
// nothing was chosen.
int ask_menu(const std::vector<int>& messages, int current)
{
    std::vector<menu_choice> choices;
    for (std::size_t i = 0; i < messages.size(); ++i)
        choices.push_back({get_message(messages[i]), static_cast<int>(i)});
    int value = -1;
    if (select_choice(choices.data(), static_cast<int>(choices.size()), current, &value) < 0)
        return -1;
    return value;
}

std::optional<int> ask_number(int prompt_message, int current, int base)
{
    std::optional<std::string> text = ask_text(prompt_message, number_text(current, base == 8));
    if (!text)
        return std::nullopt;
    int n = 0;
    unsigned u = 0;
    bool ok = base == 8 ? scan_formatted(text->c_str(), "%<o%$", &u) : scan_formatted(text->c_str(), "%<d%$", &n);
    if (base == 8)
        n = static_cast<int>(u);
    // An octal entry too large for int turns negative in the conversion above and is refused here
    // with the other bad input. Callers get nullopt as for a cancelled prompt, but after a
    // warning.
    if (!ok || n < 0) {
        show_warning(nullptr, 427, 0);
        return std::nullopt;
    }
    return n;
}

// The text editing starts from: the current value if there is one, else the row's default, with a
// umask default in octal as ask_number shows it.
std::string config_row_text(int row)
{
    if (const char* text = config_value_text(row))
        return text;
    const config_variable& v = config_table[row];
    int type = v.type & config_type_mask;
    if (v.text || type == config_shell_only)
        return v.default_text ? v.default_text : "";
    return number_text(v.default_number, type == config_umask);
}

// True only when a new value was assigned; cancelled input, an unchanged palette and a failed
// assignment all give false.
bool edit_config_row(int row)
{
    const config_variable& v = config_table[row];
    std::optional<std::string> value;
    switch (int type = v.type & config_type_mask) {
    case config_flag:
        value = edit_by_menu(row, {300, 301}, {0, 1});
        break;
    case config_count1:
    case config_count2:
    case config_count3:
    case config_umask: {
        std::optional<int> n = ask_number(type == config_umask ? 314 : 313, current_number(row), type == config_umask ? 8 : 10);
        if (n)
            value = number_text(*n, type == config_umask);
        break;
    }
    case config_sort_type: value = edit_sort_type(row); break;
    case config_display_mode: value = edit_display_mode(row); break;
    case config_write_mode: value = edit_by_menu(row, {323, 324, 325}, {0, 1, 2}); break;
    case config_columns: value = edit_by_words(row, {"1", "2", "3", "5"}); break;
    case config_dos_drive: value = edit_dos_drive(row); break;
    case config_color_mode: value = edit_by_menu(row, {300, 301, 327, 328}, {0, 1, 2, 3}); break;
    case config_edit_mode: value = edit_by_words(row, {"emacs", "wordstar", "vi"}); break;
    case config_key_layout: value = edit_key_layout(row); break;
    case config_message_language: value = edit_code_set(row); break;
    default:
        if (type >= 15 && type <= 18) {
            value = edit_code_set(row);
        } else if (v.text == &config_settings::ansipalette) {
            // The palette is recognised by its member, not its type, so this test has to come
            // before the plain text prompt.
            value = edit_palette(row);
        } else {
            value = ask_text(type == config_path_list ? 315 : 313, config_row_text(row));
        }
        break;
    }
    return value && assign(row, *value);
}
