// The command table, the default key bindings with their working copy, the
// user command lines, and command_for_key.
#include "commands/commands.h"

#include <cstring>
#include <string>

#include "browser/dir_list.h"
#include "browser/tree_view.h"
#include "commands/file_commands.h"
#include "format/text.h"
#include "term/keyboard.h"

// Flags, as letters: Ln redraw level, H header, P put back, A archive,
// E empty list, R refused when restricted, S status.
const command_entry command_table[command_count] = {
    //  handler        name              help  flags
    {cur_up,           "CUR_UP",         127, 0x10},  // L0 A
    {cur_down,         "CUR_DOWN",       128, 0x10},  // L0 A
    {cur_right,        "CUR_RIGHT",      129, 0x10},  // L0 A
    {cur_left,         "CUR_LEFT",       130, 0x10},  // L0 A
    {roll_up,          "ROLL_UP",        131, 0x12},  // L2 A
    {roll_down,        "ROLL_DOWN",      132, 0x12},  // L2 A
    {cur_top,          "CUR_TOP",        133, 0x10},  // L0 A
    {cur_bottom,       "CUR_BOTTOM",     134, 0x10},  // L0 A
    {fname_right,      "FNAME_RIGHT",    135, 0x11},  // L1 A
    {fname_left,       "FNAME_LEFT",     136, 0x11},  // L1 A
    {one_column,       "ONE_COLUMN",     137, 0x37},  // L3 H A E
    {two_columns,      "TWO_COLUMNS",    138, 0x37},  // L3 H A E
    {three_columns,    "THREE_COLUMNS",  139, 0x37},  // L3 H A E
    {five_columns,     "FIVE_COLUMNS",   140, 0x37},  // L3 H A E
    {mark_file,        "MARK_FILE",      141, 0x91},  // L1 A S
    {mark_file2,       "MARK_FILE2",     142, 0x91},  // L1 A S
    {mark_file3,       "MARK_FILE3",     142, 0x91},  // L1 A S
    {mark_all,         "MARK_ALL",       143, 0x92},  // L2 A S
    {mark_reverse,     "MARK_REVERSE",   144, 0x92},  // L2 A S
    {mark_find,        "MARK_FIND",      145, 0x92},  // L2 A S
    {in_dir,           "IN_DIR",         146, 0xd8},  // L0 P A R S
    {out_dir,          "OUT_DIR",        147, 0x78},  // L0 P A E R
    {log_top,          "LOG_TOP",        148, 0x68},  // L0 P E R
    {reread_dir,       "REREAD_DIR",     149, 0x30},  // L0 A E
    {push_file,        "PUSH_FILE",      150, 0x16},  // L2 H A
    {pop_file,         "POP_FILE",       151, 0x16},  // L2 H A
    {log_dir,          "LOG_DIR",        152, 0x78},  // L0 P A E R
    {attr_file_command, "ATTR_FILE",      153, 0xce},  // L2 H P R S
    {execute_file,     "EXECUTE_FILE",   155, 0x9f},  // L3 H P A S
    {info_filesys,     "INFO_FILESYS",   156, 0x32},  // L2 A E
    {copy_file_command, "COPY_FILE",      157, 0xc8},  // L0 P R S
    {move_file_command, "MOVE_FILE",      158, 0xc8},  // L0 P R S
    {delete_file_command, "DELETE_FILE",    159, 0xc8},  // L0 P R S
    {delete_dir_command, "DELETE_DIR",     160, 0xc8},  // L0 P R S
    {rename_file_command, "RENAME_FILE",    161, 0x48},  // L0 P R
    {make_dir_command, "MAKE_DIR",       162, 0x68},  // L0 P E R
    {sort_dir,         "SORT_DIR",       163, 0x16},  // L2 H A
    {execute_sh,       "EXECUTE_SH",     164, 0x3f},  // L3 H P A E
    {find_file_command, "FIND_FILE",      165, 0x38},  // L0 P A E
    {write_dir,        "WRITE_DIR",      166, 0x48},  // L0 P R
    {tree_dir,         "TREE_DIR",       167, 0x6e},  // L2 H P E R
    {backup_tape,      "BACKUP_TAPE",    168, 0x58},  // L0 P A R
    {edit_file,        "EDIT_FILE",      169, 0xc8},  // L0 P R S
    {view_file,        "VIEW_FILE",      170, 0x97},  // L3 H A S
    {unpack_file,      "UNPACK_FILE",    171, 0xd8},  // L0 P A R S
    {pack_file,        "PACK_FILE",      172, 0x58},  // L0 P A R
    {tree_dir,         "LOG_TREE",       173, 0x6e},  // L2 H P E R
    {copy_tree_command, "COPY_TREE",      174, 0xce},  // L2 H P R S
    {move_tree_command, "MOVE_TREE",      175, 0xce},  // L2 H P R S
    {unpack_tree,      "UNPACK_TREE",    176, 0xde},  // L2 H P A R S
    {find_dir_command, "FIND_DIR",       177, 0xce},  // L2 H P R S
    {attr_dir_command, "ATTR_DIR",       154, 0xce},  // L2 H P R S
    {symlink_mode,     "SYMLINK_MODE",   178, 0x20},  // L0 E
    {filetype_mode,    "FILETYPE_MODE",  179, 0x36},  // L2 H A E
    {dotfile_mode,     "DOTFILE_MODE",   180, 0x28},  // L0 P E
    {fileflg_mode,     "FILEFLG_MODE",   181, 0x26},  // L2 H E
    {launch_file,      "LAUNCH_FILE",    182, 0x9f},  // L3 H P A S
    {search_forw,      "SEARCH_FORW",    183, 0x10},  // L0 A
    {search_back,      "SEARCH_BACK",    184, 0x10},  // L0 A
    {split_window,     "SPLIT_WINDOW",   185, 0x28},  // L0 P E
    {next_window,      "NEXT_WINDOW",    186, 0x38},  // L0 P A E
    {widen_window,     "WIDEN_WINDOW",   187, 0x38},  // L0 P A E
    {narrow_window,    "NARROW_WINDOW",  188, 0x38},  // L0 P A E
    {kill_window,      "KILL_WINDOW",    189, 0x28},  // L0 P E
    {edit_config,      "EDIT_CONFIG",    191, 0x3e},  // L2 H P A E
    {help_message,     "HELP_MESSAGE",   190, 0x36},  // L2 H A E
    {quit_system,      "QUIT_SYSTEM",    192, 0x38},  // L0 P A E
    {warning_bell,     "WARNING_BELL",   193, 0x30},  // L0 A E
    {no_operation,     "NO_OPERATION",   194, 0x30},  // L0 A E
};

