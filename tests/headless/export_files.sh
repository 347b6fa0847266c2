#!/usr/bin/env bash
# Workouts run by the headless runner, exported with --export, read back by other programs: gpsbabel
# reads the FIT and TCX files and finds every record and the distance; xmllint validates the TCX
# files against the published v2 schema.
set -euo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
xsd=$here/../data/export/TrainingCenterDatabasev2.xsd
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Points and metres along the track of a GPX text (positions only; gpsbabel computes no other distance).
track() {
  awk '/<trkpt/ {
    match($0, /lat="[^"]*"/); la = substr($0, RSTART + 5, RLENGTH - 6) + 0
    match($0, /lon="[^"]*"/); lo = substr($0, RSTART + 5, RLENGTH - 6) + 0
    if (n > 0) {
      r = 3.141592653589793 / 180; dla = (la - pla) * r; dlo = (lo - plo) * r
      a = sin(dla / 2) ^ 2 + cos(pla * r) * cos(la * r) * sin(dlo / 2) ^ 2
      d += 2 * 6371008.8 * atan2(sqrt(a), sqrt(1 - a))
    }
    pla = la; plo = lo; n++
  }
  END { printf "%d %.1f\n", n, d }'
}
# Metres from the speeds of a GPX text's points, one second apart.
speedSum() { awk -F'[<>]' '/<speed>/ { s += $3 } END { printf "%.1f\n", s }'; }
near() {  # got, want, tolerance as a fraction
  awk -v g="$1" -v w="$2" -v t="$3" 'BEGIN { d = g - w; if (d < 0) d = -d; exit !(w > 0 && d <= w * t) }'
}

run() {  # name, script
  local data=$out/$1
  mkdir -p "$data"
  # shellcheck disable=SC2046
  "$bin/trelvo-headless" $(sed -n 's/^# args: //p' "$2") --data "$data" "$2" >"$out/$1.txt"
  for f in fit tcx; do
    "$bin/trelvo-headless" --data "$data" --export all --format $f --out "$out/$1-files" >>"$out/$1.export" ||
      fail "$1: --export $f failed: $(cat "$out/$1.export")"
  done
  metres=$(sqlite3 "$data/data.db" "SELECT distance * 1000 FROM history ORDER BY id DESC LIMIT 1")
  records=$(sqlite3 "$data/data.db" "SELECT (length(data) - 16) / 42 FROM samples ORDER BY id DESC LIMIT 1")
  fitFile=$(ls "$out/$1-files"/*.fit)
  tcxFile=$(ls "$out/$1-files"/*.tcx)
  xmllint --noout "$tcxFile" || fail "$1: the TCX file is not well-formed"
  xmllint --noout --schema "$xsd" "$tcxFile" 2>"$out/$1.xsd" || fail "$1: TCX not valid: $(cat "$out/$1.xsd")"
}

run quick "$here/export_quick.run"
gpx=$(gpsbabel -i garmin_fit,allpoints=1 -f "$fitFile" -o gpx -F -) || fail "quick: gpsbabel cannot read the FIT file"
points=$(grep -c '<trkpt' <<<"$gpx")
[ "$points" -eq "$records" ] || fail "quick: gpsbabel read $points points from the FIT file, $records were stored"
fromSpeed=$(speedSum <<<"$gpx")
near "$fromSpeed" "$metres" 0.03 || fail "quick: the FIT speeds add up to $fromSpeed m, the row has $metres m"
gpsbabel -i gtrnctr -f "$tcxFile" -o gpx -F /dev/null || fail "quick: gpsbabel cannot read the TCX file"
echo "quick start: $points records, $fromSpeed m from the speeds, row $metres m; TCX valid"

run route "$here/route_ride.script"
for pair in "garmin_fit:$fitFile" "gtrnctr:$tcxFile"; do
  read -r points length < <(gpsbabel -i "${pair%%:*}" -f "${pair#*:}" -o gpx -F - | track)
  [ "$points" -eq "$records" ] || fail "route ${pair%%:*}: gpsbabel read $points points, $records were stored"
  near "$length" "$metres" 0.01 || fail "route ${pair%%:*}: the track is $length m long, the row has $metres m"
  echo "route ride (${pair%%:*}): $points points, $length m along the track, row $metres m"
done

# Wrong asks get a reason and a failing status.
set +e
"$bin/trelvo-headless" --data "$out/quick" --export 999 --format fit --out "$out/none" 2>"$out/err.txt"
[ $? -eq 1 ] && grep -q "workout 999 is not stored" "$out/err.txt" || fail "an unknown id was not refused: $(cat "$out/err.txt")"
"$bin/trelvo-headless" --data "$out/quick" --export all --format gpx --out "$out/none" 2>"$out/err.txt"
[ $? -eq 2 ] && grep -q "fit or tcx" "$out/err.txt" || fail "an unknown format was not refused"
"$bin/trelvo-headless" --data "$out/nothing-here" --export all --format fit --out "$out/none" 2>"$out/err.txt"
[ $? -eq 1 ] && [ ! -e "$out/nothing-here" ] || fail "a missing data folder was not refused, or was made"
echo "ok"
