#!/usr/bin/env bash
# Throughput of Md5OfFile against md5sum and of GunzipStream against gzip -dc, measured in one
# run on a 200 MB file of mixed random and compressible data. Builds nothing: pass the path of
# the util_throughput program of a Release build.
#
#   bench/run_util_bench.sh build-release/bench/util_throughput [MEGABYTES] [ROUNDS]
#
# Each side runs ROUNDS times (default 3) over a file already in the page cache; the best time
# of each side is kept, throughput is MB/s of file (md5) or unpacked (gunzip) bytes, and the
# ratio is ours / the tool's (1.0 = as fast, above = faster).
set -euo pipefail

program=${1:?usage: run_util_bench.sh PATH/TO/util_throughput [MEGABYTES] [ROUNDS]}
megabytes=${2:-200}
rounds=${3:-3}
[[ -x $program ]] || { echo "not an executable: $program" >&2; exit 64; }
for tool in md5sum gzip python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/data.bin

# Mixed data from a fixed seed: in every MiB, half random bytes and half log-like text lines.
python3 - "$data" "$megabytes" <<'PY'
import random, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
random.seed(20261215)
half = 512 * 1024
with open(path, "wb") as out:
    for block in range(megabytes):
        out.write(random.randbytes(half))
        text = bytearray()
        line = 0
        while len(text) < half:
            text += b"%08d GET /page/%d.html 200 %d bytes\n" % (line, random.randrange(1000),
                                                                random.randrange(99999))
            line += 1
        out.write(bytes(text[:half]))
PY
gzip -n -c "$data" > "$data.gz"
cat "$data" "$data.gz" > /dev/null   # into the page cache
bytes=$(stat -c %s "$data")

now() { date +%s.%N; }
# Best wall time of ROUNDS runs of the command given as arguments, output discarded.
best_time() {
    local best="" start end elapsed
    for ((round = 0; round < rounds; round++)); do
        start=$(now)
        "$@" > /dev/null
        end=$(now)
        elapsed=$(echo "$end - $start" | bc -l)
        if [[ -z $best ]] || (( $(echo "$elapsed < $best" | bc -l) )); then best=$elapsed; fi
    done
    echo "$best"
}

# The digests must agree before the times mean anything.
ours=$("$program" md5 "$data" | cut -d' ' -f1)
theirs=$(md5sum "$data" | cut -d' ' -f1)
[[ $ours == "$theirs" ]] || { echo "digest differs: $ours vs md5sum $theirs" >&2; exit 1; }
unpacked=$(mktemp -p "$work")
"$program" gunzip "$data.gz" "$unpacked" > /dev/null
cmp -s "$unpacked" "$data" || { echo "GunzipStream output differs from the data" >&2; exit 1; }
rm -f "$unpacked"

md5_tool=$(best_time md5sum "$data")
md5_ours=$(best_time "$program" md5 "$data")
gunzip_tool=$(best_time sh -c 'gzip -dc "$1" > /dev/null' sh "$data.gz")
gunzip_ours=$(best_time "$program" gunzip "$data.gz" /dev/null)

report() {
    local name=$1 tool=$2 ours=$3
    printf '%-32s %9.1f MB/s  %9.1f MB/s  %6.3f\n' "$name" \
        "$(echo "$bytes / 1000000 / $tool" | bc -l)" \
        "$(echo "$bytes / 1000000 / $ours" | bc -l)" \
        "$(echo "$tool / $ours" | bc -l)"
}
echo "data: $bytes bytes, member $(stat -c %s "$data.gz") bytes, best of $rounds rounds"
printf '%-32s %14s  %14s  %6s\n' "benchmark" "tool" "ours" "ratio"
report "Md5OfFile vs md5sum" "$md5_tool" "$md5_ours"
report "GunzipStream vs gzip -dc" "$gunzip_tool" "$gunzip_ours"
