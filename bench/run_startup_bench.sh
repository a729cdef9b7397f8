#!/usr/bin/env bash
# Start-up: kolvane-run (and, when given, kvn_bench) on an empty script against lua5.4 on an
# empty script, each measured by `perf stat -r N`: mean elapsed time, task-clock and page
# faults, and the difference ours - lua. The commands take turns in rounds of N runs, so a change
# in the machine's load reaches all of them alike; the median of the rounds is printed.
#
#   bench/run_startup_bench.sh build-release/kolvane-run [N] [ROUNDS] [build-release/bench/kvn_bench]
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 KOLVANE_RUN [RUNS] [ROUNDS] [KVN_BENCH]" >&2
  exit 2
fi
runner=$(realpath "$1")
runs=${2:-20}
rounds=${3:-3}
bench=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/timing.sh
source "$here/timing.sh"
command -v perf > /dev/null || { echo "perf is missing (linux-perf)" >&2; exit 1; }
command -v lua5.4 > /dev/null || { echo "lua5.4 is missing (scripts/install-bench-deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/empty.kvn"
: > "$work/empty.lua"

# measure NAME COMMAND...: one perf stat of RUNS runs, appended to NAME's lines as
# "elapsed_ms task_ms faults" (perf's means).
measure() {
  local name=$1
  shift
  LC_ALL=C perf stat -r "$runs" -e task-clock,page-faults -o "$work/stat" "$@" > /dev/null
  awk '/task-clock/ { gsub(",", "", $1); task = $1 }
       /page-faults/ { gsub(",", "", $1); faults = $1 }
       /seconds time elapsed/ { elapsed = $1 * 1000 }
       END { print elapsed, task, faults }' "$work/stat" >> "$work/$name"
}

names=(lua5.4 kolvane-run)
[ -n "$bench" ] && names+=(kvn_bench)
for _ in $(seq "$rounds"); do
  measure lua5.4 lua5.4 "$work/empty.lua"
  measure kolvane-run "$runner" "$work/empty.kvn"
  [ -n "$bench" ] && measure kvn_bench "$(realpath "$bench")" "$work/empty.kvn"
done

# column NAME FIELD: the median of one field over the rounds.
column() {
  median $(awk -v f="$2" '{ print $f }' "$work/$1")
}

printf '%-12s %11s %9s %7s %13s %12s %10s\n' program elapsed_ms task_ms faults elapsed-lua task-lua \
  faults-lua
lua_elapsed=$(column lua5.4 1)
lua_task=$(column lua5.4 2)
lua_faults=$(column lua5.4 3)
for name in "${names[@]}"; do
  elapsed=$(column "$name" 1)
  task=$(column "$name" 2)
  faults=$(column "$name" 3)
  printf '%-12s %11s %9s %7.0f %13.3f %12.3f %10.0f\n' "$name" "$elapsed" "$task" "$faults" \
    "$(echo "$elapsed - $lua_elapsed" | bc -l)" "$(echo "$task - $lua_task" | bc -l)" \
    "$(echo "$faults - $lua_faults" | bc -l)"
done
