#!/usr/bin/env bash
# Draws the program's artwork with ImageMagick: the logo (70 x 78 JPEG, shown clipped to 65 x 73 on the
# main window, so everything that matters lies inside that box) and the icon (48 x 48, 256-colour PNG).
# Run from anywhere; writes ../logo.jpg and ../icon.png next to this folder, and the icon in the menu
# sizes under ../icons. Needs ImageMagick, fontconfig, the DejaVu fonts (fonts-dejavu-core) and
# Python's fontTools (python3-fonttools); what it writes needs none of them.
set -euo pipefail
cd "$(dirname "$0")/.."
teal='#008080'
deep='#005f5f'
paper='#fdfcf7'
ground='#eef5f4'
serif=DejaVu-Serif-Bold

# The logo, drawn four times larger and scaled down so the curves stay smooth.
convert -size 280x312 xc:"$ground" \
  -fill "$paper" -stroke "$teal" -strokewidth 4 -draw "roundrectangle 6,6 254,286 18,18" \
  -stroke none -fill "$teal" -font "$serif" -pointsize 84 -gravity north -annotate -10+22 'А–Я' \
  -gravity northwest \
  -fill "$deep" -stroke none \
  -draw "path 'M 130,268 C 100,248 62,246 26,254 L 26,170 C 62,162 100,164 130,184 C 160,164 198,162 234,170 L 234,254 C 198,246 160,248 130,268 Z'" \
  -fill white -stroke "$teal" -strokewidth 5 \
  -draw "path 'M 130,252 C 104,236 72,234 40,240 L 40,156 C 72,150 104,152 130,170 Z'" \
  -draw "path 'M 130,252 C 156,236 188,234 220,240 L 220,156 C 188,150 156,152 130,170 Z'" \
  -fill none -stroke '#7fbfbf' -strokewidth 5 \
  -draw "path 'M 56,178 C 78,174 98,176 116,186'" \
  -draw "path 'M 56,198 C 78,194 98,196 116,206'" \
  -draw "path 'M 56,218 C 78,214 98,216 116,226'" \
  -draw "path 'M 144,186 C 162,176 182,174 204,178'" \
  -draw "path 'M 144,206 C 162,196 182,194 204,198'" \
  -draw "path 'M 144,226 C 162,216 182,214 204,218'" \
  -filter Lanczos -resize 70x78! -strip -quality 92 -sampling-factor 1x1 logo.jpg

# The icon: the same book and letters on a rounded tile, transparent outside it, reduced to a palette.
# Its shapes, on a 192 x 192 grid: the tile, the book's cover under the pages, the two pages.
tile='roundrectangle 6,6 185,185 30,30'
cover='M 96,172 C 74,158 46,156 20,162 L 20,104 C 46,98 74,100 96,114 C 118,100 146,98 172,104 L 172,162 C 146,156 118,158 96,172 Z'
left_page='M 96,160 C 76,148 54,146 32,150 L 32,94 C 54,90 76,92 96,104 Z'
right_page='M 96,160 C 116,148 138,146 160,150 L 160,94 C 138,90 116,92 96,104 Z'
convert -size 192x192 xc:none \
  -fill "$paper" -stroke "$teal" -strokewidth 8 -draw "$tile" \
  -stroke none -fill "$teal" -font "$serif" -pointsize 64 -gravity north -annotate -6+12 'А–Я' \
  -gravity northwest \
  -fill "$deep" -draw "path '$cover'" \
  -fill white -stroke "$teal" -strokewidth 6 \
  -draw "path '$left_page'" \
  -draw "path '$right_page'" \
  -filter Lanczos -resize 48x48! -strip -colors 255 PNG8:icon.png

# The icon for menus and docks (hicolor theme, share/icons/hicolor/NxN/apps/APP_ID.png): every size is
# drawn from the shapes above at four times its size and reduced, never scaled from another size. From
# 32 px up it is the whole design; at 16, 22 and 24 px the letters would be a smudge, so the tile holds
# the book alone, a little larger, with bolder lines. scalable/ has the same design as SVG.
app_id=org.example.DazedivIzovoruviz
themed=icons/hicolor

# The grid's scale on a canvas of $1 pixels.
scale_of() { awk -v c="$1" 'BEGIN { printf "%.6f", c / 192 }'; }
draw_icon() { # size
  local size=$1 canvas=$(( $1 * 4 )) k out
  k=$(scale_of "$canvas")
  out=$themed/${size}x${size}/apps/$app_id.png
  mkdir -p "$(dirname "$out")"
  if [ "$size" -ge 32 ]; then
    local pt x y
    pt=$(awk -v k="$k" 'BEGIN { printf "%.3f", 64 * k }')
    x=$(awk -v k="$k" 'BEGIN { printf "%+.3f", -6 * k }')
    y=$(awk -v k="$k" 'BEGIN { printf "%+.3f", 12 * k }')
    convert -size ${canvas}x${canvas} xc:none \
      -draw "affine $k,0,0,$k,0,0 fill '$paper' stroke '$teal' stroke-width 8 $tile" \
      -stroke none -fill "$teal" -font "$serif" -pointsize "$pt" -gravity north -annotate "$x$y" 'А–Я' \
      -gravity northwest \
      -draw "affine $k,0,0,$k,0,0 fill '$deep' stroke none path '$cover'" \
      -draw "affine $k,0,0,$k,0,0 fill white stroke '$teal' stroke-width 6 path '$left_page' path '$right_page'" \
      -filter Lanczos -resize ${size}x${size}! -strip PNG32:"$out"
  else
    # The book scaled by 1.12 around its middle (96, 133), which moves to (96, 100).
    local book
    book="affine $(awk -v k="$k" 'BEGIN { s = 1.12 * k; printf "%.6f,0,0,%.6f,%.6f,%.6f", s, s, (96 - s / k * 96) * k, (100 - s / k * 133) * k }')"
    convert -size ${canvas}x${canvas} xc:none \
      -draw "affine $k,0,0,$k,0,0 fill '$paper' stroke '$teal' stroke-width 14 roundrectangle 8,8 183,183 34,34" \
      -draw "$book fill '$deep' stroke none path '$cover'" \
      -draw "$book fill white stroke '$teal' stroke-width 7 path '$left_page' path '$right_page'" \
      -filter Lanczos -resize ${size}x${size}! -strip PNG32:"$out"
  fi
}
for size in 16 22 24 32 48 64 128 256; do
  draw_icon "$size"
done

# The scalable icon draws the letters as their outlines in the font, so that it shows the same picture
# on a desktop without that font. Their baseline: -annotate above puts the top of the font's ascent
# (0.928 em for DejaVu Serif) at y = 12, so the baseline lies at 12 + 0.928 x 64 = 71.4; the line of
# letters is centred on x = 90, as the -6 offset from the middle puts it.
letters=$(python3 art/outline.py "$(fc-match -f '%{file}' 'DejaVu Serif:bold')" 64 90 71.4 'А–Я')
mkdir -p $themed/scalable/apps
cat >$themed/scalable/apps/$app_id.svg <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="192" height="192" viewBox="0 0 192 192">
  <rect x="6" y="6" width="179" height="179" rx="30" ry="30" fill="$paper" stroke="$teal" stroke-width="8"/>
  <path d="$letters" fill="$teal"/>
  <path d="$cover" fill="$deep"/>
  <path d="$left_page" fill="white" stroke="$teal" stroke-width="6"/>
  <path d="$right_page" fill="white" stroke="$teal" stroke-width="6"/>
</svg>
SVG
