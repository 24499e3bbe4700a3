// The shell's variable store: one hash table keyed by the upper-case name,
// each entry holding the value and the export and read-only marks, plus the
// ordered lists of exported and read-only names, the positional parameters
// and the special names PATH, OPTIND and LINENO.
#include "variables/variables.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "base/program.h"
#include "format/text.h"
#include "host/sjis.h"

void (*variable_error_report)(int error, const char* argument, int level) = nullptr;
int variable_error = 0;
void (*forget_hash_table)() = nullptr;
void (*remove_function)(const char* upper_name) = nullptr;
variable_hook_table variable_hooks;
getopts_position getopts_state;
bool lineno_automatic = true;

namespace {

struct variable_entry {
    std::string value;
    bool has_value = false;
    bool exported = false;
    bool readonly = false;
    std::string spelling;  // the name a program receives; empty: the upper-case name
    // The same name imported under other spellings (http_proxy beside
    // HTTP_PROXY): each is handed on to programs, with its own value until
    // the variable is assigned.
    std::vector<host::env_variable> shadows;
};

// Looked up by std::string or by std::string_view (a name folded into a
// buffer on the stack), so reading a variable builds no string.
struct name_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using variable_table = std::unordered_map<std::string, variable_entry, name_hash, std::equal_to<>>;

variable_table variables;
// The LINENO entry while the line counter keeps it and the number it holds
// there; cleared whenever the entry may have gone or changed otherwise.
variable_entry* lineno_entry = nullptr;
long lineno_stored = 0;
std::vector<std::string> export_order;
std::vector<std::string> readonly_order;
std::vector<std::string> positional{""};
long export_bytes = 0;
// Counts the changes of what export_list gives: a value stored in an
// exported variable, a mark of export, an exported variable removed, and
// the whole store imported, cleared or put back.  The programs' environment
// is converted again only after one.
unsigned long export_generation = 1;
bool prompts_protected = true;  // PS1 and PS2 may not be unset (interactive shell)

constexpr const char* cannot_unset_names[] = {"PATH", "PS1", "PS2", "IFS"};
constexpr const char* restricted_names[] = {"PATH", "QV_SHELL", "ENV"};
// Lists of directories: ":" between elements inside the shell, ";" for programs.
constexpr const char* directory_list_names[] = {"PATH", "CDPATH"};

// The stored form of a name: single-byte letters in upper case, double-byte
// characters untouched.
std::string upper_name(const char* name, int length)
{
    std::string result(name, length < 0 ? std::strlen(name) : static_cast<std::size_t>(length));
    upper_case(result.data());
    return result;
}

// The stored form of a name, folded into a buffer of its own when short.
class folded_name {
public:
    folded_name(const char* name, int length)
    {
        std::size_t n = length < 0 ? std::strlen(name) : static_cast<std::size_t>(length);
        char* text = small_;
        if (n >= sizeof small_) {
            large_.assign(name, n);
            text = large_.data();
        } else {
            std::memcpy(small_, name, n);
            small_[n] = '\0';
        }
        upper_case(text);
        view_ = std::string_view(text, n);
    }
    folded_name(const folded_name&) = delete;
    folded_name& operator=(const folded_name&) = delete;
    std::string_view view() const { return view_; }

private:
    char small_[64];
    std::string large_;
    std::string_view view_;
};

bool in_list(const std::string& name, const char* const* list, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (name == list[i])
            return true;
    return false;
}

template <std::size_t N>
bool in_list(const std::string& name, const char* const (&list)[N])
{
    return in_list(name, list, N);
}

// An entry of the restricted list beginning with "QV_" also covers the name
// without that prefix (QV_SHELL covers SHELL).
bool restricted_assignment(const std::string& name)
{
    for (const char* entry : restricted_names) {
        if (name == entry)
            return true;
        if (std::strncmp(entry, "QV_", 3) == 0 && name == entry + 3)
            return true;
    }
    return false;
}

bool cannot_unset(const std::string& name)
{
    if (!prompts_protected && (name == "PS1" || name == "PS2"))
        return false;
    return in_list(name, cannot_unset_names);
}

int refuse(int error, const char* name, int length)
{
    variable_error = error;
    if (variable_error_report) {
        std::string shown(name, length < 0 ? std::strlen(name) : static_cast<std::size_t>(length));
        variable_error_report(error, shown.c_str(), 0);
    }
    errno = EINVAL;
    return -1;
}

variable_entry* find_entry(std::string_view name)
{
    auto it = variables.find(name);
    return it == variables.end() ? nullptr : &it->second;
}

// The value as programs receive it: directory lists with ";" between
// elements, a colon right after a drive letter left alone.
std::string program_form(const std::string& name, const std::string& value)
{
    if (!in_list(name, directory_list_names))
        return value;
    std::string result = value;
    std::size_t element = 0;
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (result[i] == ';') {
            element = i + 1;
        } else if (result[i] == ':') {
            unsigned char first = static_cast<unsigned char>(result[element]);
            bool drive_colon = i == element + 1 && ((first | 0x20) >= 'a' && (first | 0x20) <= 'z');
            if (!drive_colon)
                result[i] = ';';
            element = drive_colon ? element : i + 1;
        }
    }
    return result;
}

