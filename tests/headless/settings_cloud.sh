#!/usr/bin/env bash
# The settings, history and calendar against the in-process cloud stand-in on virtual time: log in
# from the settings form with the demo account, a quick start uploaded at its end and listed without
# an upload box, the calendar's first walk started as a timed quick start, and the logout that takes
# the linked profile and its workouts away. The dates follow the machine's clock, so the run's output
# is checked line by line rather than against a golden file.
set -euo pipefail
bin=$1
script=$(dirname "$0")/settings_cloud.run
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
out=$data/run.txt
"$bin/trelvo-headless" --console sim:treadmill --stand-ins --data "$data" "$script" >"$out"

expect() {  # what, pattern: the next line after the previous match that matches
  local n
  n=$(tail -n +"$at" "$out" | grep -n -m1 -E -- "$2" | cut -d: -f1) || true
  [ -n "$n" ] || { echo "missing $1 (/$2/ after line $at) in:"; cat "$out"; exit 1; }
  at=$((at + n))
}
refuse() {  # what, pattern: nowhere in the output
  ! grep -q -E -- "$2" "$out" || { echo "unexpected $1 (/$2/) in:"; cat "$out"; exit 1; }
}
at=1
refuse "script error" "^error:"
refuse "the password in the clear" 'TXT_LOGIN_PASSWORD.*text="demo"'
expect "the linked nickname" 'TextField TXT_NICKNAME .*text="Demo Runner"'
expect "the logout button" 'Button btnShowLoginForm .*label="Logout"'
expect "the upload's alert over the workout's summary" '^scene.workoutPage$'
expect "the uploaded workout" '^quick .* uploaded$'
expect "the listed row" 'Text program_1 .*"QUICK START"'
expect "its delete box" 'Checkbox DEL_CHK_1 '
refuse "an upload box for the uploaded row" 'Checkbox UPLOAD_CHK_1 '
expect "the calendar" '^scene.calendar$'
expect "the first row, a walk" 'Text rowName_1 .*"QUICK START"'
expect "its date and minutes" 'Text rowDate_1 .*"[0-9]+/[0-9]+/[0-9]{4}  30  mins"'
expect "the window's last day" 'Text rowName_[0-9]+ .*"CARDIO RUN"'
refuse "a row for a name the app does not know" 'Yoga'
expect "the walk's quick start" '^scene.quick$'
expect "its planned 1800 s" '^speak:6207080001$'
expect "no history left after the logout" '^\(no workouts stored\)$'
expect "the remaining local profile" 'TextField TXT_NICKNAME .*text="User"'
expect "the login button" 'Button btnShowLoginForm .*label="Login"'
[ "$(sqlite3 "$data/data.db" "SELECT count(*) FROM user WHERE ovyUserId <> ''")" = 0 ] ||
  { echo "the linked profile is still stored"; exit 1; }
echo "logged in, uploaded, listed, walked and logged out"
