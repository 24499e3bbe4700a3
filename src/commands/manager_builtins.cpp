// The file manager's built-in commands: the table the shell consults after
// its own (launchers, archivers, key bindings, the histories, checkid,
// evalmacro, readline, yesno), and the internal commands (CUR_UP ...)
// typed as shell commands while the file manager runs.
//
// Every command returns 0 or more for success and -1 after its error was
// written; the shell sees 0 or 255.  The pattern and key arguments get no
// pathname expansion: "*.lzh" and "*" are a pattern and a key, not the
// files of the current directory.
#include "commands/manager_builtins.h"

#include <cerrno>
#include <string>

#include <nettle/md5.h>

#include "archive/launchers.h"
#include "archive/macro.h"
#include "base/alloc.h"
#include "base/program.h"
#include "archive/browse.h"
#include "browser/dir_list.h"
#include "browser/screen.h"
#include "commands/commands.h"
#include "commands/history_commands.h"
#include "commands/main_loop.h"
#include "customizer/customizer.h"
#include "format/format.h"
#include "format/path_syntax.h"
#include "fs/calls.h"
#include "fs/stream.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "locale/catalog.h"
#include "shell/builtin_error.h"
#include "shell/builtins.h"
#include "term/keyboard.h"
#include "term/terminal.h"

