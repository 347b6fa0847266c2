#!/usr/bin/env bash
# Start-up, memory and idle cost of the app against a bare Qt Quick window built from the same Qt and
# given the app window's size:
#   bench/startup.sh [BUILD_DIR] [RUNS]
# 1. time from process start to the first frame of the menu (the process quits right after it),
#    RUNS runs taken in turn with the bare window's; the ratio is the median of each pair's ratio,
#    which a machine whose speed drifts during the runs moves least (goal <= 1.3);
# 2. peak resident memory at the menu, as a ratio to the bare window's (goal <= 1.5);
# 3. CPU time over 10 s of idling on the menu (goal below 0.5 % of one core).
# Runs under the offscreen platform unless QT_QPA_PLATFORM says otherwise.
set -euo pipefail
build=${1:-build/release}
runs=${2:-21}
app="$build/shell/trelvo"
bare="$build/shell/trelvo_bare_window"
for b in "$app" "$bare"; do
  [ -x "$b" ] || { echo "startup.sh: $b is missing (build the targets trelvo and trelvo_bare_window)"; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} QT_QUICK_CONTROLS_STYLE=Basic XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 700 "$work/xdg"
appArgs=(--data "$work/data" --config "$work/trelvo.json")
"$app" "${appArgs[@]}" --screenshot "$work/warm.png" >/dev/null 2>&1  # first start writes the database
# The bare window gets the app window's size (read from the screenshot's PNG header).
size=$(od -An -tu1 -j16 -N8 "$work/warm.png" |
  awk '{ printf "%dx%d", $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
bareArgs=("$size")

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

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

# Idle: CPU ticks used between 3 s and 13 s after start, on the menu with nothing touched.
"$app" "${appArgs[@]}" >/dev/null 2>&1 &
pid=$!
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
sleep 3
c0=$(ticks)
sleep 10
c1=$(ticks)
kill "$pid"; wait "$pid" 2>/dev/null || true
hz=$(getconf CLK_TCK)

awk -v size="$size" -v r="$ratioT" -v a="$appT" -v b="$bareT" -v am="$appM" -v bm="$bareM" -v c=$((c1 - c0)) -v hz="$hz" -v n="$runs" 'BEGIN {
  printf "window       %s for both\n", size
  printf "first frame  app %.1f ms  bare %.1f ms  ratio %.2f  (goal <= 1.3, medians of %d pairs)\n", a / 1000, b / 1000, r, n
  printf "peak memory  app %.1f MB  bare %.1f MB  ratio %.2f  (goal <= 1.5)\n", am / 1024, bm / 1024, am / bm
  printf "idle CPU     %.2f %% of one core over 10 s  (goal < 0.5 %%)\n", 100 * c / hz / 10
}'
