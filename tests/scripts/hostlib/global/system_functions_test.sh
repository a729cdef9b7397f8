#!/usr/bin/env bash
# What needs the environment set up: TIMESTAMP is local seconds since 1970 (checked against date
# at UTC+8); getguid and Random differ from one run of the program to the next; apppath of a script read
# from standard input is the program folder; ReadFile refuses, with the catalogue's
# "Out of memory", a file too large for a String (a sparse file: nothing is read or stored).
# usage: system_functions_test.sh KOLVANE_RUN
set -u
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "$*"; echo "--- output:"; cat out 2>/dev/null; exit 1; }

echo 'lg(TIMESTAMP());' > stamp.kvn
before=$(( $(date +%s) + 8 * 3600 ))
TZ=Asia/Shanghai "$1" --bare stamp.kvn > out 2>&1 || fail "status $?"
after=$(( $(date +%s) + 8 * 3600 ))
stamp="$(cat out)"
[ "$stamp" -ge $((before - 1)) ] && [ "$stamp" -le $((after + 1)) ] ||
    fail "TIMESTAMP $stamp outside $before .. $after"

echo 'lg(getguid());' > guid.kvn
"$1" --bare guid.kvn > out 2>&1 || fail "status $?"
first="$(cat out)"
"$1" --bare guid.kvn > out 2>&1 || fail "status $?"
[ "$first" != "$(cat out)" ] || fail "two runs gave the same GUID $first"

# Random is seeded from the clock at start-up: two runs differ without Randomize, and with it.
echo 'lg(Random()); Randomize(); lg(Random());' > random.kvn
"$1" --bare random.kvn > out 2>&1 || fail "status $?"
first="$(cat out)"
"$1" --bare random.kvn > out 2>&1 || fail "status $?"
[ "$(head -1 out)" != "$(echo "$first" | head -1)" ] || fail "two runs gave the same Random $first"
[ "$(tail -1 out)" != "$(echo "$first" | tail -1)" ] || fail "Random after Randomize repeated"

mkdir home
echo 'lg(apppath());' | KOLVANE_HOME="$work/home" "$1" --bare - > out 2>&1 || fail "status $?"
[ "$(cat out)" = "$work/home/" ] || fail "apppath of standard input is not the program folder"

truncate -s 2200M big.txt
printf 'try { var s = ReadFile("big.txt"); lg(Length(s)); } except { lg(ExceptionMessage); }\n' > big.kvn
"$1" --bare big.kvn > out 2>&1 || fail "status $?"
[ "$(cat out)" = "Out of memory" ] || fail "a file too large for a String was not refused"
echo "TIMESTAMP $stamp, GUIDs differ, apppath of standard input, large file refused"
