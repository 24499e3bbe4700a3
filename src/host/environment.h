// The process environment as the program sees it: imported once at start
// with path variables in DOS form, exported back to host form for programs.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct env_variable {
    std::string name;   // as spelled on the host (http_proxy stays lower case)
    std::string value;  // local code (CP932); PATH, HOME, PWD ... in DOS form
};

// The environment found at start, converted.
std::vector<env_variable> import_environment();

// One variable of the environment found at start, converted as the whole
// import converts it; false when it is not set.
bool imported_value(const char* name, std::string& value);

// A word of the program's own command line in the local code, converted
// once at start as the environment is: CP932 where the word has a faithful
// CP932 form; otherwise, component by component along the host path it
// names, each existing entry as the program shows it (its 8.3 alias when
// its name has no faithful form), and the rest with "?" for what has no
// CP932 form.
std::string import_argument(std::string_view word);

// The host's standard search path (the one that finds its standard
// utilities), as PATH is imported: ";"-separated DOS paths.
std::string standard_search_path();

// "NAME=value" strings in host form (UTF-8, host paths) for a started program.
std::vector<std::string> export_environment(const std::vector<env_variable>& variables);
// One of those strings.
std::string export_variable(const env_variable& variable);
// Whether that string depends on the file system as it is at the time: a
// path or a list of paths no longer as imported, whose existing components
// are looked up on the host (a directory made later converts differently).
// The others depend on the text alone.
bool export_reads_files(const env_variable& variable);

}  // namespace host
