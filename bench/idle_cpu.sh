#!/usr/bin/env bash
# CPU seconds (user + system) of the windowed overlay on the mock feed over
# SECONDS_TO_RUN (default 20, after WARMUP_SECONDS, default 10) under a private Xvfb, beside a bare GLFW + Dear
# ImGui loop waiting with the same 250 ms timeout, and their ratio (goal <= 1.15).
# Usage: bench/idle_cpu.sh [build-dir]
# The last line is "RESULT overlay=... bare=... ratio=... seconds=..." for bench/report.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
build_dir="${1:-$build_dir}"
run_ms=$(( ${SECONDS_TO_RUN:-20} * 1000 ))
warm_ms=$(( ${WARMUP_SECONDS:-10} * 1000 ))

trap stop_started EXIT
start_private_x

# CPU seconds of one command: "total steady", where steady counts only the
# last run_ms after a warm-up of warm_ms (start-up: decoding and uploading the
# map layers dominates the first seconds).
cpu_seconds() {
  "$@" >/dev/null 2>&1 &
  local pid=$!
  local start_ns
  start_ns=$(date +%s%N)
  local last="" at_warm=""
  while kill -0 "$pid" 2>/dev/null; do
    local stat
    stat=$(cat "/proc/$pid/stat" 2>/dev/null || true)
    [ -n "$stat" ] && last="$stat"
    if [ -z "$at_warm" ] && [ $(( ($(date +%s%N) - start_ns) / 1000000 )) -ge "$warm_ms" ]; then
      at_warm="$last"
    fi
    sleep 0.1
  done
  wait "$pid" || true
  local ticks
  ticks=$(getconf CLK_TCK)
  local total warm
  total=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' <<<"$last")
  warm=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' <<<"${at_warm:-$last}")
  awk -v t="$ticks" -v a="$total" -v b="$warm" 'BEGIN { printf "%.2f %.2f\n", a / t, (a - b) / t }'
}

run_dir=$(mktemp -d)
total_ms=$((warm_ms + run_ms))
read -r overlay_total overlay < <(XDG_RUNTIME_DIR="$run_dir" APPDATA="$run_dir/appdata" \
  cpu_seconds "$build_dir/the-tarnwick-overlay" --windowed --mock --auto-close-ms "$total_ms")
read -r bare_total bare < <(cpu_seconds "$build_dir/bench/frame/bare_imgui_loop" "$total_ms")
rm -rf "$run_dir"
ratio=$(awk -v a="$overlay" -v b="$bare" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')
printf 'CPU seconds in %d s after a %d s warm-up (whole run incl. start-up in brackets)\n' \
  "$((run_ms / 1000))" "$((warm_ms / 1000))"
printf '  overlay (windowed, mock): %s (%s)\n' "$overlay" "$overlay_total"
printf '  bare GLFW + ImGui loop:   %s (%s)\n' "$bare" "$bare_total"
printf 'steady ratio: %s (goal <= 1.15)\n' "$ratio"
printf 'RESULT overlay=%s bare=%s ratio=%s seconds=%d\n' "$overlay" "$bare" "$ratio" "$((run_ms / 1000))"
