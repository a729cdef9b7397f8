#!/usr/bin/env bash
# Starts a MariaDB server of its own (a temporary data folder, 127.0.0.1, a free port, the user
# "kolvane" with the password "secret", the database "shop" and the right to create users),
# runs every golden script in the folder given with @PORT@ replaced by the server's port, checks
# that a stop of a run ends a statement the server is running, and stops the server. A server
# that cannot be set up or started fails the test.
# usage: with_mariadb.sh KOLVANE_RUN SCRIPT_FOLDER
set -u
runner="$1"
scripts="$(cd "$2" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
if ! command -v mariadb-install-db > /dev/null || [ ! -x /usr/sbin/mariadbd ]; then
    echo "FAIL: MariaDB is not installed (scripts/install-deps.sh installs it)"
    exit 1
fi

work="$(mktemp -d)"
chmod 755 "$work"
user="$(id -un)"
# The server refuses to run as root unless told which user to be: nobody then.
[ "$(id -u)" = 0 ] && user=nobody
server_pid=""
Cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2> /dev/null
        wait "$server_pid" 2> /dev/null
    fi
    rm -rf "$work"
}
trap Cleanup EXIT

mkdir "$work/data"
[ "$(id -u)" = 0 ] && chown nobody "$work/data"
if ! mariadb-install-db --no-defaults --datadir="$work/data" --user="$user" \
        --auth-root-authentication-method=normal --skip-test-db > "$work/install.log" 2>&1; then
    echo "FAIL: mariadb-install-db failed"; cat "$work/install.log"; exit 1
fi
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
socket="$work/data/server.sock"
/usr/sbin/mariadbd --no-defaults --datadir="$work/data" --user="$user" --bind-address=127.0.0.1 \
    --port="$port" --socket="$socket" --pid-file="$work/data/server.pid" \
    --log-error="$work/data/server.log" --skip-name-resolve &
server_pid=$!
for _ in $(seq 1 600); do
    mariadb-admin --no-defaults --socket="$socket" -u root ping > /dev/null 2>&1 && break
    if ! kill -0 "$server_pid" 2> /dev/null; then break; fi
    sleep 0.1
done
if ! mariadb --no-defaults --socket="$socket" -u root -e "
        create database shop character set utf8mb4;
        create user 'kolvane'@'127.0.0.1' identified by 'secret';
        grant all on shop.* to 'kolvane'@'127.0.0.1';
        grant create user on *.* to 'kolvane'@'127.0.0.1';" 2> "$work/setup.log"; then
    echo "FAIL: the MariaDB server did not start"; cat "$work/setup.log" "$work/data/server.log"
    exit 1
fi

failed=0
"$here/run_scripts.sh" "$runner" "$scripts" "$port" || failed=1
# A stop of the run ends a statement the server is running.
"$here/../scripts/hostlib/db/stop_statement_test.sh" "$runner" mysql "$port" || failed=1
exit "$failed"
