// The two histories: a ring of size + 1 slots per kind (adding is constant
// time, so a file of any length loads in time linear in its lines), the
// history files, event references and "!" expansion.
#include "lineedit/history.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "config/config.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/lock.h"
#include "fs/replace_file.h"
#include "fs/stream.h"
#include "host/sjis.h"

history_hook_table history_hooks;

namespace {

struct history_list {
    std::vector<std::string> ring;  // empty strings are empty slots
    int newest = 0;                 // ring index of slot 0
    int used = 0;                   // slots holding an entry, at most size + 1
    int event_counter = 0;
};

history_list lists[2];

history_list& list_of(int kind) { return lists[kind == directory_history ? 1 : 0]; }

int slots_of(int kind) { return history_size(kind) + 1; }

// The ring index of SLOT.
int ring_index(const history_list& h, int slot)
{
    int n = static_cast<int>(h.ring.size());
    return ((h.newest - slot) % n + n) % n;
}

// Lays the ring out afresh for SLOTS slots, the newest entries kept.
void resize_ring(history_list& h, int slots)
{
    std::vector<std::string> ring(static_cast<std::size_t>(slots));
    int keep = h.used < slots ? h.used : slots;
    for (int slot = 0; slot < keep; ++slot)
        ring[static_cast<std::size_t>(keep - 1 - slot)] = std::move(h.ring[static_cast<std::size_t>(ring_index(h, slot))]);
    h.ring = std::move(ring);
    h.used = keep;
    h.newest = keep > 0 ? keep - 1 : slots - 1;
}

// The ring fits the present size (it grows at once and shrinks only in
// what is used: the entries beyond size + 1 are forgotten).
void fit_ring(history_list& h, int kind)
{
    int slots = slots_of(kind);
    if (static_cast<int>(h.ring.size()) != slots)
        resize_ring(h, slots);
}

// Removes SLOT, the older entries moving up one.
void remove_slot(history_list& h, int slot)
{
    for (int s = slot; s + 1 < h.used; ++s)
        h.ring[static_cast<std::size_t>(ring_index(h, s))] =
            std::move(h.ring[static_cast<std::size_t>(ring_index(h, s + 1))]);
    h.ring[static_cast<std::size_t>(ring_index(h, h.used - 1))].clear();
    --h.used;
}

// A decimal number of TEXT; its length in *length, the value limited.
long read_number(const char* text, int* length)
{
    long value = 0;
    int i = 0;
    while (text[i] >= '0' && text[i] <= '9') {
        if (value < 1000000)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    *length = i;
    return value;
}

// The bytes that end a word of an event reference.
bool ends_word(char c) { return std::strchr(" \t\n;&|()<>\"'`", c) != nullptr; }

// The slot holding an entry, or -1: below size, and in use.
int valid_slot(int slot)
{
    if (slot < 0 || slot >= history_size(command_history) || !history_entry(command_history, slot))
        return -1;
    return slot;
}

}  // namespace

int quote_scanner::step(const char* text, std::size_t i, bool* quoted)
{
    int length = is_double_byte(text + i) ? 2 : 1;
    char c = text[i];
    if (escaped) {
        escaped = false;
        *quoted = true;
        return length;
    }
    if (open == '\'') {
        if (c == '\'')
            open = 0;
        *quoted = true;
        return length;
    }
    if (c == '%') {
        escaped = true;
        *quoted = true;
        return 1;
    }
    if (open == '"') {
        if (c == '"')
            open = 0;
        *quoted = true;
        return length;
    }
    if (c == '\'' || c == '"') {
        open = c;
        *quoted = true;
        return 1;
    }
    *quoted = false;
    return length;
}

void history_reset()
{
    for (history_list& h : lists)
        h = history_list();
}

int history_size(int kind)
{
    int size = kind == directory_history ? config.dirhist : config.histsize;
    return size < 0 ? 0 : size;
}

int history_count(int kind)
{
    const history_list& h = list_of(kind);
    int slots = slots_of(kind);
    return h.used < slots ? h.used : slots;
}

const char* history_entry(int kind, int slot)
{
    const history_list& h = list_of(kind);
    if (slot < 0 || slot >= history_count(kind))
        return nullptr;
    const std::string& entry = h.ring[static_cast<std::size_t>(ring_index(h, slot))];
    return entry.empty() ? nullptr : entry.c_str();
}

int history_event_number(int kind, int slot)
{
    int n = list_of(kind).event_counter - slot;
    return ((n % history_event_wrap) + history_event_wrap) % history_event_wrap;
}

int history_add(const char* line, int kind, bool unique)
{
    if (!line || !*line)
        return 0;
    std::string text = kind == directory_history && history_hooks.quote_directory
                           ? history_hooks.quote_directory(line) : std::string(line);
    history_list& h = list_of(kind);
    fit_ring(h, kind);
    if (unique)
        for (int slot = 0; slot < h.used; ++slot)
            if (equal_ignore_case(h.ring[static_cast<std::size_t>(ring_index(h, slot))].c_str(), text.c_str())) {
                remove_slot(h, slot);
                break;
            }
    int n = static_cast<int>(h.ring.size());
    h.newest = (h.newest + 1) % n;
    h.ring[static_cast<std::size_t>(h.newest)] = std::move(text);
    if (h.used < n)
        ++h.used;
    h.event_counter = (h.event_counter + 1) % history_event_wrap;
    return 1;
}

std::string history_remove_newest(int kind)
{
    history_list& h = list_of(kind);
    if (h.used == 0 || h.ring.empty())
        return std::string();
    std::string entry = std::move(h.ring[static_cast<std::size_t>(h.newest)]);
    h.ring[static_cast<std::size_t>(h.newest)].clear();
    int n = static_cast<int>(h.ring.size());
    h.newest = (h.newest - 1 + n) % n;
    --h.used;
    h.event_counter = (h.event_counter + history_event_wrap - 1) % history_event_wrap;
    return entry;
}

int history_load(int kind)
{
    const std::string& name = kind == directory_history ? config.dirhistfile : config.histfile;
    if (name.empty())
        return 0;
    history_list& h = list_of(kind);
    h = history_list();
    locked_file* file = open_locked_stream(name.c_str(), "r", fs::o_rdonly, 0);
    if (!file)
        return -1;
    if (file->flags & locked_no_file) {
        close_locked(file);
        return -1;
    }
    std::string line;
    while (stream_read_line(file->stream, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // Entries come back as they were saved: the directories are quoted
        // already.
        fit_ring(h, kind);
        int n = static_cast<int>(h.ring.size());
        h.newest = (h.newest + 1) % n;
        h.ring[static_cast<std::size_t>(h.newest)] = line;
        if (h.used < n)
            ++h.used;
        h.event_counter = (h.event_counter + 1) % history_event_wrap;
    }
    close_locked(file);
    return 0;
}

int history_save(int kind)
{
    const std::string& name = kind == directory_history ? config.dirhistfile : config.histfile;
    int save_size = kind == directory_history ? config.savedirhist : config.savehist;
    if (name.empty() || save_size < 1)
        return 0;
    unsigned mask = static_cast<unsigned>(kind == directory_history ? config.dirhistumask : config.histumask);
    file_replacement* r = begin_replacement(name.c_str(), mask);
    if (!r)
        return -1;
    int count = history_size(kind);
    if (save_size < count)
        count = save_size;
    if (count > history_count(kind))
        count = history_count(kind);
    bool ok = true;
    for (int slot = count - 1; slot >= 0 && ok; --slot) {
        const char* entry = history_entry(kind, slot);
        if (!entry)
            continue;
        ok = stream_puts(entry, r->stream) == 0 && stream_putc('\n', r->stream) >= 0;
    }
    return finish_replacement(r, ok);
}

int history_find_event(const char* text, int* length)
{
    *length = 0;
    char c = text[0];
    if (c == '\0' || c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '0')
        return -1;
    const history_list& h = list_of(command_history);
    if (c == '!') {
        *length = 1;
        return valid_slot(0);
    }
    if (c >= '1' && c <= '9') {
        long n = read_number(text, length);
        if (n >= history_event_wrap)
            return -1;
        int slot = ((h.event_counter - static_cast<int>(n)) % history_event_wrap + history_event_wrap) %
                   history_event_wrap;
        return valid_slot(slot);
    }
    if (c == '-' && text[1] >= '0' && text[1] <= '9') {
        long n = read_number(text + 1, length);
        ++*length;
        return n < 1 ? -1 : valid_slot(static_cast<int>(n - 1));
    }
    int end = 0;
    while (text[end] && !ends_word(text[end]))
        end += is_double_byte(text + end) ? 2 : 1;
    *length = end;
    if (end == 0)
        return -1;
    int limit = history_count(command_history);
    if (limit > history_size(command_history))
        limit = history_size(command_history);
    for (int slot = 0; slot < limit; ++slot) {
        const char* entry = history_entry(command_history, slot);
        if (!entry)
            continue;
        while (*entry == ' ' || *entry == '\t')
            ++entry;
        if (compare_ignore_case(entry, text, static_cast<std::size_t>(end)) == 0 &&
            std::strlen(entry) >= static_cast<std::size_t>(end))
            return slot;
    }
    return -1;
}

bool history_expand(const char* line, std::string& result)
{
    result.clear();
    quote_scanner scanner;
    bool replaced = false;
    for (std::size_t i = 0; line[i];) {
        bool quoted;
        int step = scanner.step(line, i, &quoted);
        if (quoted || line[i] != '!') {
            result.append(line + i, static_cast<std::size_t>(step));
            i += static_cast<std::size_t>(step);
            continue;
        }
        int length;
        int slot = history_find_event(line + i + 1, &length);
        if (length == 0) {
            result += '!';
            ++i;
            continue;
        }
        if (slot < 0) {
            format_stream(stream_stderr, "%k: Event not found.\n",
                          std::string(line + i, static_cast<std::size_t>(length) + 1).c_str());
            stream_flush(stream_stderr);
            result.clear();
            return false;
        }
        result += history_entry(command_history, slot);
        replaced = true;
        i += static_cast<std::size_t>(length) + 1;
    }
    if (replaced) {
        format_stream(stream_stderr, "%k\n", result.c_str());
        stream_flush(stream_stderr);
    }
    return true;
}
