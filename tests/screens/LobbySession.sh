#!/usr/bin/env bash
# The lobby end to end, headless, over an embedded store seeded by the admin tool:
# a scripted session sorts the players of Spring Cup, shows team A's join code and
# starts the match; the join code in the screenshot decodes to its payload, and the
# admin tool finds the new team, role, removal and start in the store.
#
# Usage: LobbySession.sh QUORVANE QUORVANE_ADMIN SESSION_TEMPLATE
# LOBBY_SESSION_WINDOW=WIDTHxHEIGHT runs it in that window shape;
# LOBBY_SESSION_SCREENSHOTS=FOLDER keeps the screenshots there.
set -euo pipefail
quorvane="$1"
admin="$2"
template="$3"

source "$(dirname "${BASH_SOURCE[0]}")/SessionHome.sh"

# The id the admin tool prints for a new account.
account() {
  local email="$1" name="$2"
  shift 2
  printf '%s\n' "$(head -c 12 /dev/urandom | base64 | tr -d '/+=')" | "$admin" add-account --email "$email" --name "$name" "$@" |
    sed -n 's/^Created user account \([^ ]*\) for .*/\1/p'
}

email="admin@field.org"
password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
printf '%s\n' "$password" | "$admin" add-account --email "$email" --name "Field Admin" --admin >/dev/null
ann="$(account ann@field.org Ann)"
bob="$(account bob@field.org Bob)"
[ -n "$ann" ] && [ -n "$bob" ] || fail "the admin tool made no player accounts"

match="-Nlobby"
"$admin" put "/matches/$match" "{\"name\":\"Spring Cup\",\"statusCode\":0,\"startingLives\":20,\"mapCenterLat\":48.85,\"mapCenterLong\":2.35,\"members\":{\"$ann\":{\"team\":1,\"role\":0},\"$bob\":{\"team\":0,\"role\":0}}}" >/dev/null
"$admin" put "/joinedMatches/$ann/$match" true >/dev/null
"$admin" put "/joinedMatches/$bob/$match" true >/dev/null

sed -e "s/@EMAIL@/$email/" -e "s/@PASSWORD@/$password/" "$template" >session.jsonl
window=()
if [ -n "${LOBBY_SESSION_WINDOW:-}" ]; then
  window=(--window "$LOBBY_SESSION_WINDOW")
fi
"$quorvane" --headless "${window[@]}" --script session.jsonl >session.log 2>&1 || {
  cat session.log >&2
  fail "the scripted session failed"
}

payload='[ZELK]{"name":"Spring Cup","id":"-Nlobby","team":1}'
if [ -n "${LOBBY_SESSION_SCREENSHOTS:-}" ]; then
  cp lobby.png join-code.png statistics.png "$LOBBY_SESSION_SCREENSHOTS/"
fi
decoded="$(zbarimg --quiet --raw -Sdisable -Sqrcode.enable join-code.png 2>/dev/null || true)"
[ "$decoded" = "$payload" ] || fail "the join code in the screenshot reads '$decoded', not '$payload'"
echo "The join code decodes to $decoded"

get() { "$admin" get "$1"; }
[ "$(get "/matches/$match/members/$ann/team")" = "2" ] || fail "Ann is not in team B: $(get "/matches/$match/members/$ann")"
[ "$(get "/matches/$match/members/$ann/role")" = "1" ] || fail "Ann is not a medic: $(get "/matches/$match/members/$ann")"
[ "$(get "/matches/$match/members/$bob")" = "null" ] || fail "Bob is still a member: $(get "/matches/$match/members/$bob")"
[ "$(get "/joinedMatches/$bob/$match")" = "null" ] || fail "Bob's joined match is still stored"
[ "$(get "/matches/$match/statusCode")" = "1" ] || fail "the match did not start"
[ "$(get "/matches/$match/livesA")" = "20" ] && [ "$(get "/matches/$match/livesB")" = "20" ] || fail "the teams have no starting lives"
echo "OK"
