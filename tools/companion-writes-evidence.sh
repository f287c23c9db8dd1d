#!/usr/bin/env bash
# How the program's saves go along with the companion writing the same settings file: a copy of
# the program (its exe and "Meter Skins") in a scratch folder with a Config.ini beside it, and
# the test kit's "companion-writes" rewriting one key in place every 50-150 ms (by default the
# companion's own "Counter" in [Main]; a key of the meter's own section [PeakMeter] may be named)
# while it posts the command that makes the program save every 0.1-0.3 s. Prints the writer's
# figures for each run and the lines the program logged.
#   companion-writes-evidence.sh <build-folder> <program-folder> [seconds] [runs] [section key]
# The program folder is one that `make dist` made (dist/). Runs under Wine on the virtual display
# TEST_DISPLAY (default 31), in <build-folder>/evidence-prefix, with the fake audio endpoint.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath -m "$1")
program=$(realpath -m "$2")
seconds=${3:-90}
runs=${4:-1}
section=${5:-Main}
key=${6:-Counter}
display=${TEST_DISPLAY:-31}

"$here/prepare-wine-prefix.sh" "$build/evidence-prefix"
export WINEPREFIX="$build/evidence-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

xvfb-run -n "$display" -s "-screen 0 1280x1024x24" bash -c '
    set -euo pipefail
    here=$0 build=$1 program=$2 seconds=$3 runs=$4 section=$5 key=$6
    wineserver -p
    wine cmd /c exit >/dev/null 2>&1 </dev/null
    trap "wineserver -k >/dev/null 2>&1 || true" EXIT
    "$here/install-fake-endpoint.sh" "$build/tools/fakeaudioendpoint.dll" "$build/tools/check_fake_endpoint.exe"
    kit="$build/tools/brimlo_testkit.exe"
    for run in $(seq 1 "$runs"); do
        scratch=$(mktemp -d /tmp/brimlo-evidence.XXXXXX)
        cp "$program/BrimloPeakMeter.exe" "$scratch/"
        cp -r "$program/Meter Skins" "$scratch/"
        mkdir "$scratch/Languages"
        # The companion'"'"'s file as it may write it: ANSI, sections of its own.
        {
            printf "[Main]\r\nCounter=0\r\nShowPeakMeter=1\r\n"
            for own in OSD Hotkeys InterfaceColors; do
                printf "[%s]\r\n" "$own"
                for i in $(seq 1 30); do printf "Key%d=companion value %d\r\n" "$i" "$i"; done
            done
        } >"$scratch/Config.ini"
        wine "$scratch/BrimloPeakMeter.exe" >/dev/null 2>&1 &
        meter=$!
        wine "$kit" wait TFmMainKs Brimlo 30000
        echo "run $run: $(wine "$kit" companion-writes "$(winepath -w "$scratch/Config.ini")" "$section" "$key" "$seconds")"
        wine "$kit" post TFmMainKs Brimlo 1131
        wait "$meter" || true
        if [ -f "$scratch/Errors.log" ]; then
            echo "run $run: the program logged $(grep -c . "$scratch/Errors.log") lines:"
            sed "s/^/    /" "$scratch/Errors.log" | head -20
        fi
        rm -rf "$scratch"
    done
' "$here" "$build" "$program" "$seconds" "$runs" "$section" "$key"
