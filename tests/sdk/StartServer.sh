# Sourced by the SDK scripts: starts quorvane-server ($server) on a free loopback port
# with a data folder under $home, and sets server_pid, drain_pid (the reader of what
# the server prints later; the caller's cleanup ends both), address
# (http://127.0.0.1:PORT, or https:// when server_arguments give a certificate),
# email and password (the administrator its first start printed). Needs fail.
mkfifo "$home/started"
"$server" --data "$home/server-data" --listen 127.0.0.1:0 ${server_arguments[@]+"${server_arguments[@]}"} >"$home/started" 2>"$home/server.log" &
server_pid=$!
printed=""
while IFS= read -r -t 30 line; do
  printed+="$line"$'\n'
  [[ "$line" == "Listening at "* ]] && break
done <"$home/started"
# Whatever the server prints later goes nowhere.
cat "$home/started" >/dev/null &
drain_pid=$!
# Without a terminal the server leaves the first administrator in its data folder.
email="$(sed -n 's/^  e-mail: *//p' "$home/server-data/first-administrator.txt")"
password="$(sed -n 's/^  password: *//p' "$home/server-data/first-administrator.txt")"
address="$(sed -n 's/^Listening at //p' <<<"$printed")"
[ -n "$email" ] && [ -n "$password" ] && [ -n "$address" ] || fail "the server printed no administrator or address: $printed"
