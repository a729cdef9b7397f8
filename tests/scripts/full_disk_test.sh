#!/usr/bin/env bash
# Replacing a file on a full disk keeps the old file: on a real 64 KiB tmpfs (mounted in a
# private mount namespace by unshare), ADODB.Stream's SaveToFile with overwrite, the file-system
# object's CopyFile over an existing file, and its text streams written with CreateTextFile and
# OpenTextFile for writing each try to replace a small file with 128 KiB. Each must fail as the
# script sees it and leave the old file byte for byte, with no temporary file beside it. Where no
# tmpfs can be mounted, a file-size limit (ulimit -f) stands in for the full disk, and the test
# says so.
# usage: full_disk_test.sh KOLVANE_RUN
set -u
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
head -c 131072 /dev/zero | tr '\0' 'z' > big.src
cat > replace.kvn <<'SCRIPT'
function Description() {
    var m = replace(ExceptionMessage, Chr(13), "");
    return Copy(m, Pos("Description ::  ", m) + 16, 100);
}
var s = "x";
for (var i = 0; i < 17; i++) s = s + s;
var a = CreateObject("ADODB.Stream");
a.Type = 1;
a.Open();
a.Write(EnUTF8(s));
try { a.SaveToFile("a.txt", 2); lg("saved"); } except { lg(Description()); }
var fso = CreateObject("Scripting.FileSystemObject");
try { fso.CopyFile("../big.src", "b.txt"); lg("copied"); } except { lg(Description()); }
try { var c = fso.CreateTextFile("c.txt", true); c.Write(s); c.Close(); lg("written"); } except { lg(Description()); }
try { var d = fso.OpenTextFile("d.txt", 2); d.Write(s); d.Close(); lg("written"); } except { lg(Description()); }
SCRIPT
fail() { echo "$*"; exit 1; }
mkdir disk
run_on_full_disk() {
    cd disk || exit 1
    for f in a b c d; do printf 'old %s\n' "$f" > "$f.txt"; done
    "$1" --bare ../replace.kvn
}
export -f run_on_full_disk
if unshare -Urm true 2>/dev/null; then
    how="a full 64 KiB tmpfs"
    unshare -Urm bash -c 'mount -t tmpfs -o size=64k tmpfs disk || exit 1
        (run_on_full_disk "$1") > out 2>&1; echo $? > status
        tar -C disk -cf disk.tar .' _ "$1" || fail "no tmpfs in the private mount namespace"
    status="$(cat status)"
    # The tmpfs is gone with its namespace: what was left on it comes back from the archive.
    tar -xf disk.tar -C disk
else
    how="a 64 KiB file-size limit (no tmpfs could be mounted)"
    (ulimit -f 64 && run_on_full_disk "$1") > out 2>&1
    status=$?
fi
[ "$status" = 0 ] || { cat out; fail "status $status on $how"; }
printf 'Write to file failed.\nDevice I/O error\nDevice I/O error\nDevice I/O error\n' > expected
cmp -s out expected || { diff expected out; fail "unexpected output on $how"; }
for f in a b c d; do
    [ "$(cat "disk/$f.txt")" = "old $f" ] || fail "$f.txt lost its old content on $how: $(head -c 40 "disk/$f.txt")"
done
[ "$(ls -A disk | wc -l)" = 4 ] || fail "files left behind on $how: $(ls -A disk)"
echo "old files kept on $how"
