#!/usr/bin/env bash
# Ctrl+C on kolvane-run ends a running endless loop whose body holds no statement: the signal
# (SIGINT, or the one named) is sent once the loop runs, and the run must end (status 0, the
# line after the loop not logged).
# usage: ctrl_c_test.sh KOLVANE_RUN [SIGNAL]
set -u
. "$(dirname "$0")/interrupt_run.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'lg("looping");\nwhile (true) {}\nlg("after");\n' > "$work/loop.kvn"
InterruptRun "$1" "$work/loop.kvn" "$work/out" looping "${2:-INT}" 2000 || exit 1
echo "ended $elapsed_ms ms after SIG${2:-INT}, status $status"
[ "$status" = 0 ] || { echo "expected status 0"; exit 1; }
[ "$(cat "$work/out")" = "looping" ] || { echo "unexpected output:"; cat "$work/out"; exit 1; }
