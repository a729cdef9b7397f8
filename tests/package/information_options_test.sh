#!/usr/bin/env bash
# A program's --version and --help: both end with status 0 and need no display; --version prints
# "NAME VERSION" with the project's version; --help names every item given after the version.
# usage: information_options_test.sh PROGRAM NAME VERSION [TEXT...]
set -u
program="$1"
name="$2"
version="$3"
shift 3
failed=0
# No display, no platform: the window program must answer before it needs one.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

output="$(timeout 20 "$program" --version 2>&1)"
status=$?
[ "$status" = 0 ] || { echo "FAIL: $name --version ended with status $status"; failed=1; }
[ "$output" = "$name $version" ] || { echo "FAIL: $name --version printed [$output], expected [$name $version]"; failed=1; }

help="$(timeout 20 "$program" --help 2>&1)"
status=$?
[ "$status" = 0 ] || { echo "FAIL: $name --help ended with status $status"; failed=1; }
case "$help" in
    "usage: $name "*) ;;
    *) echo "FAIL: $name --help does not start with its usage: [$help]"; failed=1 ;;
esac
for text in "$@"; do
    if ! grep -qF -- "$text" <<< "$help"; then
        echo "FAIL: $name --help does not mention $text"
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "$name answers --version and --help"
exit "$failed"
