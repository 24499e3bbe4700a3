// Program entry.  The program's name decides what it is: the stand-alone
// shell under the shell's names (vezu, qvsh, su, each also with "-" and then
// "r" or "R" before it, any extension), the file manager under every other
// name.  The file manager's start-up runs its steps in a fixed order; each
// step that belongs to a part built elsewhere is one call through
// session_hooks, which does nothing while that part is absent.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/launchers.h"
#include "archive/archive_browser.h"
#include "archive/macro.h"
#include "base/alloc.h"
#include "base/program.h"
#include "browser/clock.h"
#include "browser/dir_list.h"
#include "browser/screen.h"
#include "commands/commands.h"
#include "commands/main_loop.h"
#include "commands/manager_builtins.h"
#include "config/config.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "fs/rawfat/rawfat.h"
#include "host/drives.h"
#include "host/environment.h"
#include "lineedit/dialogs.h"
#include "main/session.h"
#include "shell/options.h"
#include "shell/startup.h"
#include "term/keyboard.h"
#include "term/terminal.h"
#include "variables/variables.h"

namespace {

// The last component of the program's path, without its extension.
std::string name_of_program(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    std::string name(base);
    size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

bool is_shell_name(std::string name)
{
    if (!name.empty() && name[0] == '-')
        name.erase(0, 1);
    if (!name.empty() && (name[0] == 'r' || name[0] == 'R'))
        name.erase(0, 1);
    return name == "vezu" || name == "qvsh" || name == "su";
}

// NAME=VALUE with NAME a letter or "_" and then letters, digits or "_".
bool is_assignment(const char* text)
{
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(*text))
        return false;
    const char* p = text + 1;
    while (letter(*p) || (*p >= '0' && *p <= '9'))
        ++p;
    return *p == '=';
}

// "--help" and "--version", only as the first argument: the usage or the
// name and version on the standard output.  True when one was answered.
bool answer_help_or_version(int argc, char** argv, bool shell)
{
    if (argc < 2)
        return false;
    int length = 0;
    const char* version = version_text(&length);
    std::string name = shell ? "vezu" : "qv";
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %.*s\n", name.c_str(), length, version);
        return true;
    }
    if (std::strcmp(argv[1], "--help") != 0)
        return false;
    if (shell)
        std::fputs("Usage: vezu [-aefhiklmnuvx] [-o option] [script [argument...]]\n"
                   "       vezu -c command-line [name [argument...]]\n"
                   "The command interpreter of the qv file manager: \"%\" is its escape\n"
                   "character, \"\\\" separates path components, DOS commands are built in.\n",
                   stdout);
    else
        std::fputs("Usage: qv [shell option...] [-NAME=VALUE...] [--] [directory...]\n"
                   "A full-screen file manager: up to five windows, one per directory named.\n"
                   "  -NAME=VALUE   set a shell or configuration variable (-QV_SORTTYPE=1)\n"
                   "  -o option     a shell option, as the shell takes it\n",
                   stdout);
    std::fputs("  --help        this text;  --version  the name and version\n"
               "\n"
               "Drives: QVDRIVES maps letters to host directories or FAT images,\n"
               "  e.g. QVDRIVES='C=/;D=/mnt/data;E=/srv/img/floppy.img' (unset: C=/);\n"
               "  QVDISKS lists hard-disk images for the PC-9800 partition scan.\n"
               "Start-up files: ~QV\\qv2rc (beside the program), then ~\\qv2.rc\n",
               stdout);
    if (shell)
        std::fputs("  and between them the file named by ENV; a login shell reads ~\\vezu.rc\n"
                   "  in place of ~\\qv2.rc.\n", stdout);
    std::printf("The manual: man %s (installed) or man -l doc/man/%s.1 (in the source tree)\n", name.c_str(),
                name.c_str());
    return true;
}

