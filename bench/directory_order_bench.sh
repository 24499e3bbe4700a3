#!/bin/sh
# directory_order_bench.sh [BUILD]: writing the order of a FAT directory of
# 1,000 entries on an image (order_bench, reversing it each run) beside
# mcopy of the same 1,000 files into a fresh directory of the same image:
# both are 1,000 directory-entry writes.  farm-bench times them pair by
# pair and prints the medians and the ratio.
set -e
build=${1:-build-bench}
bench="$build/bench/order_bench"
[ -x "$bench" ] || { echo "build it first: cmake --build $build --target order_bench" >&2; exit 2; }
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null PATH=/usr/sbin:/sbin:$PATH
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-order-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
i=0
while [ $i -lt 1000 ]; do
  printf '%s\n' "$i" > "$work/files/F$(printf %04d $i).DAT"
  i=$((i + 1))
done
mkfs.fat -F 32 -C "$work/volume.img" 262144 >/dev/null
mmd -i "$work/volume.img" ::/LIST
mcopy -i "$work/volume.img" "$work/files"/* ::/LIST
echo 0 > "$work/count"
farm-bench -n 10 --timeout 600 \
  --vs "sh -c 'n=\$(cat $work/count); echo \$((n + 1)) > $work/count; mmd -i $work/volume.img ::/FRESH\$n && mcopy -i $work/volume.img $work/files/* ::/FRESH\$n'" \
  -- "$bench" "$work/volume.img" LIST
fsck.fat -n "$work/volume.img" >/dev/null && echo "volume clean"
