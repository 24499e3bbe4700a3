// The alias table (see alias.h).  Entries are kept in a list of owned
// records so that the parser may hold a pointer to an entry while it reads
// the entry's text.
#include "shell/alias.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "format/text.h"

namespace {

std::vector<std::unique_ptr<alias_entry>> alias_table;

}  // namespace

alias_entry* find_alias(const char* name, int length)
{
    std::size_t n = length < 0 ? std::strlen(name) : static_cast<std::size_t>(length);
    for (auto& entry : alias_table)
        if (equal_ignore_case(entry->name.data(), entry->name.size(), name, n))
            return entry.get();
    return nullptr;
}

void set_alias(const char* name, const char* value)
{
    if (alias_entry* entry = find_alias(name)) {
        entry->value = value;
        return;
    }
    auto entry = std::make_unique<alias_entry>();
    entry->name = name;
    entry->value = value;
    alias_table.push_back(std::move(entry));
}

int remove_alias(const char* name)
{
    for (auto it = alias_table.begin(); it != alias_table.end(); ++it) {
        if (equal_ignore_case((*it)->name.c_str(), name)) {
            alias_table.erase(it);
            return 0;
        }
    }
    return -1;
}

std::vector<alias_entry*> sorted_aliases()
{
    std::vector<alias_entry*> list;
    for (auto& entry : alias_table)
        list.push_back(entry.get());
    std::stable_sort(list.begin(), list.end(), [](const alias_entry* a, const alias_entry* b) {
        return compare_ignore_case(a->name.c_str(), b->name.c_str()) < 0;
    });
    return list;
}

void clear_aliases()
{
    alias_table.clear();
}
