#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks every tracked C and C++ file, as it is in the working tree, against
# .clang-format and fails on any that clang-format would lay out otherwise.
# Checking whole files rather than the lines a commit changed keeps layout from
# drifting in commits that CI never sees. With --fix it formats them instead.
#   scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh --format

fix=false
case "${1:-}" in
  --fix) fix=true ;;
  '') ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

files=()
while IFS= read -r -d '' file; do
  # A file deleted in the working tree but still in the index is not checked.
  [[ -f "$file" ]] && files+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h' '*.c')

if $fix; then
  clang-format -i "${files[@]}"
  echo "check-format: formatted ${#files[@]} C and C++ files"
  exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}"; then
  echo "check-format: the files above differ from .clang-format; scripts/check-format.sh --fix formats them" >&2
  exit 1
fi
echo "check-format: all ${#files[@]} tracked C and C++ files as .clang-format lays them out"
