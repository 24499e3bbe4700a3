# getopts over parameters and words; read with IFS; trap on exit.

#### getopts: letters, arguments, the end
set -- -a -bfoo -b bar -ca rest
while getopts ab:c o; do echo "$o ${OPTARG-}"; done
echo "end $o $OPTIND"
shift $((OPTIND - 1)); echo "$@"
## STDOUT:
a 
b foo
b bar
c 
a 
end ? 6
rest
## END
## portable

#### getopts: "--" ends the options and is skipped
set -- -a -- -b
while getopts ab o; do echo $o; done
echo $OPTIND
## STDOUT:
a
3
## END
## portable

#### getopts: a lone "-" is an argument
set -- -a - -b
while getopts ab o; do echo $o; done
echo $OPTIND
## STDOUT:
a
2
## END
## portable

#### getopts: silent mode
set -- -x -b
while getopts :ab: o; do echo "$o $OPTARG"; done
## STDOUT:
? x
: b
## END
## portable

#### getopts: reports in normal mode
set -- -x -b
while getopts ab: o; do echo "$o ${OPTARG-unset}"; done
## STDOUT:
? unset
? unset
## END
## STDERR:
case.sh: 2: getopts: x: bad option(s)
case.sh: 2: getopts: b: missing argument
## END
## portable

#### getopts: words given after the name, and OPTIND=1 starting again
getopts a: o -a one; echo "$o $OPTARG $OPTIND"
OPTIND=1
getopts a: o -a two; echo "$o $OPTARG $OPTIND"
## STDOUT:
a one 3
a two 3
## END
## portable

#### getopts: too few words
getopts ab
echo $?
## stdout: 1
## stderr: case.sh: 1: getopts: missing argument

#### read: fields and the rest of the line
printf 'a b  c d\n' | { read x y; echo "[$x][$y]"; }
printf '  lead  trail  \n' | { read x y z; echo "[$x][$y][$z]"; }
printf 'x:y::z\n' | { IFS=: read a b c d; echo "[$a][$b][$c][$d]"; }
## STDOUT:
[a][b  c d]
[lead][trail][]
[x][y][][z]
## END
## portable

#### read: the end of the input
printf 'one\ntwo' > f
{ read a; echo $? $a; read b; echo $? $b; read c; echo $? "[$c]"; } < f
## STDOUT:
0 one
1 two
1 []
## END
## portable

#### read: a loop over a file, CR LF lines
printf 'one\r\ntwo\r\n' > f
while read line; do echo "<$line>"; done < f
## STDOUT:
<one>
<two>
## END

#### read -r: backslashes stay as they are
printf 'a\\b c\n' > f
while IFS= read -r line; do echo "<$line>"; done < f
## STDOUT:
<a\b c>
## END

#### read: a bad name
read 1x < /dev/null
echo $?
## stdout: 1
## stderr: case.sh: 1: read: 1x: is not an identifier

#### trap on exit, listed and reset
trap 'echo bye' 0
trap 'echo int' 2
trap
trap 2
trap
echo main
## STDOUT:
trap -- 'echo bye' EXIT
trap -- 'echo int' INT
trap -- 'echo bye' EXIT
main
bye
## END
## portable

#### the exit trap sees the exit status and may change it
trap 'echo "exiting $?"; exit 9' 0
exit 4
## stdout: exiting 4
## status: 9
## portable

#### trap: a signal with no trap is refused
trap 'echo x' 99
echo not reached
## stderr: case.sh: 1: trap: 99: bad trap
## status: 1

#### trap 16 resets a signal that cannot be trapped
trap 16
## stderr: case.sh: 1: trap: 16: bad trap
## status: 1