// Bytes the entry takes in the programs' environment.
long entry_bytes(const std::string& name, const variable_entry& e)
{
    if (!e.exported || !e.has_value)
        return 0;
    long bytes = static_cast<long>((e.spelling.empty() ? name.size() : e.spelling.size()) + e.value.size() + 2);
    for (const auto& shadow : e.shadows)
        bytes += static_cast<long>(shadow.name.size() + shadow.value.size() + 2);
    return bytes;
}

// Stores a value in the entry of `name` without any check or hook.
void store_in(const std::string& name, variable_entry& e, const char* value, std::size_t length)
{
    export_bytes -= entry_bytes(name, e);
    e.value.assign(value, length);
    e.has_value = true;
    for (auto& shadow : e.shadows)
        shadow.value = e.value;
    export_bytes += entry_bytes(name, e);
    if (e.exported)
        ++export_generation;
}

// Stores a value without any check or hook (defaults, LINENO); the entry.
variable_entry& store_value(const std::string& name, const char* value, std::size_t length)
{
    variable_entry& e = variables[name];
    store_in(name, e, value, length);
    return e;
}

void mark_exported(const std::string& name, variable_entry& e)
{
    if (e.exported)
        return;
    e.exported = true;
    export_order.push_back(name);
    export_bytes += entry_bytes(name, e);
    ++export_generation;
}

void remove_entry(const std::string& name)
{
    auto it = variables.find(name);
    if (it == variables.end())
        return;
    lineno_entry = nullptr;
    export_bytes -= entry_bytes(name, it->second);
    if (it->second.exported) {
        export_order.erase(std::find(export_order.begin(), export_order.end(), name));
        ++export_generation;
    }
    variables.erase(it);
}

// A name first made in the shell keeps the spelling it was written with
// for the programs' environment (export http_proxy=x hands on http_proxy);
// the store itself goes by the upper-case name.  An entry with a value or a
// mark is not new, and keeps the spelling it has.
void keep_spelling(variable_entry& e, const std::string& upper, const char* name, int length)
{
    if (e.has_value || e.exported || e.readonly || !e.spelling.empty())
        return;
    std::size_t n = length < 0 ? std::strlen(name) : static_cast<std::size_t>(length);
    if (upper.compare(0, std::string::npos, name, n) != 0)
        e.spelling.assign(name, n);
}

int parse_index(const char* text)
{
    long n = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (n < 1000000)
            n = n * 10 + (*text - '0');
    return static_cast<int>(n);
}

// The assignment of `name` (as written), with all its checks and effects.
int assign(const char* name, int name_length, const char* value, std::size_t value_length, bool export_it)
{
    variable_error = 0;
    std::string upper = upper_name(name, name_length);
    if (variable_hooks.export_all && variable_hooks.export_all())
        export_it = true;
    if (variable_hooks.restricted && variable_hooks.restricted() && restricted_assignment(upper))
        return refuse(shell_error_restricted, name, name_length);
    // A new entry has no marks, so creating it before the read-only check
    // changes nothing when the assignment goes ahead.
    variable_entry& stored = variables.try_emplace(upper).first->second;
    if (stored.readonly)
        return refuse(shell_error_read_only, name, name_length);
    if (remove_function)
        remove_function(upper.c_str());
    keep_spelling(stored, upper, name, name_length);
    if (upper == "PATH") {
        if (forget_hash_table)
            forget_hash_table();
    } else if (upper == "OPTIND") {
        std::string text(value, value_length);
        int index = parse_index(text.c_str());
        getopts_state.word = index < 2 ? 1 : index;
        getopts_state.offset = 0;
    } else if (upper == "LINENO") {
        lineno_automatic = false;
        lineno_entry = nullptr;
    }
    store_in(upper, stored, value, value_length);
    if (export_it)
        mark_exported(upper, stored);
    if (variable_hooks.changed)
        variable_hooks.changed(upper.c_str(), static_cast<int>(upper.size()));
    return 0;
}

}  // namespace

