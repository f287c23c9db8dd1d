#!/usr/bin/env bash
# Runs every test executable under Wine on a virtual X display, one wineserver for the whole run.
# Arguments after the build folder go to CTest (e.g. -R meter_window_test). TEST_DISPLAY=N puts
# the run on display :N, so that runs started at the same moment cannot pick the same display.
set -euo pipefail
build=$(realpath -m "${1:-build}")
shift || true
display=(-a)
[ -n "${TEST_DISPLAY:-}" ] && display=(-n "$TEST_DISPLAY")
here=$(cd "$(dirname "$0")" && pwd)

"$here/prepare-wine-prefix.sh" "$build/wineprefix"

export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec xvfb-run "${display[@]}" -s "-screen 0 1280x1024x24" bash -c '
    wineserver -p
    # Start the prefix services now, so that no test process is their parent and CTest does
    # not wait for the output they would inherit.
    wine cmd /c exit >/dev/null 2>&1 </dev/null
    trap "wineserver -k >/dev/null 2>&1 || true" EXIT
    "$1/install-fake-endpoint.sh" "$0/tools/fakeaudioendpoint.dll" "$0/tools/check_fake_endpoint.exe" || exit 1
    ctest --test-dir "$0" --output-on-failure --timeout 600 "${@:2}"
' "$build" "$here" "$@"
