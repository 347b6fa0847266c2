#!/usr/bin/env bash
# The phone's ways on virtual time: a workout's FIT file leaves through the share sheet (here an
# outbox folder) from the app's cache, which is empty again afterwards, and the OAuth sign-in comes
# back through the app's link.
set -euo pipefail
bin=$1
script=$(dirname "$0")/phone_share.run
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

"$bin/trelvo-headless" --console sim:treadmill --stand-ins --platform-ui phone --verbose --data "$data" \
  "$script" >"$data/out.txt" 2>"$data/log.txt"
fail() { echo "$1"; cat "$data/out.txt"; exit 1; }
grep -qx 'scene.workoutPage' "$data/out.txt" || fail "the workout did not end on its summary"
shared=$(find "$data/outbox" -type f)
[ "$(echo "$shared" | wc -l)" = 1 ] || fail "expected one shared file, got: $shared"
case "$shared" in */outbox/1/trelvo-1-*Z.fit) ;; *) fail "shared file named $shared" ;; esac
[ "$(dd if="$shared" bs=1 skip=8 count=4 2>/dev/null)" = ".FIT" ] || fail "the shared file is no FIT file"
[ -z "$(find "$data/cache/share" -mindepth 1 2>/dev/null)" ] || fail "the share's files were left in the cache"
grep -q 'export: 1 files to the share sheet' "$data/log.txt" || fail "no share in the log"
grep -qx 'sign-in: signed in' "$data/out.txt" || fail "the sign-in through the app link did not finish"
grep -q 'came back through the app link' "$data/log.txt" || fail "the sign-in did not come back through the app link"
grep -qx 'upload: workout 1 to the oauth platform: uploaded (activity 91)' "$data/out.txt" || fail "no upload"
echo "shared through the outbox, signed in through the app link"
