#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Windows installer (packaging/windows) from the mingw build, then
# under wine: installs version 1.0, upgrades it to 1.1, starts the window from
# the Start menu entry, and uninstalls. Every file must arrive byte for byte;
# the upgrade must leave none of 1.0's files that 1.1 does not ship; the
# uninstaller must take away exactly 1.1's files, the shortcut and the
# registry entries, and leave a file the user put into the same folder.
#
# The window needs a display: without one, the script runs itself again
# under xvfb-run.
set -euo pipefail
build=${1:-build-windows}
if [[ -z "${DISPLAY:-}" && -z "${BEATSTAMP_UNDER_XVFB:-}" ]] && command -v xvfb-run >/dev/null; then
  BEATSTAMP_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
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

# Two versions: 1.0 ships a library 1.1 no longer has.
deploy10="$work/deploy-1.0"
deploy="$work/deploy-1.1"
for d in "$deploy10" "$deploy"; do
  mkdir -p "$d/docs/sub folder"
  cp "$build/win32/beatstamp.exe" "$d/beatstamp.exe"
  cp "$build/cli/beatstamp-cli.exe" "$d/beatstamp-cli.exe"
  cp "$root/README.md" "$d/docs/README.md"
  # A $ and a non-ASCII letter: names the script must not take for variables.
  head -c 10 /dev/urandom >"$d/docs/sub folder/q\$notes ä.txt"
done
head -c 4096 /dev/urandom >"$deploy10/legacy10.dll"

python3 "$root/packaging/windows/make-installer.py" "$deploy10" 1.0 "$work/beatstamp-1.0-setup.exe"
python3 "$root/packaging/windows/make-installer.py" "$deploy" 1.1 "$work/beatstamp-1.1-setup.exe"

mkdir -p "$WINEPREFIX"
wineserver -p
wineboot --init >/dev/null 2>&1 || true
(cd "$work" && wine beatstamp-1.0-setup.exe /S) || fail "the 1.0 installer failed"
target="$WINEPREFIX/drive_c/Program Files/Beatstamp"
[[ -f "$target/legacy10.dll" ]] || fail "1.0 did not install its own library"
(cd "$work" && wine beatstamp-1.1-setup.exe /S) || fail "the 1.1 installer failed"

[[ -f "$target/uninstall.exe" ]] || fail "no uninstaller in $target"
(cd "$deploy" && find . -type f | sort) >"$work/deployed"
(cd "$target" && find . -type f ! -name uninstall.exe | sort) >"$work/installed"
diff -u "$work/deployed" "$work/installed" || fail "after the upgrade the installed files differ from 1.1's"
while IFS= read -r f; do
  cmp -s "$deploy/$f" "$target/$f" || fail "$f installed with other bytes"
done <"$work/deployed"
wine "$target/beatstamp-cli.exe" --help >/dev/null || fail "the installed beatstamp-cli.exe does not run"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Beatstamp.lnk"
[[ -f "$shortcut" ]] || fail "no Start menu shortcut"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Beatstamp'
wine reg query "$key" /v DisplayVersion | grep -q '1\.1' || fail "the uninstall entry does not say 1.1"

# The Start menu entry opens the window: its process comes up (wine 8 has no
# tasklist; its processes show their Windows path on this side), and its
# window takes the close a user's click sends and ends the program.
running() { pgrep -f 'Beatstamp.beatstamp\.exe' >/dev/null; }
wine start /unix "$shortcut"
for _ in $(seq 60); do
  running && break
  sleep 0.5
done
running || fail "the Start menu entry did not start beatstamp.exe"
sleep 3
wine taskkill /im beatstamp.exe >/dev/null 2>&1 || fail "beatstamp.exe has no window to close"
for _ in $(seq 40); do
  running || break
  sleep 0.5
done
running && fail "the window did not close when asked"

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
echo "installer-test: upgraded 1.0 to 1.1, started the window, uninstalled $(wc -l <"$work/deployed") files exactly"
