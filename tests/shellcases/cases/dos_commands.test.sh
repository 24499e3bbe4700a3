# The system command set: dir, copy, del, ren, md, rd, cls, dtype.
# Listings run on a fixture with fixed times and sizes; the directory
# heading and the free space are cut, as they name the machine's disk.

#### dir: normal, four-digit years, wide and bare formats
md w; cd w
printf 'hello\n' > a.txt; printf 'bb\n' > b.txt; printf x > noext; md sub
truncate -s 1234567 'Report 2023.docx'
touch -d '2024-03-05 14:07' a.txt sub noext
touch -d '2023-12-31 23:59' b.txt 'Report 2023.docx'
touch -d '2022-01-01 00:00' . ..
cut() { sed 's/ Directory of .*/ Directory of X/; s/^\( *[0-9]* dir(s) \).* free$/\1free/'; }
dir /on | cut
dir /4 /on *.txt | cut
dir /w /on | cut
dir /b /oen
## STDOUT:

 Directory of X

.              <DIR>        22-01-01   0:00 .
..             <DIR>        22-01-01   0:00 ..
A        TXT             6  24-03-05  14:07 a.txt
B        TXT             3  23-12-31  23:59 b.txt
NOEXT                    1  24-03-05  14:07 noext
REPORT 2023 DOCX     1,234,567  23-12-31  23:59 Report 2023.docx
SUB            <DIR>        24-03-05  14:07 sub
         4 file(s)      1,234,577 bytes
         3 dir(s) free

 Directory of X

A        TXT             6  2024-03-05  14:07 a.txt
B        TXT             3  2023-12-31  23:59 b.txt
         2 file(s)              9 bytes
         0 dir(s) free

 Directory of X

[.]         	[..]        	A.TXT       	B.TXT       	NOEXT       
REPORT 2.DOC	[SUB]       	
         4 file(s)      1,234,577 bytes
         3 dir(s) free
noext
sub
Report 2023.docx
a.txt
b.txt
## END

#### dir: sort orders, the attribute filter, lower case
md w; cd w
printf 'hello\n' > a.txt; printf 'bb\n' > b.txt; printf x > noext; md sub; : > hidden
chmod u-r hidden
touch -d '2024-03-05 14:07' a.txt; touch -d '2023-12-31 23:59' b.txt; touch -d '2025-01-01 00:00' noext
echo "size:"; dir /b /os
echo "reversed date:"; dir /b /o-d /a-d
echo "directories first:"; dir /b /ogn
echo "directories only:"; dir /b /ad /on
echo "everything:"; dir /b /a /on
echo "hidden only:"; dir /b /ah
dir /l /on *.txt | grep TXT
dir /l /on *.txt | grep txt
## STDOUT:
size:
sub
noext
b.txt
a.txt
reversed date:
hidden
noext
a.txt
b.txt
directories first:
sub
a.txt
b.txt
noext
directories only:
sub
everything:
a.txt
b.txt
hidden
noext
sub
hidden only:
hidden
a        txt             6  24-03-05  14:07 a.txt
b        txt             3  23-12-31  23:59 b.txt
## END

#### dir: switch words, negated forms and their errors
md w; cd w
printf 'hello\n' > a.txt
dir /w /-w a.txt | grep -c '^A        TXT'
dir /b /-b a.txt | grep -c '^A        TXT'
dir /w /-b a.txt | grep -c 'A.TXT  '
dir /s /-s /b /on
dir /o /-o /b a.txt
for s in /ox /o- /--w /wx /-ox /a-z /x /; do dir $s; echo "status $?"; done
dir a.txt b.txt; echo "status $?"
## STDOUT:
1
1
1
a.txt
a.txt
status 1
status 1
status 1
status 1
status 1
status 1
status 1
status 1
status 1
## END
## STDERR:
/ox
Invalid switch
/o-
Invalid switch
/--w
Invalid switch
/wx
Invalid switch
/-ox
Invalid switch
/a-z
Invalid switch
/x
Invalid switch
/
Invalid switch
b.txt
Too many parameters
## END

