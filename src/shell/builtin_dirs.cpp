// Built-ins of the current directory: cd (chdir), pwd, pushd, popd, dirs.
// Every change goes through the path layer's shell_change_directory, which
// keeps current_dir, PWD and the previous directory, and gives "-", "?",
// "@" and "." their meanings.
#include <cstring>
#include <string>
#include <vector>

#include "format/format.h"
#include "format/path_syntax.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "fs/stream.h"
#include "shell/builtin_common.h"
#include "shell/builtin_handlers.h"
#include "shell/exec.h"
#include "shell/expand/expand.h"
#include "shell/lookup.h"
#include "variables/variables.h"

std::vector<std::string> directory_stack;

namespace {

// The physical option for the length of one command.
struct physical_for_call {
    bool saved = physical_paths;
    explicit physical_for_call(const std::string& letters)
    {
        for (char c : letters)
            physical_paths = c == 'P';
    }
    ~physical_for_call() { physical_paths = saved; }
};

int change_to(const char* path, bool literal)
{
    if (shell_change_directory(path, literal, nullptr) < 0)
        return -1;
    mark_current_directory_entries();
    return 0;
}

// A dir that is used as it stands: a separator, a drive, one of the special
// characters, or a first component "." or "..".
bool changed_to_directly(const char* dir)
{
    for (const char* p = dir; *p; ++p)
        if (is_path_separator(*p))
            return true;
    if (has_drive_prefix(dir))
        return true;
    if (dir[0] && !dir[1] && std::strchr(".?-@", dir[0]))
        return true;
    return std::strcmp(dir, ".") == 0 || std::strcmp(dir, "..") == 0;
}

// The next element of a ":"-separated list (a drive letter's colon is part
// of its element); false at the end.
bool next_list_element(const char*& p, std::string& element)
{
    if (!p)
        return false;
    element.clear();
    const char* start = p;
    for (;;) {
        if (*p == ':' && !(p == start + 1 && is_drive_letter(static_cast<unsigned char>(*start)))) {
            element.assign(start, p);
            ++p;
            return true;
        }
        if (*p == '\0') {
            element.assign(start, p);
            p = nullptr;
            return true;
        }
        ++p;
    }
}

void print_stack()
{
    format_stream(stream_stdout, "%k", current_dir);
    for (const std::string& d : directory_stack)
        format_stream(stream_stdout, " %k", d.c_str());
    out_text("\n");
}

// Changes to the top of the stack (expanded as a path); -1 after the
// refusal was reported (an empty stack, a directory that cannot be entered).
int change_to_top(const char* command)
{
    if (directory_stack.empty()) {
        report_shell_error(command, nullptr, shell_error_stack_empty, 2);
        return -1;
    }
    std::string top;
    if (expand_path(directory_stack.front().c_str(), top) < 0)
        return -1;
    if (change_to(top.c_str(), true) < 0) {
        report_shell_error(command, directory_stack.front().c_str(), shell_error_bad_directory, 2);
        return -1;
    }
    return 0;
}

}  // namespace

int builtin_cd(int argc, char** argv)
{
    std::string letters;
    int first = parse_builtin_options(argc, argv, "LP", &letters);
    if (first < 0)
        return 1;
    physical_for_call mode(letters);
    const char* dir;
    if (first >= argc) {
        dir = get_variable("HOME");
        if (!dir) {
            report_shell_error(argv[0], nullptr, shell_error_no_home, 2);
            return 1;
        }
        if (!*dir)
            return 0;
        if (change_to(dir, true) < 0) {
            report_shell_error(argv[0], dir, shell_error_bad_directory, 2);
            return 1;
        }
        return 0;
    }
    dir = argv[first];
    if (changed_to_directly(dir)) {
        if (change_to(dir, false) < 0) {
            report_shell_error(argv[0], dir, shell_error_bad_directory, 2);
            return 1;
        }
        return 0;
    }
    const char* cdpath = get_variable("CDPATH");
    if (cdpath) {
        const char* p = cdpath;
        std::string element;
        while (next_list_element(p, element)) {
            if (element.empty()) {
                // The plain dir, in its place among the elements.
                if (change_to(dir, true) == 0)
                    return 0;
                continue;
            }
            std::string expanded;
            if (expand_path(element.c_str(), expanded) < 0)
                continue;
            if (!expanded.empty() && !ends_with_separator(expanded) &&
                !(expanded.size() == 2 && expanded[1] == ':'))
                expanded += '\\';
            expanded += dir;
            if (change_to(expanded.c_str(), true) == 0) {
                format_stream(stream_stdout, "%k\n", current_dir);
                return 0;
            }
        }
    }
    if (change_to(dir, true) < 0) {
        report_shell_error(argv[0], dir, shell_error_bad_directory, 2);
        return 1;
    }
    return 0;
}

int builtin_pwd(int argc, char** argv)
{
    std::string letters;
    int first = parse_builtin_options(argc, argv, "LP", &letters);
    if (first < 0)
        return 1;
    physical_for_call mode(letters);
    if (physical_paths) {
        char path[current_dir_size];
        if (!fs::getcwd(path, sizeof path)) {
            report_shell_error(argv[0], nullptr, shell_error_cannot_stat, 2);
            return 1;
        }
        format_stream(stream_stdout, "%k\n", path);
        return 0;
    }
    format_stream(stream_stdout, "%k\n", current_dir);
    return 0;
}

int builtin_pushd(int argc, char** argv)
{
    std::string old = current_dir;
    if (argc > 1) {
        if (change_to(argv[1], false) < 0) {
            report_shell_error(argv[0], argv[1], shell_error_bad_directory, 2);
            return 1;
        }
        directory_stack.insert(directory_stack.begin(), old);
        print_stack();
        return 0;
    }
    if (change_to_top(argv[0]) < 0)
        return 1;
    directory_stack.front() = old;
    print_stack();
    return 0;
}

int builtin_popd(int, char** argv)
{
    if (change_to_top(argv[0]) < 0)
        return 1;
    directory_stack.erase(directory_stack.begin());
    print_stack();
    return 0;
}

int builtin_dirs(int, char**)
{
    print_stack();
    return 0;
}
