// Buffered streams over the logged calls: modes, the buffer written out on
// flush and close, line reading, update streams turning between reading and
// writing, and bad modes.
#include "fixture.h"

#include "fs/stream.h"

namespace {

using fs_test::drive_fixture;

// The tests write and read through a text_stream on d:\f and compare the results with the bytes
// the host sees in f. Reading the file while the stream is still open shows what has left the
// buffer and what has not. Failed writes are injected below the stream, to check which bytes it
// keeps and what a later flush or close does with them.
struct Stream : drive_fixture {};

TEST_F(Stream, ModesOpenCreateTruncateAndAppend)
{
    struct row {
        const char* mode;
        const char* before;  // nullptr: no file
        const char* write;
        const char* after;   // nullptr: the open fails
    } rows[] = {
        {"w", "old", "new", "new"},       {"w", nullptr, "new", "new"},  {"a", "old", "+", "old+"},
        {"a", nullptr, "x", "x"},         {"r", nullptr, "", nullptr},   {"r+", "abc", "X", "Xbc"},
        {"w+b", "old", "y", "y"},         {"a+", "ab", "c", "abc"},      {"rb", "keep", "", "keep"},
    };
    for (const row& r : rows) {
        // Clears what the row before left, so that a row with no earlier text really starts
        // without a file.
        std::filesystem::remove(host("f"));
        if (r.before)
            write_file("f", r.before);
        errno = 0;
        text_stream* s = stream_open("d:\\f", r.mode);
        if (!r.after) {
            EXPECT_EQ(s, nullptr) << r.mode;
            EXPECT_EQ(errno, ENOENT) << r.mode;
            continue;
        }
        ASSERT_NE(s, nullptr) << r.mode;
        if (*r.write)
            EXPECT_EQ(stream_puts(r.write, s), 0) << r.mode;
        else
            EXPECT_EQ(stream_putc('z', s), -1) << r.mode;  // a read-only stream refuses
        EXPECT_EQ(stream_close(s), *r.write ? 0 : 0) << r.mode;
        EXPECT_EQ(read_file("f"), r.after) << r.mode;
    }
    // The file exists by now, so the refusal can only come from the mode. "rw" and "r+q" begin
    // like good modes, but the whole string has to be valid.
    for (const char* bad : {"", "x", "rw", "r+q"}) {
        errno = 0;
        EXPECT_EQ(stream_open("d:\\f", bad), nullptr) << bad;
        EXPECT_EQ(errno, EINVAL) << bad;
    }
}

TEST_F(Stream, TheBufferIsWrittenOutOnFlushAndWhenFull)
{
    text_stream* s = stream_open("d:\\f", "w");
    ASSERT_NE(s, nullptr);
    std::string block(stream_buffer_size - 1, 'a');
    stream_write(block.data(), block.size(), s);
    EXPECT_EQ(read_file("f"), "");  // still in the buffer
    stream_putc('b', s);
    stream_putc('c', s);            // the full buffer goes out first
    // The 'b' filled the buffer exactly and stayed there; only 'c', which had no room, pushed it
    // out. The file now has the full buffer, and 'c' waits for the flush.
    EXPECT_EQ(read_file("f").size(), static_cast<std::size_t>(stream_buffer_size));
    EXPECT_EQ(stream_flush(s), 0);
    EXPECT_EQ(read_file("f"), block + "bc");
    std::string big(3 * stream_buffer_size + 7, 'q');
    EXPECT_EQ(stream_write(big.data(), big.size(), s), static_cast<long>(big.size()));
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(read_file("f"), block + "bc" + big);
}

TEST_F(Stream, LinesOfEveryLength)
{
    std::string long_line(3000, 'L');
    // Covers both kinds of line end, an empty line, a very long line and a last line without an
    // end, which still counts as a line.
    write_file("f", "one\r\ntwo\n\n" + long_line + "\nlast");
    text_stream* s = stream_open("d:\\f", "r");
    ASSERT_NE(s, nullptr);
    std::vector<std::string> lines;
    std::string line;
    while (stream_read_line(s, line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", long_line, "last"}));
    EXPECT_TRUE(stream_eof(s));
    EXPECT_FALSE(stream_error(s));
    EXPECT_EQ(stream_seek(s, 0, fs::seek_set), 0);
    // Room for five characters and the closing null: "one\r\n" just fits in binary mode, while the
    // long line is cut to five.
    char buffer[6];
    EXPECT_STREQ(stream_gets(buffer, sizeof buffer, s), "one\n");  // text mode folds CR LF
    EXPECT_STREQ(stream_gets(buffer, sizeof buffer, s), "two\n");
    EXPECT_STREQ(stream_gets(buffer, sizeof buffer, s), "\n");
    EXPECT_STREQ(stream_gets(buffer, sizeof buffer, s), "LLLLL");  // cut to the buffer
    EXPECT_EQ(stream_close(s), 0);

    s = stream_open("d:\\f", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(stream_gets(buffer, sizeof buffer, s), "one\r\n");
    EXPECT_EQ(stream_getc(s), 't');
    // The character pushed back differs from the one read, which shows that the next read returns
    // it and not the file's own 't'.
    EXPECT_EQ(stream_ungetc('T', s), 'T');
    EXPECT_EQ(stream_getc(s), 'T');
    EXPECT_EQ(stream_close(s), 0);
}

TEST_F(Stream, UpdateStreamsTurnBetweenReadingAndWriting)
{
    write_file("f", "0123456789");
    text_stream* s = stream_open("d:\\f", "r+");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_getc(s), '0');
    EXPECT_EQ(stream_getc(s), '1');
    EXPECT_EQ(stream_tell(s), 2);
    // No seek is needed between reading and writing. Two characters were read, so "ab" replaces
    // "23" at offset 2, and the next read gives the '4' at offset 4.
    stream_puts("ab", s);           // written where the reader stands
    EXPECT_EQ(stream_tell(s), 4);
    EXPECT_EQ(stream_getc(s), '4');
    // The seek returns the new position: ten bytes less one is 9, where 'Z' then replaces the last
    // digit.
    EXPECT_EQ(stream_seek(s, -1, fs::seek_end), 9);
    stream_putc('Z', s);
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(read_file("f"), "01ab45678Z");
}

TEST_F(Stream, AStreamOnAHandleAndTheStandardStreams)
{
    int h = fs::open("d:\\f", fs::o_wronly | fs::o_creat, 0644);
    ASSERT_GE(h, 0);
    text_stream* s = stream_fdopen(h, "w");
    ASSERT_NE(s, nullptr);
    format_stream(s, "%d-%s\n", 42, "x");
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(read_file("f"), "42-x\n");
    errno = 0;
    EXPECT_EQ(fs::close(h), -1);  // closing the stream closed the handle
    EXPECT_EQ(stream_fdopen(-1, "r"), nullptr);

    EXPECT_EQ(stream_handle(stream_stdin), 0);
    EXPECT_EQ(stream_handle(stream_stdout), 1);
    testing::internal::CaptureStderr();
    stream_puts("to the error stream", stream_stderr);  // unbuffered: out at once
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the error stream");
    // Closing a standard stream reports success but leaves it usable, as the second capture shows.
    EXPECT_EQ(stream_close(stream_stderr), 0);  // the standard streams stay
    testing::internal::CaptureStderr();
    stream_putc('!', stream_stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "!");
}

TEST_F(Stream, AFailedWriteIsAnError)
{
    text_stream* s = stream_open("d:\\f", "w");
    ASSERT_NE(s, nullptr);
    stream_puts("data", s);
    // The text is still in the buffer, so the first write to fail is the flush's own. The failure
    // happens once, which lets the close succeed.
    host::inject_failure(1, ENOSPC, "write");
    errno = 0;
    EXPECT_EQ(stream_flush(s), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(stream_error(s));
    EXPECT_EQ(stream_close(s), 0);  // the kept bytes go out on the retry
    EXPECT_EQ(read_file("f"), "data");

    // A write of several buffers that fails keeps one buffer's worth, and
    // the flush after it fails with the same error, not another.
    s = stream_open("d:\\f", "w");
    ASSERT_NE(s, nullptr);
    std::string big;
    // The letters vary so that the last check can tell whether the bytes kept are the first ones
    // of the text.
    for (int i = 0; i < 3 * stream_buffer_size + 7; ++i)
        big += static_cast<char>('a' + i % 26);
    host::inject_failure(1, ENOSPC, "write");
    // The count returned covers what the stream took, not what reached the file: one buffer's
    // worth is held, and the close writes it later.
    EXPECT_EQ(stream_write(big.data(), big.size(), s), static_cast<long>(stream_buffer_size));
    EXPECT_TRUE(stream_error(s));
    host::inject_failure(1, ENOSPC, "write");
    errno = 0;
    EXPECT_EQ(stream_flush(s), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(read_file("f"), big.substr(0, stream_buffer_size));
}

}  // namespace
