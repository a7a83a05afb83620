#!/usr/bin/env bash
# Two consoles and the admin tool share one quorvane-server, headless: the server's
# first start prints its administrator, a console configured with the server's
# address (one line of config.json) signs in and creates a match, the admin tool
# finds it through the running server, and a second console with a configuration
# folder of its own sees it in its match list.
#
# Usage: ServerSession.sh QUORVANE QUORVANE_SERVER QUORVANE_ADMIN CREATE_TEMPLATE SEE_TEMPLATE
set -euo pipefail
quorvane="$1"
server="$2"
admin="$3"
create="$4"
see="$5"

home="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -z "$server_pid" ] || { kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; } || true
  rm -rf "$home"
}
trap cleanup EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
cd "$home"

fail() {
  echo "FAIL: $*" >&2
  [ -f server.log ] && sed 's/^/  server: /' server.log >&2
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
# Whatever the server prints later goes nowhere.
cat started >/dev/null &
# Without a terminal the server leaves the first administrator in its data folder.
email="$(sed -n 's/^  e-mail: *//p' "$home/server-data/first-administrator.txt")"
password="$(sed -n 's/^  password: *//p' "$home/server-data/first-administrator.txt")"
address="$(sed -n 's/^Listening at //p' <<<"$printed")"
[ -n "$email" ] && [ -n "$password" ] && [ -n "$address" ] || fail "the server printed no administrator or address: $printed"

console() {
  local name="$1" template="$2"
  export XDG_CONFIG_HOME="$home/$name/config" XDG_DATA_HOME="$home/$name/data" XDG_CACHE_HOME="$home/$name/cache" XDG_STATE_HOME="$home/$name/state"
  mkdir -p "$XDG_CONFIG_HOME/quorvane" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  printf '{ "databaseURL": "%s" }\n' "$address" >"$XDG_CONFIG_HOME/quorvane/config.json"
  sed -e "s/@EMAIL@/$email/" -e "s/@PASSWORD@/$password/" "$template" >"$name.jsonl"
  "$quorvane" --headless --script "$name.jsonl" >"$name.log" 2>&1 || {
    cat "$name.log" >&2
    fail "the session of $name failed"
  }
  grep -q "password:" "$name.log" && fail "$name created an administrator of its own instead of using the server's"
  return 0
}

console first "$create"
matches="$(printf '%s\n' "$password" | "$admin" --server "$address" --email "$email" get /matches)"
echo "Matches on the server: $matches"
grep -q '"name":"Spring Cup"' <<<"$matches" || fail "the server holds no match named Spring Cup"
console second "$see"
[ ! -e "$home/first/data/quorvane/store.sqlite" ] || fail "a console on a server opened a store of its own"
echo "OK"
