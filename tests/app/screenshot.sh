#!/usr/bin/env bash
# Takes the window's screenshots on a virtual X server: runs the window tests' screenshot cases
# under xvfb-run with Qt's X11 platform.
# Usage: screenshot.sh KOLVANE_APP_TESTS [SCREEN [SCALE_FACTOR [GTEST_FILTER]]]
# (defaults: 1280x1024, no scaling, the WindowScreenshot cases).
set -euo pipefail
tests="$1"
screen="${2:-1280x1024}"
scale="${3:-1}"
filter="${4:-WindowScreenshot.*}"
exec xvfb-run -a -s "-screen 0 ${screen}x24" env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
  "$tests" --gtest_filter="$filter"
