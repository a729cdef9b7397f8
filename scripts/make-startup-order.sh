#!/usr/bin/env bash
# Writes cmake/startup_order.txt: the functions of kolvane-run that a short run executes (an
# empty script, and a small one that logs, loops and builds a string), by their linker names,
# sorted. The link lays them side by side so that starting touches few pages of code (see the
# start-up order in CMakeLists.txt). Run it on an optimised build after changing what start-up
# runs, rebuild, and commit the list; bench/run_startup_bench.sh shows the effect.
#
#   scripts/make-startup-order.sh [BUILD_DIR]        (default: build-perf)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-perf}
program=$(realpath "$build/kolvane-run")
command -v valgrind > /dev/null || { echo "valgrind is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/empty.kvn"
cat > "$work/small.kvn" <<'SCRIPT'
var s = "";
for (var i = 0; i < 3; i++) s = s + IntToStr(i);
lg(s);
SCRIPT

for script in empty small; do
  valgrind --tool=callgrind --demangle=no --compress-strings=no --compress-pos=no \
    --callgrind-out-file="$work/$script.out" "$program" "$work/$script.kvn" > /dev/null 2>&1
done

# Each "fn=" line names a function executed in the object of the "ob=" line before it; only the
# program's own functions are kept (names valgrind could not find are addresses).
awk -v program="$program" '
  /^ob=/ { inProgram = (substr($0, 4) == program) }
  /^fn=/ && inProgram {
    name = substr($0, 4)
    if (name !~ /^0x/ && name !~ /^\(below main\)/) print name
  }' "$work"/*.out | LC_ALL=C sort -u > "$here/cmake/startup_order.txt"
echo "$(wc -l < "$here/cmake/startup_order.txt") functions in cmake/startup_order.txt"
