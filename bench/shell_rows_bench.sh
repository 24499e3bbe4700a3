#!/bin/sh
# The shell rows of the goals in README.md, each timed by farm-bench beside
# dash in the same run (paired; medians of the cpu ratio and the peak memory
# of each side): the string-building loop, a 10 MB here-document, 1,000
# program starts, and `echo *` in a directory of 100,000 names.
# Usage: bench/shell_rows_bench.sh [path-to-vezu]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
vezu=${1:-$root/build-bench/bin/vezu}
case $vezu in /*) ;; *) vezu=$PWD/$vezu ;; esac  # the last row runs from another directory
[ -x "$vezu" ] || { echo "no vezu built; build build-bench first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/string.sh" <<'SCRIPT'
s=""; i=0
while [ $i -lt 20000 ]; do s="$s x"; case $s in *xx*) echo no;; esac; i=$((i+1)); done
SCRIPT
cat > "$work/starts.sh" <<'SCRIPT'
i=0; while [ $i -lt 1000 ]; do /bin/true; i=$((i+1)); done
SCRIPT
{
  echo 'cat <<END >/dev/null'
  line=xxxxxxxxxxxxxxxxxxx
  yes "$line" | head -n 500000
  echo END
} > "$work/heredoc.sh"
mkdir "$work/many"
(cd "$work/many" && seq -f 'f%06g.txt' 1 100000 | xargs touch)

# row LABEL PEER-COMMAND ARGS...: vezu ARGS beside PEER-COMMAND (one string).
row() {
  label=$1; peer=$2; shift 2
  out=$(farm-bench -n 5 --vs "$peer" -- "$vezu" "$@" 2>&1) || true
  printf '%-28s cpu %s   peak MiB %s / %s\n' "$label" \
    "$(printf '%s\n' "$out" | awk '/^A\/B cpu/ {print $3}')" \
    "$(printf '%s\n' "$out" | awk '/^A peak MiB/ {print $4}')" \
    "$(printf '%s\n' "$out" | awk '/^B peak MiB/ {print $4}')"
}
echo "ratio = vezu / dash (median of pairs); peak MiB: vezu / dash"
row "string-building loop" "dash $work/string.sh" "$work/string.sh"
row "10 MB here-document" "dash $work/heredoc.sh" "$work/heredoc.sh"
row "1,000 program starts" "dash $work/starts.sh" "$work/starts.sh"
cd "$work/many"
row "echo * on 100,000 names" "dash -c 'echo * >/dev/null'" -c 'echo * >/dev/null'
