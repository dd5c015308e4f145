#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building, running and testing Beatstamp need.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev
  # the window's sound output, for listening to a file
  qt6-multimedia-dev
  # icons for the folder tree: folders, drives, links
  adwaita-icon-theme
  googletest libgtest-dev libbenchmark-dev
  sox sndfile-programs strace python3
  # values from the sound: onsets, tempo and pitch; decoding
  libaubio-dev libsndfile1-dev
  xvfb xauth
)
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang libclang-rt-dev)
fi
# The Release build with Clang.
if [[ "${1:-}" == "--clang" ]]; then
  packages+=(clang ccache)
fi
# The .deb: CPack's dependency lookup (dpkg-shlibdeps, which reads the
# programs' type with file), and the checks of the package, its desktop file
# and its AppStream metainfo.
if [[ "${1:-}" == "--package" ]]; then
  packages+=(ccache dpkg-dev file lintian desktop-file-utils appstream bash-completion)
fi
# The Windows build: the cross compiler, GoogleTest's source for it, and wine
# to run the test programs, on a virtual display for the window.
if [[ "${1:-}" == "--windows" ]]; then
  packages=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest wine wine64 nsis python3 xvfb xauth)
fi
# The format check of the changed lines.
if [[ "${1:-}" == "--format" ]]; then
  packages=(clang-format git)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "These packages are missing and installing them needs root or sudo: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
