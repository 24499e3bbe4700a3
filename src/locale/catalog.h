// The message catalog: every user-visible text of the file manager by number.
#pragma once

// The text of a message, or "" when there is none (no catalog, number out of
// range).  The pointer stays valid until catalog_free().
const char* get_message(int number);
void catalog_free();