// The words of the command line in the local code, once, before either
// program looks at them (the vector keeps them for the whole run).
void import_arguments(int argc, char** argv)
{
    static std::vector<std::string> words;
    words.reserve(static_cast<size_t>(argc));
    for (int i = 1; i < argc; ++i) {
        words.push_back(host::import_argument(argv[i]));
        argv[i] = words.back().data();
    }
}

bool ends_options(const char* arg) { return std::strcmp(arg, "-") == 0 || std::strcmp(arg, "--") == 0; }

// The start directory: the system's current directory, written as PWD
// writes it when PWD names the same directory.
void init_directories()
{
    char buffer[current_dir_size];
    if (!fs::getcwd(buffer, sizeof buffer)) {
        errno = 0;
        fatal_error("No current working directory.");
    }
    start_directory = buffer;
    std::string value;
    if (host::imported_value("PWD", value) && !value.empty()) {
        std::string pwd = normalise_path(value.c_str());
        fs::file_status a, b;
        if (fs::stat(pwd.c_str(), &a) == 0 && fs::stat(buffer, &b) == 0 && a.dev == b.dev && a.ino == b.ino)
            start_directory = pwd;
    }
    std::strncpy(current_dir, start_directory.c_str(), current_dir_size - 1);
    current_dir[current_dir_size - 1] = '\0';
    std::string directory;
    if (host::program_directory(directory) == 0)
        program_directory = directory;
}

// First pass: the shell's options are taken out of the argument vector;
// -NAME=VALUE assignments stay for the second pass.  Returns them, the
// program name first; `argc` becomes the count left.
std::vector<char*> take_option_words(int& argc, char** argv)
{
    std::vector<char*> options = {argv[0]};
    int i = 1;
    while (i < argc) {
        char* arg = argv[i];
        if (ends_options(arg))
            break;
        if (arg[0] == '-' && is_assignment(arg + 1)) {
            ++i;
            continue;
        }
        if (arg[0] != '+' && arg[0] != '-')
            break;
        options.push_back(arg);
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        argv[--argc] = nullptr;
    }
    return options;
}

// The shell takes its options (and sets itself up) even when there are
// none, so that the file manager's command lines find it ready.
void take_shell_options(std::vector<char*> options)
{
    int count = static_cast<int>(options.size());
    options.push_back(nullptr);
    if (shell_initialise(count, options.data()) < 0)
        std::exit(1);
}

// Second pass: the assignments are made; the index of the first directory.
int make_assignments(int argc, char** argv)
{
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (ends_options(arg))
            return i + 1;
        if (arg[0] != '-')
            break;
        set_variable(arg + 1);
    }
    return i;
}

// The two start-up files through the shell; true when one failed.
bool read_startup_files()
{
    if (!session_hooks.run_startup_file)
        return false;
    bool failed = false;
    reading_startup = true;
    for (const char* file : {"~QV\\qv2rc", "~\\qv2.rc"}) {
        raw_mode_off();
        int result = session_hooks.run_startup_file(file);  // it expands "~QV" and "~" itself
        raw_mode_on(0);
        if (result != 0)
            failed = true;
    }
    reading_startup = false;
    return failed;
}

void set_window_sort(int sort) { cur_win().sort = sort; }