#### dir: default switches from DIRCMD, and their errors
printf 'hello\n' > a.txt
DIRCMD='/b /z /w' dir a.txt
echo "status $?"
DIRCMD='/b nonsense' dir a.txt
DIRCMD='/w' dir /-w /b a.txt
## STDOUT:
a.txt
status 0
a.txt
a.txt
## END
## STDERR:
/z
Invalid switch
(Error occurred in environment variable)

nonsense
Too many parameters
(Error occurred in environment variable)

## END

#### dir: nothing found, a missing directory, "*.*" names without a dot
md w; cd w
printf x > noext; printf y > with.dot; md sub
dir *.txt > out; dir /b out
grep -c '^File not found$' out; grep -c '^                  .* free$' out; echo y | del out > /dev/null
dir nosuch\*.*; echo "status $?"
dir /b /on *.*
dir /b /on /a-d *.*
## STDOUT:
out
1
1

status 1
noext
sub
with.dot
noext
with.dot
## END
## STDERR:
nosuch
No such file or directory
## END

#### dir: sizes and totals beyond 32 bits
md w; cd w
truncate -s 5G huge.bin; truncate -s 3G more.bin; touch -d '2021-06-07 08:09' *.bin
dir /on | grep -e BIN -e 'file(s)'
## STDOUT:
HUGE     BIN 5,368,709,120  21-06-07   8:09 huge.bin
MORE     BIN 3,221,225,472  21-06-07   8:09 more.bin
         2 file(s)       8,192.00 MB
## END

#### dir /s: subdirectories, never through a link, never in a loop
md tree; md tree\one; md tree\one\two; printf 1 > tree\one\f1.txt; printf 22 > tree\one\two\f2.txt
ln -s .. tree/one/two/up; ln -s ../.. tree/one/loop
dir /s /b /on tree | sed 's/.*[\\]tree/tree/'
dir /s /on tree\*.txt | sed -n 's/.*\(Directory of\).*[\\]\(tree.*\)/\1 \2/p; /file(s)/p; /Total/p'
## STDOUT:
tree\one
tree\one\f1.txt
tree\one\loop
tree\one\two
tree\one\two\f2.txt
tree\one\two\up
Directory of tree\one
Directory of tree\one\two
Total files listed:
         2 file(s)              3 bytes
## END

#### dir /s: a directory whose name ends in a double-byte character with "\" as its second byte
# Katakana SO is 83h 5Ch in the local code; the listing is shown in UTF-8.
so=$(/usr/bin/printf '%s\203\134' '')
md tree; md "tree\$so"; md "tree\$so\sub"; printf 1 > "tree\$so\f1.txt"; printf 22 > "tree\$so\sub\f2.txt"
dir /s /b /on tree | sed 's/.*[\\]tree/tree/' | iconv -f cp932 -t utf-8
dir /s /on tree\*.txt | sed -n 's/.*\(Directory of\).*[\\]\(tree.*\)/\1 \2/p; /file(s)/p' | iconv -f cp932 -t utf-8
## STDOUT:
tree\ソ
tree\ソ\f1.txt
tree\ソ\sub
tree\ソ\sub\f2.txt
Directory of tree\ソ
Directory of tree\ソ\sub
         2 file(s)              3 bytes
## END

#### copy: a target whose name ends in a double-byte character with "\" as its second byte
# Katakana SO and the kanji HYOU are 83h 5Ch and 95h 5Ch in the local code.
so=$(/usr/bin/printf '%s\203\134' ''); hyou=$(/usr/bin/printf '%s\225\134' '')
printf 'data\n' > a.txt; md "$hyou"
copy a.txt "$so" >/dev/null; copy a.txt "$hyou" >/dev/null
dtype "$so"; dtype "$hyou\a.txt"
dir /b /on | iconv -f cp932 -t utf-8
## STDOUT:
data
data
a.txt
case.sh
ソ
表
## END

