#!/usr/bin/env bash
# Growth of compile time and of sorting with the input size, through kolvane-run.
#
#   bench/run_scaling_bench.sh build-release/kolvane-run [MAX_LINES]
#
# Compile: generated Js scripts of 10,000, 100,000 and MAX_LINES (default 1,000,000) lines —
# a mix of declarations, assignments, calls, if statements and loops — compiled with --check;
# prints the seconds, the microseconds per line and the peak memory. Linear growth shows as a
# flat time per line.
# Sorting: a list of N random lines (N = 10,000 to MAX_LINES) filled by one script, then
# sorted with Sort, and (a second script) assigned to a sorted list's Text; the script itself
# times the one statement (GetTickCount around it) so generating the lines is not counted.
# n log n growth shows as a flat (time / (n log2 n)).
set -euo pipefail
runner=${1:?usage: run_scaling_bench.sh KOLVANE_RUN [MAX_LINES]}
max=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

generate() {  # LINES FILE
  awk -v n="$1" 'BEGIN {
    print "var total = 0;";
    for (i = 1; i <= n - 1; i++) {
      k = i % 5;
      if (k == 0) printf "var v%d = %d + total * 2;\n", i, i;
      else if (k == 1) printf "total = total + v%d - 3;\n", i - 1;
      else if (k == 2) printf "if (total > %d) { total = total - 1; } else { total = total + 1; }\n", i;
      else if (k == 3) printf "for (var j%d = 0; j%d < 2; j%d++) total++;\n", i, i, i;
      else printf "lg(IntToStr(total) + \"%d\");\n", i;
    }
  }' > "$2"
}

echo "compile (kolvane-run --check)"
printf '%10s %10s %12s %10s\n' lines seconds "us/line" "peak MB"
for lines in 10000 100000 "$max"; do
  generate "$lines" "$work/s.kvn"
  /usr/bin/time -f '%e %M' -o "$work/t" "$runner" --check "$work/s.kvn"
  read -r secs kb < "$work/t"
  printf '%10d %10.2f %12.1f %10.0f\n' "$lines" "$secs" \
    "$(echo "$secs * 1000000 / $lines" | bc -l)" "$(echo "$kb / 1024" | bc -l)"
done

sort_script() {  # N WORK
  cat <<SCRIPT
var src = TStringList.Create();
for (var i = 0; i < $1; i++) src.Add(IntToStr(Trunc(Random() * 1000000000)) + "-" + IntToStr(i));
var t = src.Text;
var start = GetTickCount();
$2
lg(GetTickCount() - start);
SCRIPT
}

echo
echo "sorting (milliseconds of the one statement; per n log2 n in nanoseconds)"
printf '%10s %10s %12s %12s %12s\n' lines "Sort ms" "ns/nlogn" "Text ms" "ns/nlogn"
for lines in 10000 100000 "$max"; do
  sort_script "$lines" "src.Sort();" > "$work/sort.kvn"
  sort_script "$lines" "var l = TStringList.Create(); l.Sorted = true; l.Duplicates = dupAccept; l.Text = t;" > "$work/text.kvn"
  sortMs=$("$runner" --bare "$work/sort.kvn" | tail -1)
  textMs=$("$runner" --bare "$work/text.kvn" | tail -1)
  nlogn=$(echo "$lines * l($lines) / l(2)" | bc -l)
  printf '%10d %10d %12.1f %12d %12.1f\n' "$lines" "$sortMs" \
    "$(echo "$sortMs * 1000000 / $nlogn" | bc -l)" "$textMs" \
    "$(echo "$textMs * 1000000 / $nlogn" | bc -l)"
done
