// What the parts of the file operation engine share among themselves.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fileops/primitives.h"

namespace fileops_internal {

// A directory entered by a copy or move: where its contents go, the
// attributes its target gets once they are in place, and whether the copy
// made the target itself (then nothing stood in it at the start).
struct directory_record {
    std::string source;
    std::string target;
    attribute_request pending;
    bool made = false;
};
// In the order entered; found by the source path as the walk wrote it.
extern std::vector<directory_record> entered;
directory_record* find_entered(const std::string& source);
directory_record& enter_record(const std::string& source, const std::string& target);
// SOURCE goes into a directory that this copy made: its target is taken as
// free without a look, and created only where nothing has the name since.
bool goes_into_made_directory(const char* source);
// Directories the copy made or merged into: the walk never enters them.
void note_made_directory(const char* path);
// Walks that create directories below directories already finished (the
// listed order) give the directories their attributes at the very end.
extern bool defer_directory_attributes;
void apply_deferred_attributes();

void warn(const char* text, int error);
// The warning for a failed action on NAME: what blame_failure named, else
// NAME with the current errno.
void warn_failure(const char* name);
bool interrupted_now();
int columns();
int lines();
const char* last_separator(const char* path);
const char* base_name(const char* path);
std::string question_with_name(int message, const char* name);

}  // namespace fileops_internal