#### copy: files, counts, into a directory, a wildcard destination
printf 'hello\n' > a.txt; printf 'bb\n' > b.txt; md out
touch -d '2024-03-05 14:07' a.txt
copy a.txt c.txt
copy *.txt out
copy out\*.txt *.bak
dir /b /on *.bak
cmp a.txt c.txt && cmp b.txt out\b.txt && echo same
dir /on c.txt | grep C
copy nosuch.txt out; echo "status $?"
## STDOUT:
        1 file(s) copied
a.txt
b.txt
c.txt
        3 file(s) copied
out\a.txt
out\b.txt
out\c.txt
        3 file(s) copied
a.bak
b.bak
c.bak
same
C        TXT             6  24-03-05  14:07 c.txt
        0 file(s) copied
status 1
## END
## STDERR:
nosuch.txt
File not found
## END

#### copy: concatenation in ASCII mode, the "+" word rules
printf 'one\n' > a; printf 'two\32tail' > b; printf 'three\n' > c
copy a+b all
od -An -c all
copy a+ b+c joined
od -An -c joined
copy a +b plus
cmp all plus && echo "same as a+b"
copy /b a+b raw
od -An -c raw
copy a+nosuch+c skipped
od -An -c skipped
copy a+; echo "status $?"
## STDOUT:
a
b
        1 file(s) copied
   o   n   e  \n   t   w   o 032
a
b
c
        1 file(s) copied
   o   n   e  \n   t   w   o   t   h   r   e   e  \n 032
a
b
        1 file(s) copied
same as a+b
a
b
        1 file(s) copied
   o   n   e  \n   t   w   o 032   t   a   i   l
a
c
        1 file(s) copied
   o   n   e  \n   t   h   r   e   e  \n 032
status 1
## END
## STDERR:
a
File cannot be copied onto itself
## END

#### copy: single files are raw bytes, /A stops at the end-of-file mark
printf 'two\32tail' > b
copy b raw
copy /a b text
od -An -c raw text
## STDOUT:
        1 file(s) copied
        1 file(s) copied
   t   w   o 032   t   a   i   l   t   w   o 032
## END

#### copy: a file is never copied onto itself, whatever the switches say
printf 'precious\n' > a.txt; md sub; ln a.txt link.txt
for form in 'a.txt a.txt' '/y a.txt a.txt' 'a.txt .\a.txt' 'a.txt A.TXT' 'a.txt link.txt' '/y a.txt link.txt' 'a.txt' 'sub\..\a.txt .' 'a.txt sub\..' 'a.txt+link.txt link.txt'; do
    copy $form > /dev/null; echo "$form: $?"
done
echo a | copy /-y *.txt . > /dev/null; echo "after All: $?"
COPYCMD=/y copy a.txt a.txt > /dev/null; echo "COPYCMD=/y: $?"
cat a.txt link.txt
## STDOUT:
a.txt a.txt: 1
/y a.txt a.txt: 1
a.txt .\a.txt: 1
a.txt A.TXT: 1
a.txt link.txt: 1
/y a.txt link.txt: 1
a.txt: 1
sub\..\a.txt .: 1
a.txt sub\..: 1
a.txt+link.txt link.txt: 1
after All: 1
COPYCMD=/y: 1
precious
precious
## END

#### copy: appending to the first source keeps it
printf 'one\n' > a; printf 'two\n' > b
copy a+b a
od -An -c a
## STDOUT:
b
        1 file(s) copied
   o   n   e  \n   t   w   o  \n 032
## END

