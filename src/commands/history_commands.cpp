// `history` and `fc`.
//
// Choices made here: the fc line is taken out of the history only when the
// newest entry is that line (an fc run from a script or a function leaves
// the history alone); the default first entry of a listing ("-16") stands
// for the oldest entry when there are fewer; the editor's file is written in
// the terminal's code (UTF-8 when the locale's is), and a line that comes
// back as it was written is taken back with its own bytes.
#include "commands/history_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/macro.h"
#include "base/program.h"
#include "format/format.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/stream.h"
#include "fs/temp.h"
#include "host/console.h"
#include "host/codeset.h"
#include "lineedit/history.h"
#include "shell/builtin_error.h"
#include "shell/command_line.h"

namespace {

// The fc line itself, out of the history while fc works.
struct own_line {
    // Holds the removed line's own text and means something only while taken is true.
    std::string text;
    bool taken = false;
    // Slot 0 is the newest entry. Nothing is removed unless its first word is the name fc was
    // called by, so a newest entry that is some other command stays.
    void take(const char* name)
    {
        const char* newest = history_entry(command_history, 0);
        if (!newest)
            return;
        while (*newest == ' ' || *newest == '\t')
            ++newest;
        std::size_t n = std::strlen(name);
        // The name must end at a blank, a separator or the end of the line: for "fc", the entries
        // "fc -l" and "fc;ls" match, "fcat x" does not. The character after the name is looked at
        // only once the name itself has matched.
        if (compare_ignore_case(newest, name, n) != 0 || (newest[n] && newest[n] != ' ' && newest[n] != '\t' &&
                                                          newest[n] != ';' && newest[n] != '&' && newest[n] != '|'))
            return;
        text = history_remove_newest(command_history);
        taken = true;
    }
    // Clearing taken makes a second call harmless. A successful rerun never calls this, so the
    // lines it ran stand in the history where the fc line was.
    void put_back()
    {
        if (taken)
            history_add(text.c_str(), command_history, false);
        taken = false;
    }
};

// The slot of an event reference word, or -1 after "Event not found".
int event_slot(char** argv, const char* word)
{
    int length;
    int slot = history_find_event(word, &length);
    // A word matched only in part is refused too. The slot is tested first because length counts
    // only after a successful search.
    if (slot < 0 || static_cast<std::size_t>(length) != std::strlen(word)) {
        builtin_error(argv, word, builtin_event_not_found);
        return -1;
    }
    return slot;
}

// The oldest slot an event reference may name.
int oldest_slot()
{
    int count = history_count(command_history);
    int size = history_size(command_history);
    // Slots count back from 0: 5 entries in a history of size 100 give slot 4, 300 entries give
    // slot 99. The loop below then steps over empty slots toward the newest.
    int slot = (count < size ? count : size) - 1;
    while (slot > 0 && !history_entry(command_history, slot))
        --slot;
    return slot;
}

// The slots from FIRST to LAST, in that order (from LAST to FIRST when REVERSE).
std::vector<int> slots_between(int first, int last, bool reverse)
{
    std::vector<int> slots;
    // Higher slots are older, so first 5 and last 2 give 5, 4, 3, 2 (oldest first), while 2 and 5
    // give the newest first. Both ends are included, and equal ends give one slot.
    int step = first >= last ? -1 : 1;
    for (int slot = first;; slot += step) {
        // Leaving out empty slots lets the callers use history_entry for these slots without a
        // null test.
        if (history_entry(command_history, slot))
            slots.push_back(slot);
        if (slot == last)
            break;
    }
    if (reverse)
        std::reverse(slots.begin(), slots.end());
    return slots;
}

// A line fc runs: shown, into the history, run.  Its status.
int run_line(const std::string& line)
{
    format_stdout("%k\n", line.c_str());
    // Flushed before the run so that the line appears ahead of the command's own output.
    stream_flush(stream_stdout);
    // Adding an entry moves the others to higher slots, so callers must have copied what they need
    // before the first call.
    history_add(line.c_str(), command_history, false);
    return run_macro_command(line.c_str(), nullptr, wait_key | name_used | no_marked);
}

int usage(char** argv)
{
    format_stream(stream_stderr, "%k: usage: %k [-ls] [-nr] [-e editor] [old=new] [first] [last]\n", argv[0], argv[0]);
    stream_flush(stream_stderr);
    return -1;
}

// The editor's text of an entry, and the entry of a line of the edited file.
std::string to_editor(const char* entry)
{
    return host::console_utf8() ? host::to_utf8(entry, true) : std::string(entry);
}

// Writes the entries to a temporary file, runs the editor on it and then runs each line that comes
// back. Every path after the file is made removes it. The result is the last line's status, 0 if
// no line came back, or -1 on failure.
int edit_and_run(char** argv, const std::string& editor, const std::vector<int>& slots)
{
    std::string path;
    if (make_temp_file(path) < 0) {
        builtin_error(argv, nullptr, builtin_system_error);
        return -1;
    }
    std::map<std::string, std::string> written;  // editor's text -> the entry's own bytes
    text_stream* out = stream_open(path.c_str(), "w");
    bool ok = out != nullptr;
    for (int slot : slots) {
        if (!ok)
            break;
        const char* entry = history_entry(command_history, slot);
        std::string text = to_editor(entry);
        // Of two entries with the same editor text, emplace keeps the first one's bytes.
        written.emplace(text, entry);
        ok = stream_puts(text.c_str(), out) == 0 && stream_putc('\n', out) >= 0;
    }
    // Buffered text may reach the disk only at the close, so a failed close counts as a failed
    // write.
    if (out && stream_close(out) < 0)
        ok = false;
    if (!ok) {
        // Saved because removing the file can change errno before the error is reported.
        int error = errno;
        remove_temp_file(path.c_str());
        errno = error;
        builtin_error(argv, path.c_str(), builtin_system_error);
        return -1;
    }
    int status = run_macro_command(editor.c_str(), path.c_str(), wait_key | no_marked);
    if (status != 0) {
        remove_temp_file(path.c_str());
        // By shell convention 127 means the command was not found and 126 that it could not be
        // executed; other failures become EIO. None of the edited lines is run.
        errno = status == 127 ? ENOENT : status == 126 ? EACCES : EIO;
        report_command_error(editor.c_str());
        return -1;
    }
    std::vector<std::string> lines;
    text_stream* in = stream_open(path.c_str(), "r");
    if (!in) {
        int error = errno;
        remove_temp_file(path.c_str());
        errno = error;
        builtin_error(argv, path.c_str(), builtin_system_error);
        return -1;
    }
    std::string line;
    while (stream_read_line(in, line)) {
        // Without this, a file saved with CR LF line ends would match nothing in written.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        auto same = written.find(line);
        if (same != written.end()) {
            lines.push_back(same->second);
            continue;
        }
        std::string local;
        if (host::console_utf8() && host::to_cp932(line, local))
            lines.push_back(local);
        else
            lines.push_back(line);  // no local form: the bytes as the editor left them
    }
    stream_close(in);
    // The lines are all in memory by now, so the file is gone before any of them runs.
    remove_temp_file(path.c_str());
    int result = 0;
    // A failing line does not stop the ones after it.
    for (const std::string& text : lines)
        result = run_line(text);
    return result;
}

}  // namespace

