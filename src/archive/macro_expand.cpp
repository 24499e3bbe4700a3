// The first pass of a command template, the quoting of inserted names, and
// the forms a name is put in (shared with the second pass): expand_macros,
// quote_name, and the helpers of macro_internal.h.
#include <cstring>

#include "archive/macro.h"
#include "archive/macro_internal.h"
#include "browser/dir_list.h"
#include "fs/cdrom_names.h"
#include "fs/directory.h"
#include "format/path_syntax.h"
#include "fs/paths.h"
#include "host/sjis.h"

int resume_index = 0;
int pending_count = 0;

namespace macro_detail {

bool absolute_name(const std::string& name)
{
    return (!name.empty() && is_path_separator(name[0])) || (name.size() >= 2 && has_drive_prefix(name.c_str()));
}

std::string without_extension(const std::string& name)
{
    // The extension of the last component only; a leading dot is a name.
    std::size_t base = 0;
    std::size_t dot = std::string::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i + 1 < name.size() && is_double_byte(name.c_str() + i)) {
            ++i;
            continue;
        }
        if (is_path_separator(name[i])) {
            base = i + 1;
            dot = std::string::npos;
        } else if (name[i] == '.' && i > base) {
            dot = i;
        }
    }
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string name_form(const char* name, int flags, bool guard_options)
{
    // The name the system knows the file by (a CD-ROM's recorded name).
    std::string translated;
    std::string form = system_name(name, translated, nullptr, name_bare);
    if (flags & short_form) {
        char buffer[1024];
        if (short_name(form.c_str(), buffer, sizeof buffer))
            form = buffer;
    }
    if (flags & no_extension)
        form = without_extension(form);
    // A name that would read as an option.
    if (guard_options && !form.empty() && form[0] == '-')
        form.insert(0, ".\\");
    if (flags & slash_separator)
        to_slashes(form);
    return form;
}

}  // namespace macro_detail

using namespace macro_detail;

std::string quote_name(const char* name)
{
    static constexpr char special[] = " \t\r\n\"!#$%&'()*;<=>?[]`|~";
    std::string out;
    bool quote = name[0] == '~';
    std::size_t n = std::strlen(name);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 1 < n && is_double_byte(name + i)) {
            out.append(name + i, 2);
            ++i;
            continue;
        }
        char c = name[i];
        if (std::strchr(special, c))
            quote = true;
        if (c == '"' || c == '$' || c == '`')
            out += '%';
        // Inside the quotes "%" escapes only these, and the closing quote.
        if (c == '%' && (i + 1 == n || std::strchr("\"$%`", name[i + 1])))
            out += '%';
        out += c;
    }
    return quote ? "\"" + out + "\"" : out;
}