#### copy: the overwrite question reads the standard input; its end says no
printf new > a.txt; printf new > b.txt; md out; printf old > out\a.txt; printf old > out\b.txt
copy() { command copy "$@" 2>&1 | sed 's/[[:cntrl:]]//g'; }
echo n | copy a.txt out; cat out\a.txt; echo
echo y | copy a.txt out; cat out\a.txt; echo
printf old > out\a.txt
copy b.txt out < /dev/null; cat out\b.txt; echo
echo a | copy '*.txt' out; cat out\a.txt out\b.txt; echo
printf old > out\a.txt
copy /y a.txt out; cat out\a.txt; echo
printf old > out\a.txt
COPYCMD=/y copy /-y a.txt out < /dev/null; cat out\a.txt; echo
## STDOUT:
Overwrite out\a.txt (Yes/No/All)?N
        0 file(s) copied
old
Overwrite out\a.txt (Yes/No/All)?Y
        1 file(s) copied
new
Overwrite out\b.txt (Yes/No/All)?
        0 file(s) copied
old
Overwrite out\a.txt (Yes/No/All)?A
b.txt
        2 file(s) copied
newnew
        1 file(s) copied
new
Overwrite out\a.txt (Yes/No/All)?
        0 file(s) copied
old
## END

#### copy: switch words and COPYCMD
printf x > a
for s in / /yy1 /-x /-; do copy $s a b; echo "status $?"; done
copy /x /q a b; echo "status $?"
COPYCMD='/y oops'; copy a c; echo "status $?"; unset COPYCMD
copy; echo "status $?"
## STDOUT:
status 1
status 1
status 1
status 1
        1 file(s) copied
status 0
        1 file(s) copied
status 0
status 1
## END
## STDERR:
/
Invalid switch
/yy1
Invalid switch
/-x
Invalid switch
/-
Invalid switch
oops
Too many parameters
(Error occurred in environment variable)

Required parameter missing
## END

#### copy: onto a device, with verification
printf 'text\n' > a
copy a nul
copy /v a b; cmp a b && echo same
## STDOUT:
        1 file(s) copied
        1 file(s) copied
same
## END

#### copy: a failure names the file that failed, the source or the target
printf 'text\n' > a.txt; printf 'more\n' > b.txt; ln -s nowhere gone.txt
for form in 'gone.txt new.txt' 'a.txt+gone.txt cat.txt' 'a.txt \dev\full' 'a.txt+b.txt \dev\full'; do
    copy $form 2>&1 >/dev/null; echo "status $?"
done
## STDOUT:
gone.txt
No such file or directory
status 1
gone.txt
No such file or directory
cat.txt holds the sources appended before the failure:
a.txt
status 1
\dev\full
No space left on device
status 1
\dev\full
No space left on device
status 1
## END

#### del: names, "*.*" with and without dots, directories skipped
md w; cd w
printf x > a.txt; printf x > b.txt; printf x > noext; md sub; printf x > sub\in.txt
del a.txt; dir /b /on
echo ==
echo y | del *.*; dir /b /on
echo ==
dir /b sub
## STDOUT:
b.txt
noext
sub
==
All files in directory will be deleted!
Are you sure (Y/N)?
sub
==
in.txt
## END

#### del: the "*.*" question: no, an empty answer, the end of input, other letters
md w; cd w
printf x > a.txt
printf 'n\n' | del *.* > /dev/null; dir /b
printf '\n' | del * > /dev/null; dir /b
del *.* < /dev/null > /dev/null; dir /b
printf 'maybe\nyes\n' | del *.*
dir /b; echo "status $?"
## STDOUT:
a.txt
a.txt
a.txt
All files in directory will be deleted!
Are you sure (Y/N)?
Are you sure (Y/N)?
status 0
## END

#### del /p: per file, from the standard input
md w; cd w
printf x > a.txt; printf x > b.txt; printf x > c.txt
printf 'y\nxn' | del /p *.txt
dir /b /on
## STDOUT:
a.txt,    Delete (Y/N)?y
b.txt,    Delete (Y/N)?x
b.txt,    Delete (Y/N)?n
c.txt,    Delete (Y/N)?
b.txt
c.txt
## END

