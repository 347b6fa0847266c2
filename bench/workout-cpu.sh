#!/usr/bin/env bash
# CPU of the app while a quick start runs on the demo treadmill (heart chart shown), as a ratio to
# the bare Qt Quick window doing the same motion: as many pictures as the chart has points, gliding
# across the chart's lane at the points' speed, and as many text changes a second as the dashboard
# makes (both figures from the workout benchmark). The two run at the same time, so the machine's
# load falls on both alike; the ratio is the median of PAIRS pairs. Each process has a CPU of its
# own (taskset), and its CPU time is its threads' run time in
# nanoseconds (schedstat): with clock ticks and 20 s, one pair's ratio swung by a tenth either way.
#   bench/workout-cpu.sh [BUILD_DIR] [PAIRS] [SECONDS]
set -uo pipefail
build=${1:-build/release}
pairs=${2:-5}
seconds=${3:-30}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
app="$build/shell/trelvo" bare="$build/shell/trelvo_bare_window"
for b in "$app" "$bare" "$build/workout_bench"; do
  [ -x "$b" ] || { row "workout screen CPU, ratio to a bare window" "$b missing" "" "<=" 1.3 "<= 1.3"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
qt_env "$work"

# What the screen shows meanwhile, from the benchmark's simulated workout.
counters=$("$build/workout_bench" --benchmark_filter='BM_WorkoutAnswer/0' --benchmark_min_time=0.2 2>&1)
get() { echo "$counters" | tr ' ' '\n' | awk -F= -v k="$1" '$1 == k { v = $2; sub(/[a-zA-Z]+$/, "", v); print v; exit }'; }
points=$(get heart_points) lane=$(get chart_lane) left=$(get chart_lane_left) texts=$(get text_changes_per_s)
textMs=$(awk -v t="$texts" 'BEGIN { printf "%d", (t > 0 ? 1000 / t : 0) }')
"$app" --data "$work/warm" --config "$work/trelvo.json" --screenshot "$work/shot.png" >/dev/null 2>&1
size=$(png_size "$work/shot.png")
picture="$build/assets/images/heart/heart.png"
echo "workout-cpu: window $size; $points points over $lane units from $left at 100/s; a text change every $textMs ms" >&2

# The CPUs this script may use, less the first (where interrupts land most): pair i runs the app
# and the bare window on two of them, others for the next pair.
cpus=($(taskset -pc $$ 2>/dev/null | awk -F': ' '{ n = split($2, r, ","); for (i = 1; i <= n; i++) {
    if (split(r[i], b, "-") == 2) { for (c = b[1]; c <= b[2]; c++) print c } else print r[i] } }' | tail -n +2))
pin() {  # pin INDEX COMMAND... &: on CPU INDEX of the list when it has two or more; $! is COMMAND
  local i=$1; shift
  if [ "${#cpus[@]}" -ge 2 ]; then exec taskset -c "${cpus[$((i % ${#cpus[@]}))]}" "$@"; else exec "$@"; fi
}
ratios=()
for i in $(seq "$pairs"); do
  pin $((2 * i)) "$app" --data "$work/d$i" --config "$work/trelvo.json" --console demo:treadmill \
    --script "$here/workout.script" >/dev/null 2>&1 &
  a=$!
  pin $((2 * i + 1)) "$bare" "$size" --pictures "$points" --picture "$picture" --lane-left "$left" --lane "$lane" \
    --speed 100 --texts 8 --text-ms "$textMs" >/dev/null 2>&1 &
  b=$!
  sleep 15  # connected, on the quick start, past the countdown, chart shown
  a0=$(cpu_threads $a) b0=$(cpu_threads $b)
  sleep "$seconds"
  da=$(cpu_ns_since $a "$a0") db=$(cpu_ns_since $b "$b0")
  kill $a $b 2>/dev/null
  wait $a $b 2>/dev/null
  r=$(awk -v a="$da" -v b="$db" -v s="$seconds" 'BEGIN {
    if (b > 0) printf "%.3f %.2f %.2f", a / b, a / s / 1e7, b / s / 1e7 }')
  echo "workout-cpu: pair $i: ratio, app %, bare %: $r" >&2
  ratios+=("${r%% *}")
  pa+=("$(echo "$r" | awk '{ print $2 }')")
  pb+=("$(echo "$r" | awk '{ print $3 }')")
done
ratio=$(printf '%s\n' "${ratios[@]}" | median)
ca=$(printf '%s\n' "${pa[@]}" | median) cb=$(printf '%s\n' "${pb[@]}" | median)
row "workout screen CPU (quick start), ratio to a bare window" "$(printf '%.2f' "${ratio:-0}") ($ca / $cb % of a core)" \
  "$ratio" "<=" 1.3 "<= 1.3"
