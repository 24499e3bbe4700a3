// A scripted dialog layer for the engine: the answers a test gives to the
// questions, and a record of what was asked, warned and drawn.
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fake_ui {

// Menu answers that are not a choice's value.
constexpr int escape = 1000;     // the menu ended with ESC
constexpr int other_key = 1001;  // the interrupt key or another key

struct script {
    std::deque<std::optional<std::string>> lines;  // input_line answers; nullopt cancels
    std::deque<int> menu;                          // values to choose, or escape / other_key
    std::deque<int> yes_no;                        // 1 yes, 0 no
    int interrupt_at = 0;                          // the n-th interrupt check reports an interrupt
    std::function<void()> on_interrupt_report;     // called where "Interrupted." is shown

    // What happened.
    std::vector<std::string> prompts;   // input_line prompts and yes/no questions
    std::vector<std::string> titles;    // menu titles, in order
    std::vector<std::vector<std::string>> menus;  // the texts of each menu shown
    std::vector<std::string> warnings;  // "text" or "text: error text"
    std::vector<int> cells;             // progress bar draws
    int interrupt_checks = 0;
    int interrupt_reports = 0;
    int beeps = 0;
};

// Installs the fakes into fileops_ui with a fresh script; uninstall puts the
// real hooks back.
script& install();
void uninstall();
script& current();

}  // namespace fake_ui
