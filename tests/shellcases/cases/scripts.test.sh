# What real scripts lean on: errexit where it applies and only there,
# return and break through what they leave, exits inside the exit trap,
# write errors, scripts run as commands.

#### errexit does not apply inside a condition, however deep
set -e
f() { false; echo in-func; }
if f; then echo then; fi
while { false; }; do :; done
if ( false; echo in-sub ); then echo sub; fi
f && echo and
! f
g() { false; echo g; }
until g; do break; done
echo reached
## STDOUT:
in-func
then
in-sub
sub
in-func
and
in-func
g
reached
## END
## portable

#### errexit in a pipeline stage stops the stage, its output kept
set -e
{ echo one; false; echo two; } | cat
echo reached
echo x | { false; echo never; }
echo never
## STDOUT:
one
reached
## END
## status: 1
## portable

#### errexit ends the script at a compound command's failed redirection
set -e
{ cat; } < missing
echo never
## STDOUT:
## END
## status: 1

#### errexit ends the script at a loop's failed redirection
set -e
while read l; do :; done < missing
echo never
## STDOUT:
## END
## status: 1

#### exit inside a subshell or substitution of the exit trap ends only that
trap 'x=$(echo hi; exit 3); echo "after x=$x $?"; (exit 4); echo sub=$?' 0
false
## STDOUT:
after x=hi 3
sub=4
## END
## status: 1
## portable

#### return keeps its status through a negation and a loop's condition
k() { ! return 6; }
k; echo $?
h() { while return 5; do :; done; }
h; echo $?
u() { until return 4; do :; done; echo no; }
u; echo $?
c() { if return 7; then echo no; fi; }
c; echo $?
## STDOUT:
6
5
4
7
## END
## portable

#### break and continue inside a subshell of a loop
for i in 1 2; do ( continue; echo no ); echo $i; done
for i in 1 2; do ( break; echo no ); echo $i; done
## STDOUT:
1
2
1
2
## END
## portable

#### a built-in whose output cannot be written fails with the system's text
echo hi >/dev/full
echo $?
for c in pwd set 'type echo' 'alias a=b; alias' 'trap : 14; trap' 'export V=1; export'; do
  eval "$c" >/dev/full 2>/dev/null
  echo $?
done
## STDOUT:
1
1
1
1
1
1
1
## END
## stderr: echo: No space left on device
## portable

#### a line of many buffers that cannot be written fails the same way
s=xxxxxxxxxx; s=$s$s$s$s$s$s$s$s$s$s; s=$s$s$s$s$s$s$s$s$s$s; s=$s$s$s$s$s$s$s$s$s$s
echo $s $s >/dev/full
echo $?
echo $s $s | wc -c
## STDOUT:
1
20002
## END
## stderr: echo: No space left on device
## portable

#### a script without an interpreter line runs as a new shell
printf 'echo "y=[$y] z=[$z] 0=$0 1=$1"\nexit 4\n' > child
chmod +x child
y=secret
export z=exported
./child arg
echo status=$?
## STDOUT:
y=[] z=[exported] 0=./child 1=arg
status=4
## END
## portable

#### an arithmetic error in a redirection's target ends the script
echo hi > f$((1/0)).txt
echo never
## STDOUT:
## END
## status: 1

#### empty quotes after a blank-only expansion are an argument
space=' '
set -- 1 $space"" 2
echo $#
set -- ""$space""
echo $#
set -- $space
echo $#
## STDOUT:
3
2
0
## END
## portable

#### a script's own input stays its own whatever handle its commands take
exec 3>out
echo a >&3
exec 3>&-
exec 4<out 5>&1 6<&0 7>more 8>&7 9>&7
read line <&4
echo "read $line"
exec 4<&- 5>&- 7>&- 8>&- 9>&-
printf 'exec 3>inner\necho b >&3\nexec 3>&-\necho inner done\n' > sourced
. ./sourced
cat inner
echo end
## STDOUT:
read a
inner done
b
end
## END
## portable

#### a redirection onto the handle a script is read from moves the script's out of its way
exec 10>ten 11>eleven
echo a >&10
echo b >&11
exec 10>&- 11>&-
cat ten eleven
printf 'exec 12>twelve\necho c >&12\nexec 12>&-\necho inner done\n' > sourced
. ./sourced
cat twelve
echo end
## STDOUT:
a
b
inner done
c
end
## END

#### lines of a sourced file across long lines, CRLF endings and a last line without its newline
v=x; while [ ${#v} -lt 30000 ]; do v=$v$v; done
{ i=0; while [ $i -lt 6000 ]; do echo "n=$i"; i=$((i+1)); done
  printf 'w=%s; echo ${#w} $n\n' "$v"
  printf 'echo crlf\r\n'
  printf 'cat <<X\nin here\nX\necho last'
} > long.sh
. ./long.sh
echo end $n
## STDOUT:
32768 5999
crlf
in here
last
end 5999
## END

#### here-documents with and without expansions across the read-ahead block
{ echo 'x=val'; echo 'cat <<END'
  i=0; while [ $i -lt 3000 ]; do echo 'line '$i' $x and a plain tail of text, long enough to fill'; i=$((i+1)); done
  echo 'split %'
  echo 'here'
  echo END
  echo 'cat <<END'
  i=0; while [ $i -lt 3000 ]; do echo 'plain '$i' with '"'quotes'"' "and" ~ to keep'; i=$((i+1)); done
  echo END
} > doc.sh
. ./doc.sh > out
wc -l < out
grep -c 'line .* val and a plain' out
sed -n '1p;3000p;3001p;3002p;6001p' out
## STDOUT:
6001
3000
line 0 val and a plain tail of text, long enough to fill
line 2999 val and a plain tail of text, long enough to fill
split here
plain 0 with 'quotes' "and" ~ to keep
plain 2999 with 'quotes' "and" ~ to keep
## END

#### a script that adds lines to its own end runs them
echo 'echo added' >> case.sh
echo first
## STDOUT:
first
added
## END
## portable
