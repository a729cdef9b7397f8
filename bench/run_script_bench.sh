#!/usr/bin/env bash
# Runs the peer benchmarks in bench/scripts/ with the engine (kvn_bench) and with lua5.4, duk,
# mujs and python3, checks that every side prints the same result, and prints the median wall
# time of N runs for each and the ratio ours / peer (below 1 means we are faster). The runs of
# all sides take turns.
#
#   bench/run_script_bench.sh BUILD/bench/kvn_bench [N]
#
# The string benchmark is quadratic in duk, mujs and lua (each append copies the whole string);
# it still runs them N times, which takes a few minutes. Set SKIP_SLOW_PEERS=1 to run them once.
# BENCHES="fib loop" runs only the named benchmarks; BENCH_CPU=N runs every side on CPU N.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 PATH/TO/kvn_bench [RUNS]" >&2
  exit 2
fi
kvn_bench=$(realpath "$1")
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
scripts="$here/scripts"

"$here/../scripts/install-bench-deps.sh"

# shellcheck source=bench/timing.sh
source "$here/timing.sh"

peers=(lua5.4 duk mujs python3)
declare -A extension=([lua5.4]=lua [duk]=js [mujs]=js [python3]=py)
# The Debian interpreters themselves: a version-manager shim earlier in PATH would add its own
# start-up time to every run.
declare -A command=([lua5.4]=lua5.4 [duk]=duk [mujs]=mujs [python3]=python3)
for peer in "${peers[@]}"; do
  if [ -x "/usr/bin/$peer" ]; then command[$peer]="/usr/bin/$peer"; fi
done

printf '%-8s %9s' benchmark ours
for peer in "${peers[@]}"; do printf ' %9s %7s' "$peer" ratio; done
printf '\n'

for bench in ${BENCHES:-fib loop calls array strings fnloop fncalls floats strnum objects hostcalls matrix}; do
  expected=$("$kvn_bench" "$scripts/$bench.kvn" | md5sum)
  for peer in "${peers[@]}"; do
    got=$("${command[$peer]}" "$scripts/$bench.${extension[$peer]}" | md5sum)
    if [ "$got" != "$expected" ]; then
      echo "$bench: $peer prints a different result from kvn_bench" >&2
      exit 1
    fi
  done
  # The runs of all sides take turns, so that a change in the machine's load during the
  # benchmark reaches every side alike.
  declare -A times=()
  ours_times=()
  for ((r = 0; r < runs; r++)); do
    ours_times+=("$(seconds "$kvn_bench" "$scripts/$bench.kvn")")
    for peer in "${peers[@]}"; do
      if [ "$bench" = strings ] && [ "${SKIP_SLOW_PEERS:-0}" = 1 ] && [ "$peer" != python3 ] &&
        [ "$r" -gt 0 ]; then
        continue
      fi
      times[$peer]+=" $(seconds "${command[$peer]}" "$scripts/$bench.${extension[$peer]}")"
    done
  done
  ours=$(median "${ours_times[@]}")
  printf '%-8s %9s' "$bench" "$ours"
  for peer in "${peers[@]}"; do
    # shellcheck disable=SC2086  # the times are a blank-separated list
    theirs=$(median ${times[$peer]})
    printf ' %9s %7s' "$theirs" "$(ratio "$ours" "$theirs")"
  done
  printf '\n'
done
