#!/bin/sh
# Turns a language file kept in the repository as UTF-8 text into the file we ship:
# UTF-16 little-endian with a byte-order mark and CR LF line breaks, so that the
# companion and the program read every script the same way.
#   tools/make-language-file.sh SOURCE TARGET
set -eu
source=$1
target=$2
tmp="$target.tmp"
printf '\377\376' > "$tmp"
sed 's/\r$//; s/$/\r/' "$source" | iconv -f UTF-8 -t UTF-16LE >> "$tmp"
mv "$tmp" "$target"
