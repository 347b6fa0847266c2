#!/usr/bin/env bash
# Uploads of a stored workout to both training platforms' stand-ins: on virtual time in process, and
# on real time on 127.0.0.1, where the OAuth sign-in comes back through the loopback listener. Each
# platform gets the workout once; the secrets file is the user's alone; no key or token reaches the
# log.
set -euo pipefail
bin=$1
script=$(dirname "$0")/platform_uploads.run
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

expected='upload: workout 1 to the key platform: not set up
key platform: set up for athlete i42
upload: workout 1 to the key platform: unauthorised
key platform: set up for athlete i42
upload: workout 1 to the key platform: uploaded (activity k1)
upload: workout 1 to the key platform: already uploaded (activity k1)
upload: workout 1 to the oauth platform: not set up
sign-in: signed in
upload: workout 1 to the oauth platform: uploaded (activity 91)
upload: workout 1 to the oauth platform: already uploaded (activity 91)'

for time in virtual real; do
  data=$out/$time
  mkdir -p "$data"
  "$bin/trelvo-headless" --console sim:treadmill --stand-ins --time "$time" --verbose --data "$data" "$script" \
    >"$out/$time.txt" 2>"$out/$time.log"
  got=$(grep -E '^(upload|sign-in|key platform|error):' "$out/$time.txt" || true)
  [ "$got" = "$expected" ] || { echo "$time time: expected"; echo "$expected"; echo "got"; echo "$got"; exit 1; }
  [ "$(stat -c %a "$data/secrets.json")" = 600 ] || { echo "$time time: secrets.json is not the user's alone"; exit 1; }
  # Every secret kept: none of them is in the log or the output.
  for secret in demo-key-0123456789 $(grep -o '"\(access\|refresh\)_token":"[^"]*"' "$data/secrets.json" | sed 's/.*:"\(.*\)"/\1/'); do
    if grep -qF -- "$secret" "$out/$time.log" "$out/$time.txt"; then echo "$time time: a secret reached the log"; exit 1; fi
  done
  grep -q 'access' "$data/secrets.json" || { echo "$time time: no tokens kept"; exit 1; }
  [ "$(sqlite3 "$data/data.db" "SELECT group_concat(platform || '=' || activityId, ' ') FROM uploads WHERE state = 'done' ORDER BY platform")" = "key=k1 oauth=91" ] ||
    { echo "$time time: the row does not name both activities"; exit 1; }
  echo "$time time: uploaded once to each platform"
done
