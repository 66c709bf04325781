#!/usr/bin/env bash
# `cmake --install` into a folder of its own (prefix /usr under DESTDIR): every file where the desktop
# looks for it, mkdict under its package name, both manual pages in English and Russian (compressed,
# shown by man without a warning), the copyright notice and changelog, the icon at the size its folder names, the menu entry and the metainfo accepted by
# desktop-file-validate and appstreamcli without a warning, the entry naming the installed launcher
# and icon, and the scalable icon the same picture as the 256 px one, also where only the package's
# fonts are installed (its letters are outlines, so no font is asked for).
#
# Usage: test_install.sh BUILD_DIR APP_ID PROGRAM_PATH LAUNCHER_PATH SAMPLE_DIR SOURCE_SAMPLE FONT_PACKAGES MKDICT_PATH
#   the paths relative to the prefix; SOURCE_SAMPLE: the sample db1.mdb the build made;
#   FONT_PACKAGES: the font packages the package depends on, separated by semicolons.
set -uo pipefail
build=$1 app_id=$2 program_path=$3 launcher_path=$4 sample_dir=$5 source_sample=$6 mkdict_path=$8
IFS=';' read -r -a font_packages <<<"$7"
prefix=/usr
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/test-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
if ! DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "0 passed, 1 failed"
  exit 1
fi
top=$root$prefix

passed=0 failed=0
check() { # NAME COMMAND...: one check, passed when COMMAND succeeds
  local name=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    echo "ok: $name"
    passed=$((passed + 1))
  else
    echo "FAIL: $name"
    sed 's/^/    /' "$work/out"
    failed=$((failed + 1))
  fi
}
silent() { # COMMAND...: succeeds when COMMAND does and prints nothing (no warning, no hint)
  local output
  output=$("$@" 2>&1) || { echo "$output"; return 1; }
  [ -z "$output" ] || { echo "$output"; return 1; }
}
no_text() { ! grep -n -E '<(text|tspan|textPath)[ >]|font' "$1"; }
executable() { [ -f "$1" ] && [ -x "$1" ] || { echo "$1 is not an executable file"; return 1; }; }
png_of_size() { # FILE SIZE: an RGBA PNG of SIZE x SIZE
  [ -f "$1" ] || { echo "missing: $1"; return 1; }
  local got
  got=$(identify -format '%m %wx%h %[channels]' "$1") || return 1
  case $got in
    "PNG $2x$2 srgba"*) ;;
    *) echo "$1: $got, expected PNG $2x$2 with alpha"; return 1 ;;
  esac
}
manual_page() { # FILE: a compressed page that man shows with no warning, its NAME section first
  [ -f "$1" ] || { echo "missing: $1"; return 1; }
  gzip -t "$1" || return 1
  local shown
  shown=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$1" 2>"$work/man-warnings") || return 1
  [ ! -s "$work/man-warnings" ] || { cat "$work/man-warnings"; return 1; }
  sed -n 3p <<<"$shown" | grep -q -E '^(NAME|ИМЯ)$' || { head -5 <<<"$shown"; return 1; }
}
entry_key() { grep -m 1 "^$1=" "$top/share/applications/$app_id.desktop" | cut -d= -f2-; }
entry_is() { # KEY VALUE
  local got
  got=$(entry_key "$1")
  [ "$got" = "$2" ] || { echo "$1=$got, expected $2"; return 1; }
}
same_picture() { # SVG PNG [RUNNER...]: the SVG drawn at the PNG's size (by rsvg-convert, under RUNNER)
  # differs from it by less than 3 % on average
  command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing (Debian package librsvg2-bin)"; return 1; }
  local svg=$1 png=$2
  shift 2
  "$@" rsvg-convert -w 256 -h 256 "$svg" -o "$work/svg.png" || return 1
  local error
  error=$(compare -metric MAE "$work/svg.png" "$png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
  awk -v e="$error" 'BEGIN { exit !(e < 0.03) }' || { echo "mean difference $error"; return 1; }
}

check "program in bin" executable "$top/$program_path"
check "launcher" executable "$top/$launcher_path"
check "mkdict, under the package's name" executable "$top/$mkdict_path"
for page in "$(basename "$program_path")" "$(basename "$mkdict_path")"; do
  check "manual page of $page" manual_page "$top/share/man/man1/$page.1.gz"
  check "manual page of $page, in Russian" manual_page "$top/share/man/ru/man1/$page.1.gz"
done
check "copyright notice" test -s "$top/share/doc/$(basename "$program_path")/copyright"
check "changelog" gzip -t "$top/share/doc/$(basename "$program_path")/changelog.gz"
check "sample dictionary, as built" cmp "$source_sample" "$top/$sample_dir/db1.mdb"
for size in 16 22 24 32 48 64 128 256; do
  check "icon ${size} px" png_of_size "$top/share/icons/hicolor/${size}x${size}/apps/$app_id.png" "$size"
done
scalable=$top/share/icons/hicolor/scalable/apps/$app_id.svg
check "scalable icon: the 256 px picture" same_picture "$scalable" "$top/share/icons/hicolor/256x256/apps/$app_id.png"
check "scalable icon, only the package's fonts installed: the 256 px picture" same_picture "$scalable" \
  "$top/share/icons/hicolor/256x256/apps/$app_id.png" bash "$here/with-package-fonts.sh" "${font_packages[@]}" --
check "scalable icon: no text, its letters are outlines" no_text "$scalable"
check "desktop-file-validate, no warning" silent desktop-file-validate "$top/share/applications/$app_id.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$top/share/metainfo/$app_id.metainfo.xml"
check "appstreamcli validate-tree (entry, metainfo and icons together)" appstreamcli validate-tree --no-net "$root"
check "menu entry starts the installed launcher, no arguments" entry_is Exec "$prefix/$launcher_path"
check "menu entry's icon is the themed icon" entry_is Icon "$app_id"
check "menu entry's window class is the program's" entry_is StartupWMClass "$(basename "$program_path")"
check "menu entry in Russian" entry_is 'Name\[ru\]' "Толковый словарь"
check "menu entry under Office and Dictionary" entry_is Categories "Office;Dictionary;"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
