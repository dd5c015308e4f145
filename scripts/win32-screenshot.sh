#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the window on Windows for the README: a folder of loops named as
# sample packs name them, stamped as Loop with the beats counted from each
# file's length and the root note from its name, shown in the details view.
# Runs beatstamp_screenshot.exe of a `make windows` build under wine on a
# virtual display, and writes OUT (default docs/window-windows.png).
#
#   scripts/win32-screenshot.sh [BUILD] [OUT]
set -euo pipefail
if [[ -z "${DISPLAY:-}" && -z "${BEATSTAMP_UNDER_XVFB:-}" ]] && command -v xvfb-run >/dev/null; then
  BEATSTAMP_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build-windows}" && pwd)
out=${2:-$root/docs/window-windows.png}
work=$(mktemp -d)
export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The loops in C:\Loops, where a Windows user keeps them.
loops="$WINEPREFIX/drive_c/Loops"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work" "$loops"' EXIT
rm -rf "$loops"

python3 - "$loops" <<'PY'
import os, struct, sys
root = sys.argv[1]
os.makedirs(root)
rate = 8000
# name, beats, tempo: lengths that count out whole at the tempo in the name
for name, beats, tempo in [("Bass_Loop_124bpm_F#m.wav", 8, 124), ("Drums_Break_92.5bpm.wav", 4, 92.5),
                           ("Keys_Chords_Am_120.wav", 16, 120), ("Pad_Texture_Eb.wav", 6, 100),
                           ("Perc_Shaker_128bpm.wav", 2, 128), ("Synth_Lead_140_G.wav", 8, 140)]:
    frames = round(beats * 60 / tempo * rate)
    data = bytes(frames * 2)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(os.path.join(root, name), "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot --init >/dev/null 2>&1 || true
wine "$build/win32/beatstamp_screenshot.exe" 'C:\Loops' "Z:$(echo "$work/window.bmp" | tr / '\\')"

# The BMP as a PNG, with the standard library only.
python3 - "$work/window.bmp" "$out" <<'PY'
import struct, sys, zlib
bmp = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", bmp, 10)
width, height, _, bits = struct.unpack_from("<iiHH", bmp, 18)
stride = (width * 3 + 3) & ~3
rows = []
for y in range(height - 1, -1, -1):
    line = bmp[offset + y * stride: offset + y * stride + width * 3]
    rgb = bytearray(line)
    rgb[0::3], rgb[2::3] = line[2::3], line[0::3]
    rows.append(b"\0" + bytes(rgb))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
PY
echo "wrote $out"
