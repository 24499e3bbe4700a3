// Buffered text streams over the logged file-system calls: opening by mode,
// the 1024-byte buffer written out on flush and close, line reading, and
// the three standard streams.
#include "fs/stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/alloc.h"
#include "fs/calls.h"

namespace {

// The entries are filled by position, so they must keep the field order of text_stream: handle,
// flags, position, count, buffer. All three are binary, so standard input keeps its CR bytes. The
// static flag makes stream_close stop after the flush, because these records are not heap memory.
text_stream standard_streams[3] = {
    {0, stream_flag_read | stream_flag_binary | stream_flag_static, 0, 0, {}},
    {1, stream_flag_write | stream_flag_binary | stream_flag_static, 0, 0, {}},
    {2, stream_flag_write | stream_flag_binary | stream_flag_static | stream_flag_unbuffered, 0, 0, {}},
};
bool exit_flush_registered = false;

void flush_at_exit();

// Every stream open, so that stream_flush (nullptr) and the exit reach them.
struct open_list {
    // Holds just what make_stream built. The standard streams are not in it, and stream_flush
    // (nullptr) goes through them separately.
    text_stream** items = nullptr;
    int count = 0;
    int capacity = 0;
} open_streams;

void remember(text_stream* stream)
{
    // The capacity goes 0, 8, 16, 32 and so on. The array may move when it grows, so no pointer
    // into it may be kept across a call.
    if (open_streams.count == open_streams.capacity) {
        open_streams.capacity = open_streams.capacity ? open_streams.capacity * 2 : 8;
        open_streams.items = static_cast<text_stream**>(
            checked_realloc(open_streams.items, sizeof(text_stream*) * open_streams.capacity));
    }
    open_streams.items[open_streams.count++] = stream;
}

void forget(text_stream* stream)
{
    for (int i = 0; i < open_streams.count; ++i)
        if (open_streams.items[i] == stream) {
            // The last entry fills the gap, so removal needs no shifting but the list does not
            // stay in opening order.
            open_streams.items[i] = open_streams.items[--open_streams.count];
            return;
        }
}

// The stream flags and open flags of a mode text; false for a bad mode.
bool parse_mode(const char* mode, unsigned* flags, int* open_flags)
{
    // On false the outputs may be unset or half set, so callers must not use them.
    if (!mode)
        return false;
    switch (mode[0]) {
    case 'r': *flags = stream_flag_read; *open_flags = fs::o_rdonly; break;
    case 'w': *flags = stream_flag_write; *open_flags = fs::o_wronly | fs::o_creat | fs::o_trunc; break;
    case 'a': *flags = stream_flag_write | stream_flag_append; *open_flags = fs::o_wronly | fs::o_creat | fs::o_append; break;
    default: return false;
    }
    for (const char* p = mode + 1; *p; ++p) {
        // Just the access bits are exchanged; creation, truncation and appending stay from the
        // first letter. "w+" thus still empties the file, and "r+" still needs it to exist.
        if (*p == '+') {
            *flags |= stream_flag_read | stream_flag_write;
            *open_flags = (*open_flags & ~fs::o_accmode) | fs::o_rdwr;
        } else if (*p == 'b') {
            *flags |= stream_flag_binary;
        } else if (*p != 't') {
            return false;
        }
    }
    return true;
}

// Writes out what waits in the buffer; 0 or -1.
int write_out(text_stream* s)
{
    int done = 0;
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped. With
    // 1000 bytes waiting, 600 taken and then a failure, the last 400 move to the front and count
    // becomes 400. The writing flag stays set in that case, which is what lets the next flush find
    // them.
    while (done < s->count) {
        long n = fs::write(s->handle, s->buffer + done, static_cast<unsigned long>(s->count - done));
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            // Keep what was not written, so a later flush can try again.
            std::memmove(s->buffer, s->buffer + done, static_cast<std::size_t>(s->count - done));
            s->count -= done;
            s->flags |= stream_flag_error;
            return -1;
        }
        done += static_cast<int>(n);
    }
    s->count = 0;
    s->position = 0;
    // The stream is now in neither direction. Code that puts bytes in the buffer after this call
    // must set the flag again, or stream_flush would not write them.
    s->flags &= ~stream_flag_writing;
    return 0;
}

// Drops a read buffer, moving the handle back to the logical position.
int drop_read_buffer(text_stream* s)
{
    // The handle stands after the whole buffer, the reader at position. With count 1024 and
    // position 1000 the handle goes back 24 bytes. A fully read buffer needs no seek, so a handle
    // that cannot seek passes too. The buffer is emptied before the seek and stays empty if that
    // fails.
    int unread = s->count - s->position;
    s->count = s->position = 0;
    if (unread > 0 && fs::lseek(s->handle, -unread, fs::seek_cur) < 0)
        return -1;
    return 0;
}

