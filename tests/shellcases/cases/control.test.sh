# Lists, control structures, loops and their levels, functions.

#### and-or lists
false && echo a || echo b
true && echo c
false || false && echo d
echo $?
## STDOUT:
b
c
1
## END
## portable

#### negation
! true; echo $?
! false; echo $?
## STDOUT:
1
0
## END
## portable

#### if, elif, else
for x in 1 2 3; do
  if [ $x = 1 ]; then echo one
  elif [ $x = 2 ]; then echo two
  else echo other; fi
done
## STDOUT:
one
two
other
## END
## portable

#### while and until with arithmetic
i=0
while [ $i -lt 3 ]; do echo $i; i=$((i + 1)); done
until [ $i -eq 0 ]; do i=$((i - 1)); done
echo end $i
## STDOUT:
0
1
2
end 0
## END
## portable

#### case with patterns and alternatives
for w in apple Banana cherry x.c; do
  case $w in
    a*) echo "$w: a";;
    b*|c*) echo "$w: b or c";;
    *.c) echo "$w: source";;
  esac
done
## STDOUT:
apple: a
Banana: b or c
cherry: b or c
x.c: source
## END

#### break and continue with levels
for i in 1 2 3; do
  for j in a b c; do
    [ $j = b ] && continue 2
    [ $i = 3 ] && break 2
    echo $i$j
  done
done
echo done
## STDOUT:
1a
2a
done
## END
## portable

#### break larger than the loop depth leaves every loop
for i in 1 2; do for j in 1 2; do break 5; done; echo no; done; echo out
## stdout: out
## portable

#### functions, positional parameters and return
f() { echo "$# $1 $2"; return 3; }
f a 'b c'
echo $?
set -- x y
f
echo $1
## STDOUT:
2 a b c
3
0  
x
## END
## portable

#### function names are case-insensitive
Greet() { echo hello; }
GREET
greet
## STDOUT:
hello
hello
## END

#### deep but finite recursion runs to its end
f() { if [ $1 -gt 0 ]; then f $(($1 - 1)); else echo bottom; fi; }
f 500
## stdout: bottom
## portable

#### endless recursion is an error, not a crash
f() { f; }
f
echo not reached
## STDOUT:
## END
## stderr: f: Not enough core
## status: 1

#### endless recursion through eval, "." and substitutions
echo 'g' > again.rc
g() { . ./again.rc; }
h() { x=$(h); }
e() { eval e; }
(g) 2>/dev/null
echo "g $?"
(e) 2>/dev/null
echo "e $?"
h 2>/dev/null
echo "h $?"
## STDOUT:
g 1
e 1
h 1
## END

#### statements nest up to a fixed depth; deeper is a syntax error, not a crash
# A file of N copies of an opener, "echo in", N copies of the closer.
nest() {
    python3 -c 'import sys; o, s, n = sys.argv[1], sys.argv[2], int(sys.argv[3]); print(o * n + "echo in\n" + s * n)' "$1" "$2" $3 > nested.sh
    vezu nested.sh 2>&1
    echo "status $?"
}
nest '(' ')' 1000
nest '{ ' '}; ' 1000
nest '(' ')' 1001
nest '(' ')' 50000
nest '{ ' '}; ' 100000
nest 'if true; then ' 'fi; ' 100000
nest 'while true; do ' 'break; done; ' 100000
nest 'until false; do ' 'break; done; ' 100000
## STDOUT:
in
status 0
in
status 0
nested.sh: 1: (: unexpected token
status 2
nested.sh: 1: (: unexpected token
status 2
nested.sh: 1: {: unexpected token
status 2
nested.sh: 1: if: unexpected token
status 2
nested.sh: 1: while: unexpected token
status 2
nested.sh: 1: until: unexpected token
status 2
## END

#### return outside a function ends the script
echo before
return
echo after
## STDOUT:
before
## END
## status: 1

#### a failure left of && does not end an errexit shell
set -e
false && true
echo after
false || true
echo again
false
echo never
## STDOUT:
after
again
## END
## status: 1
## portable

#### errexit is off left of || even inside a subshell
set -e
(false; echo no) || echo caught
echo end
## STDOUT:
no
end
## END
## portable

#### nounset
set -u
echo ${unset_var-default}
echo $unset_var
echo never
## STDOUT:
default
## END
## status: 1

#### arithmetic has the conditional operator
n=7
echo $((n > 5 ? n * 2 : 0)) $((0 ? 1 : 2 ? 3 : 4)) $((n ? (m = 1) : (m = 2))) $m
## stdout: 14 3 1 1
## portable
