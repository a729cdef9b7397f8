#!/usr/bin/env bash
# The cost of kolvane-run's progress line: one download of MEGABYTES MiB from a loopback server
# (bench/serve_body), saved to a file, run side by side by hyperfine in the forms
#   line      standard error is a terminal: the progress line is drawn
#   no-line   the same terminal, standard error to /dev/null: no line
#   before    (when BEFORE is given) another build of kolvane-run, on the terminal
# Every form runs under `script`, so each has a pseudo-terminal and pays the same relay. Beside
# the times (wall: mean, median, minimum; CPU: user + system), callgrind counts the instructions
# of one run of each form (all threads).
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

# The forms take turns: five hyperfine runs of RUNS / 5 runs each, the order rotated every
# round, so that a change in the machine's load reaches every form alike.
rounds=5
per_round=$(( runs / rounds > 2 ? runs / rounds : 2 ))
echo "Down of $megabytes MiB over loopback, saved to a file; $rounds rounds of $per_round runs"
for round in $(seq 0 $((rounds - 1))); do
  hyperfine_args=()
  for k in "${!forms[@]}"; do
    i=$(( (k + round) % ${#forms[@]} ))
    hyperfine_args+=(-n "${forms[$i]}" "script -qec '${commands[$i]}' /dev/null")
  done
  warmup=$(( round == 0 ? 1 : 0 ))
  hyperfine --style none --warmup "$warmup" --runs "$per_round" \
    --export-json "$work/times.$round.json" "${hyperfine_args[@]}" > /dev/null
done

echo
# Medians and minimums as well as means: on a busy machine a few slow runs move the mean most.
printf '%-8s %9s %9s %9s %14s %9s %18s %14s\n' form mean_s median_s min_s median/no-line cpu_s \
  instructions instr/no-line
counts=()
for i in "${!forms[@]}"; do
  rm -f "$work"/callgrind.*
  script -qec "valgrind -q --tool=callgrind --callgrind-out-file=$work/callgrind.%p ${commands[$i]}" \
    /dev/null > /dev/null
  counts+=("$(awk '/^(summary|totals):/ { sum += $2 } END { print sum }' "$work"/callgrind.*)")
done
python3 - "$work" "${forms[@]}" -- "${counts[@]}" <<'PY'
import glob, json, statistics, sys
arguments = sys.argv[2:]
forms = arguments[:arguments.index("--")]
counts = [int(c) for c in arguments[arguments.index("--") + 1:]]
times = {form: [] for form in forms}
cpu = {form: [] for form in forms}
for path in glob.glob(sys.argv[1] + "/times.*.json"):
    for result in json.load(open(path))["results"]:
        times[result["command"]] += result["times"]
        # hyperfine keeps the CPU time as a mean per command: weighted by the round's runs.
        cpu[result["command"]] += [result["user"] + result["system"]] * len(result["times"])
base = "no-line"
base_median = statistics.median(times[base])
for i, form in enumerate(forms):
    median = statistics.median(times[form])
    print("%-8s %9.3f %9.3f %9.3f %14.3f %9.3f %18d %14.4f" % (
        form, statistics.mean(times[form]), median, min(times[form]), median / base_median,
        statistics.mean(cpu[form]), counts[i], counts[i] / counts[forms.index(base)]))
PY
