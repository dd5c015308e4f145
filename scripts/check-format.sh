#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the C++ lines changed since BASE against .clang-format and fails on
# any that clang-format would lay out otherwise. BASE defaults to the commit
# before HEAD; uncommitted changes count too. Only changed lines are checked,
# so touching a file never calls for reformatting what was already there.
#   BASE=main scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh --format

base=${BASE:-}
if [[ -z "$base" ]]; then
  if ! git rev-parse -q --verify HEAD~1 >/dev/null; then
    echo "check-format: no commit before HEAD to compare with; set BASE"
    exit 0
  fi
  base=HEAD~1
fi

status=0
checked=0
while IFS= read -r -d '' file; do
  # The new side of each hunk: "+START,COUNT" (COUNT 1 when left out, 0 for
  # a hunk that only removes lines).
  lines=()
  while read -r start count; do
    count=${count:-1}
    ((count > 0)) || continue
    lines+=("--lines=$start:$((start + count - 1))")
  done < <(git diff -U0 --no-color "$base" -- "$file" |
    sed -n 's/^@@ -[0-9,]* +\([0-9]*\)\(,\([0-9]*\)\)\{0,1\} @@.*/\1 \3/p')
  ((${#lines[@]} > 0)) || continue
  checked=$((checked + 1))
  clang-format --dry-run -Werror "${lines[@]}" "$file" || status=1
done < <(git diff -z --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h')

if ((status != 0)); then
  echo "check-format: the lines above differ from .clang-format; run clang-format on them" >&2
else
  echo "check-format: changed lines in $checked C++ files as .clang-format lays them out (base $base)"
fi
exit $status
