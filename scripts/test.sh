#!/usr/bin/env bash
# Installs what is needed, builds Kolvane with its tests in build/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir="${KOLVANE_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${KOLVANE_BUILD_TYPE:-RelWithDebInfo}" ${KOLVANE_CMAKE_ARGS:-}
cmake --build "$build_dir"
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"
