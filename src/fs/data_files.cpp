/*
 * Joins a directory and a file name into one path, then opens files and lists names either in the
 * program's own folder or through the ordinary DOS calls. The "~QV" prefix alone decides which, so
 * a joined path carries its own routing to the open call.
 */
#include "fs/data_files.h"

#include "format/text.h"
#include "fs/calls.h"

namespace {

constexpr char program_folder[] = "~QV";
constexpr std::size_t program_folder_length = sizeof program_folder - 1;

bool in_program_folder(const std::string& path)
{
    // The separator test keeps out longer names: "~QVX\A" shares the first three characters but
    // goes to fs::open.
    return path.compare(0, program_folder_length, program_folder) == 0 &&
           (path.size() == program_folder_length || path[program_folder_length] == '\\');
}

}  // namespace

std::string data_file_path(const std::string& directory, const std::string& name)
{
    std::string path = directory;
    if (!path.empty()) {
        char last = path.back();
        // The second byte of a double-byte character can equal a backslash; such an ending still
        // needs a separator.
        bool separator = (last == '\\' && !is_second_byte(path.c_str(), path.size() - 1)) || last == '/' ||
                         last == ':';
        if (!separator)
            path += '\\';
    }
    return path + name;
}

int open_data_file(const std::string& path)
{
    if (in_program_folder(path))
        return fs::open_program_file(path.c_str() + program_folder_length + 1);
    return fs::open(path.c_str(), fs::o_rdonly, 0);
}

bool data_file_names(const std::string& directory, std::vector<std::string>& names)
{
    names.clear();
    if (directory == program_folder)
        return fs::program_file_names(names);
    fs::dir_stream* stream = fs::opendir(directory.empty() ? "." : directory.c_str());
    if (!stream)
        return false;
    while (fs::dir_entry* entry = fs::readdir(stream))
        names.emplace_back(entry->d_name);
    fs::closedir(stream);
    return true;
}
