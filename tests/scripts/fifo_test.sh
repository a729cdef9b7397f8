#!/usr/bin/env bash
# A named pipe given where a whole file is read or written is refused at once, never waited on:
# each entry point below meets a real FIFO (mkfifo) that no other program opens, must answer
# with its failure result or its error (the line beside it) and must return in under a second
# (timed inside the run).
# A character device stays writable: a whole-file write to /dev/null discards. Down's SaveFile
# saves a page from a local server into the pipe's name, and into a name holding a NUL
# character, and nothing is written. The script itself may still come from a pipe.
# usage: fifo_test.sh KOLVANE_RUN
set -u
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkfifo p
printf 'source\n' > src.txt
mkdir site
printf 'page\n' > site/page.txt
. "$here/local_http_server.sh"

refused='Not a regular file (a pipe, socket or device)'
# Each case: the script's code, a tab, the line it must log.
cases=(
"try { ReadFile(\"p\"); } except { lg(ExceptionMessage); }	Cannot open file \"p\". $refused"
"lg(WriteFile(\"p\", \"x\"));	False"
"lg(WriteFile(\"p\", \"x\", true));	False"
"lg(Save(\"p\", \"x\"));	False"
"var l = TStringList.Create(); try { l.LoadFromFile(\"p\"); } except { lg(ExceptionMessage); }	Cannot open file \"p\". $refused"
"var l = TStringList.Create(); try { l.SaveToFile(\"p\"); } except { lg(ExceptionMessage); }	Cannot create file \"p\". $refused"
"var m = TMemoryStream.Create(); try { m.LoadFromFile(\"p\"); } except { lg(ExceptionMessage); }	Cannot open file \"p\". $refused"
"var m = TMemoryStream.Create(); try { m.SaveToFile(\"p\"); } except { lg(ExceptionMessage); }	Cannot create file \"p\". $refused"
"try { TFileStream.Create(\"p\", 0); } except { lg(ExceptionMessage); }	Cannot open file \"p\". $refused"
"var x = TfsXMLDocument.Create(); try { x.LoadFromFile(\"p\"); } except { lg(ExceptionMessage); }	Cannot open file \"p\". $refused"
"var a = CreateObject(\"ADODB.Stream\"); a.Open(); try { a.LoadFromFile(\"p\"); } except { lg(ExceptionMessage); }	Description ::  File could not be opened."
"var a = CreateObject(\"ADODB.Stream\"); a.Open(); try { a.SaveToFile(\"p\", 2); } except { lg(ExceptionMessage); }	Description ::  File could not be opened."
"var f = CreateObject(\"Scripting.FileSystemObject\"); try { f.CreateTextFile(\"p\", true); } except { lg(ExceptionMessage); }	Description ::  Permission denied"
"var f = CreateObject(\"Scripting.FileSystemObject\"); try { f.OpenTextFile(\"p\", 8, true); } except { lg(ExceptionMessage); }	Description ::  Permission denied"
"var f = CreateObject(\"Scripting.FileSystemObject\"); try { f.CopyFile(\"src.txt\", \"p\"); } except { lg(ExceptionMessage); }	Description ::  Permission denied"
"lg(Length(Down(\"http://127.0.0.1:$port/page.txt\", \"\", \"GET\", \"\", \"p\")));	5"
"lg(Length(Down(\"http://127.0.0.1:$port/page.txt\", \"\", \"GET\", \"\", \"made\" + Chr(0) + \"/x.txt\")));	5"
"import \"p\";	Cannot open file \"p\". $refused: 在第 1 行,第 8 个字符"
"lg(WriteFile(\"/dev/null\", \"x\"));	True"
"lg(Save(\"/dev/null\", \"x\", true));	True"
)
failed=0
slowest=0
for entry in "${cases[@]}"; do
    code="${entry%%	*}"
    expected="${entry#*	}"
    # The call is timed inside the run, apart from the program's start on a busy machine; an
    # import fails the compile before anything runs, so only its whole run is timed.
    case "$code" in
        import*) printf '%s\n' "$code" > case.kvn ;;
        *) printf 'var t0 = gettickcount(); %s\nlg("ms " + IntToStr(gettickcount() - t0));\n' \
               "$code" > case.kvn ;;
    esac
    start=$(date +%s%N)
    KOLVANE_HOME="$work" timeout -k 2 10 "$1" --bare case.kvn < /dev/null > out 2>&1
    status=$?
    whole=$(( ($(date +%s%N) - start) / 1000000 ))
    elapsed="$(sed -n 's/^ms \([0-9]*\)$/\1/p' out)"
    [ -n "$elapsed" ] || elapsed=$whole
    [ "$elapsed" -gt "$slowest" ] && slowest=$elapsed
    # An error message may span lines; the expected line is one of them.
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
        echo "HUNG (killed after 10 s): $code"; failed=1
    elif ! tr -d '\r' < out | grep -qxF -- "$expected"; then
        echo "UNEXPECTED: $code"; echo "  expected: $expected"; sed 's/^/  got: /' out; failed=1
    elif [ "$elapsed" -ge 1000 ] || [ "$whole" -ge 5000 ]; then
        echo "SLOW (call ${elapsed} ms, whole run ${whole} ms): $code"; failed=1
    fi
    [ -p p ] || { echo "the pipe was replaced: $code"; failed=1; rm -f p; mkfifo p; }
done
# Down's save under a name holding a NUL character made no folder at the name cut short.
[ -e made ] && { echo "Down's SaveFile created a folder at a name holding a NUL"; failed=1; }
# The script kolvane-run is given is the user's own choice and may be a pipe.
[ "$(timeout -k 2 10 "$1" --bare <(echo 'lg("piped");') 2>&1)" = piped ] ||
    { echo "a script given as a pipe did not run"; failed=1; }
[ "$(cat src.txt)" = source ] || { echo "src.txt changed"; failed=1; }
[ "$failed" = 0 ] && echo "every entry point refused the pipe at once (${#cases[@]} cases, slowest call ${slowest} ms)"
exit "$failed"
