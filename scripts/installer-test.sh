#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Windows installer (packaging/windows) from a folder laid out as
# windeployqt lays one out, then installs and uninstalls it silently under
# wine: every file must arrive byte for byte, and the uninstaller must take
# away exactly those files, the shortcut and the registry entries, and leave a
# file the user put into the same folder.
#
# The mingw build has no window, so its beatstamp-cli.exe stands in for both
# programs; the Qt libraries are stand-ins too. What is tested is the
# packaging, not Qt.
set -euo pipefail
build=${1:-build-windows}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
export WINEPREFIX="$work/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "installer-test: $*" >&2
  exit 1
}

deploy="$work/deploy"
mkdir -p "$deploy/platforms" "$deploy/styles/sub folder"
cp "$build/cli/beatstamp-cli.exe" "$deploy/beatstamp-cli.exe"
cp "$build/cli/beatstamp-cli.exe" "$deploy/beatstamp.exe"
head -c 4096 /dev/urandom >"$deploy/Qt6Core.dll"
head -c 1000 /dev/urandom >"$deploy/platforms/qwindows.dll"
# A $ and a non-ASCII letter: names the script must not take for variables.
head -c 10 /dev/urandom >"$deploy/styles/sub folder/q\$style ä.dll"

python3 "$root/packaging/windows/make-installer.py" "$deploy" 1.0 "$work/beatstamp-setup.exe"

mkdir -p "$WINEPREFIX"
wineserver -p
wineboot --init >/dev/null 2>&1 || true
(cd "$work" && wine beatstamp-setup.exe /S) || fail "the installer failed"

target="$WINEPREFIX/drive_c/Program Files/Beatstamp"
[[ -f "$target/uninstall.exe" ]] || fail "no uninstaller in $target"
(cd "$deploy" && find . -type f | sort) >"$work/deployed"
(cd "$target" && find . -type f ! -name uninstall.exe | sort) >"$work/installed"
diff -u "$work/deployed" "$work/installed" || fail "the installed files differ from the deployed ones"
while IFS= read -r f; do
  cmp -s "$deploy/$f" "$target/$f" || fail "$f installed with other bytes"
done <"$work/deployed"
wine "$target/beatstamp-cli.exe" --help >/dev/null || fail "the installed beatstamp-cli.exe does not run"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Beatstamp.lnk"
[[ -f "$shortcut" ]] || fail "no Start menu shortcut"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Beatstamp'
wine reg query "$key" /v DisplayName >/dev/null 2>&1 || fail "no uninstall entry in the registry"

echo "the user's own" >"$target/notes.txt"
wine "C:\\Program Files\\Beatstamp\\uninstall.exe" /S || fail "the uninstaller failed"
# The uninstaller copies itself away and runs from there, so the command
# returns at once; wait until it has removed itself.
for _ in $(seq 120); do
  [[ -e "$target/uninstall.exe" ]] || break
  sleep 0.5
done
sleep 1
left=$(cd "$target" && find . | sort | tr '\n' ' ')
[[ "$left" == ". ./notes.txt " ]] || fail "after uninstalling, the folder holds: $left"
[[ ! -e "$shortcut" ]] || fail "the Start menu shortcut stayed"
if wine reg query "$key" >/dev/null 2>&1; then fail "the uninstall entry stayed in the registry"; fi
echo "installer-test: installed and uninstalled $(wc -l <"$work/deployed") files exactly"
