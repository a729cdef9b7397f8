#!/usr/bin/env bash
# GetTaskList and GetTaskExists against the running kolvane-run itself: the list starts with
# the idle process 0, filtering by name ignores case, the run's own record holds its pid (as
# the shell started it), its name, its resident memory in KiB and the program's path (as
# readlink gives it); the excluding filter leaves no kolvane-run; GetTaskExists searches whole
# records, path included.
# usage: process_list_test.sh KOLVANE_RUN
set -u
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
program="$(readlink -f "$1")"
folder="$(dirname "$program")"
cat > tasks.kvn <<SCRIPT
var all = GetTaskList();
lg(all[0]);
var mine = GetTaskList("KOLVANE-Run");
for (var i = 0; i < Length(mine); i++) lg("mine: " + mine[i]);
var others = GetTaskList("kolvane-run", false);
var named = 0;
for (var j = 0; j < Length(others); j++) if (Pos("||kolvane-run||", others[j]) > 0) named++;
lg("excluded named kolvane-run: " + IntToStr(named));
lg(GetTaskExists("KOLVANE-RUN"));
lg(GetTaskExists(Uppercase("$folder/")));
lg(GetTaskExists(""));
lg(GetTaskExists("no-such-process-qx7"));
SCRIPT
fail() { echo "$*"; echo "--- output:"; cat out; exit 1; }
"$1" --bare tasks.kvn > out 2>&1 &
pid=$!
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "status $status"
[ "$(sed -n 1p out)" = "0||System Idle Process||0||System Idle Process" ] || fail "no idle process first"
own="$(grep -E "^mine: $pid\\|\\|kolvane-run\\|\\|[0-9]+\\|\\|" out)" || fail "no record for pid $pid"
memory="$(echo "$own" | awk -F'[|][|]' '{print $3}')"
[ "$memory" -gt 100 ] || fail "resident memory $memory KiB"
[ "$(echo "$own" | awk -F'[|][|]' '{print $4}')" = "$program" ] || fail "path is not $program"
grep -v '^mine: ' out | sed 1d > rest
printf 'excluded named kolvane-run: 0\nTrue\nTrue\nFalse\nFalse\n' > expected
cmp -s expected rest || { diff expected rest; fail "unexpected lines"; }
echo "own process found: $own"