// Makes the stream ready for writing; false when it may not write.
bool start_writing(text_stream* s)
{
    if (!(s->flags & stream_flag_write)) {
        errno = EBADF;
        s->flags |= stream_flag_error;
        return false;
    }
    // Position and count mean unread input until this flag is set and waiting output afterwards,
    // so the change of direction must empty the buffer first. A failed seek back does not matter
    // when appending, since those writes go to the end wherever the handle stands.
    if (!(s->flags & stream_flag_writing)) {
        // An update stream turns from reading to writing where the reader stood.
        if (s->count > 0 && drop_read_buffer(s) < 0 && !(s->flags & stream_flag_append)) {
            s->flags |= stream_flag_error;
            return false;
        }
        s->count = s->position = 0;
        s->flags |= stream_flag_writing;
        s->flags &= ~stream_flag_eof;
    }
    // Registered at the first write of the whole program, and once only, since one call of
    // flush_at_exit reaches every stream.
    if (!exit_flush_registered) {
        exit_flush_registered = true;
        std::atexit(flush_at_exit);
    }
    return true;
}

// Fills the read buffer; false at end of file or on error.
// One read of the stream's handle into DATA; the end of the file or an
// error is noted in the flags.
long read_handle(text_stream* s, void* data, std::size_t size)
{
    if (s == stream_stdin)
        stream_flush(stream_stdout);  // a prompt shows before the answer is read
    long n = fs::read(s->handle, data, size);
    if (n <= 0)
        s->flags |= n == 0 ? stream_flag_eof : stream_flag_error;
    return n;
}

// Refills the buffer from its start, for reading. Output still waiting shares that buffer and is
// written first; if that fails, nothing is read and the unwritten bytes stay.
bool fill(text_stream* s)
{
    if (!(s->flags & stream_flag_read)) {
        errno = EBADF;
        s->flags |= stream_flag_error;
        return false;
    }
    if (s->flags & stream_flag_writing) {
        if (write_out(s) < 0)
            return false;
    }
    long n = read_handle(s, s->buffer, stream_buffer_size);
    s->position = 0;
    s->count = n > 0 ? static_cast<int>(n) : 0;
    return n > 0;
}

int raw_getc(text_stream* s)
{
    // While the stream is writing, position 0 and count 5 would look like five unread bytes though
    // they are output. The flag test sends that case to fill, which writes them out first. The
    // buffer's bytes are unsigned, so a data byte of 0xFF comes back as 255 and not as -1.
    if ((s->position >= s->count || (s->flags & stream_flag_writing)) && !fill(s))
        return -1;
    return s->buffer[s->position++];
}

// The result of write_out is not passed on: for an unbuffered stream a failure here shows in the
// error flag, not in the result of the call that wrote.
void end_of_call(text_stream* s)
{
    if ((s->flags & stream_flag_unbuffered) && (s->flags & stream_flag_writing))
        write_out(s);
}

// The memory is raw and no constructor runs, so the defaults in text_stream do not apply: a field
// added there must be set here as well. stream_close takes the record off the list and frees it.
text_stream* make_stream(int handle, unsigned flags)
{
    auto* s = static_cast<text_stream*>(checked_alloc(sizeof(text_stream)));
    s->handle = handle;
    s->flags = flags;
    s->position = s->count = 0;
    remember(s);
    return s;
}

void flush_at_exit()
{
    stream_flush(nullptr);
}


}  // namespace

text_stream* const stream_stdin = &standard_streams[0];
text_stream* const stream_stdout = &standard_streams[1];
text_stream* const stream_stderr = &standard_streams[2];

text_stream* stream_open(const char* path, const char* mode)
{
    unsigned flags;
    int open_flags;
    if (!path || !parse_mode(mode, &flags, &open_flags)) {
        errno = EINVAL;
        return nullptr;
    }
    int handle = fs::open(path, open_flags, 0666);
    if (handle < 0)
        return nullptr;
    return make_stream(handle, flags);
}

// The mode decides only what the stream may do. Its open flags are dropped, so "w" neither creates
// nor truncates anything. On failure the handle is still open and the caller's to close; on
// success stream_close closes it.
text_stream* stream_fdopen(int handle, const char* mode)
{
    unsigned flags;
    int open_flags;
    if (handle < 0 || !parse_mode(mode, &flags, &open_flags)) {
        errno = EINVAL;
        return nullptr;
    }
    return make_stream(handle, flags);
}

