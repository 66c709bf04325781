#!/usr/bin/env bash
# Builds the Debian package, installs it into this machine with apt-get (so its declared dependencies
# must resolve from the machine's package sources), and runs the package test on the installed files:
# lintian's verdict, both commands' manual pages as man finds and shows them, the user's own
# dictionary written by the installed mkdict, the menu entry's command started on a test X server,
# with the sample dictionary and with the user's own, and at a scale factor of 2; screenshots
# installed-package-*.png land in
# BUILD/tests/packaging. Meant for CI, which runs as root on a fresh machine; it changes the machine
# (the package stays installed unless --remove is given).
#
# Usage: scripts/package-test.sh [BUILD_DIR] [--remove]   (BUILD_DIR: an already built tree, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
remove=false
for argument in "$@"; do
  case $argument in
    --remove) remove=true ;;
    *) build=$argument ;;
  esac
done
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

packages=$(mktemp -d "${TMPDIR:-/tmp}/package-test.XXXXXX")
trap 'rm -rf "$packages"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$packages" >"$packages/cpack.log" 2>&1 || {
  cat "$packages/cpack.log"
  exit 1
}
deb=$(ls "$packages"/*.deb)
echo "package: $(basename "$deb")"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$deb"

status=0
DAZEDIV_INSTALLED_DEB=$deb LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb \
  bash tests/support/xorg/with-xorg.sh -- "$build/tests/packaging/test_package_x11" || status=$?
if $remove; then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 remove -y dazediv-izovoruviz
fi
exit $status
