#!/usr/bin/env bash
# Memory running out is the platform's "Out of memory" (class EOutOfMemory), an ordinary error:
# try/except catches it and the run goes on; uncaught, it ends the run with that log line
# (status 2). No text of the C++ library ("std::bad_alloc") may reach the log.
# The address space is limited to 1 GB (ulimit -v). Not for sanitizer builds, whose operator new
# reports exhaustion and ends the process instead of throwing.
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
echo "memory exhaustion caught as EOutOfMemory"
