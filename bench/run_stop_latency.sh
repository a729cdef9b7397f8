#!/usr/bin/env bash
# How long a stop takes to end each kind of long host work: each case runs a script with
# kolvane-run, sends SIGINT (what Ctrl+C sends) once the script has logged "go" and the long
# call has run a moment, and prints the milliseconds from the signal to the end of the program,
# RUNS times. A run still going 10 s after the signal is killed and reported as such.
#
#   bench/run_stop_latency.sh BUILD/kolvane-run [RUNS]
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 PATH/TO/kolvane-run [RUNS]" >&2
  exit 2
fi
runner=$(realpath "$1")
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/scripts/interrupt_run.sh
. "$here/../tests/scripts/interrupt_run.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 6 MB of gzip that unpacks to 6 GiB of zeros.
python3 - "$work/bomb.gz" <<'EOF'
import sys, zlib
piece = zlib.compressobj(9, zlib.DEFLATED, -15)
block = piece.compress(bytes(1 << 20)) + piece.flush(zlib.Z_FULL_FLUSH)
with open(sys.argv[1], "wb") as out:
    out.write(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03")
    out.write(block * 6144)
    # The trailer states 4 GiB - 1, so the unpacking runs on as far as that.
    out.write(piece.flush(zlib.Z_FINISH) + b"\x00" * 4 + b"\xff" * 4)
EOF

# name|script (a Js script that logs "go" just before its long call)
cases=(
  "RegMatch, backtracking, 64 KB|var s = \"a\"; for (var i = 0; i < 16; i++) s = s + s; s = s + \"g\"; lg(\"go\"); RegMatch(s, \"(\\w|-)+(\\.jpg|\\.png)\", 0);"
  "RegReplace, 64 MB|var s = \"a\"; for (var i = 0; i < 26; i++) s = s + s; lg(\"go\"); RegReplace(s, \"a\", \"b\");"
  "JavaScript /(a+)+\$/ on 60 a's|lg(\"go\"); RunJs(\"/(a+)+\$/.test('$(printf 'a%.0s' $(seq 60))!')\", \"1\");"
  "JavaScript filling its heap|lg(\"go\"); RunJs(\"var a = []; for (;;) a.push('x' + a.length);\", \"1\");"
  "SQLite statement|var c = 0; ConnectDB(c, \"sqlite\", \"\", \"$work/long.db\", \"\", \"\"); var q = CreateQuery(c); lg(\"go\"); q.Open(\"with recursive n(x) as (select 1 union all select x + 1 from n where x < 10000000000) select count(*) from n\");"
  "gzdecode of a 6 GiB bomb|var a = CreateObject(\"ADODB.Stream\"); a.Type = 1; a.Open(); a.LoadFromFile(\"$work/bomb.gz\"); var b = a.Read(); lg(\"go\"); gzdecode(b);"
)

printf '%-34s %s\n' "operation" "ms from SIGINT to the end, per run"
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  printf '%s\n' "${entry#*|}" > "$work/case.kvn"
  results=""
  for _ in $(seq "$runs"); do
    if InterruptRun "$runner" "$work/case.kvn" "$work/out" go INT 10000 > /dev/null; then
      results+=" $elapsed_ms"
    else
      results+=" >10000"
    fi
  done
  printf '%-34s%s\n' "$name" "$results"
done
