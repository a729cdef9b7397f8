#!/usr/bin/env bash
# Installs what is needed, builds Kolvane in build/ and starts it: the window, with the example
# script loaded, when there is a display ($DISPLAY or $WAYLAND_DISPLAY); without one, the example
# runs headless in the terminal with kolvane-run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target kolvane kolvane-run
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/kolvane "$PWD/examples/hello.kvn"
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running examples/hello.kvn headless with kolvane-run."
build/kolvane-run examples/hello.kvn
