// The stream sink: output through a buffered stream, counted, and failure
// reported when the stream cannot be written.
#include "format/format.h"
#include "fs/stream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

// Everything readable from HANDLE without blocking.
std::string drain(int handle)
{
    std::string text;
    char block[4096];
    long n;
    while ((n = ::read(handle, block, sizeof block)) > 0)
        text.append(block, n);
    return text;
}

TEST(FormatStream, WritesThroughTheStream)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    text_stream* out = stream_fdopen(ends[1], "w");
    ASSERT_NE(out, nullptr);

    EXPECT_EQ(format_stream(out, "%s=%'d;", "size", 1234567), 15);
    EXPECT_EQ(put_kanji_stream(out, "\x95\x5c\n"), 3);
    // Longer than the stream's buffer and the engine's staging area.
    EXPECT_EQ(format_stream(out, "%3000d|", 7), 3001);
    ASSERT_EQ(stream_flush(out), 0);
    std::string text = drain(ends[0]);
    EXPECT_EQ(text.substr(0, 19), "size=1,234,567;\x95\x5c\n ");
    EXPECT_EQ(text.size(), 15u + 3u + 3001u);
    EXPECT_EQ(text.substr(text.size() - 3), " 7|");

    EXPECT_EQ(stream_close(out), 0);
    ::close(ends[0]);
}

TEST(FormatStream, FailedWriteIsReported)
{
    int handle = ::open("/dev/full", O_WRONLY);
    if (handle < 0)
        GTEST_SKIP() << "no /dev/full";
    text_stream* out = stream_fdopen(handle, "w");
    ASSERT_NE(out, nullptr);
    // More than a stream buffer: the stream must write, and that fails.
    EXPECT_EQ(format_stream(out, "%5000s", "x"), -1);
    stream_close(out);
}

}  // namespace
