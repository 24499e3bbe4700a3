// Checked allocation: growth of buffers, copies, and the fatal exit.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "base/alloc.h"
#include "format/format.h"

namespace {

TEST(GrowBuffer, CapacityStartsAt32AndDoubles)
{
    struct row {
        std::size_t needed;
        std::size_t capacity;
    } rows[] = {{0, 32}, {30, 32}, {31, 64}, {63, 128}, {1000, 1024}, {1023, 2048}};
    for (const row& r : rows) {
        std::size_t capacity = 0;
        void* block = grow_buffer(nullptr, r.needed, &capacity);
        EXPECT_EQ(capacity, r.capacity) << r.needed;
        std::memset(block, 'x', capacity);  // the whole capacity is there
        checked_free(block);
    }
    std::size_t capacity = 0;
    char* text = static_cast<char*>(grow_buffer(nullptr, 3, &capacity));
    std::strcpy(text, "abc");
    text = static_cast<char*>(grow_buffer(text, 100, &capacity));
    EXPECT_EQ(capacity, 128u);
    EXPECT_STREQ(text, "abc");  // the contents move with the block
    checked_free(text);
}

TEST(CheckedCopies, MissingTextsAndBoundedCopies)
{
    EXPECT_EQ(checked_strdup(nullptr), nullptr);
    EXPECT_EQ(checked_strndup(nullptr, 3), nullptr);
    char* a = checked_strndup("abcdef", 3);
    EXPECT_STREQ(a, "abc");
    char* b = checked_strndup("ab", 10);
    EXPECT_STREQ(b, "ab");
    errno = ERANGE;
    checked_free(a);
    checked_free(b);
    checked_free(nullptr);
    EXPECT_EQ(errno, ERANGE);  // freeing keeps the error number
    char* c = checked_asprintf("%d-%s", 7, "x");
    EXPECT_STREQ(c, "7-x");
    checked_free(c);
}

TEST(CheckedAllocDeathTest, SizeZeroEndsTheProgram)
{
    EXPECT_EXIT(checked_alloc(0), testing::ExitedWithCode(2), "malloc\\(\\)");
    EXPECT_EXIT(checked_realloc(nullptr, 0), testing::ExitedWithCode(2), "realloc\\(\\)");
}

TEST(CheckedAllocDeathTest, AFailedOperatorNewEndsTheProgramInOrder)
{
    // The sanitizers' allocator reports exhaustion itself instead of asking
    // the new-handler, so the handler is called as operator new would.
    catch_allocation_failures();
    std::new_handler handler = std::get_new_handler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EXIT(handler(), testing::ExitedWithCode(2), "^.?malloc\\(\\): Not enough core\n$");
    std::set_new_handler(nullptr);
}

}  // namespace