namespace {

// The template being scanned and the line being written.
struct first_pass {
    const char* text;
    std::size_t length;
    std::size_t i = 0;
    std::string out;
    macro_state* state;
    const char* file_name;
};

// Puts a name (the file's or the directory's) into the line.
void insert_name(first_pass& p, const std::string& name)
{
    // ".\%C" with an absolute name: the prefix goes.
    std::size_t n = p.out.size();
    if (absolute_name(name) && n >= 2 && p.out.compare(n - 2, 2, ".\\") == 0 &&
        (n == 2 || p.out[n - 3] == ' ' || p.out[n - 3] == '\t'))
        p.out.resize(n - 2);
    p.out += quote_name(name.c_str());
}

// The rest of a name sequence, p.i after "%X" or "%S" (or at the "T" or
// "M" of a plain placeholder): a following letter that continues it, else
// the name in the form asked for.
void finish_name(first_pass& p, int form)
{
    macro_state& s = *p.state;
    for (;;) {
        char c = p.i < p.length ? p.text[p.i] : '\0';
        if (c == 'S' && !(form & short_form)) {
            form |= short_form;
            ++p.i;
            continue;
        }
        if (c == 'T' || c == 'M') {
            ++p.i;
            bool all = c == 'T' && p.i < p.length && p.text[p.i] == 'A';
            if (all)
                ++p.i;
            s.flags |= name_used;
            if (s.flags & no_marked)
                return;
            p.out += '%';
            if (form & no_extension)
                p.out += 'X';
            if (form & short_form)
                p.out += 'S';
            p.out += c;
            if (all) {
                p.out += 'A';
                s.flags |= all_marked;
            }
            ++(c == 'T' ? s.marked_list_count : s.marked_each_count);
            return;
        }
        break;
    }
    s.flags |= name_used;
    if (p.file_name)
        insert_name(p, name_form(p.file_name, form | (s.flags & slash_separator), true));
}

// One "%" sequence outside quotes, p.i at the letter after "%".
void sequence(first_pass& p)
{
    macro_state& s = *p.state;
    char c = p.i < p.length ? p.text[p.i] : '\0';
    switch (c) {
    case 'C':
        ++p.i;
        s.flags |= name_used;
        if (p.file_name)
            insert_name(p, name_form(p.file_name, s.flags & slash_separator, true));
        return;
    case 'X':
        ++p.i;
        finish_name(p, no_extension);
        return;
    case 'S':
        ++p.i;
        finish_name(p, short_form);
        return;
    case 'T':
    case 'M':
        finish_name(p, 0);
        return;
    case 'P': {
        ++p.i;
        std::string path = current_dir;
        if (s.flags & slash_separator)
            to_slashes(path);
        insert_name(p, path);
        return;
    }
    case 'R':
        ++p.i;
        s.edit_position = static_cast<int>(p.out.size());
        return;
    case 'N':
        ++p.i;
        s.flags |= name_used;
        return;
    case 'K':
        ++p.i;
        if (!(s.flags & slash_separator))
            s.flags ^= wait_key;
        return;
    default:
        // "%%" and "%" with anything else: both as they stand.
        p.out += '%';
        if (p.i + 1 < p.length && is_double_byte(p.text + p.i)) {
            p.out.append(p.text + p.i, 2);
            p.i += 2;
        } else if (c) {
            p.out += c;
            ++p.i;
        }
        return;
    }
}

// The pending bits of the current window, all cleared.
void clear_pending()
{
    dir_window& w = cur_win();
    for (file_entry& e : w.entries)
        e.tflag &= static_cast<unsigned char>(~entry_pending);
    pending_count = 0;
}

}  // namespace

std::string expand_macros(const char* template_text, const char* file_name, macro_state* state)
{
    macro_state own;
    first_pass p{template_text ? template_text : "", 0, 0, {}, state ? state : &own, file_name};
    p.length = std::strlen(p.text);
    macro_state& s = *p.state;
    s.edit_position = -1;
    s.marked_list_count = s.marked_each_count = 0;
    char quote = 0;
    while (p.i < p.length) {
        const char* t = p.text;
        if (p.i + 1 < p.length && is_double_byte(t + p.i)) {
            p.out.append(t + p.i, 2);
            p.i += 2;
            continue;
        }
        char c = t[p.i];
        if (quote) {
            // Quoted text as it stands; an escape keeps its character.
            p.out += c;
            ++p.i;
            if (c == quote)
                quote = 0;
            else if (c == '%' && quote == '"' && p.i < p.length)
                p.out += t[p.i++];
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            p.out += c;
            ++p.i;
            continue;
        }
        if (c == '%') {
            ++p.i;
            sequence(p);
            continue;
        }
        p.out += c;
        ++p.i;
    }
    if (!(s.flags & name_used) && file_name && *file_name) {
        std::string name = name_form(file_name, s.flags & slash_separator, false);
        if (!absolute_name(name))
            name.insert(0, (s.flags & slash_separator) ? "./" : ".\\");
        p.out += ' ';
        p.out += quote_name(name.c_str());
    }
    if (!s.marked_list_count && !s.marked_each_count && !(s.flags & no_marked))
        clear_pending();
    if (pending_count == 0)
        s.flags &= ~all_marked;
    return p.out;
}
