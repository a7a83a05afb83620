#!/usr/bin/env bash
# Match settings and zones end to end, headless: from the lobby the administrator
# sets the starting lives and the centre, saves, reopens the settings and the zone
# list, creates Gate, makes it team A's home base at the map centre and deletes
# another zone; the admin tool then reads what was stored.
#
# Usage: ZonesSession.sh QUORVANE QUORVANE_ADMIN SESSION
set -euo pipefail
quorvane="$1"
admin="$2"
session="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"

source "$(dirname "${BASH_SOURCE[0]}")/SessionHome.sh"

echo "correct-horse-battery" | "$admin" add-account --email admin@field.org --name "Field Admin" --admin >/dev/null
"$admin" put /matches/-Mcup '{"name":"Spring Cup","statusCode":0,"startingLives":3,"mapCenterLat":14.55,"mapCenterLong":121.03,
  "zones":{"-Aold":{"name":"Old Hill","longitude":121.031,"latitude":14.551,"type":0,"captureTime":20,"radius":8}}}' >/dev/null

"$quorvane" --headless --script "$session" >session.log 2>&1 || {
  cat session.log >&2
  fail "the scripted session failed"
}

"$admin" get /matches/-Mcup >match.json
python3 - match.json <<'CHECK' || fail "the store does not hold the settings and zones: $(cat match.json)"
import json, struct, sys
match = json.load(open(sys.argv[1]))
single = lambda x: struct.unpack("f", struct.pack("f", x))[0]
assert match["startingLives"] == 5, match["startingLives"]
assert abs(match["mapCenterLat"] - 14.5995) < 1e-4 and abs(match["mapCenterLong"] - 120.9842) < 1e-4, (match["mapCenterLat"], match["mapCenterLong"])
zones = list(match.get("zones", {}).values())
assert [z["name"] for z in zones] == ["Gate"], zones
gate = zones[0]
assert gate["type"] == 3 and gate["radius"] == 12.5 and gate["captureTime"] == 30, gate
# A new zone is placed at the map centre, which the settings left on the match centre.
assert single(gate["longitude"]) == single(match["mapCenterLong"]) and single(gate["latitude"]) == single(match["mapCenterLat"]), gate
CHECK
echo "OK"
