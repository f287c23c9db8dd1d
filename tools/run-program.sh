#!/usr/bin/env bash
# Runs the built program under Wine, on $DISPLAY or on a virtual display when there is none.
# The prefix is the program's own: the tests' prefix has the fake audio endpoint in place of
# the system's, and the program run here talks to the real one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
"$root/tools/prepare-wine-prefix.sh" "$build/run-prefix"
export WINEPREFIX="$build/run-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -n "${DISPLAY:-}" ]; then
    exec wine "$root/dist/BrimloPeakMeter.exe"
fi
echo "No DISPLAY: running on a virtual display (stop with Ctrl+C)"
exec xvfb-run -a -s "-screen 0 1280x1024x24" wine "$root/dist/BrimloPeakMeter.exe"
