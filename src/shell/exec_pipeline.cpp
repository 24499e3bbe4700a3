// Pipelines.  A stage that is an external program runs at the same time as
// its neighbours, connected to them by real pipes, so that an endless
// producer ends when its reader does and nothing is stored on the way.
// The stages that run inside the shell (built-ins, functions, compound
// commands) run in the shell one after the other, in order, so that
// 'echo x | read v' sets v.
//
// Connections: the input of an external stage is always a pipe.  The input
// of the first stage that runs in the shell is a pipe too (the programs
// before it need nothing of the shell); any later stage in the shell reads a
// temporary file that its writer filled completely, because while the shell
// runs an earlier stage nobody would read a pipe into it, and the programs
// in between would wait for ever.
//
// The words of every simple command are expanded before any stage starts,
// in order; that is when each stage's kind is known.
#include <cerrno>

#include "fs/calls.h"
#include "fs/stream.h"
#include "host/console.h"
#include "host/process.h"
#include "shell/exec_internal.h"
#include "shell/options.h"
#include "shell/startup.h"
#include "variables/variables.h"

namespace {

struct pipeline_stage {
    const syntax_node* node = nullptr;
    bool prepared = false;   // a simple command, expanded
    bool failed = false;     // its expansion failed
    bool external = false;   // runs as a program of its own
    prepared_command command;
    long child = -1;         // the running program
    int status = 0;
};

// Standard handles of a stage in place of the shell's, and back.
struct stage_handles {
    int saved[2] = {-1, -1};
    bool moved[2] = {false, false};

    void install(int input, int output)
    {
        sync_standard_streams();
        int sources[2] = {input, output};
        for (int h = 0; h < 2; ++h) {
            if (sources[h] < 0)
                continue;
            saved[h] = host::duplicate_above(h);
            // The copy is the shell's own: a redirection in the stage that
            // names its number moves it away.
            if (saved[h] >= 0)
                own_input_handle(&saved[h]);
            fs::dup2(sources[h], h);
            moved[h] = true;
        }
    }
    void restore()
    {
        sync_standard_streams();
        for (int h = 0; h < 2; ++h) {
            if (!moved[h])
                continue;
            if (saved[h] >= 0) {
                release_input_handle(&saved[h]);
                fs::dup2(saved[h], h);
                fs::close(saved[h]);
            } else {
                fs::close(h);
            }
            moved[h] = false;
            saved[h] = -1;
        }
    }
};

void close_handle(int& handle)
{
    if (handle >= 0)
        fs::close(handle);
    handle = -1;
}

// Starts an external stage with its handles and redirections; its status
// when it could not start.
void start_stage(pipeline_stage& stage, int input, int output)
{
    stage_handles handles;
    handles.install(input, output);
    const command_record& command = *stage.node->command;
    std::vector<redirect_undo> undo;
    exec_state.running_kind = kind_external;
    if (apply_redirections(command.redirections, undo, stage.command.arguments[0].c_str()) < 0) {
        stage.status = 1;
    } else {
        variable_scope* saved = nullptr;
        if (!stage.command.assignments.empty()) {
            saved = save_variable_scope();
            for (const std::string& a : stage.command.assignments)
                if (set_and_export(a.c_str()) < 0)
                    stage.status = 1;
        }
        if (stage.status == 0)
            stage.status = launch_external(stage.command.arguments, &stage.child);
        if (saved)
            restore_variable_scope(saved);
        undo_redirections(undo);
    }
    handles.restore();
}

// Runs a stage in the shell with its handles.
void run_stage_here(pipeline_stage& stage, int input, int output)
{
    stage_handles handles;
    handles.install(input, output);
    ++exec_state.stage_depth;
    if (stage.failed)
        stage.status = 1;
    else if (stage.prepared)
        stage.status = run_command(stage.node, &stage.command);
    else
        stage.status = run_command(stage.node);
    --exec_state.stage_depth;
    if (exec_state.stage_ending) {
        exec_state.stage_ending = false;
        exec_state.break_count = exec_state.continue_count = 0;
        if (stage.status == 0)
            stage.status = exec_state.last_status ? exec_state.last_status : 1;
    }
    exec_state.last_status = stage.status;
    handles.restore();
}

// What joins a stage to the next: a pipe, or a temporary file.
struct stage_link {
    int read = -1;
    int write = -1;
    std::string file;
    long writer = -1;  // the program that writes the file
};

void remove_link_file(stage_link& link)
{
    if (!link.file.empty())
        remove_shell_temp_file(link.file.c_str());
    link.file.clear();
}

void close_links(std::vector<stage_link>& links)
{
    for (stage_link& link : links) {
        close_handle(link.read);
        close_handle(link.write);
        remove_link_file(link);
    }
}

// Pipelines nest (a function with a pipeline as a stage of another): the
// outermost one with a program switches the failing writes on and off.
int broken_pipe_depth = 0;

void start_pipeline(bool any_external)
{
    if (any_external && broken_pipe_depth++ == 0)
        host::set_broken_pipe_fails(true);
}

void finish_pipeline(bool any_external, int raw)
{
    if (any_external && --broken_pipe_depth == 0)
        host::set_broken_pipe_fails(false);
    if (raw)
        host::console_set_raw(raw);
}

}  // namespace

