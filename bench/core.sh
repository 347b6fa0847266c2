#!/usr/bin/env bash
# The core's figures from the Google Benchmark programs: cost per console answer on the workout
# screen, the heap of a ten-hour workout, and the history search against raw SQLite.
#   bench/core.sh [BUILD_DIR]    prints rows for bench/run (see lib.sh), details on stderr
set -uo pipefail
build=${1:-build/release}
. "$(dirname "$0")/lib.sh"

# A counter of Google Benchmark's console output: "name=1.234k" (k and M scaled, units dropped).
counter() {
  awk -v b="$1" -v c="$2" '$1 == b { for (i = 2; i <= NF; i++) if (index($i, c "=") == 1) {
    v = substr($i, length(c) + 2); k = 1
    if (v ~ /k[a-z]*$/) k = 1000; else if (v ~ /M[a-z]*$/) k = 1000000
    sub(/[a-zA-Z\/]+$/, "", v); print v * k; exit } }'
}

out=$("$build/workout_bench" --benchmark_filter='BM_WorkoutAnswerCore' --benchmark_repetitions=7 \
  --benchmark_report_aggregates_only=true 2>&1)
echo "$out" >&2
us=$(echo "$out" | counter BM_WorkoutAnswerCore_median us_per_answer)
row "core cost per console answer (workout screen)" "$(printf '%.2f us' "${us:-0}")" "$us" "<" 2 "< 2 us"
out=$("$build/workout_bench" --benchmark_filter='BM_TenHourWorkoutHeap' 2>&1)
echo "$out" >&2
before=$(echo "$out" | counter BM_TenHourWorkoutHeap/iterations:1 heap_less_detail_kB_10min)
after=$(echo "$out" | counter BM_TenHourWorkoutHeap/iterations:1 heap_less_detail_kB_10h)
grown=$(awk -v a="$after" -v b="$before" 'BEGIN { if (a != "" && b != "") printf "%.1f", a - b }')
row "10-hour workout: heap growth 10 min -> 10 h, less the detail log" "${grown:-?} kB" "$grown" "<=" 16 \
  "flat (<= 16 kB)"

# The search through the app and the same statement on the bare C API, in pairs back to back; the
# figure is the median of the pairs' ratios (the times are the medians of each side).
out=$("$build/history_bench" --benchmark_filter='BM_SearchSideBySide' 2>&1)
echo "$out" >&2
for r in 0:month 1:year; do
  i=${r%%:*} name=${r#*:}
  b=$(echo "$out" | awk -v p="BM_SearchSideBySide/$i/" 'index($1, p) == 1 { print $1; exit }')
  ratio=$(echo "$out" | counter "$b" ratio)
  app=$(echo "$out" | counter "$b" app_us)
  raw=$(echo "$out" | counter "$b" raw_us)
  pairs=$(echo "$out" | counter "$b" pairs)
  measured=$(awk -v q="$ratio" -v a="$app" -v b="$raw" -v n="$pairs" \
    'BEGIN { if (q != "") printf "%.2f (%.0f / %.0f us, %d pairs)", q, a, b, n; else print "?" }')
  ratio=$(awk -v q="$ratio" 'BEGIN { if (q != "") printf "%.2f", q }')
  row "history search, 100k rows, a $name: ratio to raw SQLite" "$measured" "$ratio" "<=" 1.2 "<= 1.2"
done

# The training-app bridge: a control-point write to the console's set-point frame, in polling slots
# (the time between two frames of the chain), and the core time of a second's data notifications.
out=$("$build/bridge_bench" 2>&1)
echo "$out" >&2
slots=$(echo "$out" | counter BM_ControlPointToFrame/iterations:40 slots)
ms=$(echo "$out" | counter BM_ControlPointToFrame/iterations:40 ms_to_frame)
slot=$(echo "$out" | counter BM_ControlPointToFrame/iterations:40 slot_ms)
row "bridge: control-point write to console frame" "$(printf '%.0f ms, %.2f slots of %.0f ms' "${ms:-0}" "${slots:-0}" "${slot:-0}")" \
  "$slots" "<=" 1 "the next push slot (<= 1 slot)"
us=$(echo "$out" | counter BM_NotificationsPerSecond us_per_second)
row "bridge: notification cost per second (core time)" "$(printf '%.2f us' "${us:-0}")" "$us" "<" 50 "< 50 us"
