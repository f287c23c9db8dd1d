#pragma once
// Windows version flags, set once at process start and only read afterwards.
#include <cstdint>

// The flags as they follow from a reported version.
struct TWinVersionFlags {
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
};

TWinVersionFlags WinVersionFlagsFor(std::uint32_t major, std::uint32_t minor, std::int32_t build);

// The flags of the running system; each name below reads one of them.
extern TWinVersionFlags CurrentWinVersion;
extern int WinBuildNumber;
extern const bool& IsWinNT4OrEarlier;
extern const bool& IsWin2000;
extern const bool& IsWinXP;
extern const bool& IsWinVista;
extern const bool& IsWinVistaOrLater;
extern const bool& IsWin7;
extern const bool& IsWin7OrLater;
extern const bool& IsWin8;
extern const bool& IsWin8OrLater;
extern const bool& IsWin10;
extern const bool& IsWin10OrLater;
extern const bool& IsWin11;
extern const bool& IsWin11OrLater;
extern bool IsWinWow64;

// Asks Windows for its version and sets the flags; the program's start calls it first of all.
void InitWinVersions();
bool IsWow64();
