#!/usr/bin/env bash
# 100,000 rows into a SQLite file in one transaction and read back (bench/db/sqlite_rows.*),
# by a script through kolvane-run and by python3's sqlite3 module doing the same statements.
# Checks that both print the same result, then prints the median wall time of N runs of each
# (taking turns) and the ratio ours / python3 (below 1: we are faster).
#
#   bench/run_db_bench.sh BUILD/kolvane-run [N]
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 PATH/TO/kolvane-run [RUNS]" >&2
  exit 2
fi
runner=$(realpath "$1")
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/timing.sh
source "$here/timing.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ours=$("$runner" --bare "$here/db/sqlite_rows.kvn")
peer=$(python3 "$here/db/sqlite_rows.py")
if [ "$ours" != "$peer" ]; then
  echo "kolvane-run and python3 print different results:" >&2
  diff <(echo "$ours") <(echo "$peer") >&2 || true
  exit 1
fi

ours_times=()
peer_times=()
for ((r = 0; r < runs; r++)); do
  ours_times+=("$(seconds "$runner" --bare "$here/db/sqlite_rows.kvn")")
  peer_times+=("$(seconds python3 "$here/db/sqlite_rows.py")")
done
ours_median=$(median "${ours_times[@]}")
peer_median=$(median "${peer_times[@]}")
printf '%-12s %9s %9s %7s\n' benchmark ours python3 ratio
printf '%-12s %9s %9s %7s\n' sqlite_rows "$ours_median" "$peer_median" \
  "$(ratio "$ours_median" "$peer_median")"
