#!/usr/bin/env bash
# Extracting every number of a 2 MB HTML table, whole process: kolvane-run with RegPick and with
# a MatchNext loop, against python3's re.findall and lua5.4's string.gmatch on the same file.
# Checks that every side prints the same count and sum, then prints the median wall time of N
# runs of each (the sides take turns) and the ratios ours / peer (below 1: we are faster).
#
#   bench/run_regex_bench.sh BUILD/kolvane-run [N]
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 PATH/TO/kolvane-run [RUNS]" >&2; exit 2; }
runner=$(realpath "$1")
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
cases="$here/regex"
# shellcheck source=bench/timing.sh
source "$here/timing.sh"

"$here/../scripts/install-bench-deps.sh" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$cases/make_table.py" "$work/table.html"
cd "$work"

lua=lua5.4
python=python3
[ -x /usr/bin/lua5.4 ] && lua=/usr/bin/lua5.4
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

sides=(regpick matchnext python lua)
declare -A command=(
  [regpick]="$runner --bare $cases/regpick.kvn"
  [matchnext]="$runner --bare $cases/matchnext.kvn"
  [python]="$python $cases/findall.py"
  [lua]="$lua $cases/gmatch.lua"
)

expected=$(${command[python]})
for side in "${sides[@]}"; do
  got=$(${command[$side]})
  if [ "$got" != "$expected" ]; then
    echo "$side prints '$got', python3 '$expected'" >&2
    exit 1
  fi
done
echo "table: $(stat -c %s table.html) bytes; numbers and sum: $expected"

declare -A times=()
for ((r = 0; r < runs; r++)); do
  for side in "${sides[@]}"; do
    # shellcheck disable=SC2086  # the command is a blank-separated list
    times[$side]+=" $(seconds ${command[$side]})"
  done
done
declare -A medians=()
for side in "${sides[@]}"; do
  # shellcheck disable=SC2086
  medians[$side]=$(median ${times[$side]})
done

printf '%-10s %9s %14s %12s\n' side seconds "ratio/python3" "ratio/lua"
for side in "${sides[@]}"; do
  printf '%-10s %9s %14s %12s\n' "$side" "${medians[$side]}" \
    "$(ratio "${medians[$side]}" "${medians[python]}")" "$(ratio "${medians[$side]}" "${medians[lua]}")"
done
