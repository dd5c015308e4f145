#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Stamps 20,000 files (or the count given) through beatstamp-cli and checks
# the outcome of each and the audio of all.
#   tests/reliability/stress.sh [BUILD_DIR] [FILE_COUNT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
cli="$build/cli/beatstamp-cli"
[[ -x "$cli" ]] || { echo "no $cli: build first" >&2; exit 2; }
exec python3 "$here/stress.py" "$cli" "${2:-20000}"
