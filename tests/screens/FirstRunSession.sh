#!/usr/bin/env bash
# The first run end to end, headless: the console creates the administrator of an
# empty store and prints the password once, a second run reuses the store, a
# scripted session signs in and creates a match, and the admin tool finds the match
# in the store.
#
# Usage: FirstRunSession.sh QUORVANE QUORVANE_ADMIN SESSION_TEMPLATE
set -euo pipefail
quorvane="$1"
admin="$2"
template="$3"

source "$(dirname "${BASH_SOURCE[0]}")/SessionHome.sh"

# The password is printed on a terminal only: script(1) gives the first run one. The
# start screen shows it too, once.
printf '%s\n' '{"wait_text":["titleText","ADMINISTRATOR CREATED",20]}' '{"tap":"primaryButton"}' >first.jsonl
first="$(script -qec "$(printf '%q ' "$quorvane" --headless --script first.jsonl)" /dev/null | tr -d '\r')"
email="$(sed -n 's/^  e-mail: *//p' <<<"$first")"
password="$(sed -n 's/^  password: *//p' <<<"$first")"
[ -n "$email" ] && [ -n "$password" ] || fail "the first run printed no administrator: $first"
echo "The first run created the administrator $email."

second="$("$quorvane" --headless --screenshot-after 0.2 second.png 2>/dev/null)"
if grep -q "password:" <<<"$second"; then
  fail "the second run created another administrator instead of reusing the store"
fi
grep -rqF "$password" "$XDG_DATA_HOME" && fail "the password is stored in clear"
grep -rqF "$password" "$XDG_STATE_HOME" && fail "the password is in a log"
ls "$XDG_STATE_HOME"/quorvane/quorvane-*.log >/dev/null || fail "the runs left no log in the state folder"

sed -e "s/@EMAIL@/$email/" -e "s/@PASSWORD@/$password/" "$template" >session.jsonl
"$quorvane" --headless --script session.jsonl >session.log 2>&1 || {
  cat session.log >&2
  fail "the scripted session failed"
}

matches="$("$admin" get /matches)"
echo "Stored matches: $matches"
grep -q '"name":"Spring Cup"' <<<"$matches" || fail "the store holds no match named Spring Cup"
grep -q '"statusCode":0' <<<"$matches" || fail "the new match is not on standby"
echo "OK"
