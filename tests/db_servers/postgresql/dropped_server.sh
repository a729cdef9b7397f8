# Terminates the session of dropped_server.kvn once its statement is running.
port="$1"
for _ in $(seq 1 100); do
    sleep 0.1
    ended="$(PGPASSWORD=secret psql -h 127.0.0.1 -p "$port" -U kolvane -d postgres -At -c \
        "select count(pg_terminate_backend(pid)) from pg_stat_activity
         where query like 'select 1 as n, pg_sleep%' and pid <> pg_backend_pid()")"
    [ "$ended" = 1 ] && exit 0
done
echo "dropped_server.sh: the statement never showed up" >&2
