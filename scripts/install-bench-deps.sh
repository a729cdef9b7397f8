#!/usr/bin/env bash
# Installs the peer interpreters the script benchmarks compare against (lua5.4, duktape, mujs)
# and hyperfine. Idempotent and non-interactive: packages already present are not touched.
set -euo pipefail

packages=(lua5.4 duktape mujs hyperfine python3)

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
