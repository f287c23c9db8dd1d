#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix that has the fake audio endpoint registered,
# on $DISPLAY or on a virtual display when there is none.
#   with-fake-endpoint.sh <build-folder> <wine-prefix> <program.exe> [arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath -m "$1")
prefix=$(realpath -m "$2")
shift 2

"$here/prepare-wine-prefix.sh" "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
run='"$0/install-fake-endpoint.sh" "$1/tools/fakeaudioendpoint.dll" "$1/tools/check_fake_endpoint.exe" >/dev/null &&
     shift && exec wine "$@"'
if [ -n "${DISPLAY:-}" ]; then
    exec bash -c "$run" "$here" "$build" "$@"
fi
echo "No DISPLAY: running on a virtual display"
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$run" "$here" "$build" "$@"
