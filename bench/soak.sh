#!/usr/bin/env bash
# An evening with the overlay: the real overlay in overlay mode over a
# stand-in game window (private Xvfb + openbox) against the development
# service on 127.0.0.1 for MINUTES (default 30) of compressed activity. The
# service's world runs ten times faster than the clock, so the stats drift
# briskly, and players with names in Latin, Cyrillic, Greek, CJK and Arabic
# script join and leave the party every few seconds. Every two minutes the
# service revokes the token (the overlay links again; a stand-in xdg-open
# approves the page when the overlay opens it) and, a minute later, is stopped
# for a few seconds and started again on the same port (it keeps its tokens,
# so the overlay only reconnects).
#
# Every SAMPLE_SECONDS (default 5) the overlay's resident memory, open
# descriptors and threads are sampled. Goal: resident memory grows by at most
# 5 MB (4883 KiB) after the first 5 minutes (after the first third on a run
# shorter than 15 minutes); descriptors and threads are back at their
# baseline (taken once the overlay shows the feed, before the first event)
# whenever an event has settled, that is just before the next one and at the
# end. A descriptor can be there or missing for a moment: the service closes
# a connection after five requests, so for about two seconds in ten the
# overlay holds no connection to it until its next poll opens one, and a file
# is open while it is read or written. So each figure is the one most often
# sampled over the 40 s before the point, the larger on a tie (the baseline:
# from second 10 to the first event).
#
# Usage: bench/soak.sh [minutes] [build-dir]
# Prints a table (one row a minute) and the verdict; every sample is kept in
# samples.csv in SOAK_LOG_DIR (default: a temporary directory, named at the
# end) beside the service's log. The last line is "RESULT ..." for bench/report.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
minutes="${1:-30}"
build_dir="${2:-$build_dir}"
sample_s=${SAMPLE_SECONDS:-5}
cycle_s=${CYCLE_SECONDS:-120}    # one revocation and one restart per cycle
down_s=${DOWN_SECONDS:-6}        # how long the service stays stopped
total_s=$(( minutes * 60 ))
settle_s=$(( total_s >= 900 ? 300 : total_s / 3 ))
limit_kib=4883                   # 5 MB
overlay="$build_dir/the-tarnwick-overlay"
service_bin="$build_dir/tools/devservice/tarnwick-devservice"
for f in "$overlay" "$service_bin"; do
  [ -x "$f" ] || { echo "missing $f: build the project first" >&2; exit 1; }
done

