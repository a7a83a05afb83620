#!/usr/bin/env bash
# The SDK reaches a server that speaks TLS, as on the field's Wi-Fi: the database
# by its URL (wss://, the emulator mode knows only ws://), the identity calls over
# https://, trusting the server's own certificate through NODE_EXTRA_CA_CERTS. A game
# service on the admin SDK then reads, writes and listens there (admin-service.mjs).
#
# Usage: TlsSession.sh QUORVANE_SERVER
set -euo pipefail
server="$1"
suite="$(cd "$(dirname "$0")" && pwd)"

source "$suite/ServerHome.sh"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$home/key.pem" -out "$home/cert.pem" -days 2 \
  -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" 2>/dev/null || fail "no certificate could be made"
server_arguments=(--tls-cert "$home/cert.pem" --tls-key "$home/key.pem")
source "$suite/StartServer.sh"
[[ "$address" == https://* ]] || fail "the server does not speak TLS: $address"

cd "$suite"
NODE_EXTRA_CA_CERTS="$home/cert.pem" NODE_NO_WARNINGS=1 timeout --kill-after=10 60 \
  node TlsPlayer.mjs "$address" "$email" "$password" || fail "the SDK could not use the server over TLS"
QUORVANE_SDK_SERVER="$address" QUORVANE_SDK_ADMIN_EMAIL="$email" QUORVANE_SDK_ADMIN_PASSWORD="$password" NODE_EXTRA_CA_CERTS="$home/cert.pem" \
  NODE_NO_WARNINGS=1 timeout --kill-after=10 90 node --test admin-service.mjs || fail "a game service on the admin SDK could not use the server"
echo "OK"
