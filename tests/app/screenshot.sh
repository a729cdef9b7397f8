#!/usr/bin/env bash
# Takes the window's screenshot on a virtual X server: runs the window tests' screenshot case
# under xvfb-run with Qt's X11 platform. Usage: screenshot.sh KOLVANE_APP_TESTS
set -euo pipefail
tests="$1"
exec xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
  "$tests" --gtest_filter='WindowScreenshot.*'
