#!/usr/bin/env bash
# Creates the build's own 64-bit Wine prefix once, with the settings the program and the tests expect.
set -euo pipefail
prefix=$(realpath -m "$1")
stamp="$prefix/.brimlo-prefix-ready"
[ -f "$stamp" ] && exit 0

export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
echo "Creating the Wine prefix in $prefix"
wineboot --init >/dev/null 2>&1
# A Windows 10 prefix: with the program's manifest the version query then reports 10.0.
wine winecfg -v win10 >/dev/null 2>&1
# Only DejaVu fonts exist here; map the Windows fonts the program asks for.
for font in Tahoma Arial "MS Sans Serif" "Segoe UI"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /t REG_SZ /d 'DejaVu Sans' /f >/dev/null 2>&1
done
for hook in "$(dirname "$0")"/prefix.d/*.sh; do
    [ -e "$hook" ] && bash "$hook" "$prefix"
done
wineserver -w
touch "$stamp"
