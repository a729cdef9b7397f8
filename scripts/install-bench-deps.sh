#!/usr/bin/env bash
# Installs the peer interpreters the script benchmarks compare against (lua5.4, duktape, mujs)
# and hyperfine, besides what the build needs. Idempotent and non-interactive.
set -euo pipefail
exec "$(dirname "$0")/install-deps.sh" lua5.4 duktape mujs hyperfine python3
