#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the Windows test programs of a `make windows` build under wine, in a
# wine prefix of their own inside the build folder, and says how long it took.
set -euo pipefail
# The window's tests make real windows, which wine draws on an X display:
# without one, the script runs itself again under a virtual one.
if [[ -z "${DISPLAY:-}" && -z "${BEATSTAMP_UNDER_XVFB:-}" ]] && command -v xvfb-run >/dev/null; then
  BEATSTAMP_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
build=${1:-build-windows}
jobs=${2:-$(nproc)}

export WINEPREFIX="$(cd "$build" && pwd)/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No prompts to install wine's .NET or browser engine: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

start=$(date +%s)
# One wine server for every test program instead of one started per program;
# it goes when the run ends. wineboot makes or brings up to date the prefix
# and starts wine's background services under that server, their output sent
# nowhere: started by the first test instead, they would hold that test's
# output open and ctest would wait for them until the test's time ran out.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot --init >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT

status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
echo "The Windows test run under wine took $(($(date +%s) - start)) s."
exit $status
