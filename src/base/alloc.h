// Checked allocation: running out of memory ends the program through
// fatal_error ("malloc()", "realloc()").
#pragma once
#include <cstddef>

// Sends every failure of operator new the same way (a new-handler), so that
// no allocation of a library container ends the program uncaught.  Called
// first thing by the program.
void catch_allocation_failures();

void* checked_alloc(std::size_t size);
void* checked_realloc(void* block, std::size_t size);
void checked_free(void* block);  // keeps errno
char* checked_strdup(const char* text);
char* checked_strndup(const char* text, std::size_t n);
// Grows *block so that needed + 1 bytes fit; *capacity starts at 32 and doubles.
void* grow_buffer(void* block, std::size_t needed, std::size_t* capacity);
