#!/usr/bin/env bash
# Installs the Debian packages Kolvane needs to build and test, and any packages named as
# arguments (the benchmark peers, for instance). Idempotent and non-interactive: packages already
# present are not touched.
set -euo pipefail

packages=(
  "$@"
  cmake ninja-build g++ pkg-config
  lld  # links the programs with their start-up functions side by side
  libicu-dev zlib1g-dev libpcre2-dev libsqlite3-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  python3 coreutils gzip sqlite3
  libgumbo-dev
  ffmpeg-doc  # large real-world HTML pages (its manual) for the Html2Txt tests and benchmark
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev openssl curl
  libsoci-dev libsoci-sqlite3-4.0 libsoci-postgresql4.0 libsoci-mysql4.0 libsoci-odbc4.0
  libsoci-firebird4.0
  libpq-dev libmariadb-dev  # the client headers the SOCI backends' headers include
  postgresql-15 mariadb-server  # the database servers the database tests start on loopback
  duktape-dev  # JavaScript inside the script-control automation object
  qt6-base-dev qt6-qpa-plugins libqscintilla2-qt6-dev  # the window and its editor
  libqt6svg6  # draws the window's icon, kept as SVG
  qt6-translations-l10n  # Qt's own texts (stock buttons, file dialogs) in the user's language
  xvfb xauth fonts-wqy-microhei  # the window's screenshot test with Chinese text
  xdg-utils  # xdg-mime, which makes the window the default program for script files
  pandoc  # writes the manual pages from their Markdown
  dpkg-dev lintian man-db desktop-file-utils  # the Debian package, its checks and its test
  nlohmann-json3-dev  # the messages of kolvane-run --dap
  emacs-nox elpa-dap-mode  # an independent debugger client that drives kolvane-run --dap in a test
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
