#!/usr/bin/env bash
# A player written with the official JavaScript SDK (player.mjs) walks in a match
# while a console follows the match over REST, headless: the admin tool puts the
# match on a fresh quorvane-server, the player signs up and joins team 1 through
# the SDK, the console opens the match's control centre, and between its pictures
# the player walks north-east and back. The team's blue marker must move up and to
# the right in the second picture and be back where it was in the third.
#
# Usage: PlayerSession.sh QUORVANE QUORVANE_SERVER QUORVANE_ADMIN
set -euo pipefail
quorvane="$(realpath "$1")"
server="$(realpath "$2")"
admin="$(realpath "$3")"
suite="$(cd "$(dirname "$0")" && pwd)"

home="$(mktemp -d)"
server_pid=""
drain_pid=""
console_pid=""
cleanup() {
  [ -z "$console_pid" ] || { kill "$console_pid" 2>/dev/null; wait "$console_pid" 2>/dev/null; } || true
  [ -z "$server_pid" ] || { kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; } || true
  [ -z "$drain_pid" ] || kill "$drain_pid" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
cd "$home"

fail() {
  echo "FAIL: $*" >&2
  for log in server.log player.log console.log; do
    [ -f "$log" ] && sed "s/^/  $log: /" "$log" >&2
  done
  exit 1
}

[ -d "$suite/node_modules/firebase" ] || fail "the SDK is not installed: run scripts/setup"
source "$suite/StartServer.sh"

match="-Nwalkabout"
printf '%s\n' "$password" | timeout 30 "$admin" --server "$address" --email "$email" put "/matches/$match" "$(cat "$suite/PlayerSession.match.json")" >/dev/null ||
  fail "the admin tool did not put the match"

# The player's start (south-west of the map's centre) and the place it walks to.
start="14.5495,121.0295"
goal="14.5505,121.0305"
player() {
  printf '%s\n' "walker-secret" | timeout 60 node "$suite/player.mjs" --server "$address" --email walker@example.org \
    --password-stdin --match "$match" "$@" >>player.log 2>&1 || fail "player.mjs $* failed"
}
player --sign-up --to "$start" --moves 1 --interval 0

export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state"
mkdir -p "$XDG_CONFIG_HOME/quorvane" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
printf '{ "databaseURL": "%s" }\n' "$address" >"$XDG_CONFIG_HOME/quorvane/config.json"
sed -e "s/@EMAIL@/$email/" -e "s/@PASSWORD@/$password/" -e "s|@SHOTS@|$home|" "$suite/PlayerSession.jsonl" >console.jsonl
timeout 120 "$quorvane" --headless --script console.jsonl >console.log 2>&1 &
console_pid=$!

# Waits for the console's picture $1, for at most 60 seconds.
picture() {
  for _ in $(seq 1 600); do
    [ -s "$1" ] && return 0
    kill -0 "$console_pid" 2>/dev/null || fail "the console ended before it took $1"
    sleep 0.1
  done
  fail "the console took no picture $1 within 60 seconds"
}
# Moves the player to $1 before the console takes its picture $2.
walk() {
  player --to "$1" --moves 3 --interval 300
  [ -e "$2" ] && fail "the player reached $1 only after the console took $2"
  return 0
}

picture first.png
walk "$goal" second.png
picture second.png
walk "$start" third.png
picture third.png
wait "$console_pid" && status=0 || status=$?
console_pid=""
[ "$status" -eq 0 ] || fail "the console's session failed (status $status)"

# The centre of team 1's blue player marker in a picture: "X Y".
marker() {
  local box
  box="$(convert "$1" -alpha off -fuzz 6% -fill lime -opaque '#1F6FE0' -fill black +opaque lime -format '%@' info:)"
  [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "no marker in $1 ($box)"
  local w="${BASH_REMATCH[1]}" h="${BASH_REMATCH[2]}" x="${BASH_REMATCH[3]}" y="${BASH_REMATCH[4]}"
  [ "$w" -ge 10 ] && [ "$w" -le 60 ] && [ "$h" -ge 10 ] && [ "$h" -le 60 ] || fail "the blue in $1 is no single marker ($box)"
  echo "$((x + w / 2)) $((y + h / 2))"
}
read -r x1 y1 <<<"$(marker first.png)"
read -r x2 y2 <<<"$(marker second.png)"
read -r x3 y3 <<<"$(marker third.png)"
echo "The marker was at $x1,$y1, then $x2,$y2, then $x3,$y3"
[ $((x2 - x1)) -gt 40 ] && [ $((y1 - y2)) -gt 40 ] || fail "the marker did not move north-east: $x1,$y1 then $x2,$y2"
[ $(( (x3 - x1) * (x3 - x1) + (y3 - y1) * (y3 - y1) )) -le 8 ] ||
  fail "the marker is not back at $x1,$y1 but at $x3,$y3"

members="$(printf '%s\n' "$password" | timeout 30 "$admin" --server "$address" --email "$email" get "/matches/$match/members")"
grep -q '"latitude":14.5495' <<<"$members" && grep -q '"team":1' <<<"$members" ||
  fail "the server does not hold the player back at the start in team 1: $members"
echo "OK"
