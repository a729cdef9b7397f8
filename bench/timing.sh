# Timing helpers shared by the peer benchmark scripts (sourced, not run).

# seconds COMMAND...: the wall time of one run, output discarded. With BENCH_CPU=N the run is
# kept on that CPU: on a machine whose CPUs differ in speed (a virtual CPU that shares its core
# with a busy neighbour, say), every side then runs on the same one, and which CPU a run lands
# on no longer decides the ratio.
seconds() {
  local start end
  local pin=()
  if [ -n "${BENCH_CPU:-}" ]; then pin=(taskset -c "$BENCH_CPU"); fi
  start=$(date +%s.%N)
  "${pin[@]}" "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# median TIME...: the median of the given times, with three decimals.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) printf "%.3f", v[(NR + 1) / 2]; else printf "%.3f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ratio A B: A / B with three decimals, "-" when B is 0.
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else printf "-" }'
}
