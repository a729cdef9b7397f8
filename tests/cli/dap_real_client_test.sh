#!/usr/bin/env bash
# A debugging session with kolvane-run --dap driven by an independent client: Emacs's dap-mode,
# run headless. Checks the stop at a breakpoint inside a function, the frame and the locals the
# client reads there, the log line shown as output and the end of the session.
#
# Usage: dap_real_client_test.sh KOLVANE_RUN
set -euo pipefail

program=${1:?usage: dap_real_client_test.sh KOLVANE_RUN}
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v emacs >/dev/null; then
  echo "dap real client: emacs is missing (scripts/install-deps.sh installs emacs-nox)" >&2
  exit 1
fi
if ! emacs --batch -q --eval "(require 'dap-mode)" >/dev/null 2>&1; then
  echo "dap real client: dap-mode is missing (scripts/install-deps.sh installs elpa-dap-mode)" >&2
  exit 1
fi

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
# The client's own files (its breakpoints, its history) stay in the test's folder.
export HOME="$folder"

timeout 150 emacs --batch -q -l "$here/dap_real_client.el" "$(realpath "$program")" "$folder"
