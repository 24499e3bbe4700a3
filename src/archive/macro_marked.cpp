// The second pass of a command template: the placeholders "%T", "%TA" and
// "%M" (with their X and S forms) that the first pass kept are replaced by
// the pending files of the current window, in list order.  The shell calls
// it with the fields of each simple command of the line, after splitting and
// before patterns, so that only a placeholder the shell saw unquoted counts:
// an escaped "%%T" or a quoted "%T" stays as text.
//
// Every inserted name is a field of its own, literal (never split again nor
// taken as a pattern); a placeholder inside a word joins the word's text
// before it to the first name and the text after it to the last.
#include <cerrno>

#include "archive/macro.h"
#include "archive/macro_internal.h"
#include "browser/dir_list.h"
#include "host/process.h"
#include "shell/exec.h"
#include "host/sjis.h"

long command_line_limit_override = 0;
int running_macro_flags = 0;

using namespace macro_detail;

namespace {

// One placeholder found in a field.
struct placeholder {
    std::size_t field;
    std::size_t at;      // offset of its "%"
    std::size_t length;  // "%" to the last letter
    int form;            // no_extension, short_form
    bool each;           // "%M"
    bool all;            // "%TA"
};

// The placeholder at text[i] (an unquoted "%"), or length 0.
placeholder read_placeholder(const expanded_field& f, std::size_t field, std::size_t i)
{
    placeholder p{field, i, 0, 0, false, false};
    std::size_t j = i + 1;
    auto unquoted = [&f](std::size_t k) { return k < f.text.size() && f.quoted[k] == '\0'; };
    if (unquoted(j) && f.text[j] == 'X') {
        p.form |= no_extension;
        ++j;
    }
    if (unquoted(j) && f.text[j] == 'S') {
        p.form |= short_form;
        ++j;
    }
    if (!unquoted(j) || (f.text[j] != 'T' && f.text[j] != 'M'))
        return p;
    p.each = f.text[j] == 'M';
    ++j;
    if (!p.each && unquoted(j) && f.text[j] == 'A') {
        p.all = true;
        ++j;
    }
    p.length = j - i;
    return p;
}

std::vector<placeholder> find_placeholders(const std::vector<expanded_field>& fields)
{
    std::vector<placeholder> found;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const expanded_field& f = fields[k];
        for (std::size_t i = 0; i < f.text.size(); ++i) {
            if (i + 1 < f.text.size() && is_double_byte(f.text.c_str() + i)) {
                ++i;
                continue;
            }
            if (f.text[i] != '%' || f.quoted[i] != '\0')
                continue;
            placeholder p = read_placeholder(f, k, i);
            if (p.length) {
                found.push_back(p);
                i += p.length - 1;
            }
        }
    }
    return found;
}

// The names the placeholders stand for: the pending files from
// resume_index on, or the file under the cursor when none is pending.
std::vector<const file_entry*> pending_files()
{
    std::vector<const file_entry*> files;
    dir_window& w = cur_win();
    for (std::size_t i = static_cast<std::size_t>(resume_index < 0 ? 0 : resume_index); i < w.entries.size(); ++i)
        if (w.entries[i].tflag & entry_pending)
            files.push_back(&w.entries[i]);
    if (files.empty() && pending_count == 0 && cursor_entry(w))
        files.push_back(cursor_entry(w));
    return files;
}

int slashes() { return running_macro_flags & slash_separator; }

long host_limit()
{
    return command_line_limit_override > 0 ? command_line_limit_override : host::command_line_limit();
}

// What a field costs in the host's limit.
long field_cost(const expanded_field& f) { return static_cast<long>(f.text.size() + 1 + sizeof(char*)); }

void append_literal(expanded_field& f, const std::string& text)
{
    f.text += text;
    f.quoted.append(text.size(), '\1');
}

void append_part(expanded_field& f, const expanded_field& from, std::size_t at, std::size_t length)
{
    f.text.append(from.text, at, length);
    f.quoted.append(from.quoted, at, length);
}

