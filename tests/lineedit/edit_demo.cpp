// A small program around the line editor for the screen tests: it reads
// lines with input_line and prints each one in brackets, until a line is
// cancelled or reads "q".
//
//   qv-edit-demo [--screen] [--rows=N] [--prompt=TEXT] [--initial=TEXT]
//                [--history=A,B,...] [--file=NAME] [--yesno=TEXT] [--menu]
//
// QV_EDITMODE and QV_DUMBSHELL come from the environment.  --screen puts the
// terminal in full-screen mode with a filler list, the prompt on the second
// last row and the results on row 0; --yesno and --menu ask one question
// (the yes/no question, the copy-style menu) and print the answer.
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/program.h"
#include "config/config.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "main/session.h"
#include "term/keyboard.h"
#include "term/terminal.h"
#include "variables/variables.h"

namespace {

std::vector<std::string> history;  // newest first
bool screen = false;

int history_count(int kind) { return kind == 0 ? static_cast<int>(history.size()) : -1; }
const char* history_entry(int kind, int n)
{
    if (kind != 0 || n < 1 || n > static_cast<int>(history.size()))
        return nullptr;
    return history[static_cast<std::size_t>(n - 1)].c_str();
}

// The filler list of the full screen, redrawn when the edit covered it.
void draw_screen()
{
    put_cap(CAP_CLEAR_SCREEN);
    for (int row = 1; row < n_lines - 2; ++row) {
        locate(0, row);
        term_printf("file%02d.txt", row);
    }
    locate(0, n_lines - 2);
    term_printf("F1 help  F2 copy");
    term_flush();
}

void report(const char* format, const std::string& text)
{
    if (screen) {
        locate(0, 0);
        put_cap(CAP_CLEAR_EOL);
        term_printf(format, text.c_str());
        term_flush();
    } else {
        term_printf(format, text.c_str());
        put_newline();
    }
}

const char* option(const char* arg, const char* name)
{
    std::size_t n = std::strlen(name);
    return std::strncmp(arg, name, n) == 0 ? arg + n : nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    fill_hook_tables();
    catalog_directory = QV_BIN_DIR;
    import_environment();
    config_evaluate_all();
    const char* prompt = "> ";
    const char* initial = nullptr;
    const char* yesno = nullptr;
    bool menu = false;
    int rows = 0;
    for (int i = 1; i < argc; ++i) {
        const char* v;
        if (std::strcmp(argv[i], "--screen") == 0) {
            screen = true;
        } else if (std::strcmp(argv[i], "--menu") == 0) {
            menu = true;
        } else if ((v = option(argv[i], "--rows="))) {
            rows = std::atoi(v);
        } else if ((v = option(argv[i], "--prompt="))) {
            prompt = v;
        } else if ((v = option(argv[i], "--initial="))) {
            initial = v;
        } else if ((v = option(argv[i], "--file="))) {
            current_file_name = v;
        } else if ((v = option(argv[i], "--yesno="))) {
            yesno = v;
        } else if ((v = option(argv[i], "--history="))) {
            std::string list = v;
            for (std::size_t start = 0; start <= list.size();) {
                std::size_t comma = list.find(',', start);
                if (comma == std::string::npos)
                    comma = list.size();
                history.insert(history.begin(), list.substr(start, comma - start));
                start = comma + 1;
            }
        }
    }
    shell_mode = false;
    term_setup(0);
    term_caps_init(nullptr);
    check_screen_size(0, 0);
    raw_mode_on(0);
    editor_hooks.history_count = history_count;
    editor_hooks.history_entry = history_entry;
    if (screen) {
        screen_mode_on();
        editor_hooks.redraw_screen = draw_screen;
        draw_screen();
    }
    if (yesno) {
        int answer = ask_yes_no("%k", yesno);
        report("answer: %k", answer ? "yes" : "no");
    } else if (menu) {
        const menu_choice choices[] = {{"C: Copy", 1}, {"M: Move", 2}, {"L: Link", 3}};
        int value = 0;
        int index = select_choice(choices, 3, 0, &value);
        report("choice: %k", std::to_string(index) + " value " + std::to_string(value));
    } else {
        for (;;) {
            input_row_count = rows;
            char* line = input_line(prompt, false, -1, initial, 0);
            initial = nullptr;
            if (!line) {
                report("%k", "cancelled");
                break;
            }
            std::string text = line;
            checked_free(line);
            report("[%k]", text);
            if (text == "q")
                break;
        }
    }
    if (screen)
        screen_mode_off();
    raw_mode_off();
    term_flush();
    return 0;
}
