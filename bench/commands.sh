#!/usr/bin/env bash
# How soon a command from the command line is answered by the running
# overlay: the overlay over a stand-in game window under a private Xvfb with
# openbox, then RUNS (default 50) "--toggle" commands one after another, each
# timed as the player's shortcut runs it (the whole process: start, connect,
# the overlay's frame taking it, the answer). Goal: within 100 ms on an idle
# machine. A frame runs at least every 250 ms on its own, so an answer near
# that would show the wake not working.
# Usage: bench/commands.sh [build-dir]
# The last line is "RESULT median_ms=... p95_ms=... max_ms=... answer_median_ms=...
# answer_p95_ms=..." for bench/report.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
build_dir="${1:-$build_dir}"
runs=${RUNS:-50}
trap stop_started EXIT
start_private_x
start_window_manager
run_dir=$(mktemp -d)
mkdir -m 0700 "$run_dir/runtime"
export XDG_RUNTIME_DIR="$run_dir/runtime" APPDATA="$run_dir/appdata"

xmessage -name TheIsle -geometry 1024x700+100+100 "stand-in game" >/dev/null 2>&1 &
started_pids+=($!)
"$build_dir/the-tarnwick-overlay" --overlay --mock >/dev/null 2>"$run_dir/overlay.err" &
started_pids+=($!)
for _ in $(seq 1 200); do [ -S "$run_dir/runtime/the-tarnwick-overlay.sock" ] && break; sleep 0.05; done
sleep 2  # past the start-up's own frames

now() { date +%s%N; }
for _ in $(seq 1 "$runs"); do
  start=$(now)
  "$build_dir/the-tarnwick-overlay" --toggle
  echo $(( ($(now) - start) / 1000 )) >>"$run_dir/us"
  sleep 0.1
done
# The overlay's part alone: from connecting to the answer, timed inside one
# client process (what is left of the whole command is the program's own start).
python3 - "$run_dir/runtime/the-tarnwick-overlay.sock" "$runs" >"$run_dir/answer_us" <<'PY'
import socket, sys, time
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.connect(sys.argv[1])
        s.sendall(b"toggle\n")
        answer = s.recv(64)
    print(int((time.perf_counter() - start) * 1e6) if answer == b"ok\n" else 10**9)
    time.sleep(0.1)
PY
# summary FILE: "median p95 max" in ms.
summary() {
  sort -n "$1" | awk '{ v[NR] = $1 } END {
    median = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f %.1f %.1f\n", median / 1000, v[int(NR * 0.95 + 0.999)] / 1000, v[NR] / 1000 }'
}
read -r median p95 max < <(summary "$run_dir/us")
read -r a_median a_p95 a_max < <(summary "$run_dir/answer_us")
printf -- '--toggle, whole command, %d runs: median %s ms, 95th percentile %s ms, max %s ms (goal <= 100 ms)\n' \
  "$runs" "$median" "$p95" "$max"
printf -- '  the overlay answer alone (connect to "ok"): median %s ms, 95th percentile %s ms, max %s ms\n' \
  "$a_median" "$a_p95" "$a_max"
echo "RESULT median_ms=$median p95_ms=$p95 max_ms=$max answer_median_ms=$a_median answer_p95_ms=$a_p95"
rm -rf "$run_dir"