[[noreturn]] void run_file_manager(int argc, char** argv)
{
    file_manager_mode = true;
    interactive = true;
    import_environment();
    if (session_hooks.init_shell)
        session_hooks.init_shell();
    // A bad option is reported before the terminal is taken, so that it is
    // reported the same way with no terminal at all.
    std::vector<char*> options = take_option_words(argc, argv);
    shell_prepare();
    set_positional_parameters({program_name});
    if (parse_option_words(static_cast<int>(options.size()), options.data(), options_invocation, nullptr, true) < 0)
        std::exit(1);
    term_setup(0);
    const char* terminal = get_variable("TERM");
    term_caps_init(terminal);

    take_shell_options(options);
    set_variable_defaults(argv[0]);

    config_update_header_rows = update_header_lines;
    config_set_sort_order = set_window_sort;
    config_evaluate_all();

    raw_mode_on(0);
    screen_mode_on();
    if (const char* message = check_screen_size(34, 8)) {
        errno = 0;
        fatal_error(message);
    }
    update_header_lines();
    export_screen_size();
    int length = 0;
    const char* version = version_text(&length);
    set_variable_value("QV_VERSION", std::string(version, static_cast<size_t>(length)).c_str());
    locate(0, n_lines - 1);
    term_flush();

    bool startup_failed = read_startup_files();
    set_signal_mode(1);
    if (startup_failed) {
        redraw_request = 2;
        show_warning(nullptr, 2, 0);
    }
    int first = make_assignments(argc, argv);
    wait_screen_size(34, 8);
    if (interactive) {
        if (session_hooks.load_histories)
            session_hooks.load_histories();
        if (session_hooks.enter_directory_history)
            session_hooks.enter_directory_history(start_directory.c_str());
        log_session_start(argc, argv);
    }
    put_cap(CAP_CLEAR_SCREEN);
    file_manager(argc - first, argv + first, false);

    set_signal_mode(0);
    locate(0, n_lines - 1);
    put_cap(CAP_ATTR_OFF);
    put_newline();
    raw_mode_off();
    session_exit(0);
}

}  // namespace

// The stand-alone shell's `qv`: the file manager on this terminal, back to
// the shell when it is left.  The shell has set raw mode and the tick.
int file_manager_from_shell(int count, char** directories)
{
    config_update_header_rows = update_header_lines;
    config_set_sort_order = set_window_sort;
    screen_mode_on();
    if (const char* message = check_screen_size(34, 8)) {
        screen_mode_off();
        show_warning(message, 0, 0);
        return 1;
    }
    update_header_lines();
    wait_screen_size(34, 8);
    put_cap(CAP_CLEAR_SCREEN);
    file_manager(count, directories, false);
    locate(0, n_lines - 1);
    put_cap(CAP_ATTR_OFF);
    put_newline();
    screen_mode_off();
    return 0;
}

// The shell serves the start-up files and runs as the stand-alone shell.
void connect_shell()
{
    run_file_manager_hook = file_manager_from_shell;
    session_hooks.run_shell = shell_main;
    session_hooks.run_startup_file = [](const char* path) { return run_startup_file(path) > 0 ? 1 : 0; };
    install_macro_hooks();
    install_archive_browser();
    session_hooks.copy_tables = [] {
        copy_launcher_defaults();
        copy_archiver_defaults();
    };
    install_manager_builtins();
    run_user_command_hook = run_bound_command_line;
}

int main(int argc, char** argv)
{
    catch_allocation_failures();
    fill_hook_tables();
    connect_shell();
    program_name = name_of_program(argc > 0 && argv[0] ? argv[0] : "qv");
    bool shell = is_shell_name(program_name);
    if (answer_help_or_version(argc, argv, shell))
        return std::fflush(stdout) == 0 ? 0 : 1;
    import_arguments(argc, argv);
    install_signal_handlers();
    set_signal_mode(0);
    if (session_hooks.init_histories)
        session_hooks.init_histories();
    copy_function_labels();
    copy_key_bindings();
    if (session_hooks.copy_tables)
        session_hooks.copy_tables();
    rawfat::register_raw_fat();
    init_directories();
    // The program's own files are found whatever the drive map says.
    code_table_directory = program_directory.empty() ? "~QV" : program_directory;
    catalog_directory = code_table_directory;
    if (shell) {
        if (session_hooks.run_shell)
            session_exit(session_hooks.run_shell(argc, argv));
        std::string message = program_name + ": the shell is not available in this build\n";
        std::fputs(message.c_str(), stderr);
        return 2;
    }
    run_file_manager(argc, argv);
}
