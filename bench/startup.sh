#!/usr/bin/env bash
# Whole-process start-up of the overlay (--windowed --mock --auto-close-ms 1)
# beside a floor program that starts the same toolkit and uploads six
# already-decoded 4096 x 4096 RGBA textures, under a private Xvfb (goal <= 1.05x).
# The two alternate run by run (RUNS pairs, default 10, after one warm-up
# pair), so a change in the machine's load falls on both; medians are compared.
# Usage: bench/startup.sh [build-dir]
# The last line is "RESULT overlay_s=... floor_s=... ratio=... overlay_cpu_s=...
# floor_cpu_s=..." (medians) for bench/report.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
build_dir="${1:-$build_dir}"
runs=${RUNS:-10}
trap stop_started EXIT
start_private_x
run_dir=$(mktemp -d)
export XDG_RUNTIME_DIR="$run_dir" APPDATA="$run_dir/appdata"
TIMEFORMAT='%R %U %S'
# measure NAME COMMAND...: appends "wall cpu" of one run to $run_dir/NAME.
measure() {
  local name="$1"
  shift
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%s %.3f\n", $1, $2 + $3 }' >>"$run_dir/$name"
}
for i in $(seq 0 "$runs"); do
  measure overlay "$build_dir/the-tarnwick-overlay" --windowed --mock --auto-close-ms 1
  measure floor "$build_dir/bench/frame/floor_upload"
  if [ "$i" -eq 0 ]; then rm -f "$run_dir/overlay" "$run_dir/floor"; fi  # the warm-up pair
done
# median FILE COLUMN
median() { sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
low() { sort -n -k1 "$1" | head -n1 | cut -d' ' -f1; }
o=$(median "$run_dir/overlay" 1); f=$(median "$run_dir/floor" 1)
oc=$(median "$run_dir/overlay" 2); fc=$(median "$run_dir/floor" 2)
printf 'start-up, %d alternating runs each (seconds)\n' "$runs"
printf '  %-8s median %s  min %s  CPU median %s\n' overlay "$o" "$(low "$run_dir/overlay")" "$oc"
printf '  %-8s median %s  min %s  CPU median %s\n' floor "$f" "$(low "$run_dir/floor")" "$fc"
awk -v o="$o" -v f="$f" -v oc="$oc" -v fc="$fc" 'BEGIN {
  printf "ratio of the medians: %.3f (goal <= 1.05)\n", o / f
  printf "RESULT overlay_s=%.3f floor_s=%.3f ratio=%.3f overlay_cpu_s=%.3f floor_cpu_s=%.3f\n", o, f, o / f, oc, fc }'
rm -rf "$run_dir"
