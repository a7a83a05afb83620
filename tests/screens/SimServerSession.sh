#!/usr/bin/env bash
# quorvane-sim plays a match on a running quorvane-server while a console follows
# it, headless: the server prints its administrator, quorvane-sim signs the game's
# services in as that administrator, creates "Field Day" and joins 20 players, a
# console on the same server opens the match's control centre, and two pictures a
# few seconds apart show the markers moved. The server then holds the 20 members
# with positions, and quorvane-sim ends without errors.
#
# Usage: SimServerSession.sh QUORVANE QUORVANE_SERVER QUORVANE_SIM QUORVANE_ADMIN SCRIPT_TEMPLATE
set -euo pipefail
quorvane="$1"
server="$2"
sim="$3"
admin="$4"
template="$5"

home="$(mktemp -d)"
server_pid=""
sim_pid=""
cleanup() {
  [ -z "$sim_pid" ] || { kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; } || true
  [ -z "$server_pid" ] || { kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; } || true
  rm -rf "$home"
}
trap cleanup EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
cd "$home"

fail() {
  echo "FAIL: $*" >&2
  for log in server.log sim.log console.log; do
    [ -f "$log" ] && sed "s/^/  $log: /" "$log" >&2
  done
  exit 1
}

mkfifo started
"$server" --data "$home/server-data" --listen 127.0.0.1:0 >started 2>server.log &
server_pid=$!
printed=""
while IFS= read -r -t 30 line; do
  printed+="$line"$'\n'
  [[ "$line" == "Listening at "* ]] && break
done <started
cat started >/dev/null &
# Without a terminal the server leaves the first administrator in its data folder.
email="$(sed -n 's/^  e-mail: *//p' "$home/server-data/first-administrator.txt")"
password="$(sed -n 's/^  password: *//p' "$home/server-data/first-administrator.txt")"
address="$(sed -n 's/^Listening at //p' <<<"$printed")"
[ -n "$email" ] && [ -n "$password" ] && [ -n "$address" ] || fail "the server printed no administrator or address: $printed"

export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state"
mkdir -p "$XDG_CONFIG_HOME/quorvane" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
printf '%s\n' "$password" | "$sim" --server "$address" --email "$email" --create "Field Day" --players 20 --rate 2 --seed 11 --duration 60 >sim.log 2>&1 &
sim_pid=$!
for _ in $(seq 1 300); do
  grep -q "20 of 20 players joined" sim.log 2>/dev/null && break
  kill -0 "$sim_pid" 2>/dev/null || fail "quorvane-sim ended before its players joined"
  sleep 0.1
done
grep -q "20 of 20 players joined" sim.log || fail "the players did not join within 30 seconds"
match="$(sed -n 's/^quorvane-sim: playing match \([^ ]*\) .*/\1/p' sim.log)"

printf '{ "databaseURL": "%s" }\n' "$address" >"$XDG_CONFIG_HOME/quorvane/config.json"
sed -e "s/@EMAIL@/$email/" -e "s/@PASSWORD@/$password/" -e "s|@SHOTS@|$home|" "$template" >console.jsonl
"$quorvane" --headless --script console.jsonl >console.log 2>&1 || fail "the console's session failed"
[ -s first.png ] && [ -s second.png ] || fail "the console took no pictures"
cmp -s first.png second.png && fail "the control centre did not change in four seconds"
differing="$(compare -metric AE first.png second.png null: 2>&1 || true)"
echo "Pixels that differ between the two pictures: $differing"
[ "${differing%%.*}" -gt 200 ] 2>/dev/null || fail "the pictures differ in only $differing pixels"

members="$(printf '%s\n' "$password" | "$admin" --server "$address" --email "$email" get "/matches/$match/members")"
placed="$(grep -o '"longitude":[-0-9.]*' <<<"$members" | grep -vc '"longitude":0$' || true)"
[ "$placed" -eq 20 ] || fail "the server holds $placed members with a position, not 20: $members"

kill -INT "$sim_pid"
wait "$sim_pid" && status=0 || status=$?
sim_pid=""
[ "$status" -eq 0 ] || fail "quorvane-sim stopped with status $status"
grep -q "stopped after" sim.log || fail "quorvane-sim did not stop cleanly on Ctrl-C"
grep -q "errors 0" sim.log || fail "quorvane-sim reported errors"
echo "OK"
