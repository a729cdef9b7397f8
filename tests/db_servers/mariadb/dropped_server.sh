# Ends the session of dropped_server.kvn once its statement is running.
port="$1"
client=(mariadb --no-defaults -h 127.0.0.1 -P "$port" -u kolvane -psecret -N -B)
for _ in $(seq 1 100); do
    sleep 0.1
    id="$("${client[@]}" -e "select id from information_schema.processlist
        where info like 'select 1 as n, sleep%' and id <> connection_id()")"
    if [ -n "$id" ]; then
        "${client[@]}" -e "kill $id"
        exit 0
    fi
done
echo "dropped_server.sh: the statement never showed up" >&2
