# Traps run at safe points; signal numbers are the host's.

#### the exit trap runs at the end
trap 'echo bye' 0
echo hi
## STDOUT:
hi
bye
## END
## portable

#### the exit trap runs after exit with its status
trap 'echo trap $?' 0
exit 3
## stdout: trap 3
## status: 3
## portable

#### a trap on the alarm signal
trap 'echo alarm' 14
kill -14 $$
echo after
## STDOUT:
alarm
after
## END
## portable

#### the interrupt trap replaces the interrupt
trap 'echo caught' 2
kill -2 $$
echo after
## STDOUT:
caught
after
## END
## portable

#### an untrapped interrupt stops the script
echo before
kill -2 $$
echo never
## stdout: before
## status: 130
## portable

#### a subshell's exit trap runs when it ends
(trap 'echo inner' 0; echo in)
echo out
## STDOUT:
in
inner
out
## END
## portable

#### termination while a pipe is open ends the shell and removes its files
echo a | { kill -15 $$; cat; echo never; }
echo never
## STDOUT:
## END
## status: 143

#### termination while an open waits for a named pipe's writer ends the shell
# (sent from outside: a process that the shell does not wait for)
mkfifo fifo
sh -c "(sleep 0.3; kill -15 $$) >/dev/null 2>&1 &"
dtype fifo 2>/dev/null
echo never
## STDOUT:
## END
## status: 143

#### the cleanup idiom with the host's signal names
tmp=work.tmp
echo data > "$tmp"
trap 'rm -f "$tmp"; echo cleaned' EXIT HUP INT TERM
kill -15 $$
ls
echo end
## STDOUT:
cleaned
case.sh
end
cleaned
## END
## portable

#### trap lists lines that read back, and a name of an action is an action
trap -- 'echo "it'"'"'s"' TERM
trap exit 2
trap > saved
trap - TERM INT
. ./saved
trap
## STDOUT:
trap -- 'exit' INT
trap -- 'echo "it'"'"'s"' TERM
## END
## portable
