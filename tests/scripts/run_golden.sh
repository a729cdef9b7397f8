#!/usr/bin/env bash
# Runs one golden script test: kolvane-run --bare on NAME.kvn, comparing standard output with
# NAME.out and the exit status with NAME.status (0 when absent), or, when there is no NAME.out,
# with the expectation comments in NAME.kvn itself. See README.md beside this file.
# usage: run_golden.sh KOLVANE_RUN NAME.kvn
set -u
runner="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
script="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
base="${script%.kvn}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cwd" "$work/home"
[ -d "$base.cwd" ] && cp -R "$base.cwd/." "$work/cwd/"
[ -d "$base.home" ] && cp -R "$base.home/." "$work/home/"

# Writes the standard output and exit status that the expectation comments of [script] ask
# for to "$work/expected" and "$work/status". The comment marker is the dialect's: ' in Basic,
# // otherwise (the dialect is named by "#language NAME" on the first line; Js when absent).
ReadExpectations() {
    local marker="//" first line text count=0 errors=0 lineNumber=0
    IFS= read -r first < "$script" || true
    shopt -s nocasematch
    [[ "$first" =~ ^#language[[:space:]]+basic ]] && marker="'"
    shopt -u nocasematch
    local pattern="${marker}[[:space:]]*expect( error| runtime error)?:(.*)\$"
    local position='^(.*) at ([0-9]+):([0-9]+)$'
    : > "$work/expected"
    echo 0 > "$work/status"
    while IFS= read -r line || [ -n "$line" ]; do
        lineNumber=$((lineNumber + 1))
        [[ "$line" =~ $pattern ]] || continue
        # The text after "expect...:", less one leading space and any trailing white space.
        text="${BASH_REMATCH[2]#\ }"
        text="${text%"${text##*[![:space:]]}"}"
        if [ "$errors" != 0 ]; then
            echo "$script:$lineNumber: an expectation after the expected error"
            return 1
        fi
        count=$((count + 1))
        case "${BASH_REMATCH[1]}" in
            " error")
                # The compile-error log line: the unit (empty for the script itself) and CR LF, then the
                # message and position.
                if ! [[ "$text" =~ $position ]]; then
                    echo "$script:$lineNumber: expect error needs 'MESSAGE at LINE:COLUMN'"
                    return 1
                fi
                printf '\r\n%s: 在第 %s 行,第 %s 个字符\n' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" \
                    "${BASH_REMATCH[3]}" >> "$work/expected"
                echo 1 > "$work/status"
                errors=1
                ;;
            " runtime error")
                printf '%s\n' "$text" >> "$work/expected"
                echo 2 > "$work/status"
                errors=1
                ;;
            *) printf '%s\n' "$text" >> "$work/expected" ;;
        esac
    done < "$script"
    if [ "$count" = 0 ]; then
        echo "$script: no $base.out and no expectation comments"
        return 1
    fi
}

options=()
[ -f "$base.args" ] && read -r -a options < "$base.args"
expected="$base.out"
expectedStatus=0
[ -f "$base.status" ] && expectedStatus="$(tr -d '[:space:]' < "$base.status")"
if [ ! -f "$expected" ]; then
    ReadExpectations || exit 1
    expected="$work/expected"
    expectedStatus="$(cat "$work/status")"
fi

(cd "$work/cwd" && env -u KOLVANE_CODEPAGE KOLVANE_HOME="$work/home" \
    "$runner" --bare "${options[@]}" "$script" < /dev/null > "$work/stdout" 2> "$work/stderr")
status=$?

failed=0
if ! cmp -s "$work/stdout" "$expected"; then
    if [ "$expected" = "$base.out" ]; then
        echo "standard output differs from $base.out:"
        diff <(od -c "$base.out") <(od -c "$work/stdout") | head -40
    else
        echo "standard output differs from the expectations in $script (- expected, + got):"
        diff -u "$expected" "$work/stdout" | tail -n +3 | head -60
    fi
    failed=1
fi
if [ "$status" != "$expectedStatus" ]; then
    echo "exit status $status, expected $expectedStatus"
    failed=1
fi
if [ -f "$base.err" ]; then
    # The expected standard error, with the script's folder left out of the paths in it.
    if ! cmp -s <(sed "s|$(dirname "$script")/||g" "$work/stderr") "$base.err"; then
        echo "standard error differs from $base.err:"
        diff "$base.err" <(sed "s|$(dirname "$script")/||g" "$work/stderr") | head -20
        failed=1
    fi
fi
if [ -d "$base.files" ]; then
    # The program folder after the run must hold exactly these files, byte for byte.
    (cd "$work/home" && find . -type f | sort) > "$work/found"
    (cd "$base.files" && find . -type f | sort) > "$work/wanted"
    if ! cmp -s "$work/found" "$work/wanted"; then
        echo "files in the program folder differ:"; diff "$work/wanted" "$work/found"
        failed=1
    fi
    while read -r file; do
        if ! cmp -s "$base.files/$file" "$work/home/$file"; then
            echo "file $file differs:"
            diff <(od -An -tx1 "$base.files/$file") <(od -An -tx1 "$work/home/$file" 2>&1) | head -20
            failed=1
        fi
    done < "$work/wanted"
fi
if [ "$failed" != 0 ]; then
    echo "--- standard error:"; cat "$work/stderr"
fi
exit "$failed"
