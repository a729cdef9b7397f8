#!/usr/bin/env bash
# Runs every NAME.kvn of a folder as a golden script (tests/scripts/run_golden.sh) after
# replacing @PORT@ in it with the port of the server the caller started. A NAME.sh beside a
# script runs alongside it with the port as its argument (to act on the server while the script
# runs). Fails when any fails.
# usage: run_scripts.sh KOLVANE_RUN SCRIPT_FOLDER PORT
set -u
runner="$1"; scripts="$2"; port="$3"
golden="$(cd "$(dirname "$0")/../scripts" && pwd)/run_golden.sh"
copies="$(mktemp -d)"
trap 'rm -rf "$copies"' EXIT
failed=0
count=0
for script in "$scripts"/*.kvn; do
    name="$(basename "$script")"
    sed "s/@PORT@/$port/g" "$script" > "$copies/$name"
    count=$((count + 1))
    helper=""
    if [ -f "${script%.kvn}.sh" ]; then
        bash "${script%.kvn}.sh" "$port" &
        helper=$!
    fi
    "$golden" "$runner" "$copies/$name" > "$copies/output" 2>&1
    status=$?
    [ -n "$helper" ] && wait "$helper"
    if [ "$status" = 0 ]; then
        echo "ok   $name"
    else
        echo "FAIL $name"; cat "$copies/output"; failed=1
    fi
done
if [ "$count" = 0 ]; then echo "FAIL: no scripts in $scripts"; exit 1; fi
exit "$failed"
