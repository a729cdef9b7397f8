#!/usr/bin/env bash
# Compares two builds of the engine side by side: the script benchmarks of bench/scripts/ run by
# each build's kvn_bench, and the start-up of each build's kolvane-run on an empty script. For
# each it prints the median wall time of N runs (the two builds take turns, so a change in load
# reaches both alike), the instructions counted by callgrind (independent of load) and the
# minor page faults of one run, and the ratio new / old.
#
#   bench/compare_builds.sh OLD_BUILD_DIR NEW_BUILD_DIR [N]
#
# Each build directory holds bench/kvn_bench and kolvane-run (a Release build).
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 OLD_BUILD_DIR NEW_BUILD_DIR [RUNS]" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
runs=${3:-7}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/timing.sh
source "$here/timing.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/empty.kvn"

# instructions COMMAND...: the instructions callgrind counts for one run.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" >/dev/null 2>"$work/cg.err"
  awk '/^summary:/ { print $2 }' "$work/cg.out"
}

# faults COMMAND...: the minor page faults of one run.
faults() {
  /usr/bin/time -f '%R' "$@" 2>&1 >/dev/null | tail -1
}

printf '%-9s %9s %9s %6s %14s %14s %6s %7s %7s\n' case old_s new_s ratio old_instr new_instr ratio \
  old_pf new_pf

compare() {
  local name=$1
  shift
  local old_command=("${@:1:$#/2}") new_command=("${@:$#/2+1}")
  if [ "$("${old_command[@]}" | md5sum)" != "$("${new_command[@]}" | md5sum)" ]; then
    echo "$name: the two builds print different results" >&2
    exit 1
  fi
  local old_times=() new_times=()
  for ((r = 0; r < runs; r++)); do
    old_times+=("$(seconds "${old_command[@]}")")
    new_times+=("$(seconds "${new_command[@]}")")
  done
  local old_median new_median old_ir new_ir
  old_median=$(median "${old_times[@]}")
  new_median=$(median "${new_times[@]}")
  old_ir=$(instructions "${old_command[@]}")
  new_ir=$(instructions "${new_command[@]}")
  printf '%-9s %9s %9s %6s %14s %14s %6s %7s %7s\n' "$name" "$old_median" "$new_median" \
    "$(ratio "$new_median" "$old_median")" "$old_ir" "$new_ir" "$(ratio "$new_ir" "$old_ir")" \
    "$(faults "${old_command[@]}")" "$(faults "${new_command[@]}")"
}

for bench in fib loop calls array strings; do
  compare "$bench" "$old/bench/kvn_bench" "$here/scripts/$bench.kvn" \
    "$new/bench/kvn_bench" "$here/scripts/$bench.kvn"
done
compare start-up "$old/kolvane-run" --bare "$work/empty.kvn" "$new/kolvane-run" --bare \
  "$work/empty.kvn"
