#!/usr/bin/env bash
# Memory running out is the platform's "Out of memory" (class EOutOfMemory), an ordinary error:
# try/except catches it and the run goes on; uncaught, it ends the run with that log line
# (status 2). No text of the C++ library ("std::bad_alloc") may reach the log.
# The address space is limited to 1 GB (ulimit -v); a sanitizer build, which cannot run under
# that limit, has its allocator refuse blocks over 256 MB instead.
# usage: platform_errors_test.sh KOLVANE_RUN [sanitize]
set -u
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
if [ "${2:-}" = sanitize ]; then
    export ASAN_OPTIONS="allocator_may_return_null=1:max_allocation_size_mb=256"
    limit=unlimited
else
    limit=1000000
fi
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

(ulimit -v "$limit"; "$1" --bare "$work/uncaught.kvn") > "$work/out" 2>&1
status=$?
[ "$(cat "$work/out")" = "Out of memory" ] || { cat "$work/out"; fail "uncaught: unexpected output"; }
[ "$status" = 2 ] || fail "uncaught: status $status"
echo "memory exhaustion caught as EOutOfMemory"
