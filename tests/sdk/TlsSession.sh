#!/usr/bin/env bash
# The SDK reaches a server that speaks TLS, as on the field's Wi-Fi: the database
# by its URL (wss://, the emulator mode knows only ws://), the identity calls over
# https://, trusting the server's own certificate through NODE_EXTRA_CA_CERTS.
#
# Usage: TlsSession.sh QUORVANE_SERVER
set -euo pipefail
server="$1"
suite="$(cd "$(dirname "$0")" && pwd)"

home="$(mktemp -d)"
server_pid=""
drain_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$drain_pid" ] && kill "$drain_pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$home/server.log" ] && sed 's/^/  server: /' "$home/server.log" >&2
  exit 1
}

[ -d "$suite/node_modules/firebase" ] || fail "the SDK is not installed: run scripts/setup"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$home/key.pem" -out "$home/cert.pem" -days 2 \
  -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" 2>/dev/null || fail "no certificate could be made"
server_arguments=(--tls-cert "$home/cert.pem" --tls-key "$home/key.pem")
source "$suite/StartServer.sh"
[[ "$address" == https://* ]] || fail "the server does not speak TLS: $address"

cd "$suite"
NODE_EXTRA_CA_CERTS="$home/cert.pem" NODE_NO_WARNINGS=1 timeout --kill-after=10 60 \
  node TlsPlayer.mjs "$address" "$email" "$password" || fail "the SDK could not use the server over TLS"
echo "OK"
