#!/usr/bin/env bash
# Draws the meter skins shipped with the program into skins/<Skin Name>/.
# Needs ImageMagick 6 and the DejaVu fonts. The generated files are committed,
# so a build never runs this; run it again after changing a skin:
#   tools/make-skins.sh [output folder]      (default: skins/ beside tools/)
set -euo pipefail

IM=${IM:-/usr/bin/convert}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$ROOT/skins}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

FONT=DejaVu-Sans
FONT_BOLD=DejaVu-Sans-Bold

size_of() { /usr/bin/identify -format '%w %h\n' "$1"; }

# Writes a 32-bit PNG without time stamps or other chunks that change from run to run.
save() { local target=$1; shift; "$IM" "$@" -define png:exclude-chunks=date,time -strip "PNG32:$target"; }

# A level colour ramp in three bands (low, middle, top), LENGTH pixels long and
# THICK pixels across, lit from the top (horizontal bars, low end at the left)
# or from the left (vertical bars, low end at the bottom).
# ramp LENGTH THICK horizontal|vertical OUTPUT LOW MIDDLE TOP
# where each band is "from-to" as ImageMagick gradients take it.
ramp() {
    local length=$1 thick=$2 direction=$3 out=$4 low=$5 middle=$6 top=$7
    local g=$((length * 62 / 100)) y=$((length * 22 / 100))
    local r=$((length - g - y))
    "$IM" \( -size "${thick}x${g}" gradient:"$low" \) \
          \( -size "${thick}x${y}" gradient:"$middle" \) \
          \( -size "${thick}x${r}" gradient:"$top" \) \
          -append "$WORK/ramp_v.png"
    if [[ $direction == horizontal ]]; then
        "$IM" "$WORK/ramp_v.png" -rotate -90 "$WORK/ramp.png"
        "$IM" -size "1x${thick}" gradient:'#ffffff-#7a7a7a' -scale "${length}x${thick}!" "$WORK/light.png"
        local shine="line 0,1 $((length - 1)),1"
    else
        "$IM" "$WORK/ramp_v.png" -flip "$WORK/ramp.png"
        "$IM" -size "1x${thick}" gradient:'#ffffff-#7a7a7a' -rotate -90 -scale "${thick}x${length}!" "$WORK/light.png"
        local shine="line 1,0 1,$((length - 1))"
    fi
    "$IM" "$WORK/ramp.png" "$WORK/light.png" -compose multiply -composite \
          -fill 'rgba(255,255,255,0.35)' -draw "$shine" "$out"
}

# Cuts a bar into lit segments separated by transparent gaps.
# segments INPUT SEGMENT GAP horizontal|vertical OUTPUT
segments() {
    local in=$1 seg=$2 gap=$3 direction=$4 out=$5
    local w h
    read -r w h < <(size_of "$in")
    local draw=""
    if [[ $direction == horizontal ]]; then
        for ((x = 0; x < w; x += seg)); do draw+="rectangle $x,0 $((x + seg - gap - 1)),$((h - 1)) "; done
    else
        for ((y = h; y > 0; y -= seg)); do draw+="rectangle 0,$((y - seg + gap)) $((w - 1)),$((y - 1)) "; done
    fi
    "$IM" -size "${w}x${h}" xc:black -fill white -draw "$draw" "$WORK/segmask.png"
    "$IM" "$in" "$WORK/segmask.png" -alpha off -compose copy_opacity -composite "$out"
}

# A rounded slab with a vertical gradient, a light outline and a dark bevel;
# also leaves its shape in $WORK/mask.png for the gloss.
# panel WIDTH HEIGHT RADIUS TOP_COLOUR BOTTOM_COLOUR OUTLINE OUTPUT
panel() {
    local w=$1 h=$2 radius=$3 top=$4 bottom=$5 outline=$6 out=$7
    "$IM" -size "${w}x${h}" xc:none -fill white \
          -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) $radius,$radius" "$WORK/mask.png"
    "$IM" -size "${w}x${h}" gradient:"$top-$bottom" "$WORK/mask.png" -alpha off -compose copy_opacity -composite \
          -fill none -stroke "$outline" -strokewidth 1 \
          -draw "roundrectangle 0.5,0.5 $((w - 1)).5,$((h - 1)).5 $radius,$radius" \
          -stroke '#08090b' -draw "roundrectangle 1.5,1.5 $((w - 2)).5,$((h - 2)).5 $((radius - 1)),$((radius - 1))" \
          "$out"
}

