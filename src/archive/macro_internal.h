// What the two passes of the template expansion share.
#pragma once
#include <string>

namespace macro_detail {

// Begins with a separator or a drive.
bool absolute_name(const std::string& name);
// NAME without the extension of its last component (a leading dot is part
// of the name, not an extension).
std::string without_extension(const std::string& name);
// A file's name in the form the flags ask for (short_form, no_extension,
// slash_separator); with GUARD_OPTIONS a name beginning with "-" gets ".\".
std::string name_form(const char* name, int flags, bool guard_options);

}  // namespace macro_detail
