#!/usr/bin/env bash
# Installs what is needed and builds Kolvane in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
echo "Kolvane's core library is built in build/. The runner and the window are not built yet."
