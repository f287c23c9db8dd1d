#include "support/uWinVersions.h"

#include <windows.h>

int WinBuildNumber = 0;
bool IsWinNT4OrEarlier = false;
bool IsWin2000 = false;
bool IsWinXP = false;
bool IsWinVista = false;
bool IsWinVistaOrLater = false;
bool IsWin7 = false;
bool IsWin7OrLater = false;
bool IsWin8 = false;
bool IsWin8OrLater = false;
bool IsWin10 = false;
bool IsWin10OrLater = false;
bool IsWin11 = false;
bool IsWin11OrLater = false;
bool IsWinWow64 = false;

TWinVersionFlags WinVersionFlagsFor(std::uint32_t major, std::uint32_t minor, std::int32_t build)
{
    TWinVersionFlags f;
    f.IsWinNT4OrEarlier = major < 5;
    f.IsWin2000 = major == 5 && minor == 0;
    f.IsWinXP = major == 5 && minor >= 1;
    f.IsWinVista = major == 6 && minor == 0;
    f.IsWinVistaOrLater = major == 6;
    f.IsWin7 = major == 6 && minor == 1;
    f.IsWin7OrLater = major == 6 && minor >= 1;
    f.IsWin8 = major == 6 && (minor == 2 || minor == 3);
    f.IsWin8OrLater = major == 6 && minor >= 2;
    f.IsWin10 = major == 10 && minor == 0;
    f.IsWin10OrLater = major == 10;

    f.IsWin11 = major == 10 && minor == 0 && build >= 22000;
    if (f.IsWin11) {
        f.IsWin10 = false;
        f.IsWin10OrLater = true;
        f.IsWin11OrLater = true;
    }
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
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
#pragma GCC diagnostic pop
    WinBuildNumber = static_cast<int>(info.dwBuildNumber);

    const TWinVersionFlags f = WinVersionFlagsFor(info.dwMajorVersion, info.dwMinorVersion, WinBuildNumber);
    IsWinNT4OrEarlier = f.IsWinNT4OrEarlier;
    IsWin2000 = f.IsWin2000;
    IsWinXP = f.IsWinXP;
    IsWinVista = f.IsWinVista;
    IsWinVistaOrLater = f.IsWinVistaOrLater;
    IsWin7 = f.IsWin7;
    IsWin7OrLater = f.IsWin7OrLater;
    IsWin8 = f.IsWin8;
    IsWin8OrLater = f.IsWin8OrLater;
    IsWin10 = f.IsWin10;
    IsWin10OrLater = f.IsWin10OrLater;
    IsWin11 = f.IsWin11;
    IsWin11OrLater = f.IsWin11OrLater;
    IsWinWow64 = IsWow64();
}

bool IsWow64()
{
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto isWow64Process =
        kernel ? reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")))
               : nullptr;
    if (!isWow64Process) return false;
    BOOL wow64 = FALSE;
    return isWow64Process(GetCurrentProcess(), &wow64) != 0 && wow64 != FALSE;
}
