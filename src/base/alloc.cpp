// Checked allocation: every block of the program comes from here, and
// running out of memory ends the program through fatal_error, operator new
// included.
#include "base/alloc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/program.h"
#include "host/process.h"

namespace {

// Kept in hand for the fatal exit: given back when memory runs out, so that
// the terminal can be restored and the session ended in order.
constexpr std::size_t reserve_size = 64 * 1024;
void* reserve = nullptr;

[[noreturn]] void out_of_memory(const char* operation)
{
    std::free(reserve);
    reserve = nullptr;
    errno = ENOMEM;
    fatal_error(operation);
}

void new_failed() { out_of_memory("malloc()"); }

}  // namespace

void catch_allocation_failures()
{
    host::keep_freed_memory();
    if (!reserve)
        reserve = std::malloc(reserve_size);
    std::set_new_handler(new_failed);
}

// A new block of SIZE bytes; a size of 0 is a fault of the caller and ends
// the program like exhaustion does.
void* checked_alloc(std::size_t size)
{
    void* block = size ? std::malloc(size) : nullptr;
    if (!block) {
        if (size)
            out_of_memory("malloc()");
        errno = EINVAL;
        fatal_error("malloc()");
    }
    return block;
}

// BLOCK resized to SIZE bytes; a missing block is allocated.
void* checked_realloc(void* block, std::size_t size)
{
    void* resized = size ? (block ? std::realloc(block, size) : std::malloc(size)) : nullptr;
    if (!resized) {
        if (size)
            out_of_memory("realloc()");
        errno = EINVAL;
        fatal_error("realloc()");
    }
    return resized;
}

// Frees BLOCK (a missing one is ignored) without touching errno.
void checked_free(void* block)
{
    if (!block)
        return;
    int saved = errno;
    std::free(block);
    errno = saved;
}

char* checked_strdup(const char* text)
{
    if (!text)
        return nullptr;
    return checked_strndup(text, std::strlen(text));
}

// A copy of at most N bytes of TEXT, always terminated.
char* checked_strndup(const char* text, std::size_t n)
{
    if (!text)
        return nullptr;
    std::size_t length = 0;
    while (length < n && text[length])
        ++length;
    char* copy = static_cast<char*>(checked_alloc(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Makes room for NEEDED + 1 bytes: a missing block starts with capacity 32,
// and the capacity doubles until NEEDED + 1 is below it.
void* grow_buffer(void* block, std::size_t needed, std::size_t* capacity)
{
    std::size_t old = block ? *capacity : 0;
    std::size_t wanted = old >= 32 ? old : 32;
    while (needed + 1 >= wanted) {
        if (wanted > (static_cast<std::size_t>(-1) >> 1))
            out_of_memory(block ? "realloc()" : "malloc()");
        wanted *= 2;
    }
    *capacity = wanted;
    if (!block)
        return checked_alloc(wanted);
    return wanted == old ? block : checked_realloc(block, wanted);
}