bool output_broken(int error)
{
    if (error != EPIPE || exec_state.stage_depth == 0)
        return false;
    exec_state.stage_ending = true;
    leave_all_loops();
    return true;
}

int run_pipeline(const syntax_node* first)
{
    std::vector<pipeline_stage> stages;
    for (const syntax_node* node = first; node; node = node->next.get()) {
        pipeline_stage stage;
        stage.node = node;
        stages.push_back(std::move(stage));
        if (node->op != list_pipe)
            break;
    }
    for (pipeline_stage& stage : stages) {
        const syntax_node* node = stage.node;
        if (exec_state.interrupted)
            return 130;
        if (node->kind != node_command || !node->command || node->command->kind != command_simple ||
            node->command->words.empty())
            continue;
        if (node->line > 0)
            set_line_number(node->line);
        stage.prepared = true;
        stage.failed = prepare_simple(*node->command, stage.command) < 0;
        stage.external = !stage.failed && !stage.command.several_runs && !stage.command.arguments.empty() &&
                         stage.command.found.kind == kind_external;
    }
    // The trace shows the stages in their order, whenever each one runs.
    if (option_on(option_xtrace))
        for (pipeline_stage& stage : stages)
            if (stage.prepared && !stage.failed && !stage.command.several_runs) {
                trace_command(stage.command.assignments, stage.command.arguments);
                stage.command.traced = true;
            }
    std::size_t count = stages.size();
    std::size_t first_here = count;
    bool any_external = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (stages[i].external)
            any_external = true;
        else if (first_here == count)
            first_here = i;
    }
    // The programs get the console as it was found at start; the shell's
    // own writes into a pipe whose reader has gone fail instead of ending it.
    int raw = 0;
    if (any_external && host::console_handle() >= 0 && (raw = host::console_raw()) != 0)
        host::console_set_raw(0);
    start_pipeline(any_external);

    // The connections, all made before anything runs: link i joins stage i
    // to stage i + 1.
    std::vector<stage_link> links(count - 1);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        stage_link& link = links[i];
        bool streamed = stages[i + 1].external || i + 1 == first_here;
        if (streamed) {
            int ends[2];
            if (host::make_pipe(ends) == 0) {
                link.read = ends[0];
                link.write = ends[1];
            }
        } else {
            link.write = make_shell_temp_file(link.file, fs::o_wronly);
        }
        if (link.write < 0) {
            report_system_error(nullptr, nullptr);
            close_links(links);
            finish_pipeline(any_external, raw);
            return exec_state.last_status = 1;
        }
    }
    // The programs start at once, in order.
    for (std::size_t i = 0; i < count; ++i) {
        pipeline_stage& stage = stages[i];
        if (!stage.external)
            continue;
        stage_link* in = i > 0 ? &links[i - 1] : nullptr;
        stage_link* out = i + 1 < count ? &links[i] : nullptr;
        start_stage(stage, in ? in->read : -1, out ? out->write : -1);
        if (in)
            close_handle(in->read);
        if (out) {
            close_handle(out->write);
            out->writer = stage.child;
        }
    }
    // Then the stages in the shell, in order.
    for (std::size_t i = 0; i < count; ++i) {
        pipeline_stage& stage = stages[i];
        if (stage.external)
            continue;
        stage_link* in = i > 0 ? &links[i - 1] : nullptr;
        stage_link* out = i + 1 < count ? &links[i] : nullptr;
        if (in && !in->file.empty()) {
            // A file written by a program is complete once it has ended.
            if (in->writer >= 0)
                for (pipeline_stage& s : stages)
                    if (s.child == in->writer) {
                        s.status = wait_external(s.child);
                        s.child = -1;
                    }
            in->read = fs::open(in->file.c_str(), fs::o_rdonly);
        }
        if (exec_state.interrupted)
            stage.status = 130;
        else
            run_stage_here(stage, in ? in->read : -1, out ? out->write : -1);
        if (in) {
            close_handle(in->read);
            remove_link_file(*in);
        }
        if (out)
            close_handle(out->write);
    }
    close_links(links);
    for (pipeline_stage& stage : stages)
        if (stage.child >= 0)
            stage.status = wait_external(stage.child);
    finish_pipeline(any_external, raw);
    return exec_state.last_status = stages.back().status;
}