// The record is freed even when the flush or the close fails, so the pointer is dead after any
// result unless it is a standard stream. errno reports the first failure: a close that fails after
// a failed flush does not replace the flush's error, and freeing cannot disturb it.
int stream_close(text_stream* stream)
{
    if (!stream) {
        errno = EBADF;
        return -1;
    }
    int result = stream_flush(stream);
    if (stream->flags & stream_flag_static)
        return result;
    int saved = errno;
    forget(stream);
    if (!(stream->flags & stream_flag_keep_handle) && fs::close(stream->handle) < 0) {
        if (result == 0)
            saved = errno;
        result = -1;
    }
    checked_free(stream);
    errno = saved;
    return result;
}

int stream_flush(text_stream* stream)
{
    // A failure does not stop the round: the remaining streams are still flushed, and -1 is given
    // at the end.
    if (!stream) {
        int result = 0;
        for (int i = 0; i < 3; ++i)
            if (stream_flush(&standard_streams[i]) < 0)
                result = -1;
        for (int i = 0; i < open_streams.count; ++i)
            if (stream_flush(open_streams.items[i]) < 0)
                result = -1;
        return result;
    }
    if (stream->flags & stream_flag_writing)
        return write_out(stream);
    // Standard input is left out so that a flush of everything does not discard input already read
    // from the handle but not yet consumed.
    if (stream->count > stream->position && stream != stream_stdin) {
        // The handle moves back to where the reader stands.
        if (drop_read_buffer(stream) < 0)
            return -1;
    }
    return 0;
}

int stream_putc(int c, text_stream* stream)
{
    if (!start_writing(stream))
        return -1;
    if (stream->count == stream_buffer_size && write_out(stream) < 0)
        return -1;
    // Needed again although start_writing set it, because write_out clears it when the full buffer
    // goes out.
    stream->flags |= stream_flag_writing;
    stream->buffer[stream->count++] = static_cast<unsigned char>(c);
    end_of_call(stream);
    return c & 0xFF;
}

long stream_write(const void* data, std::size_t size, text_stream* stream)
{
    if (!start_writing(stream))
        return 0;
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        if (stream->count == stream_buffer_size && write_out(stream) < 0)
            break;
        // Example with 3000 bytes: if 100 already wait, 924 are copied to fill the buffer, that
        // goes out, and the other 2076 are written directly. The buffer must be empty here, or the
        // new bytes would overtake the older ones.
        if (stream->count == 0 && size - done >= stream_buffer_size) {
            // A buffer or more with the buffer empty goes out in one write.
            // What a failed write leaves is kept as a full buffer would
            // have kept it, for the flush that tries again.
            long n = fs::write(stream->handle, p + done, size - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0)
                errno = ENOSPC;
            std::memcpy(stream->buffer, p + done, stream_buffer_size);
            stream->count = stream_buffer_size;
            stream->flags |= stream_flag_writing | stream_flag_error;
            // The bytes kept count as accepted, so a 3000-byte write that fails at once returns
            // 1024. The error flag, not the count alone, tells whether data reached the file.
            done += stream_buffer_size;
            break;
        }
        stream->flags |= stream_flag_writing;
        std::size_t room = static_cast<std::size_t>(stream_buffer_size - stream->count);
        std::size_t n = size - done < room ? size - done : room;
        std::memcpy(stream->buffer + stream->count, p + done, n);
        stream->count += static_cast<int>(n);
        done += n;
    }
    end_of_call(stream);
    return static_cast<long>(done);
}

int stream_puts(const char* text, text_stream* stream)
{
    std::size_t n = std::strlen(text);
    return stream_write(text, n, stream) == static_cast<long>(n) ? 0 : -1;
}

// In text mode a CR needs a look at the next byte, which may refill the buffer. CR LF gives one
// LF; a CR before another byte, or at the end of the file, comes back as CR.
int stream_getc(text_stream* stream)
{
    int c = raw_getc(stream);
    if (c == '\r' && !(stream->flags & stream_flag_binary)) {
        int next = raw_getc(stream);
        if (next == '\n')
            return '\n';
        // Stepping back is possible even just after a refill, since raw_getc has moved position to
        // at least 1.
        if (next >= 0)
            --stream->position;
    }
    return c;
}

int stream_ungetc(int c, text_stream* stream)
{
    // The byte goes into the slot before position, so one must have been consumed from the present
    // buffer. When fill meets the end of the file it sets position to 0, and nothing can be put
    // back then.
    if (c < 0 || stream->position == 0 || (stream->flags & stream_flag_writing))
        return -1;
    stream->buffer[--stream->position] = static_cast<unsigned char>(c);
    stream->flags &= ~stream_flag_eof;
    return c & 0xFF;
}

