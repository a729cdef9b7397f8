#!/usr/bin/env bash
# The cost of kolvane-run's progress line: one download of MEGABYTES MiB from a loopback server
# (bench/serve_body), saved to a file, run side by side by hyperfine in the forms
#   line      standard error is a terminal: the progress line is drawn
#   no-line   the same terminal, standard error to /dev/null: no line
#   before    (when BEFORE is given) another build of kolvane-run, on the terminal
# Every form runs under `script`, so each has a pseudo-terminal and pays the same relay. Beside
# the times, callgrind counts the instructions of one run of each form (all threads).
#
#   bench/run_progress_bench.sh BUILD/kolvane-run BUILD/bench/serve_body [MEGABYTES] [RUNS] [BEFORE]
set -euo pipefail

usage="usage: $0 KOLVANE_RUN SERVE_BODY [MEGABYTES] [RUNS] [BEFORE_KOLVANE_RUN]"
runner=$(realpath "${1:?$usage}")
serve=$(realpath "${2:?$usage}")
megabytes=${3:-200}
runs=${4:-10}
before=${5:+$(realpath "$5")}
for tool in hyperfine valgrind script; do
  command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
coproc SERVER { "$serve" "$megabytes"; }
trap 'exec {SERVER[1]}>&-; wait; rm -rf "$work"' EXIT
read -r url <&"${SERVER[0]}"
printf 'Down("%s", "-", "GET", "", "%s/body.bin");\n' "$url" "$work" > "$work/down.kvn"

forms=(line no-line)
commands=("$runner $work/down.kvn" "$runner $work/down.kvn 2>/dev/null")
if [ -n "$before" ]; then
  forms+=(before)
  commands+=("$before $work/down.kvn")
fi

hyperfine_args=()
for i in "${!forms[@]}"; do
  hyperfine_args+=(-n "${forms[$i]}" "script -qec '${commands[$i]}' /dev/null")
done
echo "Down of $megabytes MiB over loopback, saved to a file"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/times.json" "${hyperfine_args[@]}"

echo
# Medians and minimums as well as means: on a busy machine a few slow runs move the mean most.
printf '%-8s %9s %9s %9s %14s %18s %14s\n' form mean_s median_s min_s median/no-line instructions instr/no-line
counts=()
for i in "${!forms[@]}"; do
  rm -f "$work"/callgrind.*
  script -qec "valgrind -q --tool=callgrind --callgrind-out-file=$work/callgrind.%p ${commands[$i]}" \
    /dev/null > /dev/null
  counts+=("$(awk '/^(summary|totals):/ { sum += $2 } END { print sum }' "$work"/callgrind.*)")
done
python3 - "$work/times.json" "${forms[@]}" -- "${counts[@]}" <<'PY'
import json, statistics, sys
arguments = sys.argv[2:]
forms = arguments[:arguments.index("--")]
counts = [int(c) for c in arguments[arguments.index("--") + 1:]]
results = json.load(open(sys.argv[1]))["results"]
base = forms.index("no-line")
base_median = statistics.median(results[base]["times"])
for i, form in enumerate(forms):
    times = results[i]["times"]
    median = statistics.median(times)
    print("%-8s %9.3f %9.3f %9.3f %14.3f %18d %14.4f" % (
        form, results[i]["mean"], median, min(times), median / base_median, counts[i],
        counts[i] / counts[base]))
PY
