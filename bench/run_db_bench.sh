#!/usr/bin/env bash
# 100,000 rows into a SQLite file in one transaction and read back, by a script through
# kolvane-run and by python3's sqlite3 module doing the same statements, in two forms:
#   sqlite_rows    each insert a text of its own, built by concatenation (bench/db/sqlite_rows.*)
#   sqlite_params  one insert text with parameters set for each row (bench/db/sqlite_params.*:
#                  ":name" placeholders and Params here, "?" and a tuple in python3)
# Checks that both sides print the same result, then prints the median wall time of N runs of
# each (the sides taking turns) and the ratio ours / python3 (below 1: we are faster). With
# BENCH_INSTRUCTIONS=1 it also counts the instructions of one run of each side with valgrind's
# callgrind (minutes; unlike wall times, the counts do not move with the machine's load).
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
# The interpreter itself rather than a wrapper script that starts it (a version manager's shim
# would add its own start-up to every run, and callgrind would count the wrapper).
python=$(python3 -c 'import sys; print(sys.executable)')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# instructions COMMAND...: the instructions callgrind counts for one run.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/refs:/ { gsub(",", "", $NF); print $NF }'
}

header=(benchmark ours python3 ratio)
format='%-22s %9s %9s %7s'
if [ "${BENCH_INSTRUCTIONS:-0}" = 1 ]; then
  header+=("ours Ir" "python3 Ir" "Ir ratio")
  format+=' %14s %14s %9s'
fi
# shellcheck disable=SC2059
printf "$format\n" "${header[@]}"
for name in sqlite_rows sqlite_params sqlite_rows_function sqlite_params_function; do
  ours=$("$runner" --bare "$here/db/$name.kvn")
  peer=$("$python" "$here/db/$name.py")
  if [ "$ours" != "$peer" ]; then
    echo "$name: kolvane-run and python3 print different results:" >&2
    diff <(echo "$ours") <(echo "$peer") >&2 || true
    exit 1
  fi
  ours_times=()
  peer_times=()
  for ((r = 0; r < runs; r++)); do
    ours_times+=("$(seconds "$runner" --bare "$here/db/$name.kvn")")
    peer_times+=("$(seconds "$python" "$here/db/$name.py")")
  done
  ours_median=$(median "${ours_times[@]}")
  peer_median=$(median "${peer_times[@]}")
  row=("$name" "$ours_median" "$peer_median" "$(ratio "$ours_median" "$peer_median")")
  if [ "${BENCH_INSTRUCTIONS:-0}" = 1 ]; then
    ours_ir=$(instructions "$runner" --bare "$here/db/$name.kvn")
    peer_ir=$(instructions "$python" "$here/db/$name.py")
    row+=("$ours_ir" "$peer_ir" "$(ratio "$ours_ir" "$peer_ir")")
  fi
  # shellcheck disable=SC2059
  printf "$format\n" "${row[@]}"
done
