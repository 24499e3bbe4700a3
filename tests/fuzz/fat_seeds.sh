#!/bin/sh
# fat_seeds.sh DIR: seed images for fat_fuzz made by mkfs.fat and mcopy:
# FAT12, FAT16 and FAT32 volumes holding long and short names, a directory
# and a deleted file (mtools refuses a FAT32 volume this small, so that one
# is as mkfs.fat made it: the target writes into it).  Each is cut after its last byte that is not zero (the
# fuzz target gives the volume back its zeros), so a seed takes a few KiB.
set -e
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
printf 'short text\n' > "$work/a.txt"
head -c 3000 /dev/zero | tr '\0' 'q' > "$work/b.bin"
make() {
    name=$1 kib=$2
    shift 2
    img="$work/$name.img"
    PATH=/usr/sbin:/sbin:$PATH mkfs.fat -C "$@" "$img" "$kib" >/dev/null 2>&1
    if [ "$name" != fat32 ]; then
        mmd -i "$img" ::/sub
        mcopy -i "$img" "$work/a.txt" "::/Long file name.text"
        mcopy -i "$img" "$work/b.bin" ::/B.BIN
        mcopy -i "$img" "$work/a.txt" ::/sub/INNER.TXT
        mcopy -i "$img" "$work/a.txt" ::/GONE.TXT
        mdel -i "$img" ::/GONE.TXT
    fi
    python3 - "$img" "$out/$name" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read().rstrip(b'\0')
open(sys.argv[2], 'wb').write(data)
PY
}
make fat12 64 -F 12 -f 1 -r 16 -s 1
make fat12-2fats 200 -F 12 -r 32 -s 2
make fat16 2100 -F 16 -f 1 -r 32 -s 1
make fat32 4100 -F 32 -f 1 -s 8 -R 8
