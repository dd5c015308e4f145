#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the window from a build folder. Without a display it says how to get one.
set -euo pipefail
build=${1:-build}
app="$build/app/beatstamp"
if [[ ! -x "$app" ]]; then
  echo "Built. The window is not part of this build yet."
  exit 0
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display found. Start Beatstamp under a virtual one with:"
  echo "  xvfb-run -a $app"
  exit 1
fi
exec "$app"
