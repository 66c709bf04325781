#!/usr/bin/env bash
# Runs COMMAND with fontconfig knowing only the fonts of the Debian packages named: what a desktop
# that has nothing but the package's own dependencies draws with. The packages' font files (as dpkg
# lists them) are linked into a folder of the run's own, which is the configuration's one font
# folder; the system's rules (aliases such as Arial to Liberation Sans) are kept, its folders and the
# user's are not. Fails when a package is not installed, has no font, or another font is still seen.
#
# Usage: with-package-fonts.sh PACKAGE... -- COMMAND...
set -uo pipefail
packages=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  packages+=("$1")
  shift
done
[ $# -gt 1 ] && [ ${#packages[@]} -gt 0 ] || {
  echo "usage: with-package-fonts.sh PACKAGE... -- COMMAND..." >&2
  exit 2
}
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/package-fonts.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fonts" "$work/cache"
for package in "${packages[@]}"; do
  files=$(dpkg-query -L "$package" 2>/dev/null | grep -E '\.(ttf|ttc|otf|pfb|pcf|pcf\.gz)$') || {
    echo "with-package-fonts.sh: no fonts of $package installed (the package declares it: install it)" >&2
    exit 1
  }
  while IFS= read -r file; do
    ln -sf "$file" "$work/fonts/"
  done <<<"$files"
done

config=$work/fonts.conf
{
  echo '<?xml version="1.0"?>'
  echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
  echo '<fontconfig>'
  echo "  <dir>$work/fonts</dir>"
  echo "  <cachedir>$work/cache</cachedir>"
  for rules in /etc/fonts/conf.d/*.conf; do
    grep -q '<dir' "$rules" || echo "  <include ignore_missing=\"yes\">$rules</include>"
  done
  echo '</fontconfig>'
} >"$config"
export FONTCONFIG_FILE=$config
unset FONTCONFIG_PATH

seen=$(fc-list --format '%{file}\n' | sort -u)
outside=$(grep -v "^$work/fonts/" <<<"$seen")
if [ -z "$seen" ] || [ -n "$outside" ]; then
  echo "with-package-fonts.sh: fontconfig is not limited to ${packages[*]}:" >&2
  echo "${outside:-no font at all}" >&2
  exit 1
fi
"$@"
