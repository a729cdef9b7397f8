#!/usr/bin/env bash
# Instructions per unit of work of each script benchmark in bench/scripts/, counted by callgrind:
# every script runs at two sizes and the difference of the two totals is divided by the
# difference in units (calls, passes, appends), so start-up cancels out. Unlike wall times the
# counts do not move with the machine's load.
#
#   bench/count_instructions.sh BUILD/bench/kvn_bench [lua5.4]
#
# With a second argument the Lua versions are counted too (same sizes), for the ratio.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 PATH/TO/kvn_bench [lua5.4]" >&2
  exit 2
fi
kvn_bench=$(realpath "$1")
lua=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
scripts="$here/scripts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name|text to replace|small|large|units per step of the size|unit
cases=(
  "fib|fib(27)|fib(15)|fib(20)|1|call"
  "loop|10000000|10000|110000|1|pass"
  "calls|3000000|10000|110000|1|call"
  "array|1000000|10000|110000|1|element"
  "strings|200000|10000|110000|1|append"
  "fnloop|run(10000000)|run(10000)|run(110000)|1|pass"
  "fncalls|run(3000000)|run(10000)|run(110000)|1|call"
  "floats|run(5000000)|run(10000)|run(110000)|1|pass"
  "strnum|run(10000)|run(20)|run(220)|100|append"
  "objects|run(1000000)|run(10000)|run(110000)|1|pass"
  "hostcalls|run(1000000)|run(10000)|run(110000)|1|pass"
  "matrix|run(1000)|run(5)|run(55)|999|element"
)

# The number of fib calls for fib(N): 2 * F(N + 1) - 1.
fib_calls() {
  local a=0 b=1 i
  for ((i = 0; i <= $1; i++)); do
    local t=$((a + b))
    a=$b
    b=$t
  done
  echo $((2 * a - 1))
}

# resize FROM TO: the script on stdin with the size FROM replaced by TO; a plain number's
# predecessor too (the Lua loops run "for i = 0, N - 1" written out).
resize() {
  local from=$1 to=$2
  local pattern
  pattern=$(printf '%s' "$from" | sed 's/[.[*^$]/\\&/g')
  if [[ $from =~ ^[0-9]+$ ]]; then
    sed -e "s/\b$pattern\b/$to/g" -e "s/\b$((from - 1))\b/$((to - 1))/g"
  else
    sed -e "s/$pattern/$to/g"
  fi
}

# instructions COMMAND...: callgrind's instruction total of one run.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected/ { print $NF }'
}

printf '%-10s %12s' benchmark ours/unit
[ -n "$lua" ] && printf ' %12s %7s' lua/unit ratio
printf '  unit\n'
for entry in "${cases[@]}"; do
  IFS='|' read -r name from small large per unit <<<"$entry"
  for side in kvn lua; do
    [ "$side" = lua ] && [ -z "$lua" ] && continue
    extension=$side
    source="$scripts/$name.$extension"
    resize "$from" "$small" <"$source" >"$work/small.$extension"
    resize "$from" "$large" <"$source" >"$work/large.$extension"
    if [ "$side" = kvn ]; then
      a=$(instructions "$kvn_bench" "$work/small.kvn")
      b=$(instructions "$kvn_bench" "$work/large.kvn")
    else
      a=$(instructions "$lua" "$work/small.lua")
      b=$(instructions "$lua" "$work/large.lua")
    fi
    if [ "$name" = fib ]; then
      units=$(($(fib_calls 20) - $(fib_calls 15)))
    else
      units=$(((${large//[^0-9]/} - ${small//[^0-9]/}) * per))
    fi
    eval "${side}_per=\$(awk -v a=$a -v b=$b -v u=$units 'BEGIN { printf \"%.1f\", (b - a) / u }')"
  done
  printf '%-10s %12s' "$name" "$kvn_per"
  [ -n "$lua" ] && printf ' %12s %7s' "$lua_per" "$(awk -v a="$kvn_per" -v b="$lua_per" 'BEGIN { printf "%.2f", a / b }')"
  printf '  %s\n' "$unit"
done
