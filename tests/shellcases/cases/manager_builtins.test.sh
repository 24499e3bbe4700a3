# The file manager's built-in commands in the shell: the launcher, archiver
# and key binding tables, their printed forms, and the error texts.

#### launch: the argument errors, each naming the word at fault
launch
launch .x cmd fmt 2 3 4
launch .x cmd -f a fmt
launch .x -f a
launch .x -
launch .x cmd -q
launch .x cmd -f
launch .x cmd -t two
launch .x cmd -ttwo
launch .x cmd fmt 1 x
launch .x cmd -b 256
launch .zip
echo status $?
printlaunch .x
printlaunch a b
## status: 255
## STDOUT:
status 255
## END
## STDERR:
launch: Too few or many arguments.
launch: Too few or many arguments.
launch: Too few or many arguments.
launch: Too few or many arguments.
launch: Too few or many arguments.
launch: -q: Unknown option.
launch: -f: No argument is specified.
launch: two: Syntax error.
launch: two: Syntax error.
launch: x: Syntax error.
launch: 256: Out of limits.
launch: .zip: No such entry.
printlaunch: .x: No such entry.
printlaunch: Too few or many arguments.
## END

#### launch: rows added, replaced in place and removed
launch .zip 'unzip -l %S'
printlaunch zip
launch .zip
launch .zip
launch .lzh
printlaunch lzh
launch /.TAR 'tar tf %S' -t2 -- -b 1 -f '%a %*f'
launch .tar 'x' -b 1 '%f'
printlaunch | head -1
printlaunch .tar
printlaunch tar
Launch .c 'cc %C' -i x -e y -
PRINTLAUNCH .c
## STDOUT:
launch .zip	"unzip -l %S"
launch /.TAR	"tar tf %S"	-f "%a %*f"	-t 2 -b 1
launch /.TAR	"tar tf %S"	-f "%a %*f"	-t 2 -b 1
launch .c	"cc %C" %
	-i x %
	-e y
## END
## STDERR:
launch: .zip: No such entry.
printlaunch: lzh: No such entry.
launch: Too few or many arguments.
printlaunch: tar: No such entry.
## END

#### launch: the positional format and skip counts, and a lone bottom count
launch .a 'x %S' '%f' 3
launch .b 'x %S' -b 5
launch .c 'x %S' -f '%f' -f '%s %f' -b 5
printlaunch .a; printlaunch .b; printlaunch .c
## STDOUT:
launch .a	"x %S"	-f "%f"	-t 3
launch .b	"x %S"	-b 5
launch .c	"x %S"	-f "%f" %
	-f "%s %f" %
	-b 5
## END

#### arch: the argument count, absent commands and removal
arch
arch .a b c d
arch .zip '' 'unzip %S %TA'
printarch zip
arch .zip
arch .zip ''
arch .tgz 'tar czf %C -- %T'
printarch .tgz
printarch .tgz x
## status: 255
## STDOUT:
arch .zip	""	"unzip %S %TA"
arch .tgz	"tar czf %C -- %T"
## END
## STDERR:
arch: Too few or many arguments.
arch: Too few or many arguments.
arch: .zip: No such entry.
printarch: Too few or many arguments.
## END

#### bind: the argument errors
bind
bind A B C D E
bind ESC QUIT_SYSTEM
bind F21 QUIT_SYSTEM
bind ^ab QUIT_SYSTEM
bind A COPY_FILE ':Copy'
bind F1 COPY_FILE MOVE_FILE ':Copy' x
bind F1 COPY_FILE MOVE_FILE x
bind F1
bind F1
echo status $?
printbind ^ab
printbind F1
printbind a b
## status: 255
## STDOUT:
status 255
## END
## STDERR:
bind: Too few or many arguments.
bind: Too few or many arguments.
bind: ESC: Syntax error.
bind: F21: Syntax error.
bind: ^ab: Syntax error.
bind: :Copy: Syntax error.
bind: Too few or many arguments.
bind: x: Syntax error.
bind: F1: No such entry.
printbind: ^ab: Syntax error.
printbind: F1: No such entry.
printbind: Too few or many arguments.
## END

#### bind: internal commands by name in any case, command lines, descriptions
bind ^X 'echo %C'
printbind ^X
bind F1 copy_file Move_File ':Copy it'
printbind F1
bind '*' 'ls "$HOME"' IN_DIR
printbind '*'
bind \e QUIT_SYSTEM
bind \101 NO_OPERATION
printbind A
bind @q QUIT_SYSTEM
printbind @Q
# Lines given up by one binding are taken by the next; each keeps its own.
bind ^X MARK_FILE
bind k '' 'echo for directories'
bind ^Y 'one' 'two'
printbind k; printbind ^Y
## STDOUT:
bind ^X	"echo %C"
bind F1	COPY_FILE	MOVE_FILE	":Copy it"
bind "*"	"ls %"%$HOME%""	IN_DIR
bind A	NO_OPERATION
bind @q	QUIT_SYSTEM
bind k	""	"echo for directories"
bind ^Y	one	two
## END
## STDERR:
bind: \e: Syntax error.
## END

#### printed definitions read back to the same tables
launch .zip 'unzip -l %S' -f '%a %s "%f"' -i 'Archive: *' -e '*error*' -t 3 -b 2
launch /.LZH 'lha l %S' x 1
launch '.$(id)' 'echo it'"'"'s %C'
arch .zip '' 'unzip %S %TA'
arch '/.X=~' 'pack %C %T'
arch '**.bak' 'pack %C %T'
arch '/*' 'pack %C %T'
bind '*' 'echo "$HOME" `id` %C'
bind '%' MARK_FILE
bind '~' 'a=b' copy_file
bind '"' "'"
bind '^@' 'echo 100%'
bind F3 COPY_FILE MOVE_FILE ':Copy it'
bind '\b' ''
bind @a 'echo %%C %T'
printlaunch > before; printarch >> before; printbind >> before
while read command word rest; do
  case $command in launch|arch|bind) eval "$command $word";; esac
done < before
printlaunch; printarch; printbind
. ./before
printlaunch > after; printarch >> after; printbind >> after
cmp before after && echo same
printlaunch '.$(id)'; printbind '~'
## STDOUT:
same
launch ".%$(id)"	"echo it's %C"
bind "~"	"a=b"	COPY_FILE
## END

#### checkid: the digests md5sum gives, and a file it cannot read
printf '' > empty
printf 'abc' > 'a b'
i=0; while [ $i -lt 200 ]; do echo line $i; i=$((i + 1)); done > long
checkid empty 'a b' missing long > ours
echo status $?
md5sum --tag empty 'a b' long > theirs
cmp ours theirs && echo same
## STDOUT:
status 255
same
## END
## STDERR:
checkid: missing: No such file or directory.
## END

#### checkid without arguments: the program's own file
checkid > ours
md5sum ~QV\vezu > theirs
case "$(cat ours)" in "MD5 ("*"vezu) = "*) echo named;; esac
set -- $(cat ours); ours=$4
set -- $(cat theirs); [ "$ours" = "$1" ] && echo same
## STDOUT:
named
same
## END

#### the commands that need the screen refuse a dumb terminal
TERM=dumb readline 'name? '
echo $?
TERM=dumb yesno 'sure?'
echo $?
## STDOUT:
255
255
## END
## STDERR:
readline: Cannot execute on dumb term.
yesno: Cannot execute on dumb term.
## END

#### evalmacro: the words joined and run as a template; the status is always 0
evalmacro
echo $?
evalmacro echo 'one  two' '100%%' %N
evalmacro false
echo $?
## STDOUT:
0
one two 100%
0
## END
