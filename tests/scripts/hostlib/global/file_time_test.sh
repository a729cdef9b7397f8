#!/usr/bin/env bash
# GetFileTime: the last-write (1, the default), last-access (2) and creation (0) times as local
# seconds since 1970 (here UTC+8) cut to the even second, the first match of a wildcard, 0 for
# no match. The expected values come from touch, stat and date.
# usage: file_time_test.sh KOLVANE_RUN
set -u
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export TZ=Asia/Shanghai
touch -m -d "2020-05-06 07:08:09 UTC" data.dat
touch -a -d "2001-02-03 04:05:07 UTC" data.dat
cat > times.kvn <<'SCRIPT'
lg(GetFileTime("data.dat"));
lg(GetFileTime("data.dat", 1));
lg(GetFileTime("data.dat", 2));
lg(GetFileTime("d*.dat"));
lg(GetFileTime("missing.dat"));
lg(GetFileTime("data.dat", 0));
SCRIPT
# Seconds since 1970 of a UTC date-time read as local at UTC+8, cut to the even second.
local_even() { local s=$(( $1 + 8 * 3600 )); echo $(( s - s % 2 )); }
written="$(local_even "$(date -u -d '2020-05-06 07:08:09' +%s)")"
accessed="$(local_even "$(date -u -d '2001-02-03 04:05:07' +%s)")"
born="$(stat -c %W data.dat)"
[ "$born" = 0 ] && born="$(stat -c %Y data.dat)"
created="$(local_even "$born")"
printf '%s\n' "$written" "$written" "$accessed" "$written" 0 "$created" > expected
"$1" --bare times.kvn > out 2>&1
status=$?
[ "$status" = 0 ] || { cat out; echo "status $status"; exit 1; }
cmp -s expected out || { diff expected out; exit 1; }
echo "file times as expected"
