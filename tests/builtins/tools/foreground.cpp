// Runs a command as the terminal's foreground process group of its own, the
// way a shell with job control starts one, so that the interrupt key reaches
// only that command and not whatever started this relay.  Exits with the
// command's status (128 + n for signal n).
//   qv-foreground PROGRAM ARGV0 ARGS...
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    signal(SIGTTOU, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        setpgid(0, 0);
        tcsetpgrp(0, getpid());
        signal(SIGTTOU, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        execv(argv[1], argv + 2);
        std::perror(argv[1]);
        _exit(127);
    }
    setpgid(child, child);
    tcsetpgrp(0, child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    tcsetpgrp(0, getpgrp());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
