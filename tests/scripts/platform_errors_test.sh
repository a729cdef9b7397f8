#!/usr/bin/env bash
# Memory running out is the platform's "Out of memory" (class EOutOfMemory), an ordinary error:
# try/except catches it and the run goes on; uncaught, it ends the run with that log line
# (status 2). No text of the C++ library ("std::bad_alloc") may reach the log.
# The address space is limited to 1 GB (ulimit -v), 250 MB for the small pieces. Not for
# sanitizer builds, whose operator new reports exhaustion and ends the process instead of
# throwing.
# usage: platform_errors_test.sh KOLVANE_RUN
set -u
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
limit=1000000
cat > "$work/caught.kvn" <<'SCRIPT'
var s = "0123456789abcdef";
try {
  while (true) s = s + s;
} except {
  lg(ExceptionClassName + ": " + ExceptionMessage);
}
s = "";
try { SetLength(s, 2147483647); } except { lg(ExceptionClassName + ": " + ExceptionMessage); }
var m = TMemoryStream.Create();
m.Seek(4611686018427387904, 0);
try { m.Write("abc", 3); } except { lg(ExceptionClassName + ": " + ExceptionMessage); }
lg("after");
SCRIPT
printf 'var s = "0123456789abcdef";\nwhile (true) s = s + s;\nlg("never");\n' > "$work/uncaught.kvn"

(ulimit -v "$limit"; "$1" --bare "$work/caught.kvn") > "$work/out" 2>&1
status=$?
printf 'EOutOfMemory: Out of memory\nEOutOfMemory: Out of memory\nEOutOfMemory: Out of memory\nafter\n' > "$work/expected"
cmp -s "$work/out" "$work/expected" || { diff "$work/expected" "$work/out"; fail "caught: unexpected output"; }
[ "$status" = 0 ] || fail "caught: status $status"

(ulimit -v "$limit"; "$1" --bare "$work/uncaught.kvn") > "$work/out" 2> "$work/err"
status=$?
[ "$(cat "$work/out")" = "Out of memory" ] || { cat "$work/out"; fail "uncaught: unexpected output"; }
[ "$(cat "$work/err")" = "$work/uncaught.kvn:2:14: Out of memory" ] ||
    { cat "$work/err"; fail "uncaught: unexpected standard error"; }
[ "$status" = 2 ] || fail "uncaught: status $status"

# Memory used up in many small pieces (a string list or a dictionary grown in a loop) while the
# script holds all of it, in Js and in Basic: the same line, status and standard error, or the
# except part catches it; never a signal, never the compile-error status. A lower limit keeps
# these runs short.
small_limit=250000
run="$1"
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
    (ulimit -v "$small_limit"; "$run" --bare "$work/$1.kvn") > "$work/out" 2> "$work/err"
    local status=$?
    [ "$(cat "$work/out")" = "Out of memory" ] || { cat "$work/out"; fail "$1: unexpected output"; }
    [ "$(cat "$work/err")" = "$work/$1.kvn:$2: Out of memory" ] ||
        { cat "$work/err"; fail "$1: unexpected standard error"; }
    [ "$status" = 2 ] || fail "$1: status $status"
}
# caught NAME EXPECTED_OUTPUT
caught() {
    (ulimit -v "$small_limit"; "$run" --bare "$work/$1.kvn") > "$work/out" 2>&1
    local status=$?
    printf '%b' "$2" > "$work/expected"
    cmp -s "$work/out" "$work/expected" || { diff "$work/expected" "$work/out"; fail "$1: unexpected output"; }
    [ "$status" = 0 ] || fail "$1: status $status"
}

uncaught js_list 3:16
uncaught basic_list 6:3
caught js_caught 'EOutOfMemory: Out of memory\nEOutOfMemory: Out of memory\nafter\n'
caught basic_caught 'EOutOfMemory: Out of memory\nafter\n'
echo "memory exhaustion caught as EOutOfMemory"
