#!/usr/bin/env bash
# Starts a PostgreSQL 15 server of its own (a temporary data folder, 127.0.0.1, a free port,
# password authentication for the user "kolvane" with the password "secret"), runs every
# golden script in the folder given with @PORT@ replaced by the server's port, checks that a
# stop of a run ends a statement the server is running, and stops the server. A server that
# cannot be set up or started fails the test.
# usage: with_postgresql.sh KOLVANE_RUN SCRIPT_FOLDER
set -u
runner="$1"
scripts="$(cd "$2" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
bin=/usr/lib/postgresql/15/bin
if [ ! -x "$bin/initdb" ]; then
    echo "FAIL: PostgreSQL 15 is not installed (scripts/install-deps.sh installs it)"
    exit 1
fi

work="$(mktemp -d)"
chmod 755 "$work"
# The server refuses to run as root: it runs as nobody then.
AsServer() {
    if [ "$(id -u)" = 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}
Cleanup() {
    AsServer "$bin/pg_ctl" -D "$work/data" -m immediate stop > /dev/null 2>&1
    rm -rf "$work"
}
trap Cleanup EXIT

mkdir "$work/data" "$work/socket"
echo secret > "$work/password"
chmod 644 "$work/password"
[ "$(id -u)" = 0 ] && chown nobody "$work/data" "$work/socket"
if ! AsServer "$bin/initdb" -D "$work/data" -U kolvane --pwfile="$work/password" \
        --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 > "$work/initdb.log" 2>&1; then
    echo "FAIL: initdb failed"; cat "$work/initdb.log"; exit 1
fi
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
if ! AsServer "$bin/pg_ctl" -D "$work/data" -l "$work/data/server.log" -w -t 60 \
        -o "-h 127.0.0.1 -p $port -k $work/socket" start > /dev/null; then
    echo "FAIL: the PostgreSQL server did not start"; cat "$work/data/server.log"; exit 1
fi

failed=0
"$here/run_scripts.sh" "$runner" "$scripts" "$port" || failed=1
# A stop of the run ends a statement the server is running.
"$here/../scripts/hostlib/db/stop_statement_test.sh" "$runner" postgresql "$port" || failed=1
exit "$failed"
