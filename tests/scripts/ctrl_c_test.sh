#!/usr/bin/env bash
# Ctrl+C on kolvane-run ends a running endless loop whose body holds no statement: the signal
# (SIGINT, or the one named) is sent once the loop runs, and the run must end (status 0, the
# line after the loop not logged).
# usage: ctrl_c_test.sh KOLVANE_RUN [SIGNAL]
set -u
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'lg("looping");\nwhile (true) {}\nlg("after");\n' > "$work/loop.kvn"
"$1" --bare "$work/loop.kvn" < /dev/null > "$work/out" 2>&1 &
pid=$!
for _ in $(seq 100); do
    grep -q looping "$work/out" && break
    sleep 0.05
done
sleep 0.2
start=$(date +%s%N)
kill -"${2:-INT}" "$pid"
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
done
if kill -0 "$pid" 2>/dev/null; then
    echo "kolvane-run still runs 2 s after SIG${2:-INT}"; kill -KILL "$pid"; exit 1
fi
wait "$pid"; status=$?
echo "ended $(( ($(date +%s%N) - start) / 1000000 )) ms after SIG${2:-INT}, status $status"
[ "$status" = 0 ] || { echo "expected status 0"; exit 1; }
[ "$(cat "$work/out")" = "looping" ] || { echo "unexpected output:"; cat "$work/out"; exit 1; }