// The default bindings, in table order; "-1" in the last column: the
// command for files serves directories too.
const bind_entry default_bindings[default_binding_count + 1] = {
    {KEY_UP,     CUR_UP,        -1},
    {KEY_DOWN,   CUR_DOWN,      -1},
    {KEY_RIGHT,  CUR_RIGHT,     -1},
    {KEY_LEFT,   CUR_LEFT,      -1},
    {KEY_NPAGE,  ROLL_UP,       -1},
    {KEY_PPAGE,  ROLL_DOWN,     -1},
    {KEY_F0 + 1,  LOG_DIR,      -1},
    {KEY_F0 + 2,  EXECUTE_FILE, -1},
    {KEY_F0 + 3,  COPY_FILE,    -1},
    {KEY_F0 + 4,  DELETE_FILE,  -1},
    {KEY_F0 + 5,  RENAME_FILE,  -1},
    {KEY_F0 + 6,  SORT_DIR,     -1},
    {KEY_F0 + 7,  FIND_FILE,    -1},
    {KEY_F0 + 8,  TREE_DIR,     -1},
    {KEY_F0 + 9,  EDIT_FILE,    -1},
    {KEY_F0 + 10, UNPACK_FILE,  -1},
    {KEY_F0 + 11, ATTR_FILE,    -1},
    {KEY_F0 + 12, INFO_FILESYS, -1},
    {KEY_F0 + 13, MOVE_FILE,    -1},
    {KEY_F0 + 14, DELETE_DIR,   -1},
    {KEY_F0 + 15, MAKE_DIR,     -1},
    {KEY_F0 + 16, EXECUTE_SH,   -1},
    {KEY_F0 + 17, WRITE_DIR,    -1},
    {KEY_F0 + 18, BACKUP_TAPE,  -1},
    {KEY_F0 + 19, VIEW_FILE,    -1},
    {KEY_F0 + 20, PACK_FILE,    -1},
    {KEY_RET,    LAUNCH_FILE,   IN_DIR},
    {KEY_BS,     OUT_DIR,       -1},
    {KEY_DEL,    PUSH_FILE,     -1},
    {KEY_INS,    POP_FILE,      -1},
    {KEY_TAB,    MARK_FILE,     -1},
    {KEY_ESC,    QUIT_SYSTEM,   -1},
    {'<',        CUR_TOP,       -1},
    {'>',        CUR_BOTTOM,    -1},
    {'1',        ONE_COLUMN,    -1},
    {'2',        TWO_COLUMNS,   -1},
    {'3',        THREE_COLUMNS, -1},
    {'5',        FIVE_COLUMNS,  -1},
    {'(',        FNAME_RIGHT,   -1},
    {')',        FNAME_LEFT,    -1},
    {KEY_SPACE,  MARK_FILE2,    -1},
    {'+',        MARK_ALL,      -1},
    {'-',        MARK_REVERSE,  -1},
    {'*',        MARK_FIND,     -1},
    {']',        PUSH_FILE,     -1},
    {'[',        POP_FILE,      -1},
    {'?',        HELP_MESSAGE,  -1},
    {'a',        ATTR_FILE,     -1},
    {'b',        BACKUP_TAPE,   -1},
    {'c',        COPY_FILE,     -1},
    {'d',        DELETE_FILE,   -1},
    {'e',        EDIT_FILE,     -1},
    {'f',        FIND_FILE,     -1},
    {'h',        EXECUTE_SH,    -1},
    {'i',        INFO_FILESYS,  -1},
    {'k',        MAKE_DIR,      -1},
    {'l',        LOG_DIR,       -1},
    {'\\',       LOG_TOP,       -1},
    {'m',        MOVE_FILE,     -1},
    {'p',        PACK_FILE,     -1},
    {'q',        QUIT_SYSTEM,   -1},
    {'r',        RENAME_FILE,   -1},
    {'s',        SORT_DIR,      -1},
    {'t',        TREE_DIR,      -1},
    {'u',        UNPACK_FILE,   -1},
    {'v',        VIEW_FILE,     -1},
    {'w',        WRITE_DIR,     -1},
    {'x',        EXECUTE_FILE,  -1},
    {'A',        ATTR_DIR,      -1},
    {'C',        COPY_TREE,     -1},
    {'D',        DELETE_DIR,    -1},
    {'E',        EDIT_CONFIG,   -1},
    {'F',        FIND_DIR,      -1},
    {'H',        DOTFILE_MODE,  -1},
    {'L',        LOG_TREE,      -1},
    {'M',        MOVE_TREE,     -1},
    {'Q',        QUIT_SYSTEM,   -1},
    {'S',        SYMLINK_MODE,  -1},
    {'T',        FILETYPE_MODE, -1},
    {'U',        UNPACK_TREE,   -1},
    {'/',        SPLIT_WINDOW,  -1},
    {'^',        NEXT_WINDOW,   -1},
    {'W',        WIDEN_WINDOW,  -1},
    {'N',        NARROW_WINDOW, -1},
    {'K',        KILL_WINDOW,   -1},
    {KEY_HOME,   MARK_ALL,      -1},
    {KEY_END,    MARK_REVERSE,  -1},
    {KEY_BEG,    CUR_TOP,       -1},
    {KEY_EOL,    CUR_BOTTOM,    -1},
    {KEY_HELP,   HELP_MESSAGE,  -1},
    {0,          MARK_FILE3,    -1},  // Ctrl-@
    {'L' & 0x1F, REREAD_DIR,    -1},  // Ctrl-L
    {'R' & 0x1F, SEARCH_BACK,   -1},  // Ctrl-R
    {'S' & 0x1F, SEARCH_FORW,   -1},  // Ctrl-S
    {-1,         -1,            -1},
};

