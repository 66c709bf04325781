#!/usr/bin/env bash
# Draws the program's artwork with ImageMagick: the logo (70 x 78 JPEG, shown clipped to 65 x 73 on the
# main window, so everything that matters lies inside that box) and the icon (48 x 48, 256-colour PNG).
# Run from anywhere; writes ../logo.jpg and ../icon.png next to this folder.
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
convert -size 192x192 xc:none \
  -fill "$paper" -stroke "$teal" -strokewidth 8 -draw "roundrectangle 6,6 185,185 30,30" \
  -stroke none -fill "$teal" -font "$serif" -pointsize 64 -gravity north -annotate -6+12 'А–Я' \
  -gravity northwest \
  -fill "$deep" -draw "path 'M 96,172 C 74,158 46,156 20,162 L 20,104 C 46,98 74,100 96,114 C 118,100 146,98 172,104 L 172,162 C 146,156 118,158 96,172 Z'" \
  -fill white -stroke "$teal" -strokewidth 6 \
  -draw "path 'M 96,160 C 76,148 54,146 32,150 L 32,94 C 54,90 76,92 96,104 Z'" \
  -draw "path 'M 96,160 C 116,148 138,146 160,150 L 160,94 C 138,90 116,92 96,104 Z'" \
  -filter Lanczos -resize 48x48! -strip -colors 255 PNG8:icon.png
