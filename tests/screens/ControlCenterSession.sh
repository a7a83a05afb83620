#!/usr/bin/env bash
# The control centre end to end, headless: the admin tool seeds a match with members
# in every team, role and state, zones of every kind and capture code, and two
# waypoints; a scripted session signs in, opens the match from the list, taps the
# zone at the map's centre and creates a waypoint there by a long press; the admin
# tool then finds the console's waypoint in the store.
#
# Usage: ControlCenterSession.sh QUORVANE QUORVANE_ADMIN SESSION_TEMPLATE MATCH_JSON [SCREENSHOT_FOLDER]
# The screenshots are copied into SCREENSHOT_FOLDER when one is given.
set -euo pipefail
quorvane="$1"
admin="$2"
template="$3"
match="$4"
shots="${5:-}"

source "$(dirname "${BASH_SOURCE[0]}")/SessionHome.sh"

email="field@example.org"
password="night-raid-$RANDOM$RANDOM"
echo "$password" | "$admin" add-account --email "$email" --name "Field Admin" --admin >/dev/null || fail "the administrator was not added"
"$admin" put /matches/-Nlive "$(cat "$match")" >/dev/null || fail "the match was not stored"

sed -e "s/@EMAIL@/$email/" -e "s/@PASSWORD@/$password/" "$template" >session.jsonl
"$quorvane" --headless --script session.jsonl >session.log 2>&1 || {
  cat session.log >&2
  fail "the scripted session failed"
}
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  cp ./*.png "$shots/"
fi
[ -s control-centre.png ] || fail "no screenshot of the control centre"

waypoints="$("$admin" get /matches/-Nlive/waypoints)"
echo "Stored waypoints: $waypoints"
grep -q '"name":"Flag"' <<<"$waypoints" || fail "the store holds no waypoint named Flag"
grep -Eo '\{[^{}]*"name":"Flag"[^{}]*\}' <<<"$waypoints" | grep -q '"userId":"admin"' ||
  fail "the waypoint Flag is not the administrator's"
grep -q '"name":"Rally"' <<<"$waypoints" || fail "the seeded waypoints were lost"
echo "OK"
