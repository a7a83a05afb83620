#!/usr/bin/env bash
# Team chat and notifications end to end, headless: a store seeded with the admin
# tool (an administrator, a match with members of both teams and a few chat
# messages), a scripted session that writes to team B only and notifies team A,
# and the admin tool reading what was stored.
#
# Usage: CommsSession.sh QUORVANE QUORVANE_ADMIN SESSION
set -euo pipefail
quorvane="$1"
admin="$2"
session="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"

source "$(dirname "${BASH_SOURCE[0]}")/SessionHome.sh"

echo "correct-horse-battery" | "$admin" add-account --email admin@field.org --name "Field Admin" --admin >/dev/null
"$admin" put /matches/-Mcup '{"name":"Spring Cup","statusCode":1,"members":{
  "uAnn":{"team":1,"role":0,"status":0},"uBen":{"team":1,"role":1,"status":0},
  "uCy":{"team":2,"role":0,"status":0},"uDee":{"team":0,"role":0,"status":0}}}' >/dev/null
for member in uAnn:Ann uBen:Ben uCy:Cy uDee:Dee; do
  "$admin" put "/users/${member%%:*}" "{\"name\":\"${member#*:}\",\"type\":0}" >/dev/null
done
"$admin" put /messages/-Mcup_A '{"-Ma1":{"name":"Ann","team":0,"userId":"uAnn","message":"At the north gate"}}' >/dev/null
"$admin" put /messages/-Mcup_B '{"-Mb1":{"name":"Cy","team":0,"userId":"uCy","message":"Drone overhead"}}' >/dev/null

"$quorvane" --headless --script "$session" >session.log 2>&1 || {
  cat session.log >&2
  fail "the scripted session failed"
}

channelA="$("$admin" get /messages/-Mcup_A)"
channelB="$("$admin" get /messages/-Mcup_B)"
grep -q "Regroup at the gate" <<<"$channelB" || fail "team B's channel lacks the message: $channelB"
grep -q "Regroup at the gate" <<<"$channelA" && fail "team A's channel got the message meant for team B only"
grep -q '"userId":"admin"' <<<"$channelB" || fail "the message is not the console's own: $channelB"

for member in uAnn uBen; do
  notifications="$("$admin" get "/notifs/-Mcup/$member")"
  [ "$(grep -o '"title":"Regroup"' <<<"$notifications" | wc -l)" -eq 1 ] || fail "$member should have one notification: $notifications"
done
for member in uCy uDee; do
  [ "$("$admin" get "/notifs/-Mcup/$member")" = "null" ] || fail "$member of another team was notified"
done
echo "OK"
