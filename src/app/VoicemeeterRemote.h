#pragma once
// The remote-control library of the outside audio mixer Voicemeeter, loaded when the mixer is
// installed and held for the life of the process. Nothing in this program calls into it; its
// entry points are looked up so that they are at hand.
//
// The library is the mixer's own file, found through the mixer's uninstall entry in the
// registry. That value is outside input that chooses a library to load, so only a fully
// qualified path (drive letter or UNC share, with a folder) is loaded, and by that path alone.
//
// Start-up and shut-down, on the main thread:
//   VoicemeeterRemote::StartUp();    // before the program's own start-up steps
//   VoicemeeterRemote::ShutDown();   // the very last shut-down step
// TLifetime does both for a scope.
#include <windows.h>

#include <string>

namespace VoicemeeterRemote {

// The library file that the mixer installs beside its setup program.
inline constexpr wchar_t VoicemeeterDllName[] = L"VoicemeeterRemote64.dll";
// The mixer's uninstall entry, read in the 32-bit view of HKEY_LOCAL_MACHINE.
inline constexpr wchar_t VoicemeeterUninstallKey[] =
    L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VB:Voicemeeter {17359A74-1236-5467}";
inline constexpr wchar_t VoicemeeterUninstallValue[] = L"UninstallString";

// The mixer's published remote-control interface.
using TVBVMR_Login = LONG(WINAPI*)();
using TVBVMR_Logout = LONG(WINAPI*)();
using TVBVMR_RunVoicemeeter = LONG(WINAPI*)(LONG vType);
using TVBVMR_GetVoicemeeterType = LONG(WINAPI*)(LONG* pType);
using TVBVMR_GetVoicemeeterVersion = LONG(WINAPI*)(LONG* pVersion);
using TVBVMR_IsParametersDirty = LONG(WINAPI*)();
using TVBVMR_GetParameterFloat = LONG(WINAPI*)(char* szParamName, float* pValue);
using TVBVMR_SetParameterFloat = LONG(WINAPI*)(char* szParamName, float Value);

// nullptr while no library is loaded; each entry nullptr when the library lacks it.
extern HMODULE VoicemeeterDllHandle;
extern TVBVMR_Login VBVMR_Login;
extern TVBVMR_Logout VBVMR_Logout;
extern TVBVMR_RunVoicemeeter VBVMR_RunVoicemeeter;
extern TVBVMR_GetVoicemeeterType VBVMR_GetVoicemeeterType;
extern TVBVMR_GetVoicemeeterVersion VBVMR_GetVoicemeeterVersion;
extern TVBVMR_IsParametersDirty VBVMR_IsParametersDirty;
extern TVBVMR_GetParameterFloat VBVMR_GetParameterFloat;
extern TVBVMR_SetParameterFloat VBVMR_SetParameterFloat;

// The library's path: the folder part of the uninstall value (up to and including its last
// backslash or colon, quotation marks and arguments left as they are) followed by the library's
// name; empty when there is no value.
std::wstring FindVoicemeeterDll();

// True for "X:\folder\file" and "\\server\share\file": a path that names its folder in full.
// A bare name, a drive-relative ("X:file") or root-relative ("\file") path, or one in quotation
// marks would be resolved against the search path or the current folder, and is refused.
bool IsFullyQualifiedFilePath(const std::wstring& path);

// Loads the library found by FindVoicemeeterDll when its path is fully qualified, and looks up
// the entry points. Every failure is silent: no library, no message, no log line.
void StartUp();
// Frees the library, when one is loaded, and clears the entry points.
void ShutDown();

// The library loaded from construction to destruction; one at a time.
class TLifetime {
public:
    TLifetime() { StartUp(); }
    ~TLifetime() { ShutDown(); }
    TLifetime(const TLifetime&) = delete;
    TLifetime& operator=(const TLifetime&) = delete;
};

}  // namespace VoicemeeterRemote