// Delivers the bytes as stored: CR LF is not folded here, even in text mode. It keeps reading
// until SIZE is reached or a read gives nothing. An error after some bytes returns their count,
// and the error flag tells the rest.
long stream_read(void* data, std::size_t size, text_stream* stream)
{
    auto* p = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // A request of a buffer or more with the buffer empty is read
        // straight into the caller's memory.
        if (stream->position >= stream->count && !(stream->flags & stream_flag_writing) &&
            (stream->flags & stream_flag_read) && size - done >= stream_buffer_size) {
            long n = read_handle(stream, p + done, size - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
            continue;
        }
        if ((stream->position >= stream->count || (stream->flags & stream_flag_writing)) && !fill(stream))
            break;
        std::size_t n = static_cast<std::size_t>(stream->count - stream->position);
        if (n > size - done)
            n = size - done;
        std::memcpy(p + done, stream->buffer + stream->position, n);
        stream->position += static_cast<int>(n);
        done += n;
    }
    if (done == 0 && (stream->flags & stream_flag_error))
        return -1;
    return static_cast<long>(done);
}

char* stream_gets(char* buffer, int size, text_stream* stream)
{
    // With a SIZE of 1 there is room only for the NUL, so the result is nullptr and nothing is
    // read.
    if (size <= 0)
        return nullptr;
    int n = 0;
    while (n < size - 1) {
        int c = stream_getc(stream);
        if (c < 0)
            break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer[n] = '\0';
    if (n == 0 || (stream->flags & stream_flag_error))
        return nullptr;
    return buffer;
}

bool stream_read_line(text_stream* stream, std::string& line)
{
    line.clear();
    bool any = false;
    for (;;) {
        int c = stream_getc(stream);
        // A last line without a line feed still counts as a line: "abc" at the end of the file
        // gives true, and the next call false.
        if (c < 0)
            return any && !(stream->flags & stream_flag_error);
        any = true;
        if (c == '\n')
            return true;
        line += static_cast<char>(c);
    }
}

int64_t stream_seek(text_stream* stream, int64_t offset, int origin)
{
    if (stream->flags & stream_flag_writing) {
        if (write_out(stream) < 0)
            return -1;
    } else if (origin == fs::seek_cur) {
        // The handle is ahead of the reader by the unread bytes. With 1024 read, position 100 and
        // an offset of 10, the handle moves by 10 - 924 = -914, to 110.
        offset -= stream->count - stream->position;
    }
    stream->count = stream->position = 0;
    stream->flags &= ~stream_flag_eof;
    return fs::lseek(stream->handle, offset, origin);
}

int64_t stream_tell(text_stream* stream)
{
    int64_t at = fs::lseek(stream->handle, 0, fs::seek_cur);
    if (at < 0)
        return -1;
    // Waiting output lies beyond the handle, so its size is added; for an append stream it is
    // counted from the end of the file, where it will land. Unread input lies before the handle
    // and is subtracted.
    if (stream->flags & stream_flag_writing)
        return (stream->flags & stream_flag_append) ? fs::lseek(stream->handle, 0, fs::seek_end) + stream->count
                                                   : at + stream->count;
    return at - (stream->count - stream->position);
}

// The flag outlasts a later flush that succeeds. finish_replacement relies on this to notice a
// write that failed earlier.
int stream_error(text_stream* stream) { return (stream->flags & stream_flag_error) != 0; }
int stream_eof(text_stream* stream) { return (stream->flags & stream_flag_eof) != 0; }
void stream_clear_error(text_stream* stream) { stream->flags &= ~(stream_flag_error | stream_flag_eof); }
int stream_handle(text_stream* stream) { return stream->handle; }

namespace {

// Gives stream_write the callback form that format_write_v takes, with the stream passed as the
// untyped target.
long write_to_stream(const void* data, std::size_t size, void* target)
{
    return stream_write(data, size, static_cast<text_stream*>(target));
}

}  // namespace

int format_stream_v(text_stream* stream, const char* format, format_args args)
{
    return format_write_v(write_to_stream, stream, format, args);
}

int format_stdout_v(const char* format, format_args args)
{
    return format_stream_v(stream_stdout, format, args);
}

int put_kanji_stream(text_stream* stream, const char* text)
{
    // TEXT is an argument and not the format, so a percent sign in it is not taken as a
    // conversion.
    return format_stream(stream, "%k", text);
}
