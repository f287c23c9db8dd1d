/*
 * Works out the running Windows version and keeps it in global flags. WinVersionFlagsFor maps a
 * reported major, minor and build to a TWinVersionFlags, and can be called on any numbers.
 * InitWinVersions asks the system once, then stores the flags, the build number and the WOW64
 * state. The named const references alias fields of CurrentWinVersion, so they read false until
 * that call and show its values afterwards.
 */
#include "support/uWinVersions.h"

#include <windows.h>

#include "base/Win32Helpers.h"

TWinVersionFlags CurrentWinVersion;
int WinBuildNumber = 0;
const bool& IsWinNT4OrEarlier = CurrentWinVersion.IsWinNT4OrEarlier;
const bool& IsWin2000 = CurrentWinVersion.IsWin2000;
const bool& IsWinXP = CurrentWinVersion.IsWinXP;
const bool& IsWinVista = CurrentWinVersion.IsWinVista;
const bool& IsWinVistaOrLater = CurrentWinVersion.IsWinVistaOrLater;
const bool& IsWin7 = CurrentWinVersion.IsWin7;
const bool& IsWin7OrLater = CurrentWinVersion.IsWin7OrLater;
const bool& IsWin8 = CurrentWinVersion.IsWin8;
const bool& IsWin8OrLater = CurrentWinVersion.IsWin8OrLater;
const bool& IsWin10 = CurrentWinVersion.IsWin10;
const bool& IsWin10OrLater = CurrentWinVersion.IsWin10OrLater;
const bool& IsWin11 = CurrentWinVersion.IsWin11;
const bool& IsWin11OrLater = CurrentWinVersion.IsWin11OrLater;
bool IsWinWow64 = false;

TWinVersionFlags WinVersionFlagsFor(std::uint32_t major, std::uint32_t minor, std::int32_t build)
{
    TWinVersionFlags f;
    f.IsWinNT4OrEarlier = major < 5;
    f.IsWin2000 = major == 5 && minor == 0;
    // Minor 1 and minor 2 both count as XP here.
    f.IsWinXP = major == 5 && minor >= 1;
    f.IsWinVista = major == 6 && minor == 0;
    f.IsWinVistaOrLater = major == 6;
    f.IsWin7 = major == 6 && minor == 1;
    f.IsWin7OrLater = major == 6 && minor >= 1;
    f.IsWin8 = major == 6 && (minor == 2 || minor == 3);
    f.IsWin8OrLater = major == 6 && minor >= 2;
    f.IsWin10 = major == 10 && minor == 0;
    f.IsWin10OrLater = major == 10;

    // Windows 11 still reports 10.0, so only the build tells it apart: 10.0.22631 gives IsWin11
    // and clears IsWin10, while 10.0.19045 stays IsWin10.
    f.IsWin11 = major == 10 && minor == 0 && build >= 22000;
    if (f.IsWin11) {
        f.IsWin10 = false;
        f.IsWin10OrLater = true;
        f.IsWin11OrLater = true;
    }
    // Major 10 fails every major == 6 test above, so the Vista, 7 and 8 "or later" flags are set
    // here instead.
    if (f.IsWin10OrLater) {
        f.IsWinVistaOrLater = true;
        f.IsWin7OrLater = true;
        f.IsWin8OrLater = true;
    }
    return f;
}

void InitWinVersions()
{
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // Newer systems report their true version here only to a program whose manifest declares them;
    // otherwise the call reports 6.2.
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
#pragma GCC diagnostic pop
    WinBuildNumber = static_cast<int>(info.dwBuildNumber);

    CurrentWinVersion = WinVersionFlagsFor(info.dwMajorVersion, info.dwMinorVersion, WinBuildNumber);
    IsWinWow64 = IsWow64();
}

bool IsWow64()
{
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    // Looked up at run time, so a kernel32 without this export gives false instead of failing at
    // load.
    const auto isWow64Process = LibraryEntry<IsWow64ProcessFn>(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process");
    if (!isWow64Process) return false;
    BOOL wow64 = FALSE;
    // True only when the call succeeds and reports a 32-bit process running on 64-bit Windows.
    return isWow64Process(GetCurrentProcess(), &wow64) != 0 && wow64 != FALSE;
}
