#!/usr/bin/env bash
# `quorvane --demo` headless: it prints the demonstration administrator, opens the
# demonstration match's control centre on its own, the markers move between two
# pictures three seconds apart, and nothing is left in the user's folders.
#
# Usage: DemoSession.sh QUORVANE SCRIPT_TEMPLATE
set -euo pipefail
quorvane="$1"
template="$2"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state"
cd "$home"

fail() {
  echo "FAIL: $*" >&2
  [ -f console.log ] && sed 's/^/  console: /' console.log >&2
  exit 1
}

sed -e "s|@SHOTS@|$home|" "$template" >demo.jsonl
"$quorvane" --demo --headless --script demo.jsonl >console.log 2>&1 || fail "the demonstration's session failed"
grep -q "signed in as demo@quorvane.local, password " console.log || fail "the demonstration administrator was not printed"
differing="$(compare -metric AE first.png second.png null: 2>&1 || true)"
echo "Pixels that differ between the two pictures: $differing"
[ "${differing%%.*}" -gt 200 ] 2>/dev/null || fail "the pictures differ in only $differing pixels"
[ ! -e "$XDG_DATA_HOME/quorvane/store.sqlite" ] || fail "the demonstration made a store file"
[ ! -e "$XDG_CONFIG_HOME/quorvane/sessions" ] || fail "the demonstration saved a sign-in"
echo "OK"
