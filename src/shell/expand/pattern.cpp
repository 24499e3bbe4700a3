// The pattern matcher of file names: compiling "?", "*" and "[...]" into
// elements and matching names against them, single-byte letters without
// regard to case and a double-byte character as one 16-bit character.
#include <cstring>

#include "host/sjis.h"
#include "shell/expand/expand.h"

namespace {

// The character at text[i] (n bytes in all) as one code, single-byte letters
// upper-cased; its length in bytes.
int character_at(const char* text, int i, int n, uint16_t* code)
{
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 && i + 1 < n && is_double_byte(text + i)) {  // a byte below 80h is never a lead byte
        *code = static_cast<uint16_t>(c << 8 | static_cast<unsigned char>(text[i + 1]));
        return 2;
    }
    *code = c >= 'a' && c <= 'z' ? static_cast<uint16_t>(c - 'a' + 'A') : c;
    return 1;
}

bool is_quoted(const char* quoted, int i) { return quoted && quoted[i]; }

// The set of "[" at text[i]: the index after its "]", or -1 when it is not
// closed (the "[" is then an ordinary character).
int compile_set(const char* text, int i, int n, const char* quoted, pattern_element& set)
{
    set.kind = pattern_set;
    int j = i + 1;
    if (j < n && text[j] == '!' && !is_quoted(quoted, j)) {
        set.negated = true;
        ++j;
    }
    bool first = true;
    while (j < n) {
        if (text[j] == ']' && !first && !is_quoted(quoted, j))
            return j + 1;
        first = false;
        uint16_t low;
        j += character_at(text, j, n, &low);
        uint16_t high = low;
        if (j + 1 < n && text[j] == '-' && !is_quoted(quoted, j) && !(text[j + 1] == ']' && !is_quoted(quoted, j + 1)))
            j += 1 + character_at(text, j + 1, n, &high);
        set.ranges.push_back(low);
        set.ranges.push_back(high);
    }
    return -1;
}

bool element_matches(const pattern_element& e, uint16_t c)
{
    switch (e.kind) {
    case pattern_one_char:
        return e.code == c;
    case pattern_any_char:
        return true;
    case pattern_set: {
        bool in = false;
        for (std::size_t k = 0; k + 1 < e.ranges.size() && !in; k += 2)
            in = e.ranges[k] <= c && c <= e.ranges[k + 1];
        return in != e.negated;
    }
    default:
        return false;
    }
}

}  // namespace

void compile_pattern(const char* text, int length, const char* quoted, compiled_pattern& pattern)
{
    pattern.elements.clear();
    int i = 0;
    while (i < length) {
        pattern_element e;
        bool active = !is_quoted(quoted, i);
        if (active && text[i] == '*') {
            e.kind = pattern_any_string;
            ++i;
            if (!pattern.elements.empty() && pattern.elements.back().kind == pattern_any_string)
                continue;  // "**" inside a name is the same as "*"
        } else if (active && text[i] == '?') {
            e.kind = pattern_any_char;
            ++i;
        } else if (active && text[i] == '[') {
            int end = compile_set(text, i, length, quoted, e);
            if (end < 0) {
                e = pattern_element{};
                e.code = '[';
                ++i;
            } else {
                i = end;
            }
        } else {
            i += character_at(text, i, length, &e.code);
        }
        pattern.elements.push_back(std::move(e));
    }
    pattern.leading_wildcard = !pattern.elements.empty() && pattern.elements[0].kind != pattern_one_char;
}

// The classic walk with one resumption point: every element but "*" takes
// exactly one character, so returning to the last "*" is enough.
bool match_pattern(const compiled_pattern& pattern, const char* name, int length, int flags)
{
    if ((flags & pattern_hide_dot) && length > 0 && name[0] == '.' && pattern.leading_wildcard)
        return false;
    const std::vector<pattern_element>& p = pattern.elements;
    std::size_t pi = 0;
    int ti = 0;
    std::size_t star = p.size();
    int resume = 0;
    while (ti < length) {
        uint16_t c;
        int bytes = character_at(name, ti, length, &c);
        if (pi < p.size() && p[pi].kind == pattern_any_string) {
            star = pi++;
            resume = ti;
        } else if (pi < p.size() && element_matches(p[pi], c)) {
            ++pi;
            ti += bytes;
        } else if (star < p.size()) {
            pi = star + 1;
            uint16_t skipped;
            resume += character_at(name, resume, length, &skipped);
            ti = resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi].kind == pattern_any_string)
        ++pi;
    return pi == p.size();
}

bool pattern_match(const char* pattern, const char* name, int flags)
{
    compiled_pattern compiled;
    compile_pattern(pattern, static_cast<int>(std::strlen(pattern)), nullptr, compiled);
    return match_pattern(compiled, name, static_cast<int>(std::strlen(name)), flags);
}

bool has_pattern_characters(const char* text, int length, const char* quoted)
{
    for (int i = 0; i < length; ++i) {
        if (i + 1 < length && is_double_byte(text + i)) {
            ++i;
            continue;
        }
        if ((text[i] == '*' || text[i] == '?' || text[i] == '[') && !is_quoted(quoted, i))
            return true;
    }
    return false;
}