std::vector<bind_entry> key_bindings;
std::vector<std::string> user_commands;

void copy_key_bindings()
{
    key_bindings.clear();
    for (const bind_entry* row = default_bindings; row->key != -1; ++row)
        key_bindings.push_back(*row);
}

unsigned char command_flags(int command)
{
    if (command >= command_count)
        return user_command_flags;
    if (command < 0)
        return command_table[NO_OPERATION].cmd_flags;
    return command_table[command].cmd_flags;
}

int command_by_name(const char* name)
{
    for (int i = 0; i < command_count; ++i)
        if (equal_ignore_case(command_table[i].name, name))
            return i;
    return -1;
}

const char* user_command_text(int command)
{
    std::size_t i = static_cast<std::size_t>(command - command_count);
    if (command < command_count || i >= user_commands.size())
        return "";
    return user_commands[i].c_str();
}

namespace {

// The slots of user_commands whose lines no binding uses any more.
std::vector<std::size_t> released_user_commands;

bool user_command_bound(int command)
{
    for (const bind_entry& row : key_bindings)
        if (row.file_cmd == command || row.dir_cmd == command)
            return true;
    return false;
}

}  // namespace

int add_user_command(const char* text)
{
    if (!released_user_commands.empty()) {
        std::size_t i = released_user_commands.back();
        released_user_commands.pop_back();
        user_commands[i] = text;
        return command_count + static_cast<int>(i);
    }
    user_commands.emplace_back(text);
    return command_count + static_cast<int>(user_commands.size()) - 1;
}

void release_user_commands()
{
    released_user_commands.clear();
    for (std::size_t i = 0; i < user_commands.size(); ++i) {
        if (!user_command_bound(command_count + static_cast<int>(i))) {
            std::string().swap(user_commands[i]);
            released_user_commands.push_back(i);
        }
    }
}

int command_for_key(int key, int* flags)
{
    int command = NO_OPERATION;
    if (key == KEY_EXPIRED) {
        command = REREAD_DIR;
    } else {
        const bind_entry* row = nullptr;
        for (const bind_entry& b : key_bindings)
            if (b.key == key) {
                row = &b;
                break;
            }
        if (row) {
            command = row->file_cmd;
            dir_window& w = cur_win();
            file_entry* entry = w.entries.empty() ? nullptr : &w.entries[static_cast<std::size_t>(w.cursor)];
            bool usable = entry && !list_is_empty(w);
            if (usable && !entry_has_status(*entry) &&
                (row->dir_cmd >= 0 || (command_flags(row->file_cmd) & cmd_status)) && ensure_status(*entry) < 0)
                command = WARNING_BELL;
            else if (row->dir_cmd >= 0 && usable && entry_is_dir(*entry))
                command = row->dir_cmd;
        }
    }
    if (flags)
        *flags = command_flags(command);
    return command;
}
