#!/bin/sh
# Time from start to the first full screen, and to the end after "q" "y",
# of the file manager on directories of 1,000 and 100,000 entries, beside
# `ls -l` of the same directory in the same run; prints the ratios, and the
# peak memory (VmHWM) of the file manager at its first full screen beside
# that of `ls -l` (GNU time's maximum resident size).
# Usage: bench/startup_bench.sh [path-to-qv]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
qv=${1:-}
for candidate in "$root/build-bench/bin/qv" "$root/build/release/bin/qv"; do
  [ -n "$qv" ] && break
  [ -x "$candidate" ] && qv=$candidate
done
[ -x "$qv" ] || { echo "no qv built; build build/release first" >&2; exit 1; }
work=$(mktemp -d)
socket="qv-bench-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Polls the pane until its text holds $1; gives up after 60 s.
wait_for() {
  limit=$(( $(now_ms) + 60000 ))
  while ! tmux -L "$socket" capture-pane -p -t bench 2>/dev/null | grep -q "$1"; do
    [ "$(now_ms)" -lt "$limit" ] || return 1
    sleep 0.005
  done
}

printf '%-9s %12s %12s %10s %8s %8s %9s %9s\n' entries first_ms quit_ms ls_l_ms first/ls quit/ls qv_MiB ls_MiB
for count in 1000 13500 100000; do
  dir="$work/d$count"
  mkdir "$dir"
  (cd "$dir" && seq -f 'file%06g.txt' 1 "$count" | xargs touch)
  start=$(now_ms)
  ls -l "$dir" >/dev/null
  ls_ms=$(( $(now_ms) - start ))
  [ "$ls_ms" -gt 0 ] || ls_ms=1
  ls_kib=$(/usr/bin/time -f %M ls -l "$dir" 2>&1 >/dev/null | tail -1)

  start=$(now_ms)
  tmux -L "$socket" new-session -d -x 80 -y 25 -s bench \
    "HOME=$work LANG=C.UTF-8 '$qv' '$dir'; echo QV-ENDED; sleep 30"
  wait_for "Logdir"
  first_ms=$(( $(now_ms) - start ))
  pane=$(tmux -L "$socket" list-panes -t bench -F '#{pane_pid}')
  qv_kib=$(awk '/^VmHWM/ {print $2}' "/proc/$(pgrep -P "$pane" | head -1)/status" 2>/dev/null || echo 0)
  tmux -L "$socket" send-keys -t bench q
  wait_for "\\[Y/N\\]\\|Yes"
  tmux -L "$socket" send-keys -t bench y
  wait_for "QV-ENDED"
  quit_ms=$(( $(now_ms) - start ))
  tmux -L "$socket" kill-server 2>/dev/null || true
  printf '%-9s %12s %12s %10s %8s %8s %9s %9s\n' "$count" "$first_ms" "$quit_ms" "$ls_ms" \
    "$(awk -v a="$first_ms" -v b="$ls_ms" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="$quit_ms" -v b="$ls_ms" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="$qv_kib" 'BEGIN { printf "%.1f", a / 1024 }')" \
    "$(awk -v a="$ls_kib" 'BEGIN { printf "%.1f", a / 1024 }')"
done
