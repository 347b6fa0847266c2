#!/usr/bin/env bash
# The same scripted login, quick start and upload twice: on virtual time against the in-process
# stand-in (--stand-ins), and on real time against trelvo-cloud listening on 127.0.0.1. Each time the
# stand-in must hold USER-1.TXT byte for byte equal to the stored detail, and the row be marked uploaded.
set -euo pipefail
bin=$1
script=$(dirname "$0")/cloud_upload.run
out=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$out"' EXIT

check() {  # data folder, upload folder, run output
  grep -q "^error:" "$3" && { echo "a script command failed:"; cat "$3"; exit 1; }
  grep -q "^quick .* uploaded$" "$3" || { echo "no uploaded workout in:"; cat "$3"; exit 1; }
  grep -q "not uploaded" "$3" && { echo "a workout was not uploaded:"; cat "$3"; exit 1; }
  local stored=$out/stored.txt
  [ "$(sqlite3 "$1/data.db" "SELECT writefile('$stored', detail) > 0, isUploaded FROM history ORDER BY id DESC LIMIT 1")" = "1|1" ] ||
    { echo "the stored row is missing or not marked uploaded"; exit 1; }
  cmp "$stored" "$2/USER-1.TXT" || { echo "USER-1.TXT differs from the stored detail"; exit 1; }
}

mkdir -p "$out/virtual"
"$bin/trelvo-headless" --console sim:treadmill --stand-ins --data "$out/virtual" "$script" >"$out/virtual.txt"
check "$out/virtual" "$out/virtual/stand-ins/cloud/uploads/10001" "$out/virtual.txt"
echo "virtual time: uploaded to the in-process stand-in"

"$bin/trelvo-cloud" --port 0 --data "$out/cloud" >"$out/server.txt" 2>&1 &
server=$!
for _ in $(seq 100); do
  grep -q "listening on" "$out/server.txt" && break
  sleep 0.05
done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out/server.txt" | head -1)
[ -n "$port" ] || { echo "trelvo-cloud did not start"; cat "$out/server.txt"; exit 1; }
printf '{"site": "http://127.0.0.1:%s/"}\n' "$port" >"$out/trelvo.json"
mkdir -p "$out/real"
"$bin/trelvo-headless" --console sim:treadmill --time real --config "$out/trelvo.json" --data "$out/real" \
  "$script" >"$out/real.txt"
check "$out/real" "$out/cloud/uploads/10001" "$out/real.txt"
echo "real time: uploaded to trelvo-cloud on port $port"