namespace {

// ---------------------------------------------------------------------------
// Key bindings.

// The command number NAME gives: an internal command (case ignored), else a
// command line kept among the user commands.
int command_of_word(const char* word)
{
    int command = command_by_name(word);
    return command >= 0 ? command : add_user_command(word);
}

// The key a binding word names, or -1 after "Syntax error".
int key_of_word(char** argv, const char* word)
{
    int key = key_from_name(word, false);
    if (key < 0 || key == KEY_ESC) {
        builtin_error(argv, word, builtin_syntax_error);
        return -1;
    }
    return key;
}

bind_entry* binding_of_key(int key)
{
    for (bind_entry& row : key_bindings)
        if (row.key == key)
            return &row;
    return nullptr;
}

bool is_function_key(int key) { return key > KEY_F0 && key <= KEY_F20; }

// A command of a printed binding: an internal command by its name, a
// command line quoted ("" when there is none).
std::string printed_command(int command)
{
    if (command >= 0 && command < command_count)
        return command_table[command].name;
    const char* text = command >= 0 ? user_command_text(command) : "";
    return *text ? quote_name(text) : std::string("\"\"");
}

std::string binding_definition(const bind_entry& row)
{
    std::string line = "bind ";
    line += quote_name(key_to_name(row.key, false));
    line += '\t';
    line += printed_command(row.file_cmd);
    if (row.dir_cmd >= 0) {
        line += '\t';
        line += printed_command(row.dir_cmd);
    }
    if (is_function_key(row.key)) {
        const std::string& label = function_labels[row.key - KEY_F1];
        if (!label.empty()) {
            line += '\t';
            line += quote_name((":" + label).c_str());
        }
    }
    line += '\n';
    return line;
}

int bind_key(int argc, char** argv)
{
    if (argc < 2 || argc > 5) {
        builtin_error(argv, nullptr, builtin_argument_count);
        return -1;
    }
    int key = key_of_word(argv, argv[1]);
    if (key < 0)
        return -1;
    bind_entry* row = binding_of_key(key);
    if (argc == 2) {
        if (!row) {
            builtin_error(argv, argv[1], builtin_no_entry);
            return -1;
        }
        key_bindings.erase(key_bindings.begin() + (row - key_bindings.data()));
        release_user_commands();
        return 0;
    }
    // The words after the file command: the directory command unless it is
    // the description, then the description, then nothing.
    const char* dir_word = nullptr;
    const char* description = nullptr;
    int i = 3;
    if (i < argc && argv[i][0] != ':')
        dir_word = argv[i++];
    if (i < argc && argv[i][0] == ':' && i == argc - 1 && is_function_key(key))
        description = argv[i++] + 1;
    if (i < argc) {
        builtin_error(argv, argv[i], builtin_syntax_error);
        return -1;
    }
    bind_entry binding{key, command_of_word(argv[2]), dir_word ? command_of_word(dir_word) : -1};
    if (row)
        *row = binding;
    else
        key_bindings.push_back(binding);
    if (description)
        function_labels[key - KEY_F1] = description;
    release_user_commands();
    return 0;
}

int print_bindings(int argc, char** argv)
{
    if (argc > 2) {
        builtin_error(argv, nullptr, builtin_argument_count);
        return -1;
    }
    std::string text;
    if (argc == 2) {
        int key = key_of_word(argv, argv[1]);
        if (key < 0)
            return -1;
        const bind_entry* row = binding_of_key(key);
        if (!row) {
            builtin_error(argv, argv[1], builtin_no_entry);
            return -1;
        }
        text = binding_definition(*row);
    } else {
        for (const bind_entry& row : key_bindings)
            if (row.key != KEY_ESC)  // fixed: `bind` cannot change it, so it is not written to be read back
                text += binding_definition(row);
    }
    stream_write(text.data(), text.size(), stream_stdout);
    stream_flush(stream_stdout);
    return 0;
}

// ---------------------------------------------------------------------------
// The customizer's hooks.

std::vector<int> bound_keys()
{
    std::vector<int> keys;
    for (const bind_entry& row : key_bindings)
        if (row.key != KEY_ESC)
            keys.push_back(row.key);
    return keys;
}

std::string definition_of_key(int key)
{
    const bind_entry* row = binding_of_key(key);
    return row ? binding_definition(*row) : std::string();
}

int command_of_key(int key, bool directory, std::string* line)
{
    const bind_entry* row = binding_of_key(key);
    if (!row)
        return -1;
    int command = directory ? row->dir_cmd : row->file_cmd;
    if (command >= command_count && line)
        *line = user_command_text(command);
    return command;
}

const char* internal_command_name(int command)
{
    return command >= 0 && command < command_count ? command_table[command].name : nullptr;
}

int bind_from_customizer(int key, const char* file_command, const char* dir_command, const char* label)
{
    bind_entry binding{key, command_of_word(file_command), dir_command ? command_of_word(dir_command) : -1};
    if (bind_entry* row = binding_of_key(key))
        *row = binding;
    else
        key_bindings.push_back(binding);
    if (label && is_function_key(key))
        function_labels[key - KEY_F1] = label;
    release_user_commands();
    return 0;
}

int unbind_from_customizer(int key)
{
    bind_entry* row = binding_of_key(key);
    if (!row)
        return -1;
    key_bindings.erase(key_bindings.begin() + (row - key_bindings.data()));
    release_user_commands();
    return 0;
}

struct kept_bindings {
    std::vector<bind_entry> rows;
    std::vector<std::string> lines;
};
kept_bindings kept_copy;

// ---------------------------------------------------------------------------
// checkid.

// The program's own file: its name with ".EXE" where that exists, else the
// name alone (a host program has no extension).
std::string program_file()
{
    std::string path = program_directory;
    if (!path.empty() && !ends_with_separator(path))
        path += '\\';
    path += program_name;
    std::string with_extension = path + ".EXE";
    fs::file_status status;
    return fs::stat(with_extension.c_str(), &status) == 0 ? with_extension : path;
}

// Writes the digest line of one file: 0, or -1 after the error.
int print_digest(char** argv, const char* path)
{
    int handle = fs::open(path, fs::o_rdonly);
    if (handle < 0) {
        builtin_error(argv, path, builtin_system_error);
        return -1;
    }
    md5_ctx context;
    md5_init(&context);
    unsigned char buffer[8192];
    long n;
    while ((n = fs::read(handle, buffer, sizeof buffer)) > 0)
        md5_update(&context, static_cast<std::size_t>(n), buffer);
    int saved = errno;
    fs::close(handle);
    if (n < 0) {
        errno = saved;
        builtin_error(argv, path, builtin_system_error);
        return -1;
    }
    unsigned char digest[MD5_DIGEST_SIZE];
    md5_digest(&context, sizeof digest, digest);
    std::string line;
    format_string(line, "MD5 (%k) = ", path);
    std::string hex;
    for (unsigned char byte : digest) {
        format_string(hex, "%02x", byte);
        line += hex;
    }
    line += '\n';
    stream_write(line.data(), line.size(), stream_stdout);
    return 0;
}

int check_id(int argc, char** argv)
{
    int result = 0;
    if (argc < 2) {
        std::string path = program_file();
        result = print_digest(argv, path.c_str());
    }
    for (int i = 1; i < argc; ++i)
        if (print_digest(argv, argv[i]) < 0)
            result = -1;
    stream_flush(stream_stdout);
    return result;
}

// ---------------------------------------------------------------------------
// evalmacro, readline, yesno.

int eval_macro(int argc, char** argv)
{
    if (argc < 2)
        return 0;
    std::string line = argv[1];
    for (int i = 2; i < argc; ++i) {
        line += ' ';
        line += argv[i];
    }
    int status = run_macro_command(line.c_str(), nullptr, wait_key | name_used);
    return status < 0 ? 0 : status;
}

// Refuses a command that needs the screen on a terminal of the dumb kinds.
bool refused_on_dumb_terminal(char** argv)
{
    if (!dumb_terminal())
        return false;
    builtin_error(argv, nullptr, builtin_not_on_dumb_terminal);
    return true;
}

int read_line(int argc, char** argv)
{
    if (refused_on_dumb_terminal(argv))
        return -1;
    bool raw = raw_level == 0;
    if (raw)
        raw_mode_on(1);
    char* line = input_line(argc > 1 ? argv[1] : "", false, -1, "", -1);
    if (raw)
        raw_mode_off();
    if (!line)
        return -1;
    format_stream(stream_stdout, "%k\n", line);
    stream_flush(stream_stdout);
    checked_free(line);
    return 0;
}

int yes_no(int argc, char** argv)
{
    if (refused_on_dumb_terminal(argv))
        return -1;
    return ask_yes_no("%k", argc > 1 ? argv[1] : "") ? 0 : -1;
}

// ---------------------------------------------------------------------------
// The table.

// The shell's exit status of a command's result.
template <int (*command)(int, char**)>
int status_of(int argc, char** argv)
{
    return command(argc, argv) < 0 ? 255 : 0;
}

builtin_entry manager_builtin_table[] = {
    // handler                            name           flags
    {status_of<define_launcher>,   "launch",      builtin_no_glob},
    {status_of<define_archiver>,   "arch",        builtin_no_glob},
    {status_of<print_launchers>,   "printlaunch", builtin_no_glob},
    {status_of<print_archivers>,   "printarch",   builtin_no_glob},
    {status_of<browse_command>,     "browse",      builtin_no_glob},
    {status_of<bind_key>,          "bind",        builtin_no_glob},
    {status_of<print_bindings>,    "printbind",   builtin_no_glob},
    {status_of<history_command>,   "history",     0},
    {status_of<fc_command>,        "fc",          0},
    {status_of<check_id>,          "checkid",     0},
    {status_of<eval_macro>,        "evalmacro",   0},
    {status_of<read_line>,         "readline",    0},
    {status_of<yes_no>,            "yesno",       0},
};

// ---------------------------------------------------------------------------
// Internal commands typed to the shell.

int find_internal(const char* name) { return command_by_name(name); }

int run_internal(int number, int argc, char** argv)
{
    if (refused_on_dumb_terminal(argv))
        return 255;
    if (argc > 2 || cur_win().entries.empty()) {
        format_stream(stream_stderr, "%s: %K\n", argv[0], get_message(7));
        stream_flush(stream_stderr);
        return 255;
    }
    raw_mode_on(0);
    int result = run_command(number, argc > 1 ? argv[1] : nullptr, true, nullptr);
    locate(0, n_lines - 1);
    raw_mode_off();
    return result <= -2 ? 1 : 0;
}

}  // namespace

void fill_binding_hooks(binding_table_hooks& hooks)
{
    hooks.keys = bound_keys;
    hooks.default_keys = [] {
        std::vector<int> keys;
        for (const bind_entry* row = default_bindings; row->key != -1; ++row)
            if (row->key != KEY_ESC)
                keys.push_back(row->key);
        return keys;
    };
    hooks.definition = definition_of_key;
    hooks.command = command_of_key;
    hooks.command_name = internal_command_name;
    hooks.bind = bind_from_customizer;
    hooks.unbind = unbind_from_customizer;
    hooks.keep_copy = [] { kept_copy = {key_bindings, user_commands}; };
    hooks.put_copy_back = [] {
        key_bindings = kept_copy.rows;
        user_commands = kept_copy.lines;
        release_user_commands();
    };
    hooks.defaults = [] {
        copy_key_bindings();
        release_user_commands();
    };
}

void install_manager_builtins()
{
    install_manager_builtin_table(manager_builtin_table, static_cast<int>(std::size(manager_builtin_table)));
    manager_internals.find = find_internal;
    manager_internals.run = run_internal;
}
