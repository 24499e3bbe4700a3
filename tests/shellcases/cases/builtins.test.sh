# The shell's own commands: their output, statuses and error texts.

#### echo and its option words
echo -n a; echo b
echo -x a
echo - -n
echo -- -n
ECHO upper; Echo mixed
## STDOUT:
ab
-x a
- -n
-n
upper
mixed
## END

#### echo -N ends the line with CR LF
echo -N a | od -An -c
## STDOUT:
   a  \r  \n
## END

#### times, true, false and the no-ops
times
true; echo $?
false; echo $?
: ignored words; echo $?
rem a remark; login; wait; newgrp; echo $?
## STDOUT:
0m0s 0m0s
0
1
0
0
## END

#### test: strings, numbers and the operators
test a = a && echo eq
test a != b && echo ne
test 10 -gt 9 && echo gt
test 10 -gt abc && echo "abc counts as 0"
test '' -o x && echo or
test x -a '' || echo and
test ! x || echo not
[ -n "" ] || echo empty
[ -z "" ] && echo zero
test; echo $?
test -q; echo $?
## STDOUT:
eq
ne
gt
abc counts as 0
or
and
not
empty
zero
1
0
## END

#### test: errors give 255 and a message
test 1 -xx 2 2>&1; echo $?
[ a = a 2>&1; echo $?
test a -o 2>&1; echo $?
test '' extra 2>&1; echo $?
## STDOUT:
unknown operator -xx
255
] missing
255
argument expected
255
syntax error
255
## END

#### test: files
echo data > file
: > empty
mkdir dir
test -f file && test -s file && echo file
test -s empty || echo empty
test -d dir && test ! -f dir && echo dir
test -f nosuch || echo nosuch
test -f '' || echo "no name"
test -r file -a -w file && echo access
## STDOUT:
file
empty
dir
nosuch
no name
access
## END
## portable

#### test: files by time and identity, sockets and owners
echo a > old
echo b > new
touch -d 2020-01-01 old
ln old link
python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("sock")'
while read e; do
  if test $e; then echo "$e: yes"; else echo "$e: no"; fi
done <<END
new -nt old
old -nt new
old -ot new
new -ot old
old -ef link
old -ef new
missing -ef missing
-S sock
-S new
-O new
-G new
-O missing
END
## STDOUT:
new -nt old: yes
old -nt new: no
old -ot new: yes
new -ot old: no
old -ef link: yes
old -ef new: no
missing -ef missing: no
-S sock: yes
-S new: no
-O new: yes
-G new: yes
-O missing: no
## END
## portable

#### test: a file is newer than one that does not exist
echo a > here
test here -nt missing && echo newer
test missing -ot here && echo older
test missing -nt here || echo "not newer"
test here -ot missing || echo "not older"
## STDOUT:
newer
older
not newer
not older
## END

#### set: positional parameters and options
set a 'b c' d
echo $# $2
set --
echo $#
set -f
echo $-
set +f -u
echo $-
set -o | grep -e '^noglob' -e '^nounset'
## STDOUT:
3 b c
0
f
u
nounset         on
noglob          off
## END

#### set: a bad option ends the script
set -i
echo not reached
## stderr: case.sh: 1: set: -i: bad option(s)
## status: 1

#### export and readonly lists
export A1=x A2
export | grep ' A[12]$'
readonly R1=y
readonly | grep R1
env | grep '^A1='
## STDOUT:
export A1
export A2
readonly R1
A1=x
## END

#### readonly refuses assignment
readonly R=1
R=2
echo not reached
## stderr: case.sh: 2: R: is read only
## status: 1

#### export of a bad name
export 1x=y
echo not reached
## stderr: case.sh: 1: export: 1x=y: is not an identifier
## status: 1

#### unset variables and functions
V=1; f() { echo f; }
unset V f
echo "${V-unset}"
type f; echo $?
## STDOUT:
unset
f not found
1
## END

#### unset refuses PATH
unset PATH
echo not reached
## stderr: case.sh: 1: unset: PATH: cannot unset
## status: 1

#### shift
set a b c d
shift; echo $*
shift 2; echo $*
shift 0; echo $*
## STDOUT:
b c d
d
d
## END
## portable

#### shift too far
set a
shift 2
echo not reached
## stderr: case.sh: 2: shift: 2: cannot shift
## status: 1

#### shift with a bad number
shift x
## stderr: case.sh: 1: shift: x: bad number
## status: 1

#### eval runs in the current shell
eval 'x=5; y=$x'
echo $x $y
eval
echo $?
for i in 1 2 3; do eval break; done; echo $i
## STDOUT:
5 5
0
1
## END
## portable

#### exit with a status, and with a bad number
(exit 7); echo $?
exit x
## stdout: 7
## stderr: case.sh: 2: exit: x: bad number
## status: 1

#### umask
umask 22; umask
umask 0777; umask
umask 027
echo x > new
ls -l new | cut -c1-10
## STDOUT:
0022
0777
-rw-r-----
## END
## portable

#### umask keeps the mask for a word without octal digits
umask 027
umask abc
echo $?
umask
## STDOUT:
1
0027
## END
## stderr: case.sh: 2: umask: abc: bad number

#### ulimit
ulimit; echo $?
## stdout: 1
## stderr: case.sh: 1: ulimit: bad ulimit

#### kill -l and the usage
kill -l
kill 2>&1; echo $?
## STDOUT:
INT IOT FPE ALRM 
usage: kill [ -sig ] pid ...
for a list of signals: kill -l
2
## END

#### kill: bad signals
kill -NOPE $$; echo $?
kill -99 $$; echo $?
## STDOUT:
1
1
## END
## STDERR:
case.sh: 1: kill: NOPE: unknown signal; kill -l lists signals
case.sh: 2: kill: 99: number out of range
## END

#### kill raises a signal in the shell itself
trap 'echo caught' 2
kill -INT $$
kill -0 $$; echo $?
## STDOUT:
caught
0
## END
## portable

#### addcr
printf 'a\r\nb\nc' > in.txt
addcr in.txt | od -An -c
addcr -1 in.txt | od -An -c
## STDOUT:
   a  \r  \n   b  \r  \n   c  \r  \n
   a  \r  \n
## END

#### addcr of a missing file
addcr nosuch
## stderr: addcr: nosuch: No such file or directory
## status: 1

#### enable and builtin
enable -n echo
enable -n
type echo | grep -c 'shell builtin'
builtin echo x 2>&1
enable echo
echo back
## STDOUT:
enable -n echo
0
case.sh: 4: builtin: echo: command not found
back
## END

#### builtin bypasses a function
echo() { printf 'function\n'; }
echo x
builtin echo y
## STDOUT:
function
y
## END
