#!/usr/bin/env bash
# The Debian package from build to removal, on this machine: builds it with CPack, checks it with
# lintian (no errors), installs it with apt-get (which resolves its dependencies), runs the
# installed programs from a temporary folder (kolvane-run on an installed example, kolvane under
# Xvfb), checks the manual pages and the desktop's view of the .kvn type, then purges the package
# and checks that none of its files, and nothing the dpkg triggers made for it, is left.
# It installs into /usr and so needs root: without root (or a tool it needs) it says so and is
# skipped, except in CI (CI set), where it fails.
# usage: package_test.sh BUILD_DIR VERSION BUILD_KOLVANE_RUN
set -u
build="$(cd "$1" && pwd)"
version="$2"
build_runner="$(realpath "$3")"
package=kolvane

NotRun() {
    echo "*** NOT RUN: $1 ***"
    if [ -n "${CI:-}" ]; then
        echo "FAIL: CI must run the package test"
        exit 1
    fi
    exit 77
}
[ "$(id -u)" = 0 ] || NotRun "the package test installs a package into /usr and must run as root"
for tool in cpack dpkg dpkg-deb apt-get lintian man xdg-mime xvfb-run update-desktop-database; do
    command -v "$tool" > /dev/null || NotRun "$tool is missing (scripts/install-deps.sh installs it)"
done

failed=0
Fail() {
    echo "FAIL: $*"
    failed=1
}
Purge() {
    if dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q 'installed\|config-files'; then
        DEBIAN_FRONTEND=noninteractive dpkg --purge "$package" > /dev/null 2>&1
    fi
}

work="$(mktemp -d)"
chmod 755 "$work"
Cleanup() {
    Purge
    rm -rf "$work"
}
trap Cleanup EXIT
# A package left installed by an earlier run that failed half-way.
Purge

# Build and check the package.
if ! (cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log" 2>&1); then
    cat "$work/cpack.log"
    echo "FAIL: cpack did not build the package"
    exit 1
fi
deb="$work/out/${package}_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
    ls "$work/out"
    echo "FAIL: no $deb"
    exit 1
fi
chmod 644 "$deb"
echo "--- lintian"
lintian_status=0
lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log"
[ "$lintian_status" = 0 ] || Fail "lintian reports errors"
dpkg-deb --field "$deb" Depends | grep -q 'libicu' || Fail "the package does not depend on ICU"

# The package's own files, from the package itself (directories end in "/").
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$work/contents"
grep -v '/$' "$work/contents" > "$work/files"
# The package's folders that the system did not have before: they go with it.
: > "$work/own_folders"
while read -r folder; do
    [ -e "$folder" ] || echo "$folder" >> "$work/own_folders"
done < <(grep '/$' "$work/contents")

# Install it the way a user does.
echo "--- apt-get install"
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" > "$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: apt-get install failed"
    exit 1
fi
while read -r file; do
    [ -e "$file" ] || Fail "$file was not installed"
done < "$work/files"

# The installed programs, from a folder outside the source tree.
mkdir -p "$work/run/home" "$work/run/build-home" "$work/xdg/config" "$work/xdg/data"
cd "$work/run"
[ "$(/usr/bin/kolvane-run --version)" = "kolvane-run $version" ] || Fail "kolvane-run --version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/kolvane --version)" = "kolvane $version" ] ||
    Fail "kolvane --version"
cp /usr/share/doc/kolvane/examples/hello.kvn .
KOLVANE_HOME="$work/run/home" /usr/bin/kolvane-run --bare hello.kvn > installed.out 2>&1
status=$?
KOLVANE_HOME="$work/run/build-home" "$build_runner" --bare hello.kvn > built.out 2>&1
[ "$status" = 0 ] || Fail "the installed kolvane-run ended with status $status"
grep -q 'Hello from Kolvane!' installed.out || Fail "the installed kolvane-run did not run the example"
cmp -s installed.out built.out || Fail "the installed and the built kolvane-run differ: $(diff built.out installed.out)"
[ -f home/hello-output.txt ] || Fail "the example did not write into KOLVANE_HOME"
# Nothing of the build folder is compiled into the programs.
for program in /usr/bin/kolvane /usr/bin/kolvane-run; do
    if grep -aqF "$build/" "$program"; then Fail "$program names the build folder $build"; fi
done

# The manual pages.
[ "$(man -w kolvane-run)" = /usr/share/man/man1/kolvane-run.1.gz ] || Fail "man -w kolvane-run: $(man -w kolvane-run 2>&1)"
[ "$(man -w kolvane)" = /usr/share/man/man1/kolvane.1.gz ] || Fail "man -w kolvane: $(man -w kolvane 2>&1)"
MANWIDTH=80 LC_ALL=C.UTF-8 man -P cat kolvane-run 2> /dev/null | grep -q 'EXIT STATUS' ||
    Fail "man kolvane-run does not show its exit statuses"

# The desktop sees the type and its program: the dpkg triggers of shared-mime-info and
# desktop-file-utils have run. A user with no settings of their own gets the package's default.
[ -f /usr/share/mime/application/x-kolvanefile.xml ] || Fail "the MIME database does not hold the .kvn type"
default="$(HOME="$work/xdg" XDG_CONFIG_HOME="$work/xdg/config" XDG_DATA_HOME="$work/xdg/data" \
    XDG_CURRENT_DESKTOP= xdg-mime query default application/x-kolvanefile)"
[ "$default" = kolvane.desktop ] || Fail "xdg-mime query default gives [$default], not kolvane.desktop"
grep -q '^Exec=kolvane %f$' /usr/share/applications/kolvane.desktop || Fail "the desktop entry does not start kolvane"

# The window: it stays up under a real X server, and runs an autostart script that closes it.
status=0
xvfb-run -a timeout 4 /usr/bin/kolvane > window.log 2>&1 || status=$?
[ "$status" = 124 ] || { cat window.log; Fail "kolvane did not stay up for 4 s under Xvfb (status $status)"; }
mkdir auto && cd auto
printf 'Save("ran.txt", "ran", false);\r\nClose();\r\n' > kol.kvn
touch autostart.lock
status=0
KOLVANE_HOME="$PWD" xvfb-run -a timeout 60 /usr/bin/kolvane > window.log 2>&1 || status=$?
[ "$status" = 0 ] || { cat window.log; Fail "kolvane with an autostart script ended with status $status"; }
[ -f ran.txt ] || Fail "kolvane did not run its autostart script"
cd "$work"

# Removal leaves nothing the package installed, nor what the triggers made for it.
echo "--- apt-get remove, dpkg --purge"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q "$package" > "$work/remove.log" 2>&1 ||
    { cat "$work/remove.log"; Fail "apt-get remove failed"; }
DEBIAN_FRONTEND=noninteractive dpkg --purge "$package" > /dev/null 2>&1 || Fail "dpkg --purge failed"
while read -r file; do
    [ ! -e "$file" ] || Fail "$file is left after the removal"
done < "$work/files"
while read -r folder; do
    [ ! -e "$folder" ] || Fail "$folder is left after the removal"
done < "$work/own_folders"
[ -s "$work/own_folders" ] || Fail "the package brought no folder of its own (/usr/share/doc/kolvane)"
[ ! -e /usr/share/mime/application/x-kolvanefile.xml ] || Fail "the MIME database still holds the .kvn type"
if grep -qs 'kolvane' /usr/share/applications/mimeinfo.cache; then
    Fail "the desktop's cache still names kolvane.desktop"
fi

if [ "$failed" = 0 ]; then echo "The package builds, installs, runs and goes again completely"; fi
exit "$failed"
