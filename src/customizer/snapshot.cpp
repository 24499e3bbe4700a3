// The state the customizer keeps on entry, and putting categories back to
// it ("Cancel") or to the built-in defaults ("Clear").
#include <optional>
#include <string>

#include "archive/launchers.h"
#include "browser/screen.h"
#include "config/config.h"
#include "customizer/customizer.h"
#include "customizer/internal.h"
#include "variables/variables.h"

namespace {

struct snapshot {
    std::optional<std::string> values[config_count][2];  // [row][short form]
    std::string labels[function_label_count];
    std::vector<launcher_entry> launchers;
    std::vector<archiver_entry> archivers;
};
snapshot kept;

// Gives a variable the value it had (nullopt: unset); read-only ones stay.
void put_back(const char* name, const std::optional<std::string>& value)
{
    if (is_readonly(name))
        return;
    const char* now = get_variable(name);
    if (value ? now && *value == now : !now)
        return;  // nothing changed: the assignment hook need not run
    if (value)
        set_variable_value(name, value->c_str());
    else
        unset_variable(name);
}

// The shell's own variables that share a short name with a configuration
// row and are not the configuration's to take away: the prompts, and what
// the environment gave the programs that run (SHELL, EDITOR, PAGER ...).
bool kept_by_clear(const char* name, bool short_form)
{
    if (is_readonly(name))
        return true;
    if (!short_form)
        return false;
    return std::string(name) == "PS1" || std::string(name) == "PS2" || is_exported(name);
}

}  // namespace

void take_snapshot()
{
    for (int row = 0; row < config_count; ++row)
        for (int form = 0; form < 2; ++form) {
            const char* value = get_variable(config_variable_name(row, form != 0));
            kept.values[row][form] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    for (int i = 0; i < function_label_count; ++i)
        kept.labels[i] = function_labels[i];
    kept.launchers = launchers;
    kept.archivers = archivers;
    binding_hooks.keep_copy();
}

void cancel_changes(unsigned categories)
{
    if (categories & category_variables)
        for (int row = 0; row < config_count; ++row)
            for (int form = 0; form < 2; ++form)
                put_back(config_variable_name(row, form != 0), kept.values[row][form]);
    if (categories & category_bindings) {
        binding_hooks.put_copy_back();
        for (int i = 0; i < function_label_count; ++i)
            function_labels[i] = kept.labels[i];
    }
    if (categories & category_launchers)
        launchers = kept.launchers;
    if (categories & category_archivers)
        archivers = kept.archivers;
}

void restore_defaults(unsigned categories)
{
    if (categories & category_variables)
        for (int row = 0; row < config_count; ++row)
            for (bool short_form : {false, true}) {
                const char* name = config_variable_name(row, short_form);
                if (get_variable(name) && !kept_by_clear(name, short_form))
                    unset_variable(name);
            }
    if (categories & category_bindings) {
        binding_hooks.defaults();
        copy_function_labels();
    }
    if (categories & category_launchers)
        copy_launcher_defaults();
    if (categories & category_archivers)
        copy_archiver_defaults();
}
