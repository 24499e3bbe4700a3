# type, hash, command, aliases; cd with CDPATH and "-", the directory
# stack; the dot command; restricted mode.

#### type of each kind
f() { echo x; }
alias ll='ls -l'
type echo a: f ll nosuch
echo $?
## STDOUT:
echo is a shell builtin
a: is a change drive command
f is a function
f(){
  echo x
}
ll is a aliased to `ls -l'
nosuch not found
1
## END

#### hash: hits and cost of a program found in PATH
mkdir bin
printf '#!/bin/sh\n' > bin/tool
chmod +x bin/tool
PATH=/nosuch:bin:$PATH
hash tool
hash | grep -e hits -e tool | sed 's/c:.*[\\/]//'
tool; tool
hash | grep -e hits -e tool | sed 's/c:.*[\\/]//'
hash -r; hash
## STDOUT:
hits    cost    command
0       2       tool
hits    cost    command
2       2       tool
hits    cost    command
## END

#### a PATH directory whose name ends in a double-byte character with "\" as its second byte
# Katakana SO is 83h 5Ch in the local code.
so=$(/usr/bin/printf '%s\203\134' '')
md "$so"
printf '#!/bin/sh\necho found\n' > "$so\tool"
chmod +x "$so\tool"
PATH="/nosuch:$so:$PATH"
tool
hash | grep -c tool
## STDOUT:
found
1
## END

#### hash: a name that is not found
hash nosuchprogram
echo $?
## stdout: 1
## stderr: case.sh: 1: hash: nosuchprogram: not found
## portable

#### command: functions bypassed, -v and -V
echo() { printf 'function\n'; }
echo a
command echo b
command -v echo
command -V echo
unset -f echo
command -v nosuchprogram; echo $?
## STDOUT:
function
b
echo
echo is a function
echo(){
  printf 'function\n'
}
1
## END
## STDERR:
## END

#### alias: the listing reads back, quotes included
alias q="it's %"x%"" r='a=b'
alias > saved
unalias '*'
alias
. ./saved
alias
## STDOUT:
alias q='it'"'"'s "x"'
alias r='a=b'
## END

#### alias and unalias of missing names fail quietly in a script
alias nosuch; echo $?
unalias nosuch; echo $?
## STDOUT:
1
1
## END
## portable

#### cd: CDPATH, its empty element, and the plain name
enable -n mkdir
mkdir -p b/t t2 c/t2
CDPATH=nosuch:b
cd t > "$HOME/out"; sed 's/.*home[\\/]//' "$HOME/out"
pwd | sed 's/.*home[\\/]//'
cd "$HOME"
CDPATH=:c
cd t2; pwd | sed 's/.*home[\\/]//'
cd "$HOME"
CDPATH=c
cd t2 | sed 's/.*home[\\/]//'
## STDOUT:
b\t
b\t
t2
c\t2
## END

#### cd through CDPATH and the dot command through PATH into a directory whose name ends in "\" as a second byte
# Katakana SO is 83h 5Ch in the local code.
so=$(/usr/bin/printf '%s\203\134' '')
md "$so"; md "$so\t"; printf 'echo sourced\n' > "$so\found.rc"
PATH="$so:$PATH"; . found.rc
CDPATH=$so
cd t | iconv -f cp932 -t utf-8 | sed 's/.*home[\\/]//'
## STDOUT:
sourced
ソ\t
## END

#### cd -: back and forth
md one; md two
cd one; cd ../two
cd -; pwd | sed 's/.*[\\/]//'
cd -; pwd | sed 's/.*[\\/]//'
## STDOUT:
one
two
## END

#### cd errors
cd nosuch; echo $?
unset HOME; cd; echo $?
## STDOUT:
1
1
## END
## STDERR:
case.sh: 1: cd: nosuch: bad directory
case.sh: 2: cd: no home directory
## END

#### pushd, popd, dirs
md a; md b
pushd a > /dev/null; pushd ../b > /dev/null
dirs | sed 's/[^ ]*[\\/]//g'
popd > /dev/null; pwd | sed 's/.*[\\/]//'
popd > /dev/null; popd; echo $?
## STDOUT:
b a home
a
1
## END
## stderr: case.sh: 5: popd: directory stack empty

#### the dot command: the current shell, PATH, a missing file
printf 'sourced=yes\necho in $#\n' > inc.rc
mkdir lib; printf 'echo from PATH\n' > lib/found.rc
. ./inc.rc; echo $sourced
. inc.rc a b
PATH=lib; . found.rc
. nosuch.rc; echo $?
## STDOUT:
in 0
yes
in 2
from PATH
1
## END
## stderr: case.sh: 6: .: nosuch.rc: not found

#### a drive change takes the new drive's directory, as cd does
mkdir d/sub
export PWD=unknown
d:; pwd; echo $PWD
cd sub
printenv PWD | sed 's/.*[\\/]/program told /'
c:; pwd | sed 's/.*[\\/]//'; echo $PWD | sed 's/.*[\\/]//'
d:; pwd; cd -; pwd | sed 's/.*[\\/]//'
## drives: C=/;D=d
## STDOUT:
d:\
d:\
program told sub
home
home
d:\sub
home
## END

#### type and command -v give the full path of a name with a path
printf '' > AV.EXE
mkdir sub; cd sub
type ../AV.EXE ..\AV.EXE | sed 's/ c:.*home/ ~/'
command -v ..\AV.EXE | sed 's/c:.*home/~/'
## STDOUT:
../AV.EXE is ~\AV.EXE
..\AV.EXE is ~\AV.EXE
~\AV.EXE
## END

#### the dot command stops at a shell error or a syntax error
printf 'echo one\nnosuchcmd\necho two\n' > error.rc
printf 'echo three\nif then\necho four\n' > syntax.rc
. ./error.rc; echo rc=$?
. ./syntax.rc; echo rc=$?
## STDOUT:
one
rc=1
three
rc=2
## END
## STDERR:
case.sh: 2: nosuchcmd: command not found
case.sh: 2: then: unexpected token
## END

#### a start-up file that probes with command -v and type goes on
printf 'if command -v nosuchpager >/dev/null; then echo found; else echo absent; fi\nfor p in nosuch1 echo; do command -v $p >/dev/null && break; done\necho still $p\n' > env.rc
ENV=$HOME\env.rc; export ENV
echo 'echo main $?' | vezu 2>&1
## STDOUT:
absent
still echo
main 0
## END

#### a start-up file stops at a shell error and echoes the line; the next file runs
printf 'echo env one\nnosuchcmd x\necho env two\n' > env.rc
printf 'echo rc one\nif true; then\n  echo rc never\n' > qv2.rc
ENV=$HOME\env.rc; export ENV
echo 'echo main $?' | vezu 2>&1 | sed 's/c:.*home[\\/]//'
## STDOUT:
env one
env.rc: 2: nosuchcmd: command not found
env.rc:2: nosuchcmd x
rc one
qv2.rc: 3: syntax error: unexpected end of file
qv2.rc:3:   echo rc never
main 0
## END

#### a long failed line of a start-up file is echoed cut, short ones whole
line=x
i=0
while [ $i -lt 12 ]; do line=$line$line; i=$((i+1)); done
printf 'echo one\necho %s )\n' "$line" > env.rc
printf 'echo short )\n' > qv2.rc
ENV=$HOME\env.rc; export ENV
echo 'echo main $?' | vezu 2>&1 | sed 's/c:.*home[\\/]//' |
  awk 'length($0) > 100 { print length($0) " bytes: " substr($0, 1, 16) "..." substr($0, length($0) - 5); next } { print }'
## STDOUT:
one
env.rc: 2: ): unexpected token
173 bytes: env.rc:2: echo x...xxx...
qv2.rc: 1: ): unexpected token
qv2.rc:1: echo short )
main 0
## END

#### command -p searches the host's standard path
PATH=/nonexistent
command -p ls -d .
command -p env | command -p grep -c '^PATH=/nonexistent$'
echo "$PATH"
ls 2>/dev/null
echo $?
## STDOUT:
.
0
/nonexistent
127
## END
