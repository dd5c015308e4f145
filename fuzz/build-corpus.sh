#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the seed corpora of the fuzz targets: the byte-built test files plus a
# few short files written by sox in different sample formats.
#   fuzz/build-corpus.sh BUILD_DIR CORPUS_DIR
# makes CORPUS_DIR/stamp (whole files), and CORPUS_DIR/faults and
# CORPUS_DIR/undo (the same files behind three bytes that choose a failing
# call).
set -euo pipefail
build=${1:?build folder}
corpus=${2:?corpus folder}

mkdir -p "$corpus/stamp" "$corpus/faults" "$corpus/undo"
"$build/fuzz/beatstamp_seed_corpus" "$corpus/stamp"
"$build/fuzz/beatstamp_seed_corpus" "$corpus/faults" --fault-prefix

if command -v sox >/dev/null; then
  formats=(
    "-b 8 -e unsigned-integer -c 1"
    "-b 16 -e signed-integer -c 2"
    "-b 24 -e signed-integer -c 1"
    "-b 32 -e floating-point -c 1"
    "-e mu-law -c 1"
    "-e ima-adpcm -c 1"
    "-e ms-adpcm -c 2"
    "-e gsm-full-rate -c 1"
  )
  i=0
  for f in "${formats[@]}"; do
    out="$corpus/stamp/sox-$i.wav"
    # Short files: the fuzzer works on their headers, not their audio.
    # shellcheck disable=SC2086
    if sox -n -r 8000 $f "$out" synth 33s sine 440 2>/dev/null; then
      printf '\005\000\000' | cat - "$out" >"$corpus/faults/sox-$i.wav"
    fi
    i=$((i + 1))
  done
fi
cp "$corpus/faults/"* "$corpus/undo/"
echo "seed corpus: $(ls "$corpus/stamp" | wc -l) files in $corpus/stamp, $(ls "$corpus/faults" | wc -l) in $corpus/faults"
