#!/bin/sh
# The shell's copy and dir beside cp and find, timed pair by pair by
# farm-bench: copy of one 1 GiB file beside cp; copy *.* of 10,000 small
# files into a directory beside cp of the same files; dir /s /b of a tree
# of 100,000 entries beside find -print of it.  farm-bench prints each
# median and the ratio (vezu / peer).
#
# Usage: bench/dos_commands_bench.sh [path-to-vezu]
# (default: build-bench/bin/vezu, then build/release/bin/vezu).  The data
# are made under $TMPDIR (about 1.1 GiB) and removed at the end.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
vezu=${1:-}
for candidate in "$root/build-bench/bin/vezu" "$root/build/release/bin/vezu"; do
  [ -n "$vezu" ] && break
  [ -x "$candidate" ] && vezu=$candidate
done
[ -x "$vezu" ] || { echo "no vezu built; build build-bench first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export QVDRIVES="C=/" TZ=UTC

# One file of 1 GiB (not sparse: every block is read and written).
head -c 1073741824 /dev/urandom > big.bin
# 10,000 small files of 1 to 4 KiB in one directory.
mkdir small out
i=0
while [ $i -lt 10000 ]; do
  head -c $((1024 + i % 3072)) big.bin > small/f$i.dat
  i=$((i + 1))
done
# A tree of 100,000 entries: 100 directories of 10 directories of 99 files.
mkdir tree
for a in $(seq 100); do
  for b in $(seq 10); do
    mkdir -p tree/d$a/e$b
    (cd tree/d$a/e$b && seq 99 | sed 's/^/f/' | xargs touch)
  done
done
cat big.bin small/* > /dev/null  # both sides read from the page cache

echo "== copy of a 1 GiB file"
farm-bench -n 5 --timeout 600 --vs "cp big.bin peer.bin" -- "$vezu" -c 'copy /y big.bin mine.bin'
echo "== copy *.* of 10,000 small files"
farm-bench -n 5 --timeout 600 --vs "sh -c 'cp small/* out'" -- "$vezu" -c 'copy /y small\*.* out'
echo "== dir /s /b of 100,000 entries"
farm-bench -n 5 --timeout 600 --vs "find tree -print" -- "$vezu" -c 'dir /s /b tree'
