#!/usr/bin/env bash
# CPU seconds (user + system) of the windowed overlay on the mock feed over
# SECONDS_TO_RUN (default 20) under a private Xvfb, beside a bare GLFW + Dear
# ImGui loop waiting with the same 250 ms timeout, and their ratio (goal <= 1.15).
# Usage: bench/idle_cpu.sh [build-dir]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
build_dir="${1:-$build_dir}"
run_ms=$(( ${SECONDS_TO_RUN:-20} * 1000 ))

trap stop_started EXIT
start_private_x

# CPU seconds of one command, from the kernel's accounting of the waited-for child.
cpu_seconds() {
  local pid_stat
  "$@" >/dev/null 2>&1 &
  local pid=$!
  # utime + stime of the child just before it is reaped.
  local last=""
  while kill -0 "$pid" 2>/dev/null; do
    pid_stat=$(cat "/proc/$pid/stat" 2>/dev/null || true)
    [ -n "$pid_stat" ] && last="$pid_stat"
    sleep 0.2
  done
  wait "$pid" || true
  local ticks
  ticks=$(getconf CLK_TCK)
  awk -v t="$ticks" '{ sub(/^.*\) /, ""); printf "%.2f\n", ($12 + $13) / t }' <<<"$last"
}

run_dir=$(mktemp -d)
overlay=$(XDG_RUNTIME_DIR="$run_dir" APPDATA="$run_dir/appdata" \
  cpu_seconds "$build_dir/the-tarnwick-overlay" --windowed --mock --auto-close-ms "$run_ms")
bare=$(cpu_seconds "$build_dir/bench/frame/bare_imgui_loop" "$run_ms")
rm -rf "$run_dir"
ratio=$(awk -v a="$overlay" -v b="$bare" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')
printf 'overlay (windowed, mock) CPU s over %d s: %s\n' "$((run_ms / 1000))" "$overlay"
printf 'bare GLFW + ImGui loop   CPU s over %d s: %s\n' "$((run_ms / 1000))" "$bare"
printf 'ratio: %s (goal <= 1.15)\n' "$ratio"
