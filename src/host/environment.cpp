// The environment imported at start and exported to started programs.
//
// Import: names keep their spelling; values become CP932 (a character with
// no CP932 form shows as "?"); PATH and CDPATH become ";"-separated DOS paths
// (entries outside every drive are left out), and HOME, PWD, OLDPWD, TMPDIR,
// TMP, TEMP, SHELL and ENV DOS paths, when they are absolute host paths on a
// drive.  Export: a variable whose value is still the imported one goes out
// exactly as it came in (so nothing the import left out or could not show
// is lost); a changed one is converted back to host form.
#include "host/environment.h"

#include <cstdlib>

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "host/codeset.h"
#include "host/drives.h"
#include "host/names.h"
#include "host/sjis.h"

extern char** environ;

namespace host {
namespace {

struct imported_variable {
    std::string name;        // host spelling
    std::string local;       // the value as imported
    std::string host_value;  // the value as found
};
std::vector<imported_variable> imported;

constexpr std::string_view list_variables[] = {"PATH", "CDPATH"};
constexpr std::string_view path_variables[] = {"HOME", "PWD", "OLDPWD", "TMPDIR", "TMP", "TEMP", "SHELL", "ENV"};

bool one_of(std::string_view name, const std::string_view* list, size_t n)
{
    return std::find(list, list + n, name) != list + n;
}
bool is_list_variable(std::string_view name) { return one_of(name, list_variables, std::size(list_variables)); }
bool is_path_variable(std::string_view name) { return one_of(name, path_variables, std::size(path_variables)); }

// UTF-8 text in CP932, "?" for what has no CP932 form.
std::string local_text(std::string_view utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        char32_t u;
        int len = decode_utf8(utf8.data() + i, static_cast<int>(utf8.size() - i), u);
        if (len <= 0) {
            out += '?';
            i += 1;
            continue;
        }
        i += static_cast<size_t>(len);
        unsigned char b[2];
        int k = u < 0x80 ? (b[0] = static_cast<unsigned char>(u), 1) : unicode_to_cp932(u, b);
        if (k == 0)
            out += '?';
        else
            out.append(reinterpret_cast<char*>(b), static_cast<size_t>(k));
    }
    return out;
}

// The host's working directory; empty when it cannot be read.
std::string working_directory()
{
    std::string buffer(4096, '\0');
    if (!::getcwd(buffer.data(), buffer.size()))
        return {};
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

// One host path to DOS form; false when it lies on no drive.
bool dos_form(std::string_view host_path, std::string& out)
{
    if (host_path.empty() || host_path[0] != '/')
        return false;
    return host_to_dos_path(std::string(host_path).c_str(), out) == 0;
}

std::string import_value(std::string_view name, std::string_view value)
{
    if (is_list_variable(name)) {
        std::string out;
        bool first = true;
        for (size_t i = 0; i <= value.size();) {
            size_t j = value.find(':', i);
            if (j == std::string_view::npos)
                j = value.size();
            std::string_view entry = value.substr(i, j - i);
            std::string dos;
            bool keep = true;
            if (!entry.empty() && entry[0] == '/')
                keep = dos_form(entry, dos);
            else
                dos = local_text(entry);
            if (keep) {
                if (!first)
                    out += ';';
                out += dos;
                first = false;
            }
            i = j + 1;
        }
        return out;
    }
    std::string dos;
    if (is_path_variable(name) && dos_form(value, dos))
        return dos;
    return local_text(value);
}

// A DOS path (drive letter, or a leading separator) to host form; other
// text is converted as it stands with "\" made "/".
std::string export_path(std::string_view local)
{
    bool dos = (local.size() >= 2 && local[1] == ':') || (!local.empty() && local[0] == '\\');
    std::string host_path;
    if (dos && dos_to_host_path(std::string(local).c_str(), host_path, resolve_new) >= 0)
        return host_path;
    std::string text(local);
    for (size_t i = 0; i < text.size(); i += i + 1 < text.size() && is_lead_byte(static_cast<unsigned char>(text[i])) ? 2 : 1)
        if (text[i] == '\\')
            text[i] = '/';
    return to_utf8(text, true);
}

std::string export_value(std::string_view name, std::string_view local)
{
    if (is_list_variable(name)) {
        std::string out;
        for (size_t i = 0; i <= local.size();) {
            size_t j = local.find(';', i);
            if (j == std::string_view::npos)
                j = local.size();
            if (i > 0)
                out += ':';
            out += export_path(local.substr(i, j - i));
            i = j + 1;
        }
        return out;
    }
    if (is_path_variable(name))
        return export_path(local);
    return to_utf8(local, true);
}

}  // namespace

std::vector<env_variable> import_environment()
{
    imported.clear();
    std::vector<env_variable> out;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry = *e;
        size_t eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0)
            continue;
        std::string_view name = entry.substr(0, eq), value = entry.substr(eq + 1);
        env_variable v;
        if (!to_cp932(name, v.name))
            v.name = std::string(name);
        v.value = import_value(name, value);
        imported.push_back({std::string(name), v.value, std::string(value)});
        out.push_back(std::move(v));
    }
    return out;
}

