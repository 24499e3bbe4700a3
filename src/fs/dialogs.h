// What the file-system layer asks of the user and of the message catalog:
// a warning, a check for the interrupt key while it waits, a message's
// text.  Start-up fills the table with the input line's dialogs and the
// catalog; each stays null (nothing shown, no interrupt, no text) until then.
#pragma once

struct fs_dialog_hook_table {
    // The text (catalog message `message` when `text` is null) with, for
    // error -1, the current errno's text, for a positive error that error's.
    void (*show_warning)(const char* text, int message, int error) = nullptr;
    // 1 when the user pressed the interrupt key (or `extra_key`).
    int (*check_interrupt)(int extra_key, int wait_ms) = nullptr;
    const char* (*message)(int number) = nullptr;
};
extern fs_dialog_hook_table dialog_hooks;