// The words of one run: LIST are the files of the "%T" placeholders, EACH
// the file of the "%M" ones.
std::vector<expanded_field> build_run(const std::vector<expanded_field>& fields, const std::vector<placeholder>& marks,
                                      const std::vector<const file_entry*>& list, const file_entry* each)
{
    std::vector<expanded_field> out;
    std::size_t next = 0;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const expanded_field& f = fields[k];
        if (next >= marks.size() || marks[next].field != k) {
            out.push_back(f);
            continue;
        }
        expanded_field current;
        current.kept = f.kept;
        std::size_t from = 0;
        bool any_text = false;
        for (; next < marks.size() && marks[next].field == k; ++next) {
            const placeholder& p = marks[next];
            append_part(current, f, from, p.at - from);
            any_text = any_text || p.at > from;
            from = p.at + p.length;
            std::vector<const file_entry*> one;
            if (each)
                one.push_back(each);
            const std::vector<const file_entry*>& names = p.each ? one : list;
            for (std::size_t n = 0; n < names.size(); ++n) {
                if (n > 0) {
                    out.push_back(std::move(current));
                    current = expanded_field();
                }
                append_literal(current, name_form(names[n]->name.c_str(), p.form | slashes(), !(running_macro_flags & archive_members)));
                current.kept = true;
            }
        }
        append_part(current, f, from, f.text.size() - from);
        if (!current.text.empty() || current.kept || any_text)
            out.push_back(std::move(current));
    }
    return out;
}

long run_cost(const std::vector<expanded_field>& run)
{
    long cost = 0;
    for (const expanded_field& f : run)
        cost += field_cost(f);
    return cost;
}

}  // namespace

int expand_marked(const std::vector<expanded_field>& fields, int mode,
                  std::vector<std::vector<expanded_field>>& runs)
{
    runs.clear();
    std::vector<placeholder> marks = find_placeholders(fields);
    if (marks.empty()) {
        runs.push_back(fields);
        return 0;
    }
    // The run of a command whose redirections name "%M": that file only.
    int fixed = exec_state.macro_each;
    bool any_each = false, spread = false;
    for (placeholder& p : marks) {
        if (mode < 0 && p.each && fixed < 0)
            p.each = false;
        any_each = any_each || p.each;
        spread = spread || p.all;
    }
    std::vector<const file_entry*> files = pending_files();
    long limit = host_limit();
    if (any_each || !spread || mode < 1) {
        // One run, or one per file of "%M"; each must fit whole.
        std::size_t count = any_each && fixed < 0 ? files.size() : 1;
        for (std::size_t n = 0; n < count; ++n) {
            const file_entry* each = nullptr;
            if (any_each)
                each = fixed < 0 ? files[n] : static_cast<std::size_t>(fixed) < files.size() ? files[fixed] : nullptr;
            runs.push_back(build_run(fields, marks, files, each));
            if (mode >= 1 && run_cost(runs.back()) > limit) {
                runs.clear();
                errno = E2BIG;
                return -1;
            }
        }
        if (runs.empty())  // "%M" with nothing to stand for it
            runs.push_back(build_run(fields, marks, {}, nullptr));
        return static_cast<int>(runs.size()) - 1;
    }
    // "%TA": as many files to a run as fit, the next run going on from
    // there.  Each name costs its field once per "%T" placeholder; the text
    // around the placeholders is counted apart, so the sum never falls short.
    long base = run_cost(build_run(fields, marks, {}, nullptr));
    const dir_window& w = cur_win();
    std::size_t start = 0;
    do {
        long cost = base;
        std::size_t end = start;
        while (end < files.size()) {
            long more = 0;
            for (const placeholder& p : marks)
                more += static_cast<long>(name_form(files[end]->name.c_str(), p.form | slashes(), true).size() + 1 +
                                          sizeof(char*));
            if (cost + more > limit && end > start)
                break;
            cost += more;
            ++end;
        }
        if (cost > limit) {
            runs.clear();
            resume_index = 0;
            errno = E2BIG;
            return -1;
        }
        std::vector<const file_entry*> part(files.begin() + static_cast<long>(start),
                                            files.begin() + static_cast<long>(end));
        runs.push_back(build_run(fields, marks, part, nullptr));
        start = end;
        if (start < files.size())
            resume_index = static_cast<int>(files[start] - w.entries.data());
    } while (start < files.size());
    resume_index = 0;
    return static_cast<int>(runs.size()) - 1;
}

int each_marked_count() { return static_cast<int>(pending_files().size()); }
