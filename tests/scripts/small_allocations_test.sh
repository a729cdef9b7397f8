#!/usr/bin/env bash
# Memory used up in many small pieces (a string list or a dictionary grown in a loop) while the
# script holds all of it: uncaught, the run ends with the "Out of memory" line on standard
# output, its located line on standard error and status 2; inside try, the except part catches
# it and the run goes on. Never a signal, never the compile-error status. In Js and in Basic.
# The address space is limited to 250 MB (ulimit -v). Not for sanitizer builds, whose operator
# new reports exhaustion and ends the process instead of throwing.
# usage: small_allocations_test.sh KOLVANE_RUN
set -u
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
limit=250000

cat > "$work/js_list.kvn" <<'SCRIPT'
var d = TStringList.Create();
var i = 0;
while (true) { d.Add("item number " + IntToStr(i)); i = i + 1; }
lg("never");
SCRIPT
cat > "$work/js_caught.kvn" <<'SCRIPT'
var d = TStringList.Create();
var i = 0;
try {
  while (true) { d.Add("item number " + IntToStr(i)); i = i + 1; }
} except {
  lg(ExceptionClassName + ": " + ExceptionMessage);
}
d.Free();
var k = CreateOleObject("Scripting.Dictionary");
try {
  while (true) { k.Add("key " + IntToStr(i), "item number " + IntToStr(i)); i = i + 1; }
} except {
  lg(ExceptionClassName + ": " + ExceptionMessage);
}
k = 0;
lg("after");
SCRIPT
cat > "$work/basic_list.kvn" <<'SCRIPT'
#language Basic
dim d, i
d = TStringList.Create
i = 0
do
  d.Add("item number " & i)
  i = i + 1
loop until false
lg("never")
SCRIPT
cat > "$work/basic_caught.kvn" <<'SCRIPT'
#language Basic
dim d, i
d = TStringList.Create
i = 0
try
  do
    d.Add("item number " & i)
    i = i + 1
  loop until false
catch
  lg(ExceptionClassName & ": " & ExceptionMessage)
end try
d.Free
lg("after")
SCRIPT

# uncaught NAME LINE:COLUMN
uncaught() {
    (ulimit -v "$limit"; "$run" --bare "$work/$1.kvn") > "$work/out" 2> "$work/err"
    local status=$?
    [ "$(cat "$work/out")" = "Out of memory" ] || { cat "$work/out"; fail "$1: unexpected output"; }
    [ "$(cat "$work/err")" = "$work/$1.kvn:$2: Out of memory" ] ||
        { cat "$work/err"; fail "$1: unexpected standard error"; }
    [ "$status" = 2 ] || fail "$1: status $status"
}
# caught NAME EXPECTED_OUTPUT
caught() {
    (ulimit -v "$limit"; "$run" --bare "$work/$1.kvn") > "$work/out" 2>&1
    local status=$?
    printf '%b' "$2" > "$work/expected"
    cmp -s "$work/out" "$work/expected" || { diff "$work/expected" "$work/out"; fail "$1: unexpected output"; }
    [ "$status" = 0 ] || fail "$1: status $status"
}

run="$1"
uncaught js_list 3:16
uncaught basic_list 6:3
caught js_caught 'EOutOfMemory: Out of memory\nEOutOfMemory: Out of memory\nafter\n'
caught basic_caught 'EOutOfMemory: Out of memory\nafter\n'
echo "memory used up in small pieces ends the run with Out of memory, or is caught"