const char* get_variable(const char* name, int length)
{
    folded_name folded(name, length);
    const variable_entry* e = find_entry(folded.view());
    return e && e->has_value ? e->value.c_str() : nullptr;
}

namespace {

// NAME=value: the name ends at name_length, or at the first "=".
int assign_text(const char* text, int name_length, bool export_it)
{
    const char* equals = name_length < 0 ? std::strchr(text, '=') : text + name_length;
    if (!equals || *equals != '=') {
        errno = EINVAL;
        return -1;
    }
    return assign(text, static_cast<int>(equals - text), equals + 1, std::strlen(equals + 1), export_it);
}

}  // namespace

int set_variable(const char* text, int name_length) { return assign_text(text, name_length, false); }

int set_and_export(const char* text, int name_length) { return assign_text(text, name_length, true); }

int set_variable_value(const char* name, const char* value, bool export_it)
{
    if (!value)
        return unset_variable(name);
    return assign(name, -1, value, std::strlen(value), export_it);
}

int export_name(const char* name, int length)
{
    variable_error = 0;
    std::string upper = upper_name(name, length);
    variable_entry& e = variables[upper];
    keep_spelling(e, upper, name, length);
    mark_exported(upper, e);
    return 0;
}

int mark_readonly(const char* name, int length)
{
    variable_error = 0;
    std::string upper = upper_name(name, length);
    variable_entry& e = variables[upper];
    keep_spelling(e, upper, name, length);
    if (!e.readonly) {
        e.readonly = true;
        readonly_order.push_back(upper);
    }
    return 0;
}

int unset_variable(const char* name, int length)
{
    variable_error = 0;
    std::string upper = upper_name(name, length);
    if (cannot_unset(upper))
        return refuse(shell_error_cannot_unset, name, length);
    if (variable_hooks.restricted && variable_hooks.restricted() && restricted_assignment(upper))
        return refuse(shell_error_restricted, name, length);
    if (const variable_entry* e = find_entry(upper); e && e->readonly)
        return refuse(shell_error_read_only, name, length);
    remove_entry(upper);
    if (remove_function)
        remove_function(upper.c_str());
    if (upper == "OPTIND")
        getopts_state = {0, 0};
    else if (upper == "LINENO")
        lineno_automatic = false;
    if (variable_hooks.changed)
        variable_hooks.changed(upper.c_str(), static_cast<int>(upper.size()));
    return 0;
}

bool is_exported(const char* name, int length)
{
    folded_name folded(name, length);
    const variable_entry* e = find_entry(folded.view());
    return e && e->exported;
}

bool is_readonly(const char* name, int length)
{
    folded_name folded(name, length);
    const variable_entry* e = find_entry(folded.view());
    return e && e->readonly;
}

