#!/usr/bin/env bash
# Scripts that are very long or very deep must never take the process down with the native stack:
# each generated script below either runs to its answer or ends with a "Stack overflow" error at
# a real line and column, and kolvane-run exits normally (no signal) under the default 8 MB stack.
# A sanitizer build's frames are several times larger, so there the 40,000-term chains may end
# in the clean "Stack overflow" instead of running; a signal is still a failure.
# usage: deep_input_test.sh KOLVANE_RUN [sanitize]
set -u
run="$1"
sanitize="${2:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
ulimit -s 8192
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The text "+ 1" repeated [count] times.
ones() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf " + 1"; }'; }

# check NAME EXPECTED_STATUS EXPECTED_TEXT: runs NAME.kvn; the exit status must be the one given
# (never a signal, i.e. never 128 or above) and the output must hold the text.
check() {
    local name="$1" status="$2" text="$3"
    "$run" --bare "$name.kvn" > "$name.log" 2>&1
    local got=$?
    if [ "$got" -ge 128 ]; then
        fail "$name: killed by signal $((got - 128))"
    elif [ "$got" -ne "$status" ]; then
        fail "$name: exit status $got, want $status: $(head -c 300 "$name.log")"
    elif ! grep -qF -- "$text" "$name.log"; then
        fail "$name: output lacks '$text': $(head -c 300 "$name.log")"
    fi
}

# A flat chain of 40,000 terms compiles and runs in every dialect.
terms=$(ones 40000)
printf 'var x = 0%s;\nlg(x);\n' "$terms" > chain_js.kvn
printf '#language Pascal\nvar x: Integer;\nbegin\n  x := 0%s;\n  lg(x)\nend.\n' "$terms" > chain_pascal.kvn
printf '#language C\nint x = 0;\n{\n  x = 0%s;\n  lg(x);\n}\n' "$terms" > chain_c.kvn
printf '#language Basic\ndim x\nx = 0%s\nlg(x)\n' "$terms" > chain_basic.kvn
for dialect in js pascal c basic; do
    if [ "$sanitize" = sanitize ]; then
        "$run" --bare "chain_$dialect.kvn" > "chain_$dialect.log" 2>&1
        got=$?
        if [ "$got" -ge 128 ]; then
            fail "chain_$dialect: killed by signal $((got - 128))"
        elif ! grep -qx -e 40000 -e "Stack overflow" "chain_$dialect.log"; then
            fail "chain_$dialect: $(head -c 300 "chain_$dialect.log")"
        fi
    else
        check "chain_$dialect" 0 40000
    fi
done

# A long expression inside a recursive function: 15,000 terms evaluated 20 calls deep either
# gives its sum or a catchable "Stack overflow".
printf 'function f(n) {\n  if (n == 0) return 0;\n  return f(n - 1)%s;\n}\ntry { lg(f(20)); } except { lg("caught " + ExceptionMessage); }\n' \
    "$(ones 15000)" > recursive_chain.kvn
"$run" --bare recursive_chain.kvn > recursive_chain.log 2>&1
status=$?
if [ "$status" -ge 128 ]; then
    fail "recursive_chain: killed by signal $((status - 128))"
elif ! grep -qx -e 300000 -e "caught Stack overflow" recursive_chain.log; then
    fail "recursive_chain: $(head -c 300 recursive_chain.log)"
fi

# Variant arrays nested 200,000 deep are released when the run ends.
cat > nested_arrays.kvn <<'SCRIPT'
var a = 0;
for (var i = 0; i < 200000; i++) { var x = [0]; x[0] = a; a = x; }
lg("built");
SCRIPT
check nested_arrays 0 built

# An else-if chain of 500 runs to its last branch; one of 3,000 nests too deeply and ends with
# "Stack overflow" at a real line and column.
else_if_chain() {
    echo "var n = $1; var r = -1;"
    echo 'if (n == 0) r = 0;'
    for i in $(seq 1 "$1"); do echo "else if (n == $i) r = $i;"; done
    echo 'lg(r);'
}
else_if_chain 500 > else_if.kvn
check else_if 0 500
else_if_chain 3000 > else_if_too_deep.kvn
check else_if_too_deep 1 "Stack overflow"
grep -q "在第  个字符" else_if_too_deep.log && fail "else_if_too_deep: blank position"

exit $((failures > 0))
