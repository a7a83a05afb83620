#!/usr/bin/env bash
# Scrolling in a real window under Xvfb, by the mouse as xdotool moves it: the
# console opens the chat of a seeded match, then a drag on team A's list and the
# wheel over team B's page back to the oldest messages (the session script waits
# for them).
#
# Usage: WindowScrollSession.sh QUORVANE QUORVANE_ADMIN SEED_STORE SESSION_TEMPLATE
set -euo pipefail
quorvane="$1"
admin="$2"
seed="$3"
template="$4"

source "$(dirname "${BASH_SOURCE[0]}")/SessionHome.sh"
unset SDL_VIDEODRIVER
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || fail "Xvfb and xdotool are needed: run scripts/setup"

exec 3> >(cat >display.txt)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >xvfb.log 2>&1 &
xvfb=$!
console=""
trap 'kill "$xvfb" ${console:+"$console"} 2>/dev/null || true; rm -rf "$home"' EXIT
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
[ -s display.txt ] || fail "Xvfb did not start: $(cat xvfb.log)"
export DISPLAY=":$(head -n1 display.txt)"

{ read -r email; read -r password; } < <("$seed" "$admin")
sed -e "s/@EMAIL@/$email/" -e "s/@PASSWORD@/$password/" "$template" >session.jsonl
"$quorvane" --window 1280x800 --script session.jsonl >session.log 2>&1 &
console=$!
for _ in $(seq 300); do [ -s chat-open.png ] && break; sleep 0.1; done
[ -s chat-open.png ] || { cat session.log >&2; fail "the chat did not open"; }

# Team A's list by mouse drags (finger down, content down: older messages), team
# B's by the wheel (button 4 scrolls up).
for _ in $(seq 8); do
  xdotool mousemove 330 200 mousedown 1
  for y in 240 300 360 420 480 540; do xdotool mousemove 330 "$y"; sleep 0.02; done
  xdotool mouseup 1
  sleep 0.4
done
xdotool mousemove 940 380
for _ in $(seq 12); do
  xdotool click --repeat 5 --delay 40 4
  sleep 0.3
done

wait "$console" || { cat session.log >&2; fail "the scripted session failed"; }
console=""
echo "OK"
