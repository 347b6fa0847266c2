#!/usr/bin/env bash
# `make run` on a machine without a display: the demo, its tour of the screens in four languages
# run to their ends, returns 0, with the map stand-in's old port free and with it taken by another
# program, and leaves no stand-in of its own running.
set -euo pipefail
bin=$1
src=$2
home=$(mktemp -d)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$home"' EXIT
run() {
  local status=0
  (cd "$src" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" ASAN_OPTIONS=detect_leaks=0 TRELVO_TOURS="$2" \
    timeout 600 scripts/run-demo "$bin") >"$home/out.txt" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "make run returned $status ($1):"
    tail -20 "$home/out.txt"
    grep -H "^error" "$bin"/demo/tour-*/tour.txt 2>/dev/null || true
    exit 1
  fi
  grep -q "Screenshots of the menu" "$home/out.txt" || { echo "no screenshots ($1)"; cat "$home/out.txt"; exit 1; }
  if pgrep -f "^$bin/trelvo-maps --port 0\$" >/dev/null; then
    echo "the map stand-in was left running ($1)"
    exit 1
  fi
  echo "make run returned 0 ($1)"
}
run "port 8781 free" "en_US de_DE ar_SA ja_JP"
# Another program on 8781 (whatever holds it, it stays taken while the demo runs).
"$bin/trelvo-maps" --port 8781 >"$home/holder.txt" 2>&1 &
holder=$!
sleep 0.5
# The tours ask no port of their own: once is enough.
run "port 8781 taken" ""
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
holder=""
