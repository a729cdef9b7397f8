# Sourced by the script tests that download a page: serves the folder "site" of the current
# folder with python3's server on a free loopback port, sets $port, and ends the server and
# removes $work when the test ends.
python3 -u -m http.server 0 --bind 127.0.0.1 --directory site > server.log 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q "port" server.log && break; sleep 0.1; done
port="$(sed -n 's/.* port \([0-9]*\).*/\1/p' server.log | head -1)"
[ -n "$port" ] || { cat server.log; echo "the local server did not start"; exit 1; }
