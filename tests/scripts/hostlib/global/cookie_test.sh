#!/usr/bin/env bash
# GetCookie reads the user's Firefox cookie database: HOME is a fresh folder whose profile
# (the installation's default in profiles.ini; another listed profile holds a decoy) gets a
# cookies.sqlite built with the sqlite3 tool in Firefox's table layout. Cookies apply by domain
# (a leading "." covers sub-domains at a dot), path prefix at a "/", secure ones over https
# only, expired ones never (expiry in seconds or, as newer profiles keep it, milliseconds);
# longer paths come first, then older cookies. Answers over 10,000 characters, addresses that
# are not http(s), and a HOME without a profile give empty text. The temporary copy is removed.
# usage: cookie_test.sh KOLVANE_RUN
set -u
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "$*"; echo "--- output:"; cat out 2>/dev/null; exit 1; }
command -v sqlite3 > /dev/null || fail "the sqlite3 tool is missing (scripts/install-deps.sh)"

firefox="$work/home/.mozilla/firefox"
mkdir -p "$firefox/abc.default-release" "$firefox/old.default" "$work/tmp"
cat > "$firefox/profiles.ini" <<'INI'
[Profile1]
Name=old
IsRelative=1
Path=old.default
Default=1

[Profile0]
Name=default-release
IsRelative=1
Path=abc.default-release

[General]
StartWithLastProfile=1
Version=2

[Install4F96D1932A9F858E]
Default=abc.default-release
Locked=1
INI
schema="CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '',
  name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER,
  creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0,
  sameSite INTEGER DEFAULT 0, rawSameSite INTEGER DEFAULT 0, schemeMap INTEGER DEFAULT 0,
  CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes));"
future=4102444800
fit="$(printf 'f%.0s' $(seq 9998))"
sqlite3 "$firefox/abc.default-release/cookies.sqlite" <<SQL || fail "sqlite3 failed"
$schema
INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, creationTime, isSecure, isHttpOnly) VALUES
  ('pref', 'dark', 'www.example.com', '/app', $future, 0, 5, 0, 0),
  ('sid', 'abc', '.example.com', '/', $future, 0, 2, 0, 1),
  ('token', 's3', '.example.com', '/', $future, 0, 3, 1, 0),
  ('old', 'gone', '.example.com', '/', 1000000000, 0, 1, 0, 0),
  ('ms', 'yes', '.example.com', '/', ${future}000, 0, 4, 0, 0),
  ('other', '1', 'notexample.com', '/', $future, 0, 1, 0, 0),
  ('v', '$fit', 'fit.test', '/', $future, 0, 1, 0, 0),
  ('v', '${fit}x', 'big.test', '/', $future, 0, 1, 0, 0);
SQL
sqlite3 "$firefox/old.default/cookies.sqlite" <<SQL || fail "sqlite3 failed"
$schema
INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, creationTime, isSecure, isHttpOnly) VALUES
  ('decoy', 'wrong profile', '.example.com', '/', $future, 0, 1, 0, 0);
SQL

cat > cookies.kvn <<'SCRIPT'
lg(GetCookie("https://www.example.com/app/page?q=1#top"));
lg(GetCookie("http://www.example.com/app"));
lg(GetCookie("http://www.example.com/apple"));
lg(GetCookie("http://user@EXAMPLE.com:8080"));
lg(GetCookie("http://notexample.com/"));
lg(GetCookie("http://nothing.test/"));
lg(GetCookie("ftp://example.com/"));
lg(GetCookie("not an address"));
lg(Length(GetCookie("http://fit.test/")));
lg(Length(GetCookie("http://big.test/")));
SCRIPT
cat > expected <<'EXPECTED'
pref=dark; sid=abc; token=s3; ms=yes
pref=dark; sid=abc; ms=yes
sid=abc; ms=yes
sid=abc; ms=yes
other=1



10000
0
EXPECTED
HOME="$work/home" TMPDIR="$work/tmp" "$1" --bare cookies.kvn > out 2>&1 || fail "status $?"
cmp -s expected out || { diff expected out; fail "unexpected cookies"; }
[ -z "$(ls -A "$work/tmp")" ] || fail "temporary files left: $(ls -A "$work/tmp")"

mkdir "$work/empty"
echo 'lg("[" + GetCookie("http://www.example.com/") + "]");' > none.kvn
HOME="$work/empty" "$1" --bare none.kvn > out 2>&1 || fail "status $?"
[ "$(cat out)" = "[]" ] || fail "cookies without a profile"
echo "cookies as expected"
