#!/usr/bin/env bash
# Resident memory of the windowed overlay on the mock feed under a private
# Xvfb: the peak (VmHWM, reached while the map layers are decoded and
# uploaded) and the steady figure after STEADY_SECONDS (default 8). With
# software OpenGL the six 64 MiB textures live in the process's memory, so the
# goal for the peak is six textures + two decoded layers in flight + 100 MiB
# (612 MiB).
# Usage: bench/memory.sh [build-dir]
# The last line is "RESULT peak_mib=... steady_mib=..." for bench/report.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
build_dir="${1:-$build_dir}"
steady_s=${STEADY_SECONDS:-8}
trap stop_started EXIT
start_private_x
run_dir=$(mktemp -d)
XDG_RUNTIME_DIR="$run_dir" APPDATA="$run_dir/appdata" \
  "$build_dir/the-tarnwick-overlay" --windowed --mock --auto-close-ms $(( (steady_s + 2) * 1000 )) \
  >/dev/null 2>&1 &
pid=$!
started_pids+=($pid)
kib() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$pid/status"; }
start=$(date +%s%N)
steady=""
peak=0
while kill -0 "$pid" 2>/dev/null; do
  hwm=$(kib VmHWM 2>/dev/null || true)
  [ -n "$hwm" ] && peak=$hwm
  if [ -z "$steady" ] && [ $(( ($(date +%s%N) - start) / 1000000000 )) -ge "$steady_s" ]; then
    steady=$(kib VmRSS 2>/dev/null || true)
  fi
  sleep 0.1
done
wait "$pid" || true
rm -rf "$run_dir"
goal=$(( 6 * 64 + 2 * 64 + 100 ))
peak_mib=$(( peak / 1024 ))
steady_mib=$(( ${steady:-0} / 1024 ))
printf 'resident memory of the windowed overlay (mock feed, software OpenGL)\n'
printf '  peak:   %d MiB (goal <= %d MiB: six textures + two decoded layers + 100 MiB)\n' "$peak_mib" "$goal"
printf '  steady: %d MiB after %d s\n' "$steady_mib" "$steady_s"
printf 'RESULT peak_mib=%d steady_mib=%d goal_mib=%d\n' "$peak_mib" "$steady_mib" "$goal"
