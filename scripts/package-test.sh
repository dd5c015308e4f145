#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the .deb that `make package` made with apt, checks what it put in
# place, runs lintian over it, and removes it again (also when a check fails).
#   scripts/package-test.sh [BUILD-FOLDER]    (default build-release)
# Needs root or sudo: the package goes into the system.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}

debs=("$build"/beatstamp_*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f "${debs[0]}" ]]; then
  echo "package-test: expected one beatstamp_*.deb in $build (make package makes it)" >&2
  exit 1
fi
deb=$(realpath "${debs[0]}")

if [[ $(id -u) -eq 0 ]]; then
  sudo=()
else
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

if dpkg-query -W -f='${db:Status-Status}' beatstamp 2>/dev/null | grep -qx installed; then
  echo "package-test: beatstamp is installed already; remove it first (apt-get remove beatstamp)" >&2
  exit 1
fi
# Removed however the checks end, so that nothing of it stays in the system.
trap '"${sudo[@]}" apt-get remove -y --purge beatstamp >/dev/null && echo "package-test: removed beatstamp"' EXIT
"${sudo[@]}" apt-get install -y --no-install-recommends "$deb"

fail() {
  echo "package-test: $*" >&2
  exit 1
}

echo "--- the package"
dpkg-deb --field "$deb" Package Version Section Homepage Depends Recommends

echo "--- the programs"
for program in beatstamp beatstamp-cli; do
  [[ $(command -v "$program") == /usr/bin/$program ]] || fail "$program is not /usr/bin/$program"
  version=$("$program" --version)
  echo "$version"
  [[ $(head -n 1 <<<"$version") == "$program "[0-9]* ]] || fail "$program --version does not start with its name and version"
  grep -q 'GPL-3.0-or-later' <<<"$version" || fail "$program --version does not name its licence"
done

echo "--- the files"
files=(
  /usr/share/man/man1/beatstamp.1.gz
  /usr/share/man/man1/beatstamp-cli.1.gz
  /usr/share/bash-completion/completions/beatstamp-cli
  /usr/share/zsh/vendor-completions/_beatstamp-cli
  /usr/share/fish/vendor_completions.d/beatstamp-cli.fish
  /usr/share/applications/beatstamp.desktop
  /usr/share/metainfo/org.example.beatstamp.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/beatstamp.svg
  /usr/share/icons/hicolor/48x48/apps/beatstamp.png
  /usr/share/icons/hicolor/256x256/apps/beatstamp.png
  /usr/share/doc/beatstamp/copyright
  /usr/lib/beatstamp/beatstamp-sound.so
  /usr/lib/beatstamp/beatstamp-audio.so
)
for f in "${files[@]}"; do
  [[ -s "$f" ]] || fail "$f is missing"
  dpkg -S "$f" >/dev/null || fail "$f is not the package's"
done
echo "${#files[@]} files in place"
# The man pages as man shows them, where man is installed.
if command -v man >/dev/null; then
  for page in beatstamp beatstamp-cli; do
    man -P cat "$page" 2>/dev/null | grep -q "^NAME" || fail "man $page shows no page"
  done
  echo "man beatstamp, man beatstamp-cli: shown"
fi
# The bash completion offers the command's options.
if [[ -f /usr/share/bash-completion/bash_completion ]]; then
  offered=$(bash -c 'source /usr/share/bash-completion/bash_completion
    source /usr/share/bash-completion/completions/beatstamp-cli
    COMP_WORDS=(beatstamp-cli stamp --dry); COMP_CWORD=2; COMP_LINE="beatstamp-cli stamp --dry"
    COMP_POINT=${#COMP_LINE}; _beatstamp_cli; echo "${COMPREPLY[*]}"')
  [[ "$offered" == "--dry-run" ]] || fail "bash completion of \"stamp --dry\" gave \"$offered\""
  echo "bash completion: stamp --dry gives --dry-run"
fi

echo "--- desktop file and metainfo"
desktop-file-validate /usr/share/applications/beatstamp.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.example.beatstamp.metainfo.xml

echo "--- lintian"
# Its findings are listed in the README; errors fail the check.
lintian --fail-on error "$deb"
echo "package-test: passed"
