# Host programs: found through PATH, statuses, arguments and environment.

#### a host program's exit status
env true; echo $?
env false; echo $?
## STDOUT:
0
1
## END
## portable

#### command not found
nosuchcommand
echo $?
## stdout: 127
## stderr: case.sh: 1: nosuchcommand: command not found
## portable

#### a file with another extension is not a program
echo > plain.txt
plain.txt
echo $?
## stdout: 127
## stderr: case.sh: 2: plain.txt: command not found
## portable

#### temporary assignments reach the program only
X=temp env | grep '^X='
echo "[${X-unset}]"
export Y=kept
env | grep '^Y='
## STDOUT:
X=temp
[unset]
Y=kept
## END
## portable

#### a program's output through a pipe and a substitution
n=$(printf 'a\nb\nc\n' | wc -l)
echo $n
## stdout: 3
## portable

#### a DOS path argument reaches the program as a host path
mkdir dir
echo text > dir\file.txt
cat dir\file.txt
cat .\dir\file.txt
## STDOUT:
text
text
## END

#### a relative DOS path stays relative for the program; an absolute one does not
md dir
md dir\sub
echo x > dir\sub\f.txt
cd dir
env printf '%s\n' sub\f.txt .\sub\f.txt ..\dir\sub\f.txt .\ sub\ SUB\F.TXT
case $(env printf %s \dir) in /*) echo absolute;; esac
tar cf ..\t.tar .\sub\f.txt sub\f.txt
tar tf ..\t.tar
## STDOUT:
sub/f.txt
./sub/f.txt
../dir/sub/f.txt
./
sub/
sub/f.txt
absolute
./sub/f.txt
sub/f.txt
## END

#### a started program finds no signal of the shell's blocked, ignored or caught
trap 'echo usr1' USR1
trap 'echo alarm' ALRM
trap 'echo term' TERM
trap 'echo hang-up' HUP
trap 'echo interrupt' INT
show() { awk '/^Sig(Blk|Ign|Cgt):/ { print $1, $2 }' /proc/self/status; }
show
echo "$(show)" | head -n 1
show | cat | tail -n 1
## STDOUT:
SigBlk: 0000000000000000
SigIgn: 0000000000000000
SigCgt: 0000000000000000
SigBlk: 0000000000000000
SigCgt: 0000000000000000
## END
## portable

#### a signal the shell ignores is back at its default for a started program
trap '' USR2 PIPE
awk '/^SigIgn:/ { print $2 }' /proc/self/status
trap - PIPE
awk '/^SigIgn:/ { print $2 }' /proc/self/status
cat > inner.sh <<'END'
awk '/^SigIgn:/ { print $2 }' /proc/self/status
END
dash -c "trap '' USR1; exec vezu inner.sh"
## STDOUT:
0000000000000000
0000000000000000
0000000000000000
## END
