// A fake terminal under the console, and a fake clock.
//
// The terminal records every byte written to it, keeps a small model of
// the cursor (printable bytes, CR, LF and the cursor-moving sequences) so
// that it can answer the cursor-position query like a real one, and delivers
// input either at once or at a given time.  Waiting advances the fake clock
// instead of sleeping, so timeouts and ticks run instantly and exactly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fake {

struct timed_input {
    int64_t at_ms;
    std::string bytes;
};

struct terminal {
    std::string output;        // everything written, as the terminal got it
    std::string input;         // sent by the terminal and not yet read
    std::vector<timed_input> later;  // input that arrives at its time
    bool answers = true;       // answers "\e[6n"
    std::string reply;         // answer to send instead of the cursor's position
    int lines = 25, columns = 80;
    bool has_window_size = true;
    int row = 1, column = 1;   // the cursor, 1-based
    int raw = 0;
    std::vector<int> raw_changes;  // every change of mode, in order
    int erase = 127;
    std::vector<int> waits;    // the timeout of every wait, in order
};
extern terminal tty;
extern int64_t now_ms;

// Installs the fake terminal and clock (at 2024-05-06 07:08:09.000 UTC) with
// a fresh terminal, closing the console first; `uninstall` undoes it.
void install();
void uninstall();

// Opens the console on the fake terminal and prepares the terminal layer:
// term_setup, term_caps_init; the recorded output is then cleared.
void start_terminal();
// Closes the console and resets the terminal layer's globals.
void stop_terminal();

}  // namespace fake
