// Buffered text streams over the logged file-system calls: the catalog, the
// start-up files, the histories and the formatting engine's output all read
// and write through these.
//
//  - stream_open (path, mode): mode "r", "w" or "a", optionally with "+"
//    (read and write) and "b" (binary); the file is opened with fs::open,
//    so it is logged and reaches raw FAT drives like every other open.
//  - stream_fdopen (handle, mode): a stream on a handle already open.
//  - Each stream has a buffer of 1024 bytes; what is written stays in it
//    until the buffer fills, stream_flush, stream_close, or a switch from
//    writing to reading on an update stream; a write of a buffer or more
//    that finds the buffer empty goes out at once, in one piece.
//  - Text mode (no "b") reads CR LF as LF; nothing is ever added on write,
//    so files written here carry plain LF line ends.
//  - stream_stdin, stream_stdout, stream_stderr: handles 0, 1 and 2; the
//    error stream is written out at the end of every call, standard output
//    when its buffer fills, on stream_flush and at exit.
//
// Results follow the C library's streams: a character (0-255) or -1 for
// end of file or error; 0 or -1; the error number in errno.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/format.h"

constexpr int stream_buffer_size = 1024;
constexpr int stream_eof_char = -1;

struct text_stream {
    int handle = -1;
    unsigned flags = 0;  // stream_flag_* below
    int position = 0;    // next byte of the buffer to read
    int count = 0;       // bytes in the buffer (read) or waiting to be written
    unsigned char buffer[stream_buffer_size];
};

enum : unsigned {
    stream_flag_read = 1,       // may read
    stream_flag_write = 2,      // may write
    stream_flag_append = 4,     // every write goes to the end
    stream_flag_binary = 8,     // no CR LF folding on read
    stream_flag_eof = 16,       // end of file met
    stream_flag_error = 32,     // a read or write failed
    stream_flag_writing = 64,   // the buffer holds bytes to write
    stream_flag_static = 128,   // a standard stream: never freed
    stream_flag_unbuffered = 256,  // written out at the end of every call
    stream_flag_keep_handle = 512, // closing does not close the handle
    stream_flag_nonblocking = 1024, // the handle was made non-blocking (read_command_output)
};

// Opens PATH; nullptr with errno set when the mode is wrong (EINVAL) or the
// open fails.
text_stream* stream_open(const char* path, const char* mode);
// A stream on HANDLE; nullptr (EINVAL) for a bad mode or a negative handle.
text_stream* stream_fdopen(int handle, const char* mode);
// Writes out the buffer and closes the handle; 0, or -1 when writing or
// closing failed.  The standard streams are only flushed.
int stream_close(text_stream* stream);
// Writes out the buffer (a read buffer is dropped and the handle moved back
// to the logical position); nullptr flushes every stream open.  0 or -1.
int stream_flush(text_stream* stream);

int stream_putc(int c, text_stream* stream);  // the byte, or -1
// Writes SIZE bytes; the count written (SIZE unless an error occurred).
long stream_write(const void* data, std::size_t size, text_stream* stream);
int stream_puts(const char* text, text_stream* stream);  // no line feed added; 0 or -1

int stream_getc(text_stream* stream);  // a byte 0-255, or -1
int stream_ungetc(int c, text_stream* stream);  // one byte back; c or -1
// Reads SIZE bytes at most; the count read, 0 at end of file, -1 on error.
long stream_read(void* data, std::size_t size, text_stream* stream);
// Reads a line into BUFFER (at most SIZE - 1 bytes and a NUL), the line feed
// kept when it fits, like fgets; nullptr at end of file with nothing read,
// or on error.
char* stream_gets(char* buffer, int size, text_stream* stream);
// Reads a whole line of any length into LINE without its line feed; false at
// end of file with nothing read, or on error.
bool stream_read_line(text_stream* stream, std::string& line);

int64_t stream_seek(text_stream* stream, int64_t offset, int origin);  // the new position or -1
int64_t stream_tell(text_stream* stream);

int stream_error(text_stream* stream);  // non-zero after a failed read or write
int stream_eof(text_stream* stream);    // non-zero once the end of file was met
void stream_clear_error(text_stream* stream);
int stream_handle(text_stream* stream);

extern text_stream* const stream_stdin;
extern text_stream* const stream_stdout;
extern text_stream* const stream_stderr;

// Formatting into a stream (format/format.h), through its buffer; a null
// stream only counts.  format_stdout_v writes to stream_stdout.
int format_stream_v(text_stream* stream, const char* format, format_args args);
int format_stdout_v(const char* format, format_args args);
template <class... A>
int format_stream(text_stream* stream, const char* format, const A&... a) { QV_FORMAT_ARGS_; return format_stream_v(stream, format, list); }
template <class... A>
int format_stdout(const char* format, const A&... a) { QV_FORMAT_ARGS_; return format_stdout_v(format, list); }

// format_stream with "%k": TEXT as it is.
int put_kanji_stream(text_stream* stream, const char* text);
