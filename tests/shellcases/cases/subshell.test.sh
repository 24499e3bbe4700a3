# Subshells and command substitutions run with subshell scope.

#### variables come back after a subshell
x=1
(x=2; y=3; echo in $x $y)
echo out $x ${y-unset}
## STDOUT:
in 2 3
out 1 unset
## END
## portable

#### exit inside a subshell ends only it
(exit 5)
echo $?
(echo a; exit 2; echo no)
echo $?
## STDOUT:
5
a
2
## END
## portable

#### the directory comes back after a subshell
mkdir sub
here=$(pwd)
(cd sub; pwd > ../inner)
[ "$(pwd)" = "$here" ] && echo same
## stdout: same
## portable

#### handles redirected by exec inside a subshell come back
(exec >inner; echo in)
echo out
(exec 3>three; echo by-three >&3)
echo after >&3
exec 4>four
(exec 4>&-; echo closed >&4)
echo by-four >&4
echo ---; cat inner three four
## STDOUT:
out
after
closed
---
in
by-three
by-four
## END

#### functions and options defined inside come back
(f() { echo inner; }; set -f)
f
echo $?
echo /*bin* | grep -c bin
## STDOUT:
127
1
## END
## portable

#### command substitution forms and status
a=$(echo one; echo two)
echo "$a"
echo `echo back` $(echo $(echo nested))
x=$(exit 3)
echo $?
## STDOUT:
one
two
back nested
3
## END
## portable

#### exit inside a command substitution
echo "[$(echo in; exit 4; echo no)]" $?
echo after
## STDOUT:
[in] 4
after
## END

#### assignments inside a command substitution stay there
v=old
echo $(v=new; echo $v) $v
## stdout: new old
## portable

#### exec of a program inside a subshell scope ends only that scope
(exec printf 'sub\n'; echo no)
echo "after $?"
x=$(exec printf cs; echo no)
echo "x=$x"
printf 'b\na\n' | (exec sort)
(exec false)
echo "status $?"
## STDOUT:
sub
after 0
x=cs
a
b
status 1
## END
## portable
