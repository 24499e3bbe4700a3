// qv-mute-query COMMAND [ARG...]: runs the command on a pseudo-terminal of
// its own and relays both ways, but never lets the cursor-position query
// ("\e[6n") reach the real terminal: to the command, a terminal that does
// not answer it.  The window size is passed on, at start and on SIGWINCH.
// Exits with the command's status.
#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

int master = -1;
volatile sig_atomic_t resized = 0;

void on_resize(int) { resized = 1; }

void copy_size()
{
    winsize size{};
    if (ioctl(0, TIOCGWINSZ, &size) == 0)
        ioctl(master, TIOCSWINSZ, &size);
}

bool write_all(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w, n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    termios outer{};
    bool have_outer = tcgetattr(0, &outer) == 0;
    winsize size{};
    ioctl(0, TIOCGWINSZ, &size);
    pid_t child = forkpty(&master, nullptr, have_outer ? &outer : nullptr, &size);
    if (child < 0)
        return 126;
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    if (have_outer) {
        termios raw = outer;
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
    }
    struct sigaction action {};
    action.sa_handler = on_resize;
    sigaction(SIGWINCH, &action, nullptr);

    static constexpr char query[] = "\x1b[6n";
    std::string held;  // a tail that may be the start of a query
    for (;;) {
        if (resized) {
            resized = 0;
            copy_size();
        }
        pollfd p[2] = {{0, POLLIN, 0}, {master, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char buffer[4096];
        if (p[0].revents & POLLIN) {
            ssize_t n = read(0, buffer, sizeof buffer);
            if (n > 0)
                write_all(master, buffer, static_cast<size_t>(n));
        }
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            held.append(buffer, static_cast<size_t>(n));
            for (size_t at; (at = held.find(query)) != std::string::npos;)
                held.erase(at, sizeof query - 1);
            size_t keep = 0;  // keep a partial query for the next read
            for (size_t k = 1; k < sizeof query - 1 && k <= held.size(); ++k)
                if (held.compare(held.size() - k, k, query, k) == 0)
                    keep = k;
            write_all(1, held.data(), held.size() - keep);
            held.erase(0, held.size() - keep);
        }
    }
    if (have_outer)
        tcsetattr(0, TCSANOW, &outer);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
