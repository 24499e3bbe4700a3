// The manual page of the file manager against the program: its table of
// keys is the table of default bindings, row by row.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "term/keyboard.h"

namespace {

// A roff word as it reads on the page.
std::string unescaped(const std::string& word)
{
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '\\' || i + 1 == word.size()) {
            out += word[i];
            continue;
        }
        char next = word[++i];
        if (next == 'e')
            out += '\\';
        else if (next == '-')
            out += '-';
        else if (next == '(' && i + 2 < word.size()) {
            std::string glyph = word.substr(i + 1, 2);
            out += glyph == "aq" ? "'" : glyph == "ha" ? "^" : glyph == "ti" ? "~" : "?";
            i += 2;
        } else if (next != '&')
            out += next;
    }
    return out;
}

// "KEY COMMAND" or "KEY COMMAND DIRECTORY-COMMAND" for each row of the
// page's key table (between the comments that mark it).
std::vector<std::string> manual_rows(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> rows;
    std::string line, key;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == ".\\\" keys begin")
            inside = true;
        else if (line == ".\\\" keys end")
            break;
        else if (inside && line.rfind(".B ", 0) == 0)
            key = unescaped(line.substr(3));
        else if (inside && !key.empty() && !line.empty() && line[0] != '.') {
            std::istringstream words(line);
            std::string command, word, row = key;
            words >> command;
            row += " " + command;
            // "(a directory: COMMAND)" names the command for directories.
            size_t at = line.find("(a directory: ");
            if (at != std::string::npos)
                row += " " + line.substr(at + 14, line.find(')', at) - at - 14);
            rows.push_back(row);
            key.clear();
        }
    }
    return rows;
}

TEST(Manual, KeyTableIsTheDefaultBindings)
{
    std::vector<std::string> expected;
    for (const bind_entry* b = default_bindings; b->key != -1; ++b) {
        // A control key the name table writes as an escape ("\f") is
        // written "^L" on the page.
        std::string key = key_to_name(b->key, false);
        if (key.size() == 2 && key[0] == '\\' && b->key < 0x20)
            key = {'^', static_cast<char>(b->key + 0x40)};
        std::string row = key + " " + command_table[b->file_cmd].name;
        if (b->dir_cmd >= 0)
            row += std::string(" ") + command_table[b->dir_cmd].name;
        expected.push_back(row);
    }
    std::vector<std::string> rows = manual_rows(QV_SOURCE_DIR "/doc/man/qv.1");
    std::string want;
    for (const std::string& row : expected)
        want += row + "\n";
    std::string have;
    for (const std::string& row : rows)
        have += row + "\n";
    EXPECT_EQ(have, want);
}

}  // namespace
