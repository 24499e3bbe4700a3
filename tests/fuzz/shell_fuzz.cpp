// Fuzz target: the shell's lexer and parser, fed the input whole and line
// by line, and the printer, whose text is parsed again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "parser/tree_dump.h"
#include "shell/syntax.h"

namespace {

// Parses a text as the start-up files are read: line by line, then the end check.
std::unique_ptr<syntax_node> parse_lines(const std::string& text, bool* failed)
{
    parse_state* state = new_parse_state();
    std::unique_ptr<syntax_node> tree;
    *failed = false;
    size_t start = 0;
    while (start <= text.size() && !*failed) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
        if (parse_line(state, line, false) == parse_failed)
            *failed = true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (!*failed)
        tree = parse_end(state, false, failed);
    free_parse_state(state);
    return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    bool failed;
    std::unique_ptr<syntax_node> tree = parse_lines(text, &failed);
    parse_state* whole = new_parse_state();
    parse_line(whole, text, false);
    bool whole_failed;
    parse_end(whole, false, &whole_failed);
    free_parse_state(whole);
    if (tree) {
        std::unique_ptr<syntax_node> copy = copy_tree(tree.get());
        std::string printed;
        print_list(copy.get(), printed);
        bool again_failed;
        std::unique_ptr<syntax_node> again = parse_lines(printed + "\n", &again_failed);
        // The printed text must read back as the tree it was printed from.
        if (again_failed || dump_tree(again.get()) != dump_tree(tree.get()))
            __builtin_trap();
    }
    return 0;
}