logs="${SOAK_LOG_DIR:-$(mktemp -d)}"
mkdir -p "$logs"
run_dir=$(mktemp -d)
mkdir -m 0700 "$run_dir/runtime" "$run_dir/appdata" "$run_dir/bin"
cleanup() {
  stop_started
  if [ -n "${service_pid:-}" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$run_dir"
}
trap cleanup EXIT
start_private_x
start_window_manager

service_log="$logs/devservice.log"
: >"$service_log"
# start_service PORT: the service in the background; sets service_pid and base.
start_service() {
  local out="$run_dir/service.out" i
  : >"$out"
  "$service_bin" --port "$1" --approve-after 1 --names world --pace 10 --party-churn 60 \
    --token-file "$run_dir/tokens" >"$out" 2>>"$service_log" &
  service_pid=$!
  for i in $(seq 1 200); do
    grep -q '^listening on ' "$out" && break
    sleep 0.05
  done
  base=$(sed -n 's/^listening on //p' "$out")
  [ -n "$base" ] || { echo "the development service did not start" >&2; cat "$service_log" >&2; exit 1; }
}
stop_service() {
  kill -TERM "$service_pid"
  wait "$service_pid" 2>/dev/null || true
  service_pid=""
}
start_service 0
port=${base##*:}

# The browser: takes the approval page's path to the service, which approves
# the code as a player's click would.
cat >"$run_dir/bin/xdg-open" <<EOF
#!/bin/sh
echo "\$1" >>'$run_dir/opened'
path="/\${1#*://*/}"
curl -s -o /dev/null "$base\$path" || true
EOF
chmod 0700 "$run_dir/bin/xdg-open"

xmessage -name TheIsle -geometry 1024x700+200+150 "The Isle (stand-in)" >/dev/null 2>&1 &
started_pids+=($!)
xdotool search --sync --onlyvisible --classname TheIsle >/dev/null

env -u OVERLAY_TOKEN -u OVERLAY_MOCK XDG_RUNTIME_DIR="$run_dir/runtime" APPDATA="$run_dir/appdata" \
  OVERLAY_ME_URL="$base/api/overlay/me" PATH="$run_dir/bin:$PATH" \
  "$overlay" --overlay >"$logs/overlay.out" 2>"$logs/overlay.err" &
pid=$!
started_pids+=($pid)

kib() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$pid/status"; }
count_fds() { find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
count_threads() { find "/proc/$pid/task" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
count_in_log() { grep -c -- "$1" "$service_log" || true; }
alive() { kill -0 "$pid" 2>/dev/null; }

# Connected: the service has answered the overlay's feed.
for _ in $(seq 1 600); do
  [ "$(count_in_log 'GET /api/overlay/me 200')" -gt 0 ] && break
  alive || break
  sleep 0.1
done
alive || { echo "the overlay ended at start-up" >&2; cat "$logs/overlay.err" >&2; exit 1; }
[ "$(count_in_log 'GET /api/overlay/me 200')" -gt 0 ] || { echo "the overlay never got a feed" >&2; exit 1; }
xdotool search --onlyvisible --classname TheIsle windowactivate 2>/dev/null || true

start=$(date +%s)
elapsed() { echo $(( $(date +%s) - start )); }
restarts=0 revokes=0
settled=()        # the seconds just before each event, and the end
csv="$logs/samples.csv"
echo "seconds,rss_kib,anon_kib,fds,threads,feeds,joins,leaves,links,revokes,restarts" >"$csv"

sample() {
  local t rss anon fds threads
  t=$(elapsed)
  rss=$(kib VmRSS) anon=$(kib RssAnon) fds=$(count_fds) threads=$(count_threads)
  printf '%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s\n' "$t" "$rss" "$anon" "$fds" "$threads" \
    "$(count_in_log 'GET /api/overlay/me 200')" "$(count_in_log 'joined the party')" \
    "$(count_in_log 'left the party')" "$(count_in_log 'linked, token issued')" "$revokes" "$restarts" >>"$csv"
}
# An event has settled: note the time, and what the descriptors are.
settle_point() {
  local t
  t=$(elapsed)
  settled+=("$t")
  find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 -printf '%l\n' 2>/dev/null | sed 's/[0-9][0-9]*/N/g' |
    sort | uniq -c >"$logs/fds-at-${t}s.txt" || true
}

# The events of a cycle, by second within it: revocation at 40, the service
# stopped at 100 and back DOWN_SECONDS later.
next_sample=0
revoked_this_cycle=-1 stopped_this_cycle=-1
while alive; do
  t=$(elapsed)
  [ "$t" -ge "$total_s" ] && break
  if [ "$t" -ge "$next_sample" ]; then
    sample
    next_sample=$(( next_sample + sample_s ))
  fi
  cycle=$(( t / cycle_s )) in_cycle=$(( t % cycle_s ))
  if [ "$in_cycle" -ge 40 ] && [ "$revoked_this_cycle" != "$cycle" ]; then
    revoked_this_cycle=$cycle
    sample
    settle_point
    curl -s -o /dev/null -d '' "$base/dev/revoke" && revokes=$(( revokes + 1 ))
  fi
  if [ "$in_cycle" -ge 100 ] && [ "$stopped_this_cycle" != "$cycle" ] && [ $(( t + down_s + 10 )) -lt "$total_s" ]; then
    stopped_this_cycle=$cycle
    sample
    settle_point
    stop_service
    sleep "$down_s"
    start_service "$port"
    restarts=$(( restarts + 1 ))
  fi
  sleep 0.5
done
alive || { echo "the overlay ended during the run" >&2; tail -n 20 "$logs/overlay.err" >&2; exit 1; }
sample
settle_point
import -window root "$logs/screen-end.png" 2>/dev/null || true
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
stop_service

# The table: one row a minute (the sample closest after each whole minute).
printf 'the overlay over a game window against the development service, %d min (Xvfb + openbox)\n' "$minutes"
printf '%6s %10s %10s %5s %8s %7s %6s %7s %6s %8s %9s\n' time "RSS KiB" "anon KiB" fds threads \
  feeds joins leaves links revokes restarts
awk -F, 'NR > 1 { m = int($1 / 60); if (!(m in seen)) { seen[m] = 1;
  printf "%3d:%02d %10d %10d %5d %8d %7d %6d %7d %6d %8d %9d\n", int($1 / 60), $1 % 60,
    $2, $3, $4, $5, $6, $7, $8, $9, $10, $11 } }' "$csv"
last=$(tail -n1 "$csv")
awk -F, -v l="$last" 'BEGIN { split(l, f, ","); printf "%3d:%02d %10d %10d %5d %8d %7d %6d %7d %6d %8d %9d (end)\n",
  int(f[1] / 60), f[1] % 60, f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11] }'

