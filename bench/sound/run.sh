#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The values worked out from the sound: builds beatstamp-cli and the facts
# tool for release, makes the evaluation set (bench/sound/make_set.py) in a
# temporary folder, scores the values the sound gives against what the set was made with, and measures
# the cost on one core.
#
#   bench/sound/run.sh              # build in build-bench/, set in $TMPDIR
#   COUNT=20 SEED=2 bench/sound/run.sh   # a larger set, another draw
#
# Needs sox; with fluidsynth and fluid-soundfont-gm the set also holds loops
# and one-shots played by sampled instruments (apt-get install fluidsynth
# fluid-soundfont-gm), and with hydrogen-drumkits too, loops of recorded
# drums.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$src/build-bench}

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBEATSTAMP_BENCH=ON -DBEATSTAMP_GUI=OFF -DBEATSTAMP_TESTS=OFF -DBEATSTAMP_SOUND=ON ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target beatstamp-cli bench_sound_facts

data=$(mktemp -d "${TMPDIR:-/tmp}/beatstamp-sound-XXXXXX")
trap 'rm -rf "$data"' EXIT
python3 "$src/bench/sound/make_set.py" "$data" --count "${COUNT:-10}" --seed "${SEED:-1}"
python3 "$src/bench/sound/evaluate.py" "$build/cli/beatstamp-cli" "$data" ${SHOW:+--show}

# The cost split into decoding and analysing, over the 44.1 kHz stereo
# 16-bit files of the set.
stereo=()
for f in "$data"/*.wav; do
  if [[ "$(soxi -r "$f")" == 44100 && "$(soxi -c "$f")" == 2 && "$(soxi -b "$f")" == 16 ]]; then stereo+=("$f"); fi
done
"$build/bench/bench_sound_facts" "${stereo[@]}" | tail -1

# Stamping without the sound makes the calls it always made; with it, each
# file's audio is read too. Four fresh copies for each run.
if command -v strace >/dev/null; then
  export XDG_STATE_HOME="$data/state"
  calls() {
    rm -rf "$data/plain"; mkdir -p "$data/plain"
    for i in 1 2 3 4; do cp "${stereo[$i]}" "$data/plain/loop$i.wav"; done
    strace -f -c -o "$data/strace.txt" "$build/cli/beatstamp-cli" stamp --loop --beats auto "$@" "$data/plain" >/dev/null || true
    awk '$NF == "total" {print $4}' "$data/strace.txt"
  }
  echo "System calls, stamp of 4 files with --beats auto --tempo 120:   $(calls --tempo 120)"
  echo "System calls, stamp of 4 files with --beats auto --tempo audio: $(calls --tempo audio)"
fi
