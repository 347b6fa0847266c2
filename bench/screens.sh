#!/usr/bin/env bash
# Every screen in bench/screens/, entered from the menu of the app connected to the demo treadmill:
# the time from the tap that opens it to the window's next frame (median of twenty visits), and the
# heap in use at the menu after the first, the tenth and the twentieth visit. The figure judged is
# the growth over the last ten (it must not grow); the first ten's is shown beside it, since caches
# that fill as a user walks through (glyphs, Qt's own tables) may grow there and then stop.
# The heap is read once the window has settled (the script command "memory" lets it delete what it
# let go and collect the QML engine's garbage first, and drops the log lines kept for the script,
# which the app keeps none of without one) and with glibc's per-thread caches off: a
# freed block a thread keeps for its next allocation counts as in use, and those caches fill over
# the first visits (at most 7 blocks of each small size per thread), which reads as a growth that
# stops by itself. The times are taken in the same run, on that slightly slower allocator.
#   bench/screens.sh [BUILD_DIR] [SCREEN ...]   prints rows for bench/run (see lib.sh)
# A screen file holds the script lines that open the screen from the menu (its last tap is the one
# timed), a line "---", and the lines that go back to the menu. A new screen is one new file; a
# NAME.setup beside it is a runner script that stores what the screen shows before the app starts.
set -uo pipefail
build=${1:-build/release}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
app="$build/shell/trelvo"
[ -x "$app" ] || { echo "screens.sh: $app is missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
qt_env "$work"
visits=20

screens=("$@")
[ ${#screens[@]} -gt 0 ] || screens=("$here"/screens/*.screen)
for file in "${screens[@]}"; do
  [ -f "$file" ] || file="$here/screens/$file.screen"
  name=$(basename "$file" .screen)
  script="$work/$name.script"
  # A screen that shows stored data has it stored first, by a runner script beside it.
  setup="${file%.screen}.setup"
  if [ -f "$setup" ]; then
    "$build/trelvo-headless" --console sim:treadmill --data "$work/$name" "$setup" >"$work/$name.setup.txt" 2>&1 ||
      echo "screens.sh: $name: the setup script failed" >&2
  fi
  {
    echo "wait 3000"
    for v in $(seq $visits); do
      # The enter part with its last tap timed, then the way back; the heap at the menu after the
      # first, the middle and the last visit.
      awk '/^---/ { exit } { lines[++n] = $0 } END {
        for (i = n; i > 0; i--) if (lines[i] ~ /^tap /) { lines[i] = "timed " lines[i]; break }
        for (i = 1; i <= n; i++) print lines[i] }' "$file"
      awk 'found { print } /^---/ { found = 1 }' "$file"
      if [ "$v" = 1 ] || [ "$v" = $((visits / 2)) ] || [ "$v" = $visits ]; then echo "wait 500"; echo memory; fi
    done
  } >"$script"
  out=$(GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.tcache_count=0 \
    "$app" --data "$work/$name" --config "$work/trelvo.json" --console demo:treadmill --script "$script" 2>/dev/null)
  errors=$(echo "$out" | grep -c '^error' || true)
  ms=$(echo "$out" | awk '/^timed:/ { print $2 }' | median)
  first=$(echo "$out" | awk '/^timed:/ { print $2; exit }')
  heap=($(echo "$out" | awk '/^memory:/ { print $6 }'))
  grown="" early=""
  [ ${#heap[@]} -eq 3 ] && early=$((heap[1] - heap[0])) grown=$((heap[2] - heap[1]))
  if [ "$errors" -gt 0 ]; then
    echo "screens.sh: $name: $(echo "$out" | grep -m1 '^error')" >&2
    ms="" grown=""
  fi
  row "screen $name: first frame after the tap (median of $visits, first ${first:-?} ms)" "${ms:-?} ms" "$ms" "<=" 100 \
    "<= 100 ms"
  row "screen $name: heap growth over visits $((visits / 2))-$visits (1-$((visits / 2)): ${early:-?} kB)" "${grown:-?} kB" \
    "$grown" "<=" 64 "no growth (<= 64 kB)"
done
