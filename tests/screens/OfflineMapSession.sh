#!/usr/bin/env bash
# A console saves its match's map area from the match settings while a local tile
# server (a field server with generated tiles) is there; afterwards, with that
# server gone, the control centre draws the saved tiles and says "Offline map:
# saved area" instead of the offline warning.
#
# Usage: OfflineMapSession.sh QUORVANE QUORVANE_SERVER QUORVANE_ADMIN SAVE_SCRIPT SEEN_SCRIPT [SCREENSHOT_FOLDER]
set -euo pipefail
quorvane="$1"
server="$2"
admin="$3"
save="$4"
seen="$5"
shots="${6:-}"

source "$(dirname "${BASH_SOURCE[0]}")/SessionHome.sh"
server_pid=""
trap '[ -z "$server_pid" ] || { kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; } || true; rm -rf "$home"' EXIT

# Tiles of the play area: 300 m around the centre at zooms 13 to 19, all one picture.
latitude=52.3731 longitude=4.8922
convert -size 256x256 xc:'#d8e8cc' -fill '#9cc08a' -draw 'rectangle 0,120 256,136' tile.png
tiles=0
for z in 13 14 15 16 17 18 19; do
  read -r left right top bottom < <(awk -v z="$z" -v lat="$latitude" -v lon="$longitude" 'BEGIN {
    pi = atan2(0, -1); n = 2 ^ z; dlat = 300 / 111320; dlon = dlat / cos(lat * pi / 180)
    x1 = int((lon - dlon + 180) / 360 * n); x2 = int((lon + dlon + 180) / 360 * n)
    r1 = (lat + dlat) * pi / 180; r2 = (lat - dlat) * pi / 180
    y1 = int((1 - log(sin(r1) / cos(r1) + 1 / cos(r1)) / pi) / 2 * n); y2 = int((1 - log(sin(r2) / cos(r2) + 1 / cos(r2)) / pi) / 2 * n)
    print x1, x2, y1, y2 }')
  for ((x = left; x <= right; x++)); do
    mkdir -p "generated/$z/$x"
    for ((y = top; y <= bottom; y++)); do cp tile.png "generated/$z/$x/$y.png"; tiles=$((tiles + 1)); done
  done
done

mkfifo started
"$server" --data "$home/server-data" --listen 127.0.0.1:0 --tiles "$home/generated" >started 2>server.log &
server_pid=$!
address=""
while IFS= read -r -t 30 line; do
  [[ "$line" == "Listening at "* ]] && address="${line#Listening at }" && break
done <started
cat started >/dev/null &
[ -n "$address" ] || fail "the tile server did not start"

mkdir -p "$XDG_CONFIG_HOME/quorvane"
printf '{ "mapTileURL": "%s/tiles/{z}/{x}/{y}.png", "mapTileBulkDownload": true }\n' "$address" >"$XDG_CONFIG_HOME/quorvane/config.json"
email="field@example.org"
password="offline-map-$RANDOM$RANDOM"
echo "$password" | "$admin" add-account --email "$email" --name "Field Admin" --admin >/dev/null || fail "the administrator was not added"
"$admin" put /matches/-Nspring "{\"name\":\"Spring Cup\",\"statusCode\":0,\"mapCenterLat\":$latitude,\"mapCenterLong\":$longitude}" >/dev/null ||
  fail "the match was not stored"

run() {
  sed -e "s/@EMAIL@/$email/" -e "s/@PASSWORD@/$password/" -e "s/@TILES@/$tiles/" "$1" >session.jsonl
  "$quorvane" --headless --script session.jsonl >"$2" 2>&1 || { cat "$2" >&2; fail "the scripted session $1 failed"; }
}
run "$save" save.log
saved="$(find "$XDG_DATA_HOME/quorvane/offline-map" -name '*.png' | wc -l)"
[ "$saved" -eq "$tiles" ] || fail "$saved tiles were saved, not $tiles"

kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=""
run "$seen" seen.log
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  cp ./*.png "$shots/"
fi
echo "OK: $tiles tiles saved"
