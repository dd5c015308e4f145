#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's longest stall during a search of 100,000 WAV files (1,000 in
# each of 100 folders), under wine on a virtual display, from a `make
# windows` build. The files are made on this side, in a temporary folder
# wine sees through its Z: drive.
#
#   bench/win32-stall.sh [BUILD] [FILES]
set -euo pipefail
if [[ -z "${DISPLAY:-}" && -z "${BEATSTAMP_UNDER_XVFB:-}" ]] && command -v xvfb-run >/dev/null; then
  BEATSTAMP_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
build=$(cd "${1:-build-windows}" && pwd)
files=${2:-100000}
data=$(mktemp -d "${TMPDIR:-/tmp}/bsstall-XXXXXX")
trap 'wineserver -k 2>/dev/null || true; rm -rf "$data"' EXIT
export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# A 44-byte WAV file: the header and an empty data chunk.
python3 - "$data/loops" "$files" <<'PY'
import os, struct, sys
root, count = sys.argv[1], int(sys.argv[2])
wav = b"RIFF" + struct.pack("<I", 36) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, 8000, 16000, 2, 16) + b"data" + struct.pack("<I", 0)
per = 1000
for i in range(count):
    folder = os.path.join(root, "folder%03d" % (i // per))
    if i % per == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "loop%06d.wav" % i), "wb") as f:
        f.write(wav)
PY
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot --init >/dev/null 2>&1 || true
wine "$build/bench/win32/bench_win32_stall.exe" "Z:$(echo "$data/loops" | tr / '\\')" "${DETAIL_SECONDS:-30}" "${VIEW:-list}"
