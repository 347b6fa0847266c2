#!/usr/bin/env bash
# The core's figures from the Google Benchmark programs: cost per console answer on the workout
# screen, the heap of a ten-hour workout, the history search against raw SQLite, a start that
# stores the workouts kept beside data.db, a normal request's wait at the stand-ins under load, the
# exports and route rides of long workouts, the bridge, a strap, and a standard machine's client.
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
row "10-hour workout: heap growth 10 min -> 10 h, less the detail log and samples" "${grown:-?} kB" "$grown" "<=" 16 \
  "flat (<= 16 kB)"

out=$("$build/workout_bench" --benchmark_filter='BM_PlotTenHours' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>&1)
echo "$out" >&2
us=$(echo "$out" | counter BM_PlotTenHours_median us_per_chart)
row "chart of a 10-hour workout (36,000 samples to 1000 px)" "$(printf '%.0f us' "${us:-0}")" "$us" "<" 5000 \
  "< 5 ms"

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

# A start that finds a thousand workouts kept beside data.db stores them all in one transaction.
out=$("$build/unstored_bench" 2>&1)
echo "$out" >&2
ms=$(echo "$out" | awk '$1 ~ /^BM_StartStoringKeptWorkouts/ { print $2; exit }')
row "start storing 1,000 kept workouts (20 MB)" "${ms:-?} ms" "$ms" "<" 1000 "< 1 s"

# A normal request to a stand-in under load: its wait, from connecting to the whole reply.
out=$("$build/standin_bench" 2>&1)
echo "$out" >&2
for r in BM_LoginBehindSlowClients:"cloud stand-in: a login behind 3,000 slow clients" \
         BM_RefreshBehindHeavyMaps:"maps stand-in: a map refresh behind 400 heavy static maps"; do
  ms=$(echo "$out" | counter "${r%%:*}/iterations:1" ms)
  ms=$(awk -v v="$ms" 'BEGIN { if (v != "" && v >= 0) printf "%.0f", v }')
  row "${r#*:}" "${ms:-?} ms" "$ms" "<" 1000 "< 1 s"
done
# A ten-hour workout with every value reported, from data.db to the file's bytes.
out=$("$build/export_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>&1)
echo "$out" >&2
for r in 0:FIT 1:TCX; do
  i=${r%%:*} name=${r#*:}
  ms=$(echo "$out" | awk -v b="BM_ExportTenHours/${i}_median" '$1 == b { print $2; exit }')
  row "export of a 10-hour workout as $name" "$(printf '%.0f ms' "${ms:-0}")" "$ms" "<" 250 "< 250 ms"
done
# Route rides on the largest files they take: a 200,000-point GPX file made into a ride, and one
# map refresh of a 40,000-point track.
out=$("$build/route_bench" 2>&1)
echo "$out" >&2
ms=$(echo "$out" | counter BM_GpxToRide ms_per_file)
row "route: 200,000-point GPX file read into a ride" "$(printf '%.0f ms' "${ms:-0}")" "$ms" "<" 2000 "< 2 s"
us=$(echo "$out" | counter BM_MapRefreshLongTrack us_per_refresh)
row "route: map refresh of a 40,000-point track" "$(printf '%.0f us' "${us:-0}")" "$us" "<" 20000 "< 20 ms"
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
# A heart-rate strap: one packet while it delivers (readout, chart point, state), and each packet of
# a flood beyond a strap's pace.
out=$("$build/strap_bench" 2>&1)
echo "$out" >&2
us=$(echo "$out" | counter BM_StrapPacketOnTheWorkout/iterations:2000 us_per_packet)
row "strap: one packet on the workout screen" "$(printf '%.2f us' "${us:-0}")" "$us" "<" 50 "< 50 us"
ns=$(echo "$out" | counter BM_StrapFlood ns_per_packet)
row "strap: a flood's packet beyond the pace" "$(printf '%.0f ns' "${ns:-0}")" "$ns" "<" 1000 "< 1 us"
# A standard fitness machine: a data record that comes in two "more data" parts, at a machine's
# pace and as the parts of a flood beyond it; and a whole workout on the demo smart bike. A phone
# runs this code at a fifth of this machine's speed or worse, and its radio hands over a part every
# 7.5 ms at most: the goals keep a record's parts under 1 % of a phone's core at that rate, a flood
# far under it, and a workout (with the demo machine's own share) under 0.5 %.
out=$("$build/machine_bench" 2>&1)
echo "$out" >&2
us=$(echo "$out" | counter BM_MachineRecordInParts/iterations:20000 us_per_record)
row "machine: a data record in two parts (decoded, put together, checked)" "$(printf '%.2f us' "${us:-0}")" \
  "$us" "<" 10 "< 10 us"
ns=$(echo "$out" | counter BM_MachineFloodPart ns_per_part)
row "machine: a flood's part beyond the pace" "$(printf '%.0f ns' "${ns:-0}")" "$ns" "<" 1000 "< 1 us"
us=$(echo "$out" | counter BM_WorkoutOnTheDemoBike/iterations:3 us_per_workout_second)
row "machine: a 30-minute workout on the demo bike, per second of it" "$(printf '%.1f us' "${us:-0}")" "$us" "<" \
  1000 "< 1 ms"
