# Redirections, here-documents and emulated pipelines.

#### output, append, input
echo one > f
echo two >> f
cat < f
## STDOUT:
one
two
## END
## portable

#### duplicating and closing handles
echo to-err 2> e 1>&2
cat e
{ echo out; echo err >&2; } > both 2>&1
cat both
echo gone >&-
echo still
## STDOUT:
to-err
out
err
still
## END
## STDERR:
echo: Bad file number
## END
## portable

#### noclobber and the override
set -C
echo a > c
echo b > c
echo status $?
echo c >| c
cat c
## STDOUT:
status 1
c
## END
## STDERR:
echo: c: File exists
## END

#### redirection of a compound command
for i in 1 2 3; do echo $i; done > loop
while read line; do echo "got $line"; done < loop
## STDOUT:
got 1
got 2
got 3
## END
## portable

#### here-documents, expanded and literal
name=world
cat <<END
hello $name %$name
END
cat <<'END'
hello $name
END
cat <<-END
	tabs go
	END
## STDOUT:
hello world $name
hello $name
tabs go
## END
## portable

#### a pipeline's output and status
echo first | cat | cat
printf 'b\na\n' | sort
echo x | false
echo $?
## STDOUT:
first
a
b
1
## END
## portable

#### a pipeline feeding a loop and a function
f() { while read l; do echo "<$l>"; done; }
echo 1 > in; echo 2 >> in
cat in | f
## STDOUT:
<1>
<2>
## END
## portable

#### a failed redirection does not run the command
cat < missing-file
echo $?
echo ran < missing-file
echo $?
echo x > no/such/dir/file
echo $?
## STDOUT:
1
1
1
## END
## STDERR:
cat: missing-file: No such file or directory
echo: missing-file: No such file or directory
echo: no/such/dir/file: No such file or directory
## END

#### handles from 10 up named by a command leave the shell's saved ones alone
# The shell keeps what a redirection replaced, and a pipeline stage's
# handles, at 10 and above; a command that takes those numbers for itself
# must not redirect what comes back afterwards.
exec 3>a
{ exec 10>x 11>x 12>x 13>x; } 3>c
echo out >&3
{ echo up; exec 10>x 11>x 12>x 13>x; echo down; } | cat
{ echo piped >&3; exec 10>x 11>x 12>x 13>x; } | cat
echo last >&3
echo stdout
exec 3>&-
cat a
## STDOUT:
up
down
stdout
out
piped
last
## END

#### a handle a saved copy was moved off is closed for the command, and after it
# Whatever the shell itself keeps at those numbers may take the probes; the
# file behind the saved copy never does.
cat > t.sh <<'END'
exec 3>a
{ : 10>x 11>x 12>x 13>x 14>x 15>x 16>x 17>x 18>x 19>x
  for n in 10 11 12 13 14 15 16 17 18 19; do echo probe >&$n; done 2>/dev/null; } 3>c
echo out >&3
END
vezu t.sh | grep -v probe
cat a
## STDOUT:
out
## END

#### a redirection of a handle that was closed leaves it closed afterwards
: 3>f
echo after >&3
echo ---
cat f
echo end
## STDOUT:
after
---
end
## END
