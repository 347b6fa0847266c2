#!/usr/bin/env bash
# Start-up, memory and idle cost of the app against a bare Qt Quick window built from the same Qt and
# given the app window's size:
#   bench/startup.sh [BUILD_DIR] [RUNS]    prints rows for bench/run (see lib.sh), details on stderr
# 1. time from process start to the first frame of the menu (the process quits right after it),
#    RUNS runs taken in turn with the bare window's; the ratio is the median of each pair's ratio,
#    which a machine whose speed drifts during the runs moves least;
# 2. peak resident memory at the menu, as a ratio to the bare window's;
# 3. CPU time over 10 s of idling on the menu, from the threads' own run times (finer than ticks).
# Runs under the offscreen platform unless QT_QPA_PLATFORM says otherwise.
set -euo pipefail
build=${1:-build/release}
runs=${2:-21}
. "$(dirname "$0")/lib.sh"
app="$build/shell/trelvo"
bare="$build/shell/trelvo_bare_window"
for b in "$app" "$bare"; do
  [ -x "$b" ] || { echo "startup.sh: $b is missing (build the targets trelvo and trelvo_bare_window)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
qt_env "$work"
appArgs=(--data "$work/data" --config "$work/trelvo.json")
"$app" "${appArgs[@]}" --screenshot "$work/warm.png" >/dev/null 2>&1  # first start writes the database
size=$(png_size "$work/warm.png")
bareArgs=("$size")

# Microseconds from the start of the process to its first frame, as the process reports it.
first_frame_us() {
  TRELVO_QUIT_AFTER_FIRST_FRAME=1 TRELVO_FIRST_FRAME_T0=$(date +%s%N) "$@" 2>&1 >/dev/null |
    awk '/^first frame after/ { print $4 }'
}

# Peak resident set (kB) over the first 1.5 s, the menu shown: the last high-water mark read.
peak_kb() {
  "$@" >/dev/null 2>&1 &
  local pid=$! peak=0 v i
  for i in $(seq 30); do
    v=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$v" ] && peak=$v
    sleep 0.05
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$peak"
}

: >"$work/app.t"; : >"$work/bare.t"; : >"$work/app.m"; : >"$work/bare.m"
for _ in $(seq "$runs"); do
  first_frame_us "$app" "${appArgs[@]}" >>"$work/app.t"
  first_frame_us "$bare" "${bareArgs[@]}" >>"$work/bare.t"
done
for _ in 1 2 3; do
  peak_kb "$app" "${appArgs[@]}" >>"$work/app.m"
  peak_kb "$bare" "${bareArgs[@]}" >>"$work/bare.m"
done
appT=$(median <"$work/app.t"); bareT=$(median <"$work/bare.t")
ratioT=$(paste "$work/app.t" "$work/bare.t" | awk '{ print $1 / $2 }' | median)
appM=$(median <"$work/app.m"); bareM=$(median <"$work/bare.m")

# Idle: CPU used between 3 s and 13 s after start, on the menu with nothing touched.
"$app" "${appArgs[@]}" >/dev/null 2>&1 &
pid=$!
sleep 3
c0=$(cpu_threads $pid)
sleep 10
c=$(cpu_ns_since $pid "$c0")
kill "$pid"; wait "$pid" 2>/dev/null || true
idle=$(awk -v c="$c" 'BEGIN { printf "%.3f", 100 * c / 1e9 / 10 }')

echo "startup: window $size for both; first frame app $((appT / 1000)) ms, bare $((bareT / 1000)) ms (medians of $runs)" >&2
row "start-up to the first menu frame, ratio to a bare window" \
  "$(printf '%.2f (%d / %d ms)' "$ratioT" $((appT / 1000)) $((bareT / 1000)))" "$ratioT" "<=" 1.8 "<= 1.8"
mr=$(awk -v a="$appM" -v b="$bareM" 'BEGIN { printf "%.2f", a / b }')
row "peak memory at the menu, ratio to a bare window" \
  "$(printf '%s (%.1f / %.1f MB)' "$mr" "$(awk -v a="$appM" 'BEGIN { print a / 1024 }')" \
    "$(awk -v b="$bareM" 'BEGIN { print b / 1024 }')")" "$mr" "<=" 1.5 "<= 1.5"
row "idle CPU on the menu" "$idle % of a core" "$idle" "<" 0.05 "< 0.05 %"
