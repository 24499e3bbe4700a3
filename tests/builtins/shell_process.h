// Runs the stand-alone shell as a process in a temporary root of its own
// (home/, work/ as the current directory, tmp/ as the temporary directory),
// with standard input from a text, and collects what it wrote.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace shell_test {

struct result {
    std::string out;
    std::string err;
    int status = -1;  // 128 + n for signal n
};

class sandbox {
public:
    sandbox();
    ~sandbox();
    sandbox(const sandbox&) = delete;
    sandbox& operator=(const sandbox&) = delete;

    const std::string& root() const { return root_; }
    std::string home() const { return root_ + "/home"; }
    std::string work() const { return root_ + "/work"; }
    std::string tmp() const { return root_ + "/tmp"; }

    // Writes a file (the directories on its way are made).
    void write(const std::string& path, const std::string& text, unsigned mode = 0644) const;
    std::string read(const std::string& path) const;

    // Runs the shell: NAME is its argv[0] ("vezu", "-vezu", "rvezu"), ARGS
    // the rest; INPUT is its standard input; ENV further NAME=VALUE words.
    result run(const std::string& name, const std::vector<std::string>& args, const std::string& input = "",
               const std::vector<std::string>& env = {}) const;
    // vezu -c SCRIPT.
    result script(const std::string& text, const std::vector<std::string>& env = {}) const;

    // Whether the temporary directory is empty (nothing left behind).
    bool tmp_is_empty() const;

private:
    std::string root_;
};

// The DOS form of a host path on drive C (mapped to "/"), as the shell
// shows it.
inline std::string dos(const std::string& host)
{
    std::string d = "c:" + host;
    for (char& c : d)
        if (c == '/')
            c = '\\';
    return d;
}

// ---------------------------------------------------------------------------

inline sandbox::sandbox()
{
    char pattern[] = "/tmp/qv-builtins-XXXXXX";
    const char* made = mkdtemp(pattern);
    root_ = made ? made : "/tmp";
    for (const char* sub : {"/home", "/work", "/tmp"})
        std::filesystem::create_directories(root_ + sub);
}

inline sandbox::~sandbox()
{
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

inline void sandbox::write(const std::string& path, const std::string& text, unsigned mode) const
{
    std::string full = path[0] == '/' ? path : root_ + "/" + path;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << text;
    ::chmod(full.c_str(), mode);
}

inline std::string sandbox::read(const std::string& path) const
{
    std::string full = path[0] == '/' ? path : root_ + "/" + path;
    std::ifstream in(full, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool sandbox::tmp_is_empty() const
{
    return std::filesystem::is_empty(tmp());
}

inline result sandbox::run(const std::string& name, const std::vector<std::string>& args, const std::string& input,
                           const std::vector<std::string>& env) const
{
    result r;
    std::string input_path = root_ + "/.input";
    {
        std::ofstream(input_path, std::ios::binary) << input;
    }
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return r;
    std::vector<std::string> words = {name};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = {
        "HOME=" + home(), "TMPDIR=" + tmp(), "PATH=/usr/bin:/bin", "TERM=dumb", "LANG=C.UTF-8", "TZ=UTC",
        "QVDRIVES=C=/",
    };
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[1]);
    posix_spawn_file_actions_addchdir_np(&actions, work().c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, QV_SHELL_DRIVER, &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (failed) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return r;
    }
    // Both pipes read until they close, under a deadline: a shell that hangs
    // is killed and the test sees status 128 + 9.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    while (open_count > 0) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, left) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            } else {
                (i == 0 ? r.out : r.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0)
            close(p.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

inline result sandbox::script(const std::string& text, const std::vector<std::string>& env) const
{
    return run("vezu", {"-c", text}, "", env);
}

}  // namespace shell_test
