#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Beatstamp for release, makes the data sets in a temporary folder,
# measures every comparison side by side and prints the figures, the ratios
# and the table kept in bench/README.md.
#
#   bench/run.sh              # build in build-bench/, data in $TMPDIR
#   BUILD=/path bench/run.sh  # another build folder
#   CMAKE_ARGS="-D..." bench/run.sh   # more options for the configure step
#
# Needs: cmake, ninja, libbenchmark-dev, strace, GNU time, python3, and about
# 3.5 GB of free disk (the 3.5 GiB file is sparse; the million-file tree is
# most of it). TMPDIR=/dev/shm keeps the data sets in memory.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build-bench}

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBEATSTAMP_BENCH=ON -DBEATSTAMP_GUI=ON -DBEATSTAMP_TESTS=OFF ${CMAKE_ARGS:-} >/dev/null
targets=(beatstamp_bench bench_list_waves beatstamp-cli bench_sync bench_floor bench_jobs bench_file_values bench_journal)
if cmake --build "$build" --target help | grep -q '^bench_wave_list:'; then
  targets+=(bench_wave_list bench_folder_tree)
fi
cmake --build "$build" --target "${targets[@]}"

data=$(mktemp -d "${TMPDIR:-/tmp}/beatstamp-bench-XXXXXX")
trap 'chmod -R u+w "$data" 2>/dev/null; rm -rf "$data"' EXIT
python3 "$src/bench/measure.py" --build "$build" --data "$data"

# The system-call floor, the search against find at 100,000 and BIG_FOLDERS
# * 100 files (default 10,000 folders: a million files, about 3 GB of tmpfs or
# disk), memory at both sizes, and files in flight at 0.5 ms a call.
mkdir -p "$data/floor"
python3 "$src/bench/measure_floor.py" --build "$build" --data "$data/floor" --big "${BIG_FOLDERS:-10000}"

# The flush before the size write, on a tmpfs (when there is one) and on the
# disk that holds the data sets.
sync_dirs=("$data")
if [ -d /dev/shm ] && [ -w /dev/shm ]; then sync_dirs=(/dev/shm "${sync_dirs[@]}"); fi
"$build/bench/bench_sync" -r 3 "${sync_dirs[@]}"

# Values taken from each file, and the undo journal, against a plain stamp of
# 10,000 files; each makes its own files under $TMPDIR.
"$build/bench/bench_file_values" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true
"$build/bench/bench_journal"

# The folder tree's cost to the window thread (built with the window only).
if [ -x "$build/bench/bench_folder_tree" ]; then
  QT_QPA_PLATFORM=offscreen "$build/bench/bench_folder_tree"
fi
