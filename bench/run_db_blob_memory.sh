#!/usr/bin/env bash
# The peak memory of reading one large SQLite blob into a script: a file holding a blob of
# MEGABYTES (300 unless given) is made with the sqlite3 tool, then a script opens it through
# kolvane-run and reads the blob into a variable. Prints the blob's size, the run's peak
# resident memory ("Maximum resident set size" of /usr/bin/time -v) and the ratio of the two;
# a run that reads a one-byte blob gives the program's own share, shown beside.
#
#   bench/run_db_blob_memory.sh BUILD/kolvane-run [MEGABYTES]
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 PATH/TO/kolvane-run [MEGABYTES]" >&2
  exit 2
fi
runner=$(realpath "$1")
megabytes=${2:-300}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > read.kvn <<'SCRIPT'
var c = 0;
ConnectDB(c, "sqlite-3", "", "blob.db", "", "");
var q = CreateQuery(c);
q.Open("select data from b");
var data = q.F(0);
// Length would first decode the bytes as text, which takes memory of its own.
lg(VarType(data));
SCRIPT

# peak_kib: the peak resident memory in KiB of one run of read.kvn, which must have read bytes
# (a narrow String, VarType 256).
peak_kib() {
  local printed
  printed=$(/usr/bin/time -v -o time.txt "$runner" --bare read.kvn)
  if [ "$printed" != 256 ]; then
    echo "the script read a value of VarType $printed, not bytes" >&2
    exit 1
  fi
  awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' time.txt
}

sqlite3 blob.db "create table b(data blob); insert into b values(randomblob(1));"
base=$(peak_kib)
rm blob.db
bytes=$((megabytes * 1048576))
sqlite3 blob.db "create table b(data blob); insert into b values(randomblob($bytes));"
peak=$(peak_kib)
awk -v mb="$megabytes" -v peak="$peak" -v base="$base" 'BEGIN {
  printf "blob %d MB  peak RSS %.0f MB  (%.2fx the blob)  a one-byte blob: %.0f MB\n",
         mb, peak / 1024, peak / 1024 / mb, base / 1024 }'
