#!/usr/bin/env bash
# Draws the program icon (res/app.ico): two level bars on a dark rounded tile.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
/usr/bin/convert -size 256x256 xc:none \
  -fill '#1d2430' -draw 'roundrectangle 8,8 247,247 40,40' \
  -fill '#2c3646' -draw 'roundrectangle 40,60 216,110 14,14' -draw 'roundrectangle 40,146 216,196 14,14' \
  \( -size 50x176 gradient:'#f2c744-#35d07f' -rotate 90 \) -geometry +40+60 -compose over -composite \
  \( -size 50x120 gradient:'#e8b73a-#35d07f' -rotate 90 \) -geometry +40+146 -compose over -composite \
  -fill '#ff5b5b' -draw 'rectangle 196,60 216,110' \
  "$tmp/icon.png"
/usr/bin/convert "$tmp/icon.png" -define icon:auto-resize=256,48,32,16 res/app.ico
