#!/usr/bin/env bash
# The text functions against the system's own tools: Md5 against md5sum of the UTF-16
# little-endian bytes, FileMd5 against md5sum of a file, gzdecode of members made by gzip (with
# and without a stored file name), gzencode's members unpacked by gzip, strtobase64 against
# base64, urlencode and urldecode against python3's urllib.parse. ANSI code page: GBK.
# usage: text_tools_test.sh KOLVANE_RUN
set -u
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "$*"; exit 1; }

# Texts within GBK (gzencode keeps only those), and one beyond it for the UTF-8 and digest cases.
texts=("abc" "Hello, World! 1+1=2 a/b?c&d" "中文字符 mixed 文本" "")
wide="𠀀 é ก 😀"

utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }
quote() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1].encode(sys.argv[2]), safe=""))' "$1" "$2"; }

head -c 100000 /dev/urandom > data.bin
: > script.kvn
: > expected
add() { printf '%s\n' "$1" >> script.kvn; printf '%s\n' "$2" >> expected; }
for t in "${texts[@]}" "$wide"; do
    add "lg(Md5(\"$t\"));" "$(utf16 "$t" | md5sum | cut -d' ' -f1)"
    add "lg(urlencode(\"$t\", true));" "$(quote "$t" utf-8)"
    add "lg(strtobase64(EnUTF8(\"$t\")));" "$(printf '%s' "$t" | base64 -w0)"
    q="$(quote "$t" utf-8)"
    add "lg(urldecode(\"$q\"));" \
        "$(python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1], encoding="latin-1"))' "$q")"
done
for t in "${texts[@]}"; do
    add "lg(urlencode(\"$t\"));" "$(quote "$t" gbk)"
    add "lg(strtobase64(\"$t\"));" "$(printf '%s' "$t" | iconv -f UTF-8 -t GBK | base64 -w0)"
    add "lg(gzdecode(base64tostr(\"$(utf16 "$t" | gzip -n -9 | base64 -w0)\")));" "$t"
    utf16 "$t" > named.txt
    add "lg(gzdecode(base64tostr(\"$(gzip -c named.txt | base64 -w0)\")));" "$t"
    # The other way: the script's member goes to gzip.
    add "lg(strtobase64(gzencode(\"$t\")));" "gz:$t"
done
add "lg(FileMd5(\"$work/data.bin\"));" "$(md5sum < data.bin | cut -d' ' -f1)"
add "lg(FileMd5(\"$work/none.bin\"));" "$(md5sum < /dev/null | cut -d' ' -f1)"

env -u KOLVANE_CODEPAGE KOLVANE_HOME="$work" "$1" --bare script.kvn < /dev/null > out 2> err
status=$?
[ "$status" = 0 ] || { cat out err; fail "status $status"; }
[ "$(wc -l < out)" = "$(wc -l < expected)" ] || { diff expected out; fail "line counts differ"; }
# Lines expected as "gz:TEXT" hold Base64 of a gzip member: gzip must test and unpack it to TEXT.
line=0
while IFS= read -r want <&3 && IFS= read -r got <&4; do
    line=$((line + 1))
    if [[ "$want" == gz:* ]]; then
        printf '%s' "$got" | base64 -d > member.gz || fail "line $line: not Base64: $got"
        gzip -t member.gz || fail "line $line: gzip rejects the member"
        unpacked="$(gzip -dc member.gz | iconv -f UTF-16LE -t UTF-8)"
        [ "$unpacked" = "${want#gz:}" ] || fail "line $line: gzip unpacked '$unpacked', wanted '${want#gz:}'"
    elif [ "$want" != "$got" ]; then
        fail "line $line: $(sed -n "${line}p" script.kvn): got '$got', wanted '$want'"
    fi
done 3< expected 4< out
echo "$line results agree with md5sum, gzip, base64 and python3"
