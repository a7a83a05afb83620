#!/usr/bin/env bash
# A map area saved for a field without internet, end to end and on loopback only:
# a field server serves generated tiles as the tile source; quorvane-admin tiles
# fetch refuses a source that does not allow bulk downloads, saves the area of one
# that does, goes on where it was when run again, and exports it as MBTiles; a
# second server serves the export, and fetching from it gives the same tiles.
#
# Usage: TilesSession.sh QUORVANE_SERVER QUORVANE_ADMIN
set -euo pipefail
server="$1"
admin="$2"

home="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT
cd "$home"

fail() {
  echo "FAIL: $*" >&2
  for log in server-*.log; do [ -f "$log" ] && sed "s/^/  $log: /" "$log" >&2; done
  exit 1
}

# Starts a server on a free port with the tiles given; sets `address`.
start_server() {
  local name="$1" tiles="$2"
  mkfifo "started-$name"
  "$server" --data "$home/$name-data" --listen 127.0.0.1:0 --tiles "$tiles" >"started-$name" 2>"server-$name.log" &
  pids+=($!)
  address=""
  while IFS= read -r -t 30 line; do
    [[ "$line" == "Listening at "* ]] && address="${line#Listening at }" && break
  done <"started-$name"
  cat "started-$name" >/dev/null &
  [ -n "$address" ] || fail "the server $name did not start"
}

# Generated tiles of zooms 0 to 2, each saying which it is.
for z in 0 1 2; do
  for ((x = 0; x < (1 << z); x++)); do
    mkdir -p "generated/$z/$x"
    for ((y = 0; y < (1 << z); y++)); do printf 'PNG tile %s/%s/%s' "$z" "$x" "$y" >"generated/$z/$x/$y.png"; done
  done
done
start_server source "$home/generated"
source_address="$address"

# A console whose tile source is that server.
use_source() {
  local name="$1" url="$2" bulk="$3"
  export XDG_CONFIG_HOME="$home/$name/config" XDG_DATA_HOME="$home/$name/data" XDG_CACHE_HOME="$home/$name/cache"
  mkdir -p "$XDG_CONFIG_HOME/quorvane"
  printf '{ "mapTileURL": "%s/tiles/{z}/{x}/{y}.png", "mapTileBulkDownload": %s }\n' "$url" "$bulk" >"$XDG_CONFIG_HOME/quorvane/config.json"
}

use_source console "$source_address" false
if "$admin" tiles fetch --bbox -80,-170,80,170 --zoom 0-2 >refused.out 2>refused.err; then fail "a source without mapTileBulkDownload was fetched from"; fi
grep -q "does not allow saving areas" refused.err || fail "the refusal does not say why: $(cat refused.err)"

use_source console "$source_address" true
"$admin" tiles fetch --bbox -80,-170,80,170 --zoom 0-2 >fetch.out 2>fetch.err || fail "the fetch failed: $(cat fetch.err)"
grep -q "^Saving 21 tiles" fetch.out || fail "the count was not shown before the download: $(cat fetch.out)"
saved="$(find "$XDG_DATA_HOME/quorvane/offline-map" -name '*.png' | wc -l)"
[ "$saved" -eq 21 ] || fail "$saved tiles were saved, not 21"
folder="$(dirname "$(dirname "$(dirname "$(find "$XDG_DATA_HOME/quorvane/offline-map" -path '*/2/3/1.png')")")")"
[ "$(cat "$folder/2/3/1.png")" = "PNG tile 2/3/1" ] || fail "a saved tile is not the served one"

# A stopped download goes on where it was: only what is missing is asked for.
rm "$folder/2/0/0.png" "$folder/1/1/1.png"
"$admin" tiles fetch --bbox -80,-170,80,170 --zoom 0-2 >again.out 2>again.err || fail "the second fetch failed: $(cat again.err)"
grep -q "^Saved 2 tiles .*19 were saved before" again.out || fail "the second fetch did not resume: $(cat again.out)"

"$admin" tiles export --out "$home/field.mbtiles" >export.out 2>export.err || fail "the export failed: $(cat export.err)"
grep -q "^Wrote 21 tiles" export.out || fail "the export did not write every tile: $(cat export.out)"

start_server pack "$home/field.mbtiles"
use_source field "$address" true
"$admin" tiles fetch --bbox -80,-170,80,170 --zoom 0-2 >field.out 2>field.err || fail "fetching from the MBTiles server failed: $(cat field.err)"
copy="$(dirname "$(dirname "$(dirname "$(find "$XDG_DATA_HOME/quorvane/offline-map" -path '*/2/3/1.png')")")")"
diff -r "$folder" "$copy" >/dev/null || fail "the MBTiles server gives other tiles than were saved"
echo "OK"
