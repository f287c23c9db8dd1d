#!/bin/sh
# Registers the fake audio endpoint as the device enumerator of the Wine
# prefix in $WINEPREFIX and checks that COM really hands it out. Run before
# the tests on every run: a later `wineboot -u` restores the built-in class.
#
# usage: install-fake-endpoint.sh <fakeaudioendpoint.dll> <check_fake_endpoint.exe>
set -eu

dll=$1
check=$2
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"

if wine "$check" >/dev/null 2>&1; then
    exit 0
fi

key='HKLM\Software\Classes\CLSID\{BCDE0395-E52F-467C-8E3D-C4579291692E}\InprocServer32'
windows_dll=$(winepath -w "$dll")
reg_file="$WINEPREFIX/fake-audio-endpoint.reg"
escaped=$(printf '%s' "$windows_dll" | sed 's/\\/\\\\/g')
{
    printf 'REGEDIT4\n\n[%s]\n' "$(printf '%s' "$key" | sed 's/^HKLM/HKEY_LOCAL_MACHINE/')"
    printf '@="%s"\n"ThreadingModel"="Both"\n' "$escaped"
} >"$reg_file"
wine regedit /S "$(winepath -w "$reg_file")" >/dev/null 2>&1

if ! wine "$check"; then
    echo "install-fake-endpoint: the prefix does not use the fake audio endpoint" >&2
    exit 1
fi
