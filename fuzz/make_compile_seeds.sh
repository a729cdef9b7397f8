#!/usr/bin/env bash
# Writes a seed corpus for fuzz_compile_script into DIR: the statement scripts of
# tests/data/syntax/ (each behind its language byte), and generated stress shapes in all four
# dialects — long flat operator chains, deeply nested parentheses, calls and arrays, long
# else-if chains and deep block nesting — so the fuzzer starts from the inputs that once took
# the native stack down.
#   fuzz/make_compile_seeds.sh DIR
set -euo pipefail
out=${1:?usage: make_compile_seeds.sh DIR}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"

seed() {  # NAME LANGUAGE_BYTE (text on standard input)
  { printf "\\x$(printf '%02x' "$2")"; cat; } > "$out/$1"
}
repeat() { awk -v n="$1" -v s="$2" 'BEGIN { for (i = 0; i < n; i++) printf "%s", s; }'; }

seed js_statements 0 < "$here/tests/data/syntax/js_statements.kvn"
seed pascal_statements 1 < "$here/tests/data/syntax/pascal_statements.kvn"
seed c_statements 2 < "$here/tests/data/syntax/c_statements.kvn"
seed basic_statements 3 < "$here/tests/data/syntax/basic_statements.kvn"

for n in 200 3000 12000; do
  chain=$(repeat "$n" " + 1")
  printf 'var x = 0%s;\nlg(x);\n' "$chain" | seed "chain_js_$n" 0
  printf 'var x: Integer;\nbegin\n  x := 0%s;\n  lg(x)\nend.\n' "$chain" | seed "chain_pascal_$n" 1
  printf 'int x = 0;\n{\n  x = 0%s;\n  lg(x);\n}\n' "$chain" | seed "chain_c_$n" 2
  printf 'dim x\nx = 0%s\nlg(x)\n' "$chain" | seed "chain_basic_$n" 3
done
for n in 100 1000 5000; do
  printf 'var x = %s1%s;\n' "$(repeat "$n" "(")" "$(repeat "$n" ")")" | seed "parens_js_$n" 0
  printf 'var x = %s0%s;\n' "$(repeat "$n" "Abs(")" "$(repeat "$n" ")")" | seed "calls_js_$n" 0
  printf 'var x = %s0%s;\n' "$(repeat "$n" "[")" "$(repeat "$n" "]")" | seed "arrays_js_$n" 0
  printf '%s lg(1); %s\n' "$(repeat "$n" "{ ")" "$(repeat "$n" "} ")" | seed "blocks_js_$n" 0
  printf 'begin\n%s lg(1); %s\nend.\n' "$(repeat "$n" "begin ")" "$(repeat "$n" "end; ")" | seed "blocks_pascal_$n" 1
done
for n in 50 500 2000; do
  { echo 'var n = 1; var r = 0;'; echo 'if (n == 0) r = 0;'
    awk -v n="$n" 'BEGIN { for (i = 1; i < n; i++) printf "else if (n == %d) r = %d;\n", i, i; }'
    echo 'lg(r);'; } | seed "else_if_js_$n" 0
done
printf 'function f(n) { if (n == 0) return 0; return f(n - 1)%s; }\nlg(f(20));\n' \
  "$(repeat 2000 " + 1")" | seed recursive_chain_js 0
printf 'var a = 0;\nfor (var i = 0; i < 100000; i++) { var x = [0]; x[0] = a; a = x; }\n' |
  seed nested_arrays_js 0
