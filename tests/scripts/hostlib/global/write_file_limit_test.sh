#!/usr/bin/env bash
# WriteFile that fails half-way keeps the file it would replace: under a file-size limit of
# 16 KB (ulimit -f) replacing a small file with 64 KB answers False and leaves the old file
# byte for byte, with its permissions and no temporary file beside it; appending past the limit
# answers False too. Without the limit the same write succeeds.
# usage: write_file_limit_test.sh KOLVANE_RUN
set -u
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cat > write.kvn <<'SCRIPT'
var s = "x";
for (var i = 0; i < 16; i++) s = s + s;
lg(WriteFile("a.txt", s));
lg(WriteFile("b.txt", s, true));
SCRIPT
fail() { echo "$*"; exit 1; }
mkdir home
printf 'old a\n' > home/a.txt
printf 'old b\n' > home/b.txt
chmod 640 home/a.txt
before="$(stat -c '%n %a %s' home/a.txt)"
(ulimit -f 16 && KOLVANE_HOME="$work/home" "$1" --bare write.kvn) > out 2>&1
status=$?
[ "$status" = 0 ] || { cat out; fail "status $status under the size limit"; }
printf 'False\nFalse\n' | cmp -s - out || { cat out; fail "unexpected output under the size limit"; }
[ "$(cat home/a.txt)" = "old a" ] || fail "a.txt lost its old content"
[ "$(stat -c '%n %a %s' home/a.txt)" = "$before" ] || fail "a.txt changed: $(ls -la home)"
[ "$(ls -A home | wc -l)" = 2 ] || fail "files left behind: $(ls -A home)"

KOLVANE_HOME="$work/home" "$1" --bare write.kvn > out 2>&1
printf 'True\nTrue\n' | cmp -s - out || { cat out; fail "unexpected output without the limit"; }
[ "$(stat -c %s home/a.txt)" = 65536 ] || fail "a.txt was not replaced"
[ "$(stat -c %a home/a.txt)" = 640 ] || fail "a.txt lost its permissions"
echo "old file kept under the size limit; replaced without it"
