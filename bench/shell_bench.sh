#!/bin/sh
# Scripts run by vezu and by dash in the same run; prints both times and
# their ratio.  The pipelines at the end are timed by farm-bench, pair by
# pair beside dash.  Usage: bench/shell_bench.sh [path-to-vezu]
# (default: build-bench/bin/vezu, then build/release/bin/vezu).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
vezu=${1:-}
for candidate in "$root/build-bench/bin/vezu" "$root/build/release/bin/vezu"; do
  [ -n "$vezu" ] && break
  [ -x "$candidate" ] && vezu=$candidate
done
[ -x "$vezu" ] || { echo "no vezu built; build build/release first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each case: a name, the script for vezu, the script for dash (the same text
# unless the escape character differs).
cat > "$work/loop.sh" <<'S'
i=0; s=0
while [ $i -lt 100000 ]; do s=$((s + i % 7)); i=$((i + 1)); done
echo $s
S
cat > "$work/functions.sh" <<'S'
f() { n=$((n + $1)); }
n=0; i=0
while [ $i -lt 10000 ]; do f 3; i=$((i + 1)); done
echo $n
S
cat > "$work/substitutions.sh" <<'S'
i=0
while [ $i -lt 2000 ]; do x=$(echo $i); i=$((i + 1)); done
echo $x
S
cat > "$work/programs.sh" <<'S'
i=0
while [ $i -lt 1000 ]; do /bin/true; i=$((i + 1)); done
echo done
S
cat > "$work/variables.sh" <<'S'
i=0
while [ $i -lt 500 ]; do eval "v$i=$i"; i=$((i + 1)); done
i=0; s=0
while [ $i -lt 500 ]; do eval 's=$((s + v'$i'))'; i=$((i + 1)); done
echo $s
S

# Wall-clock seconds of one run, to the millisecond.
seconds() {
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

printf '%-14s %10s %10s %8s\n' case vezu_ms dash_ms ratio
for name in loop functions substitutions programs variables; do
  script="$work/$name.sh"
  ours=$(seconds "$vezu" "$script")
  peer=$(seconds dash "$script")
  [ "$peer" -gt 0 ] || peer=1
  ratio=$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')
  printf '%-14s %10s %10s %8s\n' "$name" "$ours" "$peer" "$ratio"
done

# Pipelines: 100 MB through three programs (the bytes never pass through
# the shell), and an endless producer that ends with its reader.
head -c 100000000 /dev/zero > "$work/big"
cat > "$work/stream.sh" <<S
cat $work/big | cat | wc -c
S
cat > "$work/yes.sh" <<'S'
yes | head -1
S
for name in stream yes; do
  echo "== $name: vezu (A) beside dash (B)"
  farm-bench -n 10 --vs "dash $work/$name.sh" -- "$vezu" "$work/$name.sh"
done
