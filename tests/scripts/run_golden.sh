#!/usr/bin/env bash
# Runs one golden script test: kolvane-run --bare on NAME.kvn, comparing standard output with
# NAME.out and the exit status with NAME.status (0 when absent). See README.md beside this file.
# usage: run_golden.sh KOLVANE_RUN NAME.kvn
set -u
runner="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
script="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
base="${script%.kvn}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cwd" "$work/home"
[ -d "$base.cwd" ] && cp -R "$base.cwd/." "$work/cwd/"
[ -d "$base.home" ] && cp -R "$base.home/." "$work/home/"

options=()
[ -f "$base.args" ] && read -r -a options < "$base.args"
expectedStatus=0
[ -f "$base.status" ] && expectedStatus="$(tr -d '[:space:]' < "$base.status")"

(cd "$work/cwd" && env -u KOLVANE_CODEPAGE KOLVANE_HOME="$work/home" \
    "$runner" --bare "${options[@]}" "$script" < /dev/null > "$work/stdout" 2> "$work/stderr")
status=$?

failed=0
if ! cmp -s "$work/stdout" "$base.out"; then
    echo "standard output differs from $base.out:"
    diff <(od -c "$base.out") <(od -c "$work/stdout") | head -40
    failed=1
fi
if [ "$status" != "$expectedStatus" ]; then
    echo "exit status $status, expected $expectedStatus"
    failed=1
fi
if [ -d "$base.files" ]; then
    # The program folder after the run must hold exactly these files, byte for byte.
    (cd "$work/home" && find . -type f | sort) > "$work/found"
    (cd "$base.files" && find . -type f | sort) > "$work/wanted"
    if ! cmp -s "$work/found" "$work/wanted"; then
        echo "files in the program folder differ:"; diff "$work/wanted" "$work/found"
        failed=1
    fi
    while read -r file; do
        if ! cmp -s "$base.files/$file" "$work/home/$file"; then
            echo "file $file differs:"
            diff <(od -An -tx1 "$base.files/$file") <(od -An -tx1 "$work/home/$file" 2>&1) | head -20
            failed=1
        fi
    done < "$work/wanted"
fi
if [ "$failed" != 0 ]; then
    echo "--- standard error:"; cat "$work/stderr"
fi
exit "$failed"