bool imported_value(const char* name, std::string& value)
{
    const char* text = std::getenv(name);
    if (!text)
        return false;
    value = import_value(name, text);
    return true;
}

std::string standard_search_path()
{
    std::string path(256, '\0');
    std::size_t n = ::confstr(_CS_PATH, path.data(), path.size());
    if (n > path.size()) {
        path.resize(n);
        n = ::confstr(_CS_PATH, path.data(), path.size());
    }
    path.resize(n > 0 ? n - 1 : 0);
    if (path.empty())
        path = "/bin:/usr/bin";
    return import_value("PATH", path);
}

namespace {

const imported_variable* import_of(const std::string& host_name)
{
    auto it = std::find_if(imported.begin(), imported.end(),
                           [&](const imported_variable& i) { return i.name == host_name; });
    return it == imported.end() ? nullptr : &*it;
}

}  // namespace

std::string export_variable(const env_variable& variable)
{
    std::string name = to_utf8(variable.name, true);
    const imported_variable* found = import_of(name);
    if (found && found->local == variable.value)
        return name + "=" + found->host_value;
    return name + "=" + export_value(name, variable.value);
}

bool export_reads_files(const env_variable& variable)
{
    std::string name = to_utf8(variable.name, true);
    if (!is_list_variable(name) && !is_path_variable(name))
        return false;
    const imported_variable* found = import_of(name);
    return !found || found->local != variable.value;
}

std::vector<std::string> export_environment(const std::vector<env_variable>& variables)
{
    std::vector<std::string> out;
    out.reserve(variables.size());
    for (const env_variable& v : variables)
        out.push_back(export_variable(v));
    return out;
}

std::string import_argument(std::string_view word)
{
    std::string out;
    if (to_cp932(word, out) && round_trips(word))
        return out;
    out.clear();
    // The directory the components lie in, while there is one to read.
    std::string dir = !word.empty() && word[0] == '/' ? "/" : working_directory();
    for (size_t i = 0; i <= word.size();) {
        size_t j = word.find('/', i);
        if (j == std::string_view::npos)
            j = word.size();
        std::string component(word.substr(i, j - i));
        std::string shown;
        if (component.empty() || component == "." || component == ".." || dir.empty() ||
            program_name_of(dir, component, long_names, shown) < 0)
            shown = local_text(component);
        out += shown;
        if (j < word.size())
            out += '/';
        if (dir.empty() || component.empty() || component == ".")
            ;
        else if (component == "..")
            dir = dir.rfind('/') == 0 ? "/" : dir.substr(0, dir.rfind('/'));
        else
            dir = join_host(dir, component);
        i = j + 1;
    }
    return out;
}

}  // namespace host