std::vector<std::string> list_variables()
{
    std::vector<const std::pair<const std::string, variable_entry>*> set;
    for (const auto& item : variables)
        if (item.second.has_value)
            set.push_back(&item);
    std::sort(set.begin(), set.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    std::vector<std::string> result;
    result.reserve(set.size());
    for (const auto* item : set)
        result.push_back(item->first + "=" + item->second.value);
    return result;
}

const std::vector<std::string>& exported_names() { return export_order; }
const std::vector<std::string>& readonly_names() { return readonly_order; }

std::vector<host::env_variable> export_list()
{
    std::vector<host::env_variable> result;
    for (const std::string& name : export_order) {
        const variable_entry& e = variables[name];
        if (!e.has_value)
            continue;
        for (const auto& shadow : e.shadows)
            result.push_back({shadow.name, program_form(name, shadow.value)});
        result.push_back({e.spelling.empty() ? name : e.spelling, program_form(name, e.value)});
    }
    return result;
}

long export_list_size() { return export_bytes; }

namespace {

// The programs' environment as last converted, with the generation of the
// store it was made from.  Most strings depend on the variables' text alone
// and are kept until the next change of an exported variable.  A path or a
// directory list changed in the shell is another matter: its host form
// names the existing directories as the host spells them, so a directory
// made, renamed or removed afterwards (by this program or by any other
// process) changes it.  No notice of another process's change reaches this
// program, and finding out would cost the same lookups as the conversion
// itself, so those few strings are converted again for every program.
struct kept_environment {
    unsigned long generation = 0;
    std::vector<host::env_variable> variables;
    std::vector<std::string> strings;
    std::vector<std::size_t> reconverted;  // indices of the strings that read the file system
};
kept_environment kept;

}  // namespace

const std::vector<std::string>& program_environment()
{
    if (kept.generation != export_generation) {
        kept.variables = export_list();
        kept.strings = host::export_environment(kept.variables);
        kept.reconverted.clear();
        for (std::size_t i = 0; i < kept.variables.size(); ++i)
            if (host::export_reads_files(kept.variables[i]))
                kept.reconverted.push_back(i);
        kept.generation = export_generation;
        return kept.strings;
    }
    for (std::size_t i : kept.reconverted)
        kept.strings[i] = host::export_variable(kept.variables[i]);
    return kept.strings;
}

void set_positional_parameters(std::vector<std::string> words)
{
    if (words.empty())
        words.emplace_back();
    positional = std::move(words);
}

void set_arguments(std::vector<std::string> words)
{
    words.insert(words.begin(), positional[0]);
    positional = std::move(words);
}

std::vector<std::string> exchange_positional_parameters(std::vector<std::string> words)
{
    if (words.empty())
        words.emplace_back();
    std::swap(words, positional);
    return words;
}

const char* positional_parameter(int n)
{
    if (n < 0 || n >= static_cast<int>(positional.size()))
        return nullptr;
    return positional[n].c_str();
}

int positional_count() { return static_cast<int>(positional.size()) - 1; }

const std::vector<std::string>& positional_parameters() { return positional; }

int shift_positional(int n)
{
    if (n < 0)
        return -1;
    int available = positional_count();
    int removed = std::min(n, available);
    positional.erase(positional.begin() + 1, positional.begin() + 1 + removed);
    return n > available ? -1 : 0;
}

void set_line_number(long number)
{
    if (!lineno_automatic)
        return;
    if (lineno_entry && lineno_stored == number)
        return;
    char text[24];
    int n = 0;
    unsigned long v = number < 0 ? 0UL - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
    char digits[24];
    do
        digits[n++] = static_cast<char>('0' + v % 10);
    while ((v /= 10) != 0);
    int length = 0;
    if (number < 0)
        text[length++] = '-';
    while (n > 0)
        text[length++] = digits[--n];
    static const std::string name = "LINENO";
    if (!lineno_entry)
        lineno_entry = &variables[name];
    store_in(name, *lineno_entry, text, static_cast<std::size_t>(length));
    lineno_stored = number;
}

const char* field_separators()
{
    const char* ifs = get_variable("IFS");
    return ifs ? ifs : " \t\n";
}

void import_variables(const std::vector<host::env_variable>& environment)
{
    lineno_entry = nullptr;
    ++export_generation;
    for (const auto& item : environment) {
        std::string upper = upper_name(item.name.c_str(), static_cast<int>(item.name.size()));
        variable_entry& e = variables[upper];
        export_bytes -= entry_bytes(upper, e);
        if (e.has_value) {
            std::string previous = e.spelling.empty() ? upper : e.spelling;
            if (previous == item.name) {
                e.value = item.value;  // the same spelling twice: the later one holds
            } else {
                auto same = std::find_if(e.shadows.begin(), e.shadows.end(),
                                         [&](const host::env_variable& s) { return s.name == item.name; });
                if (same != e.shadows.end())
                    e.shadows.erase(same);
                e.shadows.push_back({previous, e.value});
            }
        }
        e.spelling = item.name == upper ? std::string() : item.name;
        e.value = item.value;
        e.has_value = true;
        if (!e.exported) {
            e.exported = true;
            export_order.push_back(upper);
        }
        export_bytes += entry_bytes(upper, e);
    }
}

void import_environment() { import_variables(host::import_environment()); }

bool restricted_name(const char* name)
{
    if (!name)
        return false;
    const char* last = name;
    for (const char* p = name; *p; ++p) {
        if (is_double_byte(p))
            ++p;
        else if (*p == '\\' || *p == '/' || *p == ':')
            last = p + 1;
    }
    if (*last == '-')
        ++last;
    return *last == 'r' || *last == 'R';
}

bool set_default_variables(const char* shell_name, bool interactive_shell, bool login_shell)
{
    const char* path = get_variable("PATH");
    if (!path) {
        mark_exported("PATH", store_value("PATH", ":", 1));
    }
    for (const char* list : directory_list_names) {
        if (const char* value = get_variable(list)) {
            std::string shell_form = value;
            std::replace(shell_form.begin(), shell_form.end(), ';', ':');
            store_value(list, shell_form.c_str(), shell_form.size());
        }
    }
    if (interactive_shell) {
        prompts_protected = true;
        if (!get_variable("PS1"))
            store_value("PS1", "$ ", 2);
        if (!get_variable("PS2"))
            store_value("PS2", "> ", 2);
    } else {
        prompts_protected = false;
        for (const char* prompt : {"PS1", "PS2"})
            if (const variable_entry* e = find_entry(prompt); e && !e->readonly)
                remove_entry(prompt);
    }
    if (!get_variable("PS4"))
        store_value("PS4", "+ ", 2);
    lineno_automatic = true;
    set_line_number(1);
    store_value("IFS", " \t\n", 3);
    if (login_shell) {
        if (!get_variable("HOME")) {
            mark_exported("HOME", store_value("HOME", "\\", 1));
        }
        if (!get_variable("SHELL")) {
            std::string name = program_name;
            if (!name.empty() && name[0] == '-')
                name.erase(0, 1);
            std::string full = program_directory.empty() ? name : program_directory + "\\" + name;
            mark_exported("SHELL", store_value("SHELL", full.c_str(), full.size()));
        }
    }
    store_value("OPTIND", "1", 1);
    getopts_state = {1, 0};
    const char* shell = get_variable("QV_SHELL");
    if (!shell)
        shell = get_variable("SHELL");
    return restricted_name(shell_name) || restricted_name(shell);
}

void clear_variables()
{
    variables.clear();
    lineno_entry = nullptr;
    ++export_generation;
    export_order.clear();
    readonly_order.clear();
    positional.assign(1, std::string());
    export_bytes = 0;
    prompts_protected = true;
    lineno_automatic = true;
    getopts_state = {1, 0};
    variable_error = 0;
}

// ---------------------------------------------------------------------------
// Scopes.

struct variable_scope {
    variable_table variables;
    std::vector<std::string> export_order;
    std::vector<std::string> readonly_order;
    std::vector<std::string> positional;
    long export_bytes = 0;
    bool prompts_protected = true;
    bool lineno_automatic = true;
    getopts_position getopts;
};

variable_scope* save_variable_scope()
{
    return new variable_scope{variables, export_order, readonly_order, positional, export_bytes,
                              prompts_protected, lineno_automatic, getopts_state};
}

namespace {

bool same_value(const variable_entry* a, const variable_entry* b)
{
    bool a_set = a && a->has_value, b_set = b && b->has_value;
    return a_set == b_set && (!a_set || a->value == b->value);
}

}  // namespace

void restore_variable_scope(variable_scope* scope)
{
    std::vector<std::string> changed;
    for (const auto& item : variables) {
        auto old = scope->variables.find(item.first);
        if (!same_value(&item.second, old == scope->variables.end() ? nullptr : &old->second))
            changed.push_back(item.first);
    }
    for (const auto& item : scope->variables)
        if (!variables.count(item.first) && item.second.has_value)
            changed.push_back(item.first);
    variables = std::move(scope->variables);
    lineno_entry = nullptr;
    ++export_generation;
    export_order = std::move(scope->export_order);
    readonly_order = std::move(scope->readonly_order);
    positional = std::move(scope->positional);
    export_bytes = scope->export_bytes;
    prompts_protected = scope->prompts_protected;
    lineno_automatic = scope->lineno_automatic;
    getopts_state = scope->getopts;
    delete scope;
    for (const std::string& name : changed) {
        if (name == "PATH" && forget_hash_table)
            forget_hash_table();
        if (variable_hooks.changed)
            variable_hooks.changed(name.c_str(), static_cast<int>(name.size()));
    }
}
