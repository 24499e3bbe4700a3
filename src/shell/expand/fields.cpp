// The words of a command: each word expanded in turn, the fields split at
// the unquoted characters of IFS, then pathname expansion or quote removal
// alone.
#include <algorithm>
#include <cstring>

#include "host/sjis.h"
#include "shell/expand/expand.h"
#include "shell/syntax.h"

// Turns the words of a command into its arguments in two stages, with the field vector as the
// state between them. The first expands the words and cuts the fields, using the per-byte quoted
// marks to tell typed text from separators. The second reads the same marks to decide which fields
// are patterns. The `text` and `quoted` strings of a field must therefore stay equally long
// through every cut.
void split_fields(std::vector<expanded_field>& fields, const char* separators)
{
    if (!separators) {
        separators = expansion_env.get_variable ? expansion_env.get_variable("IFS", 3) : nullptr;
        if (!separators)
            separators = " \t\n";
    }
    bool separator[256] = {};
    // The index goes through unsigned char because a byte above 0x7F can be negative as a plain
    // char.
    for (const char* p = separators; *p; ++p)
        separator[static_cast<unsigned char>(*p)] = true;
    // Most commands have nothing to split: then only the fields that are
    // empty without quoting go.
    bool any = false;
    for (const expanded_field& f : fields) {
        const std::string& t = f.text;
        for (std::size_t i = 0; i < t.size() && !any; ++i) {
            // Both bytes are stepped over, so a second byte equal to a separator never cuts a
            // character in two.
            if (i + 1 < t.size() && is_double_byte(t.c_str() + i)) {
                ++i;
                continue;
            }
            any = separator[static_cast<unsigned char>(t[i])] && !f.quoted[i];
        }
        if (any)
            break;
    }
    if (!any) {
        fields.erase(std::remove_if(fields.begin(), fields.end(),
                                    [](const expanded_field& f) { return f.text.empty() && !f.kept; }),
                     fields.end());
        return;
    }
    std::vector<expanded_field> result;
    result.reserve(fields.size());
    for (expanded_field& f : fields) {
        const std::string& t = f.text;
        // Whether empty quotes stand in [from, to]: the piece is a field.
        auto empty_quote_in = [&f](std::size_t from, std::size_t to) {
            // Both ends count: with text "a " and empty quotes at 2, the blank at 1 ends "a", and
            // the tail [2, 2] still yields an empty field.
            for (std::size_t p : f.empty_quotes)
                if (p >= from && p <= to)
                    return true;
            return false;
        };
        bool split = false;
        std::size_t start = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (i + 1 < t.size() && is_double_byte(t.c_str() + i)) {
                ++i;
                continue;
            }
            if (f.quoted[i] || !separator[static_cast<unsigned char>(t[i])])
                continue;
            split = true;
            // In "a  b" the second blank finds i == start and adds nothing, which is how a run
            // acts as one separator.
            if (i > start || empty_quote_in(start, i)) {
                expanded_field piece;
                piece.text = t.substr(start, i - start);
                piece.quoted = f.quoted.substr(start, i - start);
                result.push_back(std::move(piece));
            }
            start = i + 1;
        }
        // An uncut field moves over whole, keeping `kept` and `empty_quotes`; cut pieces carry
        // neither, so a second split would drop the empty ones.
        if (!split) {
            if (!t.empty() || f.kept)
                result.push_back(std::move(f));
        } else if (start < t.size() || empty_quote_in(start, t.size())) {
            expanded_field piece;
            piece.text = t.substr(start);
            piece.quoted = f.quoted.substr(start);
            result.push_back(std::move(piece));
        }
    }
    fields = std::move(result);
}

int expand_words(const std::vector<syntax_word>& words, std::vector<expanded_field>& fields)
{
    for (const syntax_word& w : words)
        if (expand_word(w.text.data(), static_cast<int>(w.text.size()), 0, fields) < 0)
            return -1;
    // Splits everything in `fields`, including entries present before the call.
    split_fields(fields);
    return 0;
}

int finish_fields(const std::vector<expanded_field>& fields, bool glob, std::vector<std::string>& arguments)
{
    if (glob && expansion_env.noglob && expansion_env.noglob())
        glob = false;
    for (const expanded_field& f : fields) {
        // With no match nothing was appended, so the pattern's own text becomes the argument
        // below.
        if (glob && has_pattern_characters(f.text.data(), static_cast<int>(f.text.size()), f.quoted.data()) &&
            pathname_expansion(f, arguments) > 0)
            continue;
        arguments.push_back(f.text);
    }
    return 0;
}

int expand_arguments(const std::vector<syntax_word>& words, std::vector<std::string>& arguments)
{
    std::vector<expanded_field> fields;
    // On failure `arguments` is still untouched.
    if (expand_words(words, fields) < 0)
        return -1;
    return finish_fields(fields, true, arguments);
}
