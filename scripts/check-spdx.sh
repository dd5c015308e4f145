#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a tracked source file does not name its licence in its first
# line (its second after a "#!" or "#compdef" line):
#   // SPDX-License-Identifier: GPL-3.0-or-later
# with the comment mark of the file's language. With --fix it adds the line
# to every file that lacks it instead, and changes nothing else.
#   scripts/check-spdx.sh [--fix]
# Source files: C and C++, shell, Python, CMake, make, NSIS, the CI scripts
# and workflows, man pages, shell completions and desktop files. Data,
# pictures, JSON, Markdown and files that state a licence of their own (the
# AppStream metainfo, COPYING) are not.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly Tag='SPDX-License-Identifier: GPL-3.0-or-later'
fix=false
case "${1:-}" in
  --fix) fix=true ;;
  '') ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

# The comment mark for a path, or nothing for a file that is no source file.
mark() {
  case "$1" in
    *.cpp | *.h | *.c | *.h.in) echo '//' ;;
    *.nsi) echo ';' ;;
    *.1) echo '.\"' ;;
    *.sh | *.py | *.cmake | *CMakeLists.txt | Makefile | .ci/run | *.yml | *.bash | *.zsh | *.fish | *.desktop) echo '#' ;;
    *) ;;
  esac
}

missing=0
checked=0
while IFS= read -r -d '' file; do
  m=$(mark "$file")
  [[ -n "$m" && -f "$file" ]] || continue
  checked=$((checked + 1))
  first=$(head -n 1 "$file")
  if [[ "$first" == '#!'* || "$first" == '#compdef '* ]]; then
    line=$(sed -n 2p "$file")
  else
    line=$first
  fi
  [[ "$line" == "$m $Tag" ]] && continue
  if ! $fix; then
    echo "check-spdx: $file: the first line (after any #! or #compdef) is not \"$m $Tag\"" >&2
    missing=$((missing + 1))
    continue
  fi
  tmp=$(mktemp)
  if [[ "$first" == '#!'* || "$first" == '#compdef '* ]]; then
    { printf '%s\n%s %s\n' "$first" "$m" "$Tag"; tail -n +2 "$file"; } >"$tmp"
  else
    { printf '%s %s\n' "$m" "$Tag"; cat "$file"; } >"$tmp"
  fi
  # Written over the file rather than moved onto it, so its mode stays.
  cat "$tmp" >"$file"
  rm -f "$tmp"
  echo "check-spdx: added the licence line to $file"
done < <(git ls-files -z)

if ((missing > 0)); then
  echo "check-spdx: $missing of $checked source files lack the licence line; scripts/check-spdx.sh --fix adds it" >&2
  exit 1
fi
echo "check-spdx: $checked source files name GPL-3.0-or-later"
