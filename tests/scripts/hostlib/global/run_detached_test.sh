#!/usr/bin/env bash
# Run: without waitover the path goes, as one argument, to xdg-open (here a stand-in on PATH that
# records its argument a second later) and the call returns at once; with no xdg-open at all the
# call still returns and reports nothing. With waitover, Ctrl+C sent to kolvane-run's process
# group (as a terminal sends it) stops the run but neither reaches the command nor cuts the wait
# short: the command finishes its work, and the line after Run is not logged.
# usage: run_detached_test.sh KOLVANE_RUN
set -u
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "$*"; echo "--- output:"; cat out 2>/dev/null; exit 1; }
mkdir bin
cat > bin/xdg-open <<'STANDIN'
#!/bin/sh
sleep 1
printf '%s' "$1" > "$OPENED"
STANDIN
chmod +x bin/xdg-open
export OPENED="$work/opened"
name="/tmp/a 'quoted' name & \$HOME; more.txt"
cat > open.kvn <<'SCRIPT'
var t = gettickcount();
Run("/tmp/a 'quoted' name & $HOME; more.txt");
lg(gettickcount() - t < 500);
SCRIPT
PATH="$work/bin:$PATH" "$1" --bare open.kvn > out 2>&1 || fail "status $?"
[ "$(cat out)" = True ] || fail "Run did not return at once"
for _ in $(seq 50); do [ -f opened ] && break; sleep 0.1; done
[ -f opened ] || fail "xdg-open was not started"
[ "$(cat opened)" = "$name" ] || fail "xdg-open got: $(cat opened)"

# No xdg-open on PATH: nothing reported, nothing on standard error.
PATH="/nonexistent" "$1" --bare open.kvn > out 2>&1 || fail "status $? without xdg-open"
[ "$(cat out)" = True ] || fail "unexpected output without xdg-open"

# Ctrl+C during a waited command.
cat > wait.kvn <<'SCRIPT'
lg("waiting");
Run("/bin/sh -c ""sleep 1; echo finished > done.txt""", true);
lg("after");
SCRIPT
setsid "$1" --bare wait.kvn < /dev/null > out 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q waiting out && break; sleep 0.05; done
sleep 0.2
kill -INT -- "-$pid"
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "status $status after Ctrl+C"
[ "$(cat done.txt 2>/dev/null)" = finished ] || fail "the waited command was cut short"
[ "$(cat out)" = waiting ] || fail "the run went on after the stop"
echo "detached opening, missing xdg-open and an uninterrupted wait as expected"
