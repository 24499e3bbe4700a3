// The alias table: names compared without regard to case, each with its
// value and the in-use mark that keeps an alias from being expanded inside
// its own text while the parser reads it.
#pragma once
#include <string>
#include <vector>

struct alias_entry {
    std::string name;
    std::string value;
    bool in_use = false;
};

// The alias named NAME (LENGTH bytes; < 0: the whole string), or nullptr.
alias_entry* find_alias(const char* name, int length = -1);

// Defines NAME with VALUE, replacing an alias of the same name (the name
// keeps the spelling it was first given).
void set_alias(const char* name, const char* value);

// Removes the alias NAME; 0, or -1 when there is none.
int remove_alias(const char* name);

// Every alias, ordered by name without regard to case.  The pointers stay
// valid until the alias is removed.
std::vector<alias_entry*> sorted_aliases();

// Removes every alias.
void clear_aliases();
