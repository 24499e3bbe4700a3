// The syntax of paths as text: normalisation of separators.
#include "format/path_syntax.h"

#include <cstddef>
#include <string>

#include "format/text.h"
#include "host/sjis.h"

namespace {

std::string name_buffer;

// Length of the path's prefix: "X:" or the two separators of a network path.
std::size_t prefix_length(const char* path)
{
    if (has_drive_prefix(path))
        return 2;
    if (is_path_separator(path[0]) && is_path_separator(path[1]))
        return 2;
    return 0;
}

}  // namespace

std::string shown_separators(const char* path)
{
    std::string text = path ? path : "";
    for (char& c : text)
        if (c == '/')
            c = '\\';
    return text;
}

void to_slashes(std::string& path)
{
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i + 1 < path.size() && is_double_byte(path.c_str() + i))
            ++i;
        else if (path[i] == '\\')
            path[i] = '/';
    }
}

bool ends_with_separator(const std::string& path)
{
    return !path.empty() && is_path_separator(path.back()) && !is_second_byte(path.c_str(), path.size() - 1);
}

const char* normalise_path(const char* path)
{
    name_buffer.clear();
    if (!path)
        return name_buffer.c_str();
    std::size_t n = prefix_length(path);
    name_buffer.assign(path, n);
    const char* p = path + n;
    bool network = n == 2 && path[1] != ':';
    std::size_t root = n;  // a separator at this position is the root's, kept
    if (!network && is_path_separator(*p)) {
        name_buffer += *p;
        root = name_buffer.size();
        while (is_path_separator(*p))
            ++p;
    } else if (network) {
        while (is_path_separator(*p))
            ++p;
    }
    bool ends_in_separator = false;
    while (*p) {
        if (is_double_byte(p)) {
            name_buffer.append(p, 2);
            p += 2;
            ends_in_separator = false;
        } else if (is_path_separator(*p)) {
            name_buffer += *p;
            while (is_path_separator(*p))
                ++p;
            ends_in_separator = true;
        } else {
            name_buffer += *p++;
            ends_in_separator = false;
        }
    }
    if (ends_in_separator && name_buffer.size() > root)
        name_buffer.pop_back();
    return name_buffer.c_str();
}
