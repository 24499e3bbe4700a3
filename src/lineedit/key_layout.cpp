// The key layouts of QV_EDITMODE: the emacs and wordstar tables, the vi
// state machine, and read_edit_key, which applies them to the keys of the
// keyboard layer.
#include <cstring>

#include "config/config.h"
#include "host/sjis.h"
#include "lineedit/editor.h"
#include "lineedit/internal.h"
#include "term/keyboard.h"

namespace {

constexpr int ctrl(char letter) { return letter & 0x1F; }
constexpr int none = -1;

// The keys each layout gives the sixteen editing keys; `none` never matches.
struct layout_row {
    int target;
    int emacs;
    int wordstar;
    int vi;  // command state
};
constexpr layout_row layout_table[16] = {
    // target      emacs       wordstar    vi
    {KEY_UP,     ctrl('P'),  ctrl('E'),  'k'},
    {KEY_DOWN,   ctrl('N'),  ctrl('X'),  'j'},
    {KEY_RIGHT,  ctrl('F'),  ctrl('D'),  'l'},
    {KEY_LEFT,   ctrl('B'),  ctrl('S'),  'h'},
    {KEY_INS,    none,       ctrl('V'),  none},
    {KEY_DEL,    ctrl('D'),  ctrl('G'),  'x'},
    {KEY_INSLIN, ctrl('Q'),  ctrl(']'),  none},
    {KEY_DELLIN, ctrl('K'),  ctrl('Y'),  'D'},
    {KEY_HOME,   none,       ctrl('W'),  'g'},
    {KEY_END,    none,       ctrl('Z'),  'G'},
    {KEY_BEG,    ctrl('A'),  ctrl('A'),  '0'},
    {KEY_EOL,    ctrl('E'),  ctrl('F'),  '$'},
    {KEY_PPAGE,  ctrl('V'),  ctrl('R'),  ctrl('B')},
    {KEY_NPAGE,  ctrl('Y'),  ctrl('C'),  ctrl('F')},
    {KEY_ENTER,  ctrl('O'),  ctrl('N'),  'o'},
    {KEY_ESC,    ctrl('G'),  none,       none},
};

enum class layout { none, emacs, wordstar, vi };

layout current_layout()
{
    const std::string& mode = config.editmode;
    if (mode == "emacs")
        return layout::emacs;
    if (mode == "wordstar")
        return layout::wordstar;
    if (mode == "vi")
        return layout::vi;
    return layout::none;
}

// The key a column of the table gives `key`, or `key` itself.
int map_key(int key, int layout_row::*column, bool controls_only)
{
    for (const layout_row& row : layout_table) {
        int from = row.*column;
        if (from != none && from == key && (!controls_only || from < 0x20))
            return row.target;
    }
    return key;
}

void enter_insert(int overwrite, int extra)
{
    edit.vi_state = (edit.vi_state & ~vi_replace_one) | vi_insert | extra;
    edit.overwrite = overwrite;
}

// One step of the vi state machine: the key to act on, or -1 when another
// key is to be read (the state machine beeps where a key is refused).
int vi_step(int key)
{
    edit.vi_state = (edit.vi_state | vi_applied) & ~vi_read_again;
    if (edit.vi_state & vi_insert) {
        if (edit.vi_state & vi_replace_one) {
            // The one character of "r" (or BS, C-V, anything): back to command state.
            if (key == KEY_ESC) {
                edit.vi_state &= ~(vi_insert | vi_replace_one);
                return -1;
            }
            edit.vi_state &= ~(vi_insert | vi_replace_one);
            edit.vi_state |= vi_replace_one;  // tells the editor the replacement is done
            return key == ctrl('V') ? KEY_INSLIN : key;
        }
        if (key == KEY_BS)
            return key;
        if (key == KEY_RET) {
            edit.vi_state &= ~vi_insert;
            return key;
        }
        if (key == KEY_ESC) {
            edit.vi_state &= ~vi_insert;
            return KEY_LEFT;
        }
        if (key == ctrl('V'))
            return KEY_INSLIN;
        if (key > 256) {
            beep();
            return -1;
        }
        return key;
    }
    key = map_key(key, &layout_row::vi, false);
    switch (key) {
    case KEY_TAB:
    case KEY_RET:
    case KEY_ESC:
        return key;
    case KEY_SPACE:
        return KEY_RIGHT;
    case KEY_BS:
        return KEY_LEFT;
    case 'i':
    case ':':
        enter_insert(0, 0);
        return -1;
    case 'a':
        enter_insert(0, 0);
        return KEY_RIGHT;
    case 'A':
        enter_insert(0, 0);
        return KEY_EOL;
    case 'I':
        enter_insert(0, 0);
        return KEY_BEG;
    case 'R':
        enter_insert(1, 0);
        return -1;
    case 'r':
        enter_insert(1, vi_replace_one);
        return -1;
    default:
        break;
    }
    for (const layout_row& row : layout_table)
        if (row.target == key)
            return key;
    if (key < 256 && is_lead_byte(static_cast<unsigned char>(key)) && key_available(0))
        read_key(0, 0);  // its second byte is no command either
    beep();
    return -1;
}

}  // namespace

int edit_raw_key = -1;

int read_edit_key(int timeout_mode, int for_menu)
{
    if (timeout_mode < 0) {
        edit.vi_state = for_menu;
        edit.last_raw_key = -1;
        return 0;
    }
    for (;;) {
        int key = read_key(edit_tick_signal, timeout_mode);
        if (key < 0)
            key = KEY_ESC;
        edit_raw_key = key;
        switch (current_layout()) {
        case layout::none:
            return key;
        case layout::emacs:
            return map_key(key, &layout_row::emacs, false);
        case layout::wordstar:
            return map_key(key, &layout_row::wordstar, false);
        case layout::vi:
            if (for_menu)
                return map_key(key, &layout_row::vi, true);
            key = vi_step(key);
            if (key >= 0)
                return key;
            edit.vi_state |= vi_read_again;
            break;
        }
    }
}
