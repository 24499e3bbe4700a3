// Text through a standard handle that is a terminal (terminal_text.h).
//
// Choices for the host:
// - Only a standard handle that is a terminal while the locale's code set is
//   UTF-8 is translated; the check is made only for bytes that need it (a
//   byte of 80h or above, or ESC), so ASCII output and the program's own
//   files cost nothing extra.
// - A typed character with no Shift JIS form is passed on as its UTF-8 bytes:
//   nothing typed is lost.
#include "host/terminal_text.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/codeset.h"
#include "host/console.h"
#include "host/services.h"

namespace host {
namespace {

struct terminal_stream {
    int handle;
    output_translator output;
    std::string pending;  // converted input not yet read
};

std::vector<terminal_stream> streams;

bool utf8_locale()
{
    static int known = -1;
    if (known < 0)
        known = console_utf8() ? 1 : 0;
    return known == 1;
}

bool needs_translation(const unsigned char* p, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        if (p[i] >= 0x80 || p[i] == 0x1b)
            return true;
    return false;
}

terminal_stream* find_stream(int handle)
{
    for (terminal_stream& s : streams)
        if (s.handle == handle)
            return &s;
    return nullptr;
}

terminal_stream& stream_of(int handle)
{
    if (terminal_stream* s = find_stream(handle))
        return *s;
    streams.push_back(terminal_stream{handle, {}, {}});
    return streams.back();
}

// Only the standard handles are looked at: a file the program opened is
// never a terminal it writes text to, so its reads and writes cost nothing.
bool utf8_terminal(int handle) { return handle >= 0 && handle <= 2 && utf8_locale() && ::isatty(handle) == 1; }

// UTF-8 to Shift JIS character by character; what has no form (or is no
// valid UTF-8) stays as it came.
std::string typed_to_local(const std::string& raw)
{
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        unsigned char b = static_cast<unsigned char>(raw[i]);
        char32_t u = 0;
        int length = b < 0x80 ? 1 : decode_utf8(raw.data() + i, static_cast<int>(raw.size() - i), u);
        unsigned char local[2];
        int n = length > 1 ? unicode_to_cp932(u, local) : 0;
        if (length <= 1 || n == 0) {
            int keep = length > 1 ? length : 1;
            out.append(raw, i, keep);
            i += keep;
            continue;
        }
        out.append(reinterpret_cast<const char*>(local), n);
        i += length;
    }
    return out;
}

// The length a UTF-8 sequence starting with B has (1 for anything else).
int sequence_length(unsigned char b) { return b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1; }

// How many bytes the last character of RAW still lacks.
int missing_bytes(const std::string& raw)
{
    int back = 0;
    for (std::size_t i = raw.size(); i > 0 && back < 4; --i, ++back) {
        unsigned char b = static_cast<unsigned char>(raw[i - 1]);
        if ((b & 0xc0) != 0x80) {
            int need = sequence_length(b) - (back + 1);
            return need > 0 ? need : 0;
        }
    }
    return 0;
}

}  // namespace

bool terminal_write(int handle, const void* buffer, uint64_t size, int64_t* result)
{
    if (handle < 0 || handle > 2)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    terminal_stream* known = find_stream(handle);
    bool busy = known && !known->output.idle();
    if (!busy && (size == 0 || !needs_translation(bytes, size)))
        return false;
    if (!utf8_terminal(handle))
        return false;
    terminal_stream& s = known ? *known : stream_of(handle);
    std::string text;
    s.output.translate(bytes, static_cast<long>(size), text);
    const char* p = text.data();
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t r = sys::write(handle, p + done, text.size() - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            *result = -1;
            return true;
        }
        done += static_cast<std::size_t>(r);
    }
    *result = static_cast<int64_t>(size);
    return true;
}

int64_t terminal_pending(int handle, void* buffer, uint64_t size)
{
    terminal_stream* s = find_stream(handle);
    if (!s || s->pending.empty() || size == 0)
        return 0;
    std::size_t n = s->pending.size() < size ? s->pending.size() : static_cast<std::size_t>(size);
    std::memcpy(buffer, s->pending.data(), n);
    s->pending.erase(0, n);
    return static_cast<int64_t>(n);
}

int64_t terminal_read(int handle, void* buffer, uint64_t size, int64_t got)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    if (handle < 0 || handle > 2 || got <= 0 || !needs_translation(bytes, static_cast<uint64_t>(got)) || !utf8_terminal(handle))
        return got;
    std::string raw(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(got));
    // A character cut by the caller's size: the terminal has sent the rest.
    for (int need = missing_bytes(raw); need > 0; --need) {
        char c;
        ssize_t r = sys::read(handle, &c, 1);
        if (r <= 0)
            break;
        raw += c;
    }
    std::string local = typed_to_local(raw);
    std::size_t n = local.size() < size ? local.size() : static_cast<std::size_t>(size);
    std::memcpy(buffer, local.data(), n);
    if (n < local.size())
        stream_of(handle).pending.append(local, n, std::string::npos);
    return static_cast<int64_t>(n);
}

void terminal_forget(int handle)
{
    for (std::size_t i = 0; i < streams.size(); ++i)
        if (streams[i].handle == handle) {
            streams.erase(streams.begin() + static_cast<long>(i));
            return;
        }
}

}  // namespace host
