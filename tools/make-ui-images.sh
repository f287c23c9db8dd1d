#!/usr/bin/env bash
# Draws the settings window's decorative pictures, the button glyphs and the program's menu
# pictures into res/ui/. Needs ImageMagick 6. The generated files are committed and embedded
# as resources (res/ui_images.rc); run this again after changing a picture:
#   tools/make-ui-images.sh [output folder]      (default: res/ui/ beside tools/)
set -euo pipefail

IM=${IM:-/usr/bin/convert}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$ROOT/res/ui}
mkdir -p "$OUT"

# A 32-bit PNG without time stamps or other chunks that change from run to run.
save() { local target=$1; shift; "$IM" "$@" -define png:exclude-chunks=date,time -strip "PNG32:$target"; }

# The bottom band: a soft grey gradient with a light line along its top.
save "$OUT/bottom.png" -size 499x40 gradient:'#F4F4F4-#E2E2E2' \
    -fill '#D0D0D0' -draw 'line 0,0 498,0'

# The band behind the "position" heading: a translucent blue wash, so that the heading reads in
# the form's font colour over both the light and the dark background.
save "$OUT/heading.png" -size 507x34 gradient:'rgba(60,120,200,0.34)-rgba(60,120,200,0.18)'

# The program's mark: three level bars rising to the right, green to red.
logo() {
    local w=$1 h=$2 out=$3 bw=$(( $1 / 4 )) gap=$(( ($1 - 3 * ($1 / 4)) / 2 ))
    local x2=$((bw + gap)) x3=$((2 * (bw + gap)))
    save "$out" -size "${w}x${h}" xc:none \
        -fill '#3CB043' -draw "roundrectangle 0,$((h * 6 / 10)) $((bw - 1)),$((h - 1)) 1,1" \
        -fill '#F2C12E' -draw "roundrectangle $x2,$((h * 3 / 10)) $((x2 + bw - 1)),$((h - 1)) 1,1" \
        -fill '#E0453A' -draw "roundrectangle $x3,0 $((x3 + bw - 1)),$((h - 1)) 1,1"
}
logo 24 19 "$OUT/logo.png"
logo 16 16 "$OUT/logo16.png"
logo 24 24 "$OUT/logo24.png"

# Button glyphs, 20 x 20: a green tick (apply) and a red cross (close).
save "$OUT/apply.png" -size 20x20 xc:none -stroke '#2E9E3A' -strokewidth 3 -fill none \
    -draw 'polyline 3,10 8,15 17,4'
save "$OUT/close.png" -size 20x20 xc:none -stroke '#D2413A' -strokewidth 3 -fill none \
    -draw 'line 4,4 15,15' -draw 'line 15,4 4,15'
