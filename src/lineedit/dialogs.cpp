// The input-line dialogs before the screen exists: warnings go to the error
// stream, questions are answered "no", and nothing interrupts.
#include "lineedit/dialogs.h"

#include <cerrno>
#include <cstdio>

#include "fs/errors.h"
#include "locale/catalog.h"

void show_warning(const char* text, int message, int error)
{
    int number = error < 0 ? errno : error;
    std::fputs(text ? text : get_message(message), stderr);
    if (number > 0) {
        std::fputs(": ", stderr);
        std::fputs(error_text(number), stderr);
    }
    std::fputc('\n', stderr);
}

int ask_yes_no_v(const char*, format_args) { return 0; }
int ask_yes_no_message_v(int, format_args) { return 0; }
int select_choice(const menu_choice*, int, int, int*) { return -1; }
int select_choice(const char* const*, int, int, bool*) { return -1; }
int check_interrupt(int, int) { return 0; }
