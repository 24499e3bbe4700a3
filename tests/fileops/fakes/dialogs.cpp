/*
 * Stands in for the user: install() puts functions into fileops_ui that take their answers from
 * one shared script and record in it what they were asked or told to draw. Answers leave each
 * queue from the front, so a test lists them in the order the engine asks. A question with no
 * answer left fails the test and is answered with a refusal, so the engine never waits.
 */
#include "fileops/fakes/dialogs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "base/alloc.h"
#include "base/errors.h"
#include "fileops/engine.h"

namespace fake_ui {

namespace {

script the_script;

char* input(const char* prompt, bool, int, const char*, int)
{
    the_script.prompts.push_back(prompt ? prompt : "");
    if (the_script.lines.empty()) {
        ADD_FAILURE() << "unexpected prompt: " << (prompt ? prompt : "");
        return nullptr;
    }
    std::optional<std::string> answer = the_script.lines.front();
    the_script.lines.pop_front();
    return answer ? checked_strdup(answer->c_str()) : nullptr;
}

int yes_no(const char* question)
{
    the_script.prompts.push_back(question ? question : "");
    if (the_script.yes_no.empty()) {
        ADD_FAILURE() << "unexpected question: " << (question ? question : "");
        return 0;
    }
    int answer = the_script.yes_no.front();
    the_script.yes_no.pop_front();
    return answer;
}

int choose(const menu_choice* choices, int count, int, int* value)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(choices[i].text ? choices[i].text : "");
    the_script.menus.push_back(texts);
    if (the_script.menu.empty()) {
        ADD_FAILURE() << "unexpected menu";
        return -1;
    }
    int answer = the_script.menu.front();
    the_script.menu.pop_front();
    if (answer == escape)
        return -1;
    if (answer == other_key)
        return -2;
    // The script names a choice by its value, while the caller gets its index, and the value
    // through the pointer. Without a match the value stays untouched.
    for (int i = 0; i < count; ++i)
        if (choices[i].value == answer) {
            *value = answer;
            return i;
        }
    ADD_FAILURE() << "no choice with the value " << answer;
    return -1;
}

void warning(const char* text, int error)
{
    std::string line = text ? text : "";
    // A negative error stands for the current errno; 0 adds no text, so plain messages are
    // recorded bare.
    int number = error < 0 ? errno : error;
    if (error != 0)
        line += std::string(": ") + error_text(number);
    the_script.warnings.push_back(line);
}

int interrupted()
{
    ++the_script.interrupt_checks;
    // Tests for equality, so the interrupt is reported once and later checks find none.
    return the_script.interrupt_at > 0 && the_script.interrupt_checks == the_script.interrupt_at;
}

void interrupt_report()
{
    ++the_script.interrupt_reports;
    if (the_script.on_interrupt_report)
        the_script.on_interrupt_report();
}

void bell() { ++the_script.beeps; }

void title(const char* text) { the_script.titles.push_back(text ? text : ""); }

void progress(int, int cells, int) { the_script.cells.push_back(cells); }

}  // namespace

script& install()
{
    the_script = script{};
    // The same check fills two hooks, so calls through either one advance the same count.
    fileops_ui = fileops_hooks{input, yes_no, choose, warning, interrupted, bell, title, nullptr, nullptr, progress,
                               nullptr, nullptr, nullptr, interrupted, interrupt_report};
    return the_script;
}

void uninstall() { reset_fileops_ui(); }

script& current() { return the_script; }

}  // namespace fake_ui
