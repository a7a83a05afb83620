#!/usr/bin/env bash
# The official JavaScript SDK against a real quorvane-server: the server starts on a
# free port with an empty data folder, and Node's test runner runs every
# tests/sdk/*.test.mjs with the server's address and first-start administrator in
# the environment. The whole run is bounded by a watchdog.
#
# Usage: SdkSuite.sh QUORVANE_SERVER [TEST_FILE...]
set -euo pipefail
server="$1"
shift
suite="$(cd "$(dirname "$0")" && pwd)"

source "$suite/ServerHome.sh"
source "$suite/StartServer.sh"

files=()
for file in "$@"; do
  files+=("$(realpath "$file")")
done
[ ${#files[@]} -gt 0 ] || files=("$suite"/*.test.mjs)
export QUORVANE_SDK_SERVER="$address" QUORVANE_SDK_ADMIN_EMAIL="$email" QUORVANE_SDK_ADMIN_PASSWORD="$password"
cd "$suite"
timeout --kill-after=10 "${SDK_SUITE_TIMEOUT:-240}" node --test "${files[@]}" || fail "the SDK suite failed (status $?)"
kill -0 "$server_pid" 2>/dev/null || fail "the server is gone after the suite"
echo "OK"
