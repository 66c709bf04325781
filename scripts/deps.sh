#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the program need.
# Usage: scripts/deps.sh [run|test]   (run: what the program needs; test: everything)
set -euo pipefail
what=${1:-test}

run_pkgs=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-translations-l10n
  libicu-dev libjpeg62-turbo-dev libx11-dev zlib1g-dev libxml2-dev libhunspell-dev
  fonts-liberation2
  fonts-dejavu-core # Qt's default face (the error box); the package depends on both font packages
  libxkbcommon-dev  # Qt's CMake files look for it (an optional dependency of Qt Gui) and say so when it is missing
  hunspell-ru       # the dictionary forms among the offers («домами» -> «дом»); the package depends on it too
)
test_pkgs=(
  mdbtools nodejs
  unixodbc-dev odbc-mdbtools
  xserver-xorg-core xserver-xorg-video-dummy x11-xkb-utils xdotool imagemagick libxtst-dev
  clang libclang-rt-14-dev clang-format
  desktop-file-utils appstream librsvg2-bin file lintian man-db
  weston xwayland qt6-wayland qt6-gtk-platformtheme
  stardict-tools stardict-czech dict-freedict-eng-rus dictzip dictfmt
)

pkgs=("${run_pkgs[@]}")
[ "$what" = test ] && pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi
if [ "$what" = test ] && ! command -v npm >/dev/null 2>&1; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends npm
fi
