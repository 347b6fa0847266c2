#!/usr/bin/env bash
# The headless runner on real time talks to the console simulator server over TCP on loopback and
# completes the handshake.
set -euo pipefail
bin=$1
out=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$out"' EXIT
"$bin/trelvo-console" --device bike --port 0 >"$out/server.txt" 2>&1 &
server=$!
for _ in $(seq 100); do
  grep -q "listening on" "$out/server.txt" && break
  sleep 0.05
done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out/server.txt" | head -1)
[ -n "$port" ] || { echo "the console simulator did not start"; cat "$out/server.txt"; exit 1; }
# Then what the link offers: its one console in the list, the runner's route map, and a plain word
# about faults, which go to the console program's own input.
printf 'wait 2500\nlog\ndevices\nconsole pause\ntap quick\nwait 1000\ntap maps\nwait 1000\ntap maps\nwait 1500\ntap showMapBtn\nwait 200\nroute 1\nwait 500\nlog\ndump\n' |
  "$bin/trelvo-headless" --console "tcp:127.0.0.1:$port" >"$out/run.txt" || true
for line in "speak:0400000000" "02:RRRRRR:02AA22" "speak:E623000001" "76:RRRRRR:E6AA000000" \
            "  1 tcp 127.0.0.1:$port" "not on this link: no console simulator to act on" "route map:"; do
  grep -q "$line" "$out/run.txt" || { echo "missing '$line' in:"; cat "$out/run.txt"; exit 1; }
done

grep -q 'LedText sumdistance .* "3.89"' "$out/run.txt" || { echo "the picked route did not reach the route screen:"; cat "$out/run.txt"; exit 1; }
echo "handshake, device list, route map and the fault notice over TCP on port $port"
