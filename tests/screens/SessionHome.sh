# Sourced by the headless session scripts: a temporary home with its own user
# folders (removed on exit) as the working folder, the dummy video and audio
# drivers, and fail, which says what went wrong and ends the script.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
cd "$home"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