# A soft light over the upper part of the panel in $WORK/mask.png.
# gloss WIDTH HEIGHT STRENGTH OUTPUT
gloss() {
    local w=$1 h=$2 strength=$3 out=$4
    "$IM" -size "${w}x$((h / 2))" gradient:"rgba(255,255,255,$strength)-rgba(255,255,255,0)" \
          -background none -extent "${w}x${h}" "$WORK/mask.png" -compose dst_in -composite "$WORK/gloss.png"
    save "$out" "$WORK/gloss.png"
}

# Composes back, level pictures cut at two levels, glass and gloss, and fits
# the result into the 94 x 56 preview of the skin list.
# preview DIR ORIENTATION LEFT_X LEFT_Y RIGHT_X RIGHT_Y LEFT_FRACTION RIGHT_FRACTION [MAX]
preview() {
    local dir=$1 orientation=$2 lx=$3 ly=$4 rx=$5 ry=$6 lf=$7 rf=$8 max=${9:-0}
    local left=$dir/meter_left.png right=$dir/meter_right.png
    [[ -f $left ]] || left=$dir/meter_all.png
    [[ -f $right ]] || right=$dir/meter_all.png
    cut_level "$left" "$orientation" "$lf" "$max" "$WORK/pl.png"
    cut_level "$right" "$orientation" "$rf" "$max" "$WORK/pr.png"
    "$IM" "$dir/back.png" \
          "$WORK/pl.png" -geometry "+$lx+$ly" -compose over -composite \
          "$WORK/pr.png" -geometry "+$rx+$ry" -compose over -composite \
          "$dir/glass.png" -compose over -composite \
          "$dir/gloss.png" -compose over -composite \
          "$WORK/full.png"
    save "$dir/preview.png" "$WORK/full.png" -resize '90x52>' -background none -gravity center -extent 94x56
}

# cut_level PICTURE ORIENTATION FRACTION MAX OUTPUT: the part of a level picture
# the meter shows at that level, on a transparent canvas of the picture's size.
cut_level() {
    local pic=$1 orientation=$2 fraction=$3 max=$4 out=$5
    local w h
    read -r w h < <(size_of "$pic")
    case $orientation in
    horizontal)
        local s; s=$(awk -v w="$w" -v f="$fraction" 'BEGIN { printf "%d", w * f }')
        "$IM" "$pic" -crop "${s}x${h}+0+0" +repage -background none -extent "${w}x${h}" "$out" ;;
    vertical-up)
        local s; s=$(awk -v h="$h" -v f="$fraction" 'BEGIN { printf "%d", h * f }')
        "$IM" "$pic" -gravity south -crop "${w}x${s}+0+0" +repage -background none -extent "${w}x${h}" "$out" ;;
    strip-bottom)
        local fh=$((h / (max + 1)))
        local v; v=$(awk -v m="$max" -v f="$fraction" 'BEGIN { printf "%d", m * f + 0.5 }')
        "$IM" "$pic" -crop "${w}x${fh}+0+$((fh * v))" +repage "$out" ;;
    esac
}