#### del: errors
printf x > a.txt
del; echo "status $?"
del a.txt b.txt; echo "status $?"
del /p /p a.txt; echo "status $?"
del /q a.txt; echo "status $?"
del nosuch.*; echo "status $?"
del nosuch\a.txt; echo "status $?"
## STDOUT:
status 1
status 1
status 1
status 1
status 1
status 1
## END
## STDERR:
Required parameter missing
b.txt
Too many parameters
/p
Too many parameters
/q
Invalid switch
nosuch.*
File not found
nosuch\a.txt
File not found
## END

#### ren: the wildcard rule
# pattern old, pattern new, file, result
while read old new file result; do
    md t; : > t\$file
    cd t; ren $old $new; got=$(dir /b); cd ..
    [ "$got" = "$result" ] || echo "ren $old $new on $file: $got, expected $result"
    echo y | del t\*.* > /dev/null; rd t
done <<'EOF'
*.txt *.bak readme.txt readme.bak
*.htm *.html index.htm index.html
a?c.txt x?z.txt abc.txt xbz.txt
*.txt ?.txt hello.txt h.txt
* *.bak notes notes.bak
*.* *.old file.c file.c.old
ab*.txt x*.txt abcd.txt xbcd.txt
*.txt *.??? long.txt long.txt
readme.txt ?????? readme.txt readme
*.txt new.txt only.txt new.txt
EOF
echo done
## stdout: done

#### ren: several files, a case change, errors
printf 1 > a.htm; printf 2 > b.htm; printf x > taken.txt; printf y > free.txt; ln free.txt link.txt
ren *.htm *.html; dir /b /on *.htm*
ren free.txt FREE.TXT; dir /b /on f*
ren FREE.TXT taken.txt; echo "status $?"
ren FREE.TXT link.txt; echo "status $?"
ren FREE.TXT sub\x.txt; echo "status $?"
ren nosuch.txt x; echo "status $?"
ren FREE.TXT; echo "status $?"
cat FREE.TXT taken.txt; echo
## STDOUT:
a.html
b.html
FREE.TXT
status 1
status 1
status 1
status 1
status 1
yx
## END
## STDERR:
taken.txt
Duplicate file name or file in use
link.txt
Duplicate file name or file in use
sub\x.txt
Invalid parameter
nosuch.txt
File not found
Required parameter missing
## END

#### md and rd, and their errors
md w; cd w
md new; rd new; dir /b
md; echo "status $?"
md a b; echo "status $?"
md d; md d; echo "status $?"
printf x > d\f; rd d; echo "status $?"
rd nosuch; echo "status $?"
mkdir e; rmdir e; md e\f\g; echo "status $?"
## STDOUT:
status 1
status 1
status 1
status 1
status 1
status 1
## END
## STDERR:
Required parameter missing
Too many parameters
d
File exists
d
Permission denied
nosuch
No such file or directory
e\f\g
No such file or directory
## END

#### dtype: up to the end-of-file mark, a last line without newline
printf 'one\ntwo\n\32hidden\n' > marked; printf 'last' > open
dtype marked; dtype open; echo
dtype nosuch; echo "status $?"
dtype; echo "status $?"
dtype a b; echo "status $?"
## STDOUT:
one
two
last
status 1
status 1
status 1
## END
## STDERR:
nosuch
No such file or directory
Required parameter missing
Too many parameters
## END

#### cls without a terminal writes nothing and succeeds
cls; echo "status $?"
## stdout: status 0

#### enable -n gives the host programs back
enable -n mkdir rmdir dir
mkdir -p x/y && rmdir x/y x && echo host
enable mkdir rmdir dir
mkdir -p a 2>&1; echo "status $?"
## STDOUT:
host
Too many parameters
status 1
## END
