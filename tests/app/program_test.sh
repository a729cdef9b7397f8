#!/usr/bin/env bash
# The kolvane program from start to end, without a display: started in a folder holding kol.kvn
# and autostart.lock, it runs the script at once, the script writes a file and calls Close, and
# the program ends with status 0. Usage: program_test.sh KOLVANE
set -euo pipefail
program="$1"
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
cd "$folder"
printf 'Save("ran.txt", "\xe8\xbf\x90\xe8\xa1\x8c " + apppath(0), false);\r\nClose();\r\nlg("not reached");\r\n' > kol.kvn
touch autostart.lock
status=0
KOLVANE_HOME="$folder" QT_QPA_PLATFORM=offscreen timeout 60 "$program" 2>/dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "kolvane ended with status $status"
  exit 1
fi
expected="$(printf '\xe8\xbf\x90\xe8\xa1\x8c ')$folder/"
actual="$(iconv -f GBK -t UTF-8 "$folder/ran.txt" 2>/dev/null || cat "$folder/ran.txt")"
if [ "$actual" != "$expected" ]; then
  echo "ran.txt holds [$actual], expected [$expected]"
  exit 1
fi
echo "kolvane ran kol.kvn at start-up and closed"