# Resident memory after the settling time: the sample there, the highest
# after it, the last one.
read -r at_settle peak_after end_rss < <(awk -F, -v s="$settle_s" 'NR > 1 {
  if ($1 >= s && base == "") base = $2
  if (base != "" && $2 > peak) peak = $2
  end = $2 } END { print base, peak, end }' "$csv")
growth=$(( peak_after - at_settle ))
end_growth=$(( end_rss - at_settle ))
# mode FROM TO COLUMN: the value most often sampled in the column (4: fds,
# 5: threads) with FROM < seconds <= TO; the larger one on a tie. The extra
# sample taken at an event counts once with the regular one of its second.
mode() {
  awk -F, -v a="$1" -v b="$2" -v c="$3" 'NR > 1 && $1 > a && $1 <= b && $1 != last { n[$c]++ } { last = $1 }
    END { for (v in n) if (n[v] > best || (n[v] == best && v + 0 > pick + 0)) { best = n[v]; pick = v }
          print pick }' "$csv"
}
baseline_fds=$(mode 10 "${settled[0]}" 4)
baseline_threads=$(mode 10 "${settled[0]}" 5)
resource_ok=1
bad_points=""
points=""
for pt in "${settled[@]:1}"; do
  pf=$(mode $(( pt - 40 )) "$pt" 4)
  pth=$(mode $(( pt - 40 )) "$pt" 5)
  points="$points ${pt}s:$pf/$pth"
  if [ "$pf" != "$baseline_fds" ] || [ "$pth" != "$baseline_threads" ]; then
    resource_ok=0
    bad_points="$bad_points ${pt}s:${pf}fds/${pth}threads"
  fi
done
memory_ok=$([ "$growth" -le "$limit_kib" ] && echo 1 || echo 0)
printf 'resident memory at %d:%02d: %d KiB; highest after it %d KiB (+%d KiB), at the end %d KiB (%+d KiB); goal +%d KiB (5 MB): %s\n' \
  $(( settle_s / 60 )) $(( settle_s % 60 )) "$at_settle" "$peak_after" "$growth" "$end_rss" "$end_growth" \
  "$limit_kib" "$([ "$memory_ok" = 1 ] && echo met || echo "NOT met")"
printf 'descriptors/threads once settled (s: fds/threads):%s\n' "$points"
printf 'descriptors and threads: baseline %s fds, %s threads; at %d settled points: %s\n' \
  "$baseline_fds" "$baseline_threads" "$(( ${#settled[@]} - 1 ))" \
  "$([ "$resource_ok" = 1 ] && echo "all back at the baseline: met" || echo "NOT met:$bad_points")"
printf 'activity: %s feeds served, %s joins, %s leaves, %s links (%s browser openings), %s revocations, %s restarts\n' \
  "$(count_in_log 'GET /api/overlay/me 200')" "$(count_in_log 'joined the party')" "$(count_in_log 'left the party')" \
  "$(count_in_log 'linked, token issued')" "$(wc -l <"$run_dir/opened" 2>/dev/null || echo 0)" "$revokes" "$restarts"
printf '(samples and the service log: %s)\n' "$logs"
printf 'RESULT minutes=%d settle_s=%d rss_growth_kib=%d end_growth_kib=%d settle_rss_kib=%d baseline_fds=%s baseline_threads=%s resources_back=%d memory_ok=%d revokes=%d restarts=%d\n' \
  "$minutes" "$settle_s" "$growth" "$end_growth" "$at_settle" "$baseline_fds" "$baseline_threads" "$resource_ok" "$memory_ok" \
  "$revokes" "$restarts"
