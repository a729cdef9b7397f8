#!/usr/bin/env bash
# Installs what is needed, builds Kolvane in build/ and runs the example script with the
# headless runner. The window takes over once it exists.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
build/kolvane-run examples/hello.kvn
