# Sourced by the SDK scripts that need only a server: a temporary folder ($home)
# removed on exit together with the server StartServer.sh starts there, fail (which
# shows the server's log), and the check that the SDK is installed. Needs $suite.
home="$(mktemp -d)"
server_pid=""
drain_pid=""
cleanup() {
  [ -z "$server_pid" ] || { kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; } || true
  [ -z "$drain_pid" ] || kill "$drain_pid" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$home/server.log" ] && sed 's/^/  server: /' "$home/server.log" >&2
  exit 1
}

[ -d "$suite/node_modules/firebase" ] || fail "the SDK is not installed: run scripts/setup"