# ---------------------------------------------------------------------------
# Divud Erav: the default skin. A dark slate panel with two horizontal LED bars.
# Writes a skin's description: skin_xml DIR MAX ORIENTATION "LX LY RX RY" [LEFT-INVERT RIGHT-INVERT]
skin_xml() {
    local dir=$1 max=$2 orientation=$3 lx ly rx ry
    read -r lx ly rx ry <<<"$4"
    local invert=""
    if [ $# -ge 6 ]; then
        invert="    <METERLEFTINVERT>$5</METERLEFTINVERT>
    <METERRIGHTINVERT>$6</METERRIGHTINVERT>
"
    fi
    cat >"$dir/skin.xml" <<EOF_XML
<?xml version="1.0" encoding="UTF-8"?>
<Skin>
  <Info>
    <Author>Brimlo team</Author>
    <WebSite></WebSite>
    <SKINVERSION>1.0</SKINVERSION>
  </Info>
  <PeakMeter>
    <METERMAX>$max</METERMAX>
    <METERORIENTATION>$orientation</METERORIENTATION>
    <METERSTYLE>Stereo</METERSTYLE>
${invert}    <METERLEFTPOSITION><X>$lx</X><Y>$ly</Y></METERLEFTPOSITION>
    <METERRIGHTPOSITION><X>$rx</X><Y>$ry</Y></METERRIGHTPOSITION>
  </PeakMeter>
</Skin>
EOF_XML
}

divud_erav() {
    local dir="$OUT/Divud Erav"
    mkdir -p "$dir"
    local W=300 H=64 BX=40 BW=240 BH=12 LY=16 RY=36
    panel $W $H 12 '#353a43' '#16181c' '#5b626e' "$WORK/back.png"
    # Bar wells, the unlit LED segments, channel letters and the scale.
    local wells="" unlit=""
    for y in $LY $RY; do
        wells+="roundrectangle $((BX - 3)),$((y - 3)) $((BX + BW + 2)),$((y + BH + 2)) 4,4 "
        for ((x = BX; x < BX + BW; x += 6)); do unlit+="rectangle $x,$y $((x + 4)),$((y + BH - 1)) "; done
    done
    local ticks=""
    for i in 0 1 2 3 4 5 6 7 8 9 10; do
        local tx=$((BX + i * BW / 10 - 1))
        ticks+="rectangle $tx,$((RY + BH + 5)) $((tx + 1)),$((RY + BH + 8)) "
    done
    "$IM" "$WORK/back.png" \
          -fill '#0b0c0f' -stroke '#262a31' -strokewidth 1 -draw "$wells" \
          -stroke none -fill '#1d2127' -draw "$unlit" \
          -fill '#6f7885' -draw "$ticks" \
          -font "$FONT_BOLD" -pointsize 11 -fill '#aab3bf' \
          -annotate +15+$((LY + 10)) 'L' -annotate +15+$((RY + 10)) 'R' \
          "$WORK/back2.png"
    save "$dir/back.png" "$WORK/back2.png"

    ramp $BW $BH horizontal "$WORK/bar.png" '#1fd65f-#b8e639' '#c8e83a-#ffc629' '#ff9f1f-#ff2d2d'
    segments "$WORK/bar.png" 6 1 horizontal "$WORK/bar_seg.png"
    save "$dir/meter_left.png" "$WORK/bar_seg.png"
    save "$dir/meter_right.png" "$WORK/bar_seg.png"

    # Glass: a faint sheen on the upper half of each well.
    local sheen=""
    for y in $LY $RY; do sheen+="roundrectangle $((BX - 2)),$((y - 2)) $((BX + BW + 1)),$((y + BH / 2)) 3,3 "; done
    save "$dir/glass.png" -size ${W}x${H} xc:none -fill 'rgba(255,255,255,0.10)' -draw "$sheen"
    gloss $W $H 0.16 "$dir/gloss.png"

    skin_xml "$dir" "$((BW / 6))" Horizontal "$BX $LY $BX $RY" false false
    preview "$dir" horizontal $BX $LY $BX $RY 0.775 0.6
}

# ---------------------------------------------------------------------------
# Aurora Column: two upright LED columns in cool colours, rising from the bottom.
aurora_column() {
    local dir="$OUT/Aurora Column"
    mkdir -p "$dir"
    local W=78 H=240 BW=16 BH=190 LX=17 RX=45 BY=18 SEG=5
    panel $W $H 12 '#262b45' '#101223' '#4f5a85' "$WORK/back.png"
    local wells="" unlit="" ticks=""
    for x in $LX $RX; do
        wells+="roundrectangle $((x - 3)),$((BY - 3)) $((x + BW + 2)),$((BY + BH + 2)) 4,4 "
        for ((y = BY + BH; y > BY; y -= SEG)); do unlit+="rectangle $x,$((y - SEG + 1)) $((x + BW - 1)),$((y - 1)) "; done
    done
    for i in 0 1 2 3 4 5 6 7 8 9 10; do
        local ty=$((BY + BH - i * BH / 10 - 1))
        ticks+="rectangle $((LX + BW + 5)),$ty $((RX - 6)),$((ty + 1)) "
    done
    "$IM" "$WORK/back.png" \
          -fill '#07080f' -stroke '#22284a' -strokewidth 1 -draw "$wells" \
          -stroke none -fill '#191d33' -draw "$unlit" \
          -fill '#5d6894' -draw "$ticks" \
          -font "$FONT_BOLD" -pointsize 11 -fill '#a9b4e0' \
          -gravity NorthWest -annotate +$((LX + 4))+$((BY + BH + 10)) 'L' \
          -annotate +$((RX + 4))+$((BY + BH + 10)) 'R' \
          "$WORK/back2.png"
    save "$dir/back.png" "$WORK/back2.png"

    ramp $BH $BW vertical "$WORK/bar.png" '#12d8c4-#2f8cff' '#3b7dff-#a35cff' '#c055ff-#ff4fa8'
    segments "$WORK/bar.png" $SEG 1 vertical "$WORK/bar_seg.png"
    save "$dir/meter_left.png" "$WORK/bar_seg.png"
    save "$dir/meter_right.png" "$WORK/bar_seg.png"

    local sheen=""
    for x in $LX $RX; do sheen+="roundrectangle $((x - 2)),$((BY - 2)) $((x + BW / 2)),$((BY + BH + 1)) 3,3 "; done
    save "$dir/glass.png" -size ${W}x${H} xc:none -fill 'rgba(255,255,255,0.09)' -draw "$sheen"
    gloss $W $H 0.14 "$dir/gloss.png"

    skin_xml "$dir" "$((BH / SEG))" Vertical "$LX $BY $RX $BY" true true
    preview "$dir" vertical-up $LX $BY $RX $BY 0.816 0.605
}

# ---------------------------------------------------------------------------
# Twin Dials: two needle meters behind glass. The level picture is a strip of
# frames stacked top to bottom, one per step, shared by both channels.

# The dial face with its scale, without a needle: dial_face W H OUTPUT
dial_face() {
    local w=$1 h=$2 out=$3
    local cx=$((w / 2)) cy=$((h + 26)) radius=$((h + 4))
    local ticks="" labels=""
    ticks=$(awk -v cx=$cx -v cy=$cy -v r=$radius 'BEGIN {
        pi = atan2(0, -1)
        for (i = 0; i <= 20; i++) {
            a = (235 + i * 3.5) * pi / 180
            inner = (i % 5 == 0) ? r - 10 : r - 6
            printf "line %.1f,%.1f %.1f,%.1f ", cx + inner * cos(a), cy + inner * sin(a), cx + r * cos(a), cy + r * sin(a)
        } }')
    "$IM" -size "${w}x${h}" gradient:'#fbf3da-#e6d6a8' \
          -fill none -stroke '#3a3226' -strokewidth 1.2 \
          -draw "arc $((cx - radius)),$((cy - radius)) $((cx + radius)),$((cy + radius)) 235,305" \
          -stroke '#d8352a' -strokewidth 4 \
          -draw "arc $((cx - radius + 2)),$((cy - radius + 2)) $((cx + radius - 2)),$((cy + radius - 2)) 288,305" \
          -stroke '#3a3226' -strokewidth 1.2 -draw "$ticks" \
          -stroke none -font "$FONT" -pointsize 8 -fill '#3a3226' \
          -gravity NorthWest -annotate +6+$((h - 20)) '-20' \
          -fill '#b52a21' -annotate +$((w - 20))+$((h - 20)) '+3' \
          -font "$FONT_BOLD" -pointsize 13 -fill '#3a3226' -gravity North -annotate +0+$((h / 2 + 2)) 'VU' \
          "$out"
}

# One frame: the face with the needle at FRACTION of its sweep.
# dial_frame FACE W H FRACTION OUTPUT
dial_frame() {
    local face=$1 w=$2 h=$3 fraction=$4 out=$5
    local cx=$((w / 2)) cy=$((h + 26))
    local needle
    needle=$(awk -v cx=$cx -v cy=$cy -v r=$((h + 8)) -v f="$fraction" 'BEGIN {
        pi = atan2(0, -1); a = (235 + f * 70) * pi / 180
        printf "line %.2f,%.2f %.2f,%.2f", cx, cy, cx + r * cos(a), cy + r * sin(a) }')
    local shadow
    shadow=$(awk -v cx=$cx -v cy=$cy -v r=$((h + 8)) -v f="$fraction" 'BEGIN {
        pi = atan2(0, -1); a = (235 + f * 70) * pi / 180
        printf "line %.2f,%.2f %.2f,%.2f", cx + 2, cy + 2, cx + 2 + r * cos(a), cy + 2 + r * sin(a) }')
    "$IM" "$face" -fill none -stroke 'rgba(60,40,10,0.25)' -strokewidth 2 -draw "$shadow" \
          -stroke '#1d1a16' -strokewidth 1.6 -draw "$needle" \
          -stroke none -fill '#2a2521' -draw "rectangle 0,$((h - 9)) $((w - 1)),$((h - 1))" \
          -fill '#5b5148' -draw "rectangle 0,$((h - 9)) $((w - 1)),$((h - 9))" \
          "$out"
}

twin_dials() {
    local dir="$OUT/Twin Dials"
    mkdir -p "$dir"
    local W=284 H=132 FW=118 FH=84 LX=18 RX=148 FY=18 STEPS=30
    panel $W $H 14 '#4a3b2d' '#221a13' '#7b6652' "$WORK/back.png"
    local bezels=""
    for x in $LX $RX; do bezels+="roundrectangle $((x - 4)),$((FY - 4)) $((x + FW + 3)),$((FY + FH + 3)) 6,6 "; done
    "$IM" "$WORK/back.png" \
          -fill '#14100c' -stroke '#8d7a63' -strokewidth 1 -draw "$bezels" \
          -stroke none -font "$FONT_BOLD" -pointsize 10 -fill '#d9c7a6' -gravity NorthWest \
          -annotate +$((LX + FW / 2 - 12))+$((FY + FH + 9)) 'LEFT' \
          -annotate +$((RX + FW / 2 - 16))+$((FY + FH + 9)) 'RIGHT' \
          "$WORK/back2.png"
    save "$dir/back.png" "$WORK/back2.png"

    dial_face $FW $FH "$WORK/face.png"
    local frames=()
    for ((v = 0; v <= STEPS; v++)); do
        local f; f=$(awk -v v=$v -v n=$STEPS 'BEGIN { printf "%.4f", v / n }')
        dial_frame "$WORK/face.png" $FW $FH "$f" "$WORK/frame_$v.png"
        frames+=("$WORK/frame_$v.png")
    done
    save "$dir/meter_all.png" "${frames[@]}" -append

    # Glass: a slanted glare across the upper left of each window.
    local glare=""
    for x in $LX $RX; do
        glare+="polygon $x,$FY $((x + 70)),$FY $((x + 30)),$((FY + 46)) $x,$((FY + 46)) "
    done
    save "$dir/glass.png" -size ${W}x${H} xc:none -fill 'rgba(255,255,255,0.13)' -draw "$glare"
    gloss $W $H 0.12 "$dir/gloss.png"

    skin_xml "$dir" "$STEPS" BitStripBottom "$LX $FY $RX $FY"
    preview "$dir" strip-bottom $LX $FY $RX $FY 0.7 0.5 $STEPS
}

mkdir -p "$OUT"
divud_erav
aurora_column
twin_dials
echo "Skins written to $OUT"
