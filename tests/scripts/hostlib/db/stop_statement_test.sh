#!/usr/bin/env bash
# A stop of the run (SIGINT to kolvane-run, as Ctrl+C sends it) ends a database statement that
# is running, within a second: a long SQLite statement, or with a server's protocol and port a
# long statement on that server (the servers of tests/db_servers, user "kolvane", password
# "secret"). The run must end with status 0, the line after the statement not logged.
# usage: stop_statement_test.sh KOLVANE_RUN [postgresql|mysql PORT]
set -u
. "$(dirname "$0")/../../interrupt_run.sh"
runner="$1"; protocol="${2:-sqlite}"; port="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
case "$protocol" in
    sqlite)
        connect="ConnectDB(c, \"sqlite\", \"\", \"$work/long.db\", \"\", \"\")"
        long="with recursive n(x) as (select 1 union all select x + 1 from n where x < 10000000000) select count(*) from n" ;;
    postgresql)
        connect="ConnectDB(c, \"postgresql\", \"127.0.0.1\", \"postgres\", \"kolvane\", \"secret\", \"$port\")"
        long="select 1 as n from pg_sleep(60)" ;;
    mysql)
        connect="ConnectDB(c, \"mysql\", \"127.0.0.1\", \"shop\", \"kolvane\", \"secret\", \"$port\")"
        long="select sleep(60) as n" ;;
esac
printf 'var c = 0;\n%s;\nvar q = CreateQuery(c);\nlg("running");\nq.Open("%s");\nlg("after");\n' \
    "$connect" "$long" > "$work/long.kvn"
InterruptRun "$runner" "$work/long.kvn" "$work/out" running INT 1000 || exit 1
echo "$protocol: ended $elapsed_ms ms after SIGINT, status $status"
[ "$status" = 0 ] || { echo "expected status 0"; cat "$work/out"; exit 1; }
[ "$(cat "$work/out")" = "running" ] || { echo "unexpected output:"; cat "$work/out"; exit 1; }