int history_command(int argc, char** argv)
{
    if (argc > 2) {
        builtin_error(argv, nullptr, builtin_argument_count);
        return -1;
    }
    int size = history_size(command_history);
    int n = size;
    if (argc == 2) {
        long value = 0;
        const char* p = argv[1];
        // Growth stops once the value reaches 1000000, so a long number cannot overflow, yet its
        // digits are still consumed and the end test below works.
        for (; *p >= '0' && *p <= '9'; ++p)
            value = value < 1000000 ? value * 10 + (*p - '0') : value;
        if (p == argv[1] || *p || value < 1) {
            builtin_error(argv, argv[1], builtin_syntax_error);
            return -1;
        }
        // A number above the history's size lists everything.
        if (value < n)
            n = static_cast<int>(value);
    }
    for (int slot = n - 1; slot >= 0; --slot)
        if (const char* entry = history_entry(command_history, slot))
            format_stdout("%5d  %k\n", history_event_number(command_history, slot), entry);
    stream_flush(stream_stdout);
    return 0;
}

// Options are parsed first, so a usage error leaves the history alone. Then the fc line is taken
// out and one of three modes runs: -s, listing, or editing; -s wins over -l.
int fc_command(int argc, char** argv)
{
    bool list = false, again = false, numbers = true, reverse = false;
    const char* editor = nullptr;
    int i = 1;
    // A word such as "-16" is an event reference and ends the options, as does a lone "-".
    for (; i < argc && argv[i][0] == '-' && argv[i][1] && !(argv[i][1] >= '0' && argv[i][1] <= '9'); ++i) {
        for (const char* p = argv[i] + 1; *p; ++p) {
            switch (*p) {
            case 'l': list = true; continue;
            case 's': again = true; continue;
            case 'n': numbers = false; continue;
            case 'r': reverse = true; continue;
            // The editor is the rest of the word or the next word: "-evi" and "-e vi" are the
            // same, and "-levi" also sets list.
            case 'e':
                if (p[1])
                    editor = p + 1;
                else if (i + 1 < argc)
                    editor = argv[++i];
                else
                    return usage(argv);
                break;
            default:
                return usage(argv);
            }
            break;  // -e took the rest of the word
        }
    }
    own_line own;
    // Must come before any reference is looked up, so that relative ones count from the entry
    // before the fc line.
    own.take(argv[0]);
    if (history_count(command_history) == 0 || !history_entry(command_history, 0)) {
        own.put_back();
        return 0;
    }

    if (again) {
        std::vector<const char*> substitutions;
        const char* reference = "!";
        for (; i < argc; ++i) {
            // Only words ahead of the reference are substitutions; those after it are ignored.
            if (std::strchr(argv[i], '=')) {
                substitutions.push_back(argv[i]);
                continue;
            }
            reference = argv[i];
            break;
        }
        int slot = event_slot(argv, reference);
        if (slot < 0) {
            own.put_back();
            return -1;
        }
        std::string line = history_entry(command_history, slot);
        // Each substitution changes the first match in the result of the one before: "cp a b" with
        // a=c and c=x becomes "cp c b", then "xp c b". An empty left side or a missing match
        // changes nothing.
        for (const char* s : substitutions) {
            const char* equals = std::strchr(s, '=');
            std::string old(s, static_cast<std::size_t>(equals - s));
            std::size_t at = old.empty() ? std::string::npos : line.find(old);
            if (at != std::string::npos)
                line.replace(at, old.size(), equals + 1);
        }
        return run_line(line);
    }

    const char* first = i < argc ? argv[i++] : nullptr;
    const char* last = i < argc ? argv[i++] : nullptr;
    if (list) {
        int first_slot = first ? event_slot(argv, first) : -1;
        if (!first) {
            int length;
            first_slot = history_find_event("-16", &length);
            if (first_slot < 0)
                first_slot = oldest_slot();
        }
        int last_slot = last ? event_slot(argv, last) : 0;
        if (first_slot < 0 || last_slot < 0) {
            own.put_back();
            return -1;
        }
        std::vector<int> slots = slots_between(first_slot, last_slot, reverse);
        for (int slot : slots) {
            if (numbers)
                format_stdout("%5d  ", history_event_number(command_history, slot));
            format_stdout("%k\n", history_entry(command_history, slot));
        }
        stream_flush(stream_stdout);
        // Only after the listing, since adding the line back would shift the slots being printed.
        own.put_back();
        return 0;
    }

    int first_slot = event_slot(argv, first ? first : "!");
    // A single reference edits just that entry, whereas a listing runs on to the newest.
    int last_slot = last ? event_slot(argv, last) : first_slot;
    if (first_slot < 0 || last_slot < 0) {
        own.put_back();
        return -1;
    }
    std::vector<int> slots = slots_between(first_slot, last_slot, reverse);
    std::string program = editor ? editor : "";
    if (program.empty()) {
        const char* value = config_value("QV_FCEDIT");
        if (!value || !*value)
            value = config_value("QV_EDITOR");
        program = value && *value ? value : "vi";
    }
    int result = edit_and_run(argv, program, slots);
    // On failure the fc line returns to the history, where it can be recalled and corrected.
    if (result < 0)
        own.put_back();
    return result;
}
