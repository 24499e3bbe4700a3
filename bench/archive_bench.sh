#!/bin/sh
# bench/archive_bench.sh [BUILD] [MEMBERS]: a tar of MEMBERS (default
# 100000) empty files in 100 directories, listed through the archive browser
# (archive_bench: the listing parsed and the first screen filled) beside
# `tar tvf` of the same archive into /dev/null, timed by farm-bench in the
# same run; then the peak memory of the browser at a tenth and at the full
# size, as bytes per member.  BUILD is an optimised build tree (default
# build-bench).
set -e
build=${1:-build-bench}
members=${2:-100000}
bench=$build/bench/archive_bench
[ -x "$bench" ] || { echo "build $bench first (see bench/README.md)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-archive-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
make_tar() {  # N NAME
  mkdir -p "$work/src-$1"
  (cd "$work/src-$1" && i=0 && while [ $i -lt 100 ]; do mkdir -p d$i; i=$((i+1)); done &&
    seq 0 $(($1 - 1)) | awk '{ printf "d%d/member-with-a-longer-name-%07d.txt\n", $1 % 100, $1 }' | xargs touch &&
    tar cf "$work/$2" d*)
}
make_tar "$members" big.tar
make_tar $((members / 10)) small.tar
farm-bench -n 7 --vs "sh -c 'tar tvf $work/big.tar > /dev/null'" -- "$bench" "$work/big.tar"
peak() {  # the peak resident kilobytes of the browser on ARCHIVE
  /usr/bin/time -f %M "$bench" "$1" 2>&1 >/dev/null | tail -1
}
big=$(peak "$work/big.tar")
small=$(peak "$work/small.tar")
echo "peak: $small KiB at $((members / 10)) members, $big KiB at $members members;" \
  "$(( (big - small) * 1024 / (members - members / 10) )) bytes per member"
