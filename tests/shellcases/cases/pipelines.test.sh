# Pipelines: programs run at the same time over real pipes, the stages in
# the shell run in it, in order.

#### an endless producer ends when its reader does
set -e
yes | head -1
yes | cat | head -c 3
s=$?
echo
echo status=$s
## STDOUT:
y
y
y
status=0
## END
## portable

#### an endless producer in the shell ends when its reader does
set -e
while :; do echo y; done | head -2
i=0
while :; do i=$((i + 1)); echo $i; done | sed 3q
echo reached
## STDOUT:
y
y
1
2
3
reached
## END
## portable

#### a consumer in the shell that stops early ends the producer
yes | while read l; do echo "got $l"; break; done
seq 1 100000 | { read first; echo first=$first; }
echo after
## STDOUT:
got y
first=1
after
## END
## portable

#### a gigabyte through three stages stores nothing and keeps the shell small
head -c 1000000000 /dev/zero | cat | { find "$TMPDIR" -type f | wc -l; wc -c; }
awk '/VmHWM/ { print ($2 < 200000) ? "small" : "grew " $2 }' /proc/$$/status
## STDOUT:
0
1000000000
small
## END

#### stages in the shell keep their order and their variables
echo x | read v
echo v=$v
printf 'a\nb\n' | while read l; do echo "<$l>"; done | tr a-z A-Z | { read one; read two; echo $one$two; }
echo one | { read a; echo "$a two"; } | { read b; echo "$b three"; }
## STDOUT:
v=x
<A><B>
one two three
## END

#### the file between two stages in the shell is removed
echo a | { read x; find "$TMPDIR" -type f | wc -l; }
find "$TMPDIR" -type f | wc -l
## STDOUT:
1
0
## END

#### a pipeline's status is its last stage's, with redirections on each
f() { return 3; }
echo a | f
echo $?
echo b 2>/dev/null | f | cat
echo $?
nosuchprogram 2>/dev/null | cat
echo $?
echo c | nosuchprogram 2>/dev/null
echo $?
! echo d | grep -q e
echo $?
## STDOUT:
3
0
0
127
0
## END
## portable

#### a script in the middle of a pipeline runs as a program
printf 'while read l; do echo "[$l]"; done\n' > filter
chmod +x filter
printf '1\n2\n' | ./filter | cat
## STDOUT:
[1]
[2]
## END
## portable

#### the interrupt key in the middle of a pipeline stops the script
printf 'yes | cat | cat > /dev/null\necho never\n' > inner
timeout -s INT --preserve-status 1 vezu inner
echo status=$?
printf 'yes | while read l; do :; done\necho never\n' > inner
timeout -s INT --preserve-status 1 vezu inner
echo status=$?
## STDOUT:
status=130
status=130
## END

#### a pipeline inside a stage in the shell leaves the outer one's writes failing
f() { yes | head -1; while :; do echo z; done; }
f | head -3
echo ok
## STDOUT:
y
z
z
ok
## END
## portable

#### xtrace shows a pipeline's stages in their order
set -x
echo q | tr q r | cat
## stdout: r
## STDERR:
+ echo q
+ tr q r
+ cat
## END
