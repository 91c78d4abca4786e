#!/usr/bin/env bash
# Whole-process start-up of the overlay (--windowed --mock --auto-close-ms 1)
# beside a floor program that starts the same toolkit and uploads six
# already-decoded 4096 x 4096 RGBA textures, under a private Xvfb (goal <= 1.05x).
# Usage: bench/startup.sh [build-dir]
# The last line is "RESULT overlay_s=... floor_s=... ratio=..." (medians) for bench/report.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
build_dir="${1:-$build_dir}"
trap stop_started EXIT
start_private_x
run_dir=$(mktemp -d)
export XDG_RUNTIME_DIR="$run_dir" APPDATA="$run_dir/appdata"
hyperfine --warmup 1 --runs "${RUNS:-8}" --export-markdown "$run_dir/startup.md" \
  --export-csv "$run_dir/startup.csv" \
  -n overlay "$build_dir/the-tarnwick-overlay --windowed --mock --auto-close-ms 1" \
  -n floor "$build_dir/bench/frame/floor_upload" >/dev/null 2>&1 || true
cat "$run_dir/startup.md"
echo "(the Relative column of the overlay row is the ratio to the floor)"
# CSV columns: command,mean,stddev,median,user,system,...
awk -F, '$1 == "overlay" { o = $4; oc = $5 + $6 } $1 == "floor" { f = $4; fc = $5 + $6 }
  END { if (o > 0 && f > 0) printf "RESULT overlay_s=%.3f floor_s=%.3f ratio=%.3f overlay_cpu_s=%.3f floor_cpu_s=%.3f\n", o, f, o / f, oc, fc
        else print "RESULT overlay_s=n/a floor_s=n/a ratio=n/a" }' "$run_dir/startup.csv"
rm -rf "$run_dir"
