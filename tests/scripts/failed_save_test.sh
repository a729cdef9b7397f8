#!/usr/bin/env bash
# A save that fails half-way keeps the file it would replace: under a file-size limit of 16 KB
# (ulimit -f), Save, TStringList.SaveToFile, TMemoryStream.SaveToFile, the XML document's
# SaveToFile and Down's SaveFile (a 64 KB page from a local server) each try to replace a small
# file with 64 KB; each must fail as the script sees it (False, a catchable "Stream write error",
# or for Down a page saved nowhere) and leave the old file byte for byte, with its
# permissions, and no temporary file beside it. Then, without the limit, the same saves succeed
# through a symbolic link: the link stays a link and the file it leads to holds the new content.
# usage: failed_save_test.sh KOLVANE_RUN
set -u
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# A local server for Down's page: python3's, on a free loopback port.
mkdir site
head -c 65536 /dev/zero | tr '\0' 'y' > site/page.txt
. "$here/local_http_server.sh"
cat > save.kvn <<SCRIPT
var page = Down("http://127.0.0.1:$port/page.txt", "CHECK", "GET", "", "e.txt");
lg(Length(page));
SCRIPT
cat >> save.kvn <<'SCRIPT'
var s = "x";
for (var i = 0; i < 16; i++) s = s + s;
lg(Save("a.txt", s));
var sl = TStringList.Create();
sl.Text = s;
try { sl.SaveToFile("b.txt"); lg("saved"); } except { lg(ExceptionClassName + ": " + ExceptionMessage); }
var m = TMemoryStream.Create();
m.Write(s, Length(s));
try { m.SaveToFile("c.txt"); lg("saved"); } except { lg(ExceptionClassName + ": " + ExceptionMessage); }
var x = TfsXMLDocument.Create();
x.Root.Name = "r";
x.Root.Prop["a"] = s;
try { x.SaveToFile("d.txt"); lg("saved"); } except { lg(ExceptionClassName + ": " + ExceptionMessage); }
SCRIPT
fail() { echo "$*"; exit 1; }
mkdir files
for f in a b c d e; do printf 'old %s\n' "$f" > "files/$f.txt"; done
chmod 640 files/b.txt
chmod 604 files/c.txt
before="$(stat -c '%n %a %s' files/*)"
(cd files && ulimit -f 16 && KOLVANE_HOME="$work/files" "$1" --bare ../save.kvn) > out 2>&1
status=$?
printf '65536\nFalse\nEWriteError: Stream write error\nEWriteError: Stream write error\nEWriteError: Stream write error\n' > expected
[ "$status" = 0 ] || { cat out; fail "status $status under the size limit"; }
cmp -s out expected || { diff expected out; fail "unexpected output under the size limit"; }
for f in a b c d e; do
    [ "$(cat "files/$f.txt")" = "old $f" ] || fail "$f.txt lost its old content"
done
[ "$(stat -c '%n %a %s' files/*)" = "$before" ] || fail "files changed: $(ls -la files)"
[ "$(ls -A files | wc -l)" = 5 ] || fail "files left behind: $(ls -A files)"

# Through symbolic links, with no limit: the links' files are replaced, permissions kept.
mkdir real links
for f in a b c d e; do
    printf 'old %s\n' "$f" > "real/$f.txt"
    ln -s "../real/$f.txt" "links/$f.txt"
done
chmod 640 real/b.txt
(cd links && KOLVANE_HOME="$work/links" "$1" --bare ../save.kvn) > out 2>&1
printf '65536\nTrue\nsaved\nsaved\nsaved\n' > expected
cmp -s out expected || { diff expected out; fail "unexpected output through links"; }
for f in a b c d e; do
    [ -L "links/$f.txt" ] || fail "links/$f.txt is no longer a link"
    [ "$(stat -c %s "real/$f.txt")" -ge 65536 ] || fail "real/$f.txt was not replaced"
done
[ "$(stat -c %a real/b.txt)" = 640 ] || fail "real/b.txt lost its permissions"
[ "$(ls -A real | wc -l)" = 5 ] || fail "files left behind: $(ls -A real)"
echo "old files kept under the size limit; link targets replaced"
