/*
 * Finds the remote library through an uninstall entry in the registry and loads it only by a fully
 * qualified path. It then fills the namespace's function pointers from the library's exports.
 * StartUp must run before any pointer is used. A failed find or load leaves every pointer and the
 * handle null, and an export the library lacks leaves that one pointer null. ShutDown clears the
 * pointers before it frees the library.
 */
#include "app/VoicemeeterRemote.h"

#include <utility>

#include "support/uTools.h"

namespace VoicemeeterRemote {

// Null until StartUp loads the library, and again after ShutDown.
HMODULE VoicemeeterDllHandle = nullptr;
TVBVMR_Login VBVMR_Login = nullptr;
TVBVMR_Logout VBVMR_Logout = nullptr;
TVBVMR_RunVoicemeeter VBVMR_RunVoicemeeter = nullptr;
TVBVMR_GetVoicemeeterType VBVMR_GetVoicemeeterType = nullptr;
TVBVMR_GetVoicemeeterVersion VBVMR_GetVoicemeeterVersion = nullptr;
TVBVMR_IsParametersDirty VBVMR_IsParametersDirty = nullptr;
TVBVMR_GetParameterFloat VBVMR_GetParameterFloat = nullptr;
TVBVMR_SetParameterFloat VBVMR_SetParameterFloat = nullptr;

namespace {

template <typename Entry>
void LookUp(Entry& entry, const char* name)
{
    // GetProcAddress gives null for an export the library lacks, so callers test each pointer.
    entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(VoicemeeterDllHandle, name)));
}

// Length of the non-empty run of characters other than a backslash that starts at `from`.
size_t PathElementLength(const std::wstring& path, size_t from)
{
    const size_t end = path.find(L'\\', from);
    // Example: path "\\srv\sh" from 2 finds the backslash at 5, giving 3. With no backslash left,
    // the rest of the path counts.
    return (end == std::wstring::npos ? path.size() : end) - from;
}

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

std::wstring FindVoicemeeterDll()
{
    const std::wstring uninstall =
        ReadRegString(HKEY_LOCAL_MACHINE, VoicemeeterUninstallKey, VoicemeeterUninstallValue, L"", true);
    if (uninstall.empty()) return {};
    const size_t folderEnd = uninstall.find_last_of(L"\\:");
    const std::wstring folder = folderEnd == std::wstring::npos ? std::wstring() : uninstall.substr(0, folderEnd + 1);
    return folder + VoicemeeterDllName;
}

bool IsFullyQualifiedFilePath(const std::wstring& path)
{
    size_t rootEnd = 0;  // where the part after the root folder's backslash starts
    if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == L':' && path[2] == L'\\') {
        rootEnd = 3;
    } else if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        const size_t server = PathElementLength(path, 2);
        // No backslash follows the server name, so there is no share.
        if (server == 0 || 2 + server >= path.size()) return false;
        const size_t shareStart = 2 + server + 1;
        const size_t share = PathElementLength(path, shareStart);
        if (share == 0 || shareStart + share >= path.size()) return false;
        // Example: "\\srv\sh\a.dll" has server length 3, share start 6, share length 2 and root
        // end 9.
        rootEnd = shareStart + share + 1;
    } else {
        return false;
    }
    // Something must follow the root, and the path must not end in a backslash: "C:\" alone is
    // false.
    return rootEnd < path.size() && path.back() != L'\\';
}

void StartUp()
{
    const std::wstring path = FindVoicemeeterDll();
    // An empty or relative path returns here, so the library is never looked for along the search
    // path.
    if (!IsFullyQualifiedFilePath(path)) return;
    // By this path alone: the library's own dependencies are looked for in its folder first.
    VoicemeeterDllHandle = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!VoicemeeterDllHandle) return;
    LookUp(VBVMR_Login, "VBVMR_Login");
    LookUp(VBVMR_Logout, "VBVMR_Logout");
    LookUp(VBVMR_RunVoicemeeter, "VBVMR_RunVoicemeeter");
    LookUp(VBVMR_GetVoicemeeterType, "VBVMR_GetVoicemeeterType");
    LookUp(VBVMR_GetVoicemeeterVersion, "VBVMR_GetVoicemeeterVersion");
    LookUp(VBVMR_IsParametersDirty, "VBVMR_IsParametersDirty");
    LookUp(VBVMR_GetParameterFloat, "VBVMR_GetParameterFloat");
    LookUp(VBVMR_SetParameterFloat, "VBVMR_SetParameterFloat");
}

void ShutDown()
{
    VBVMR_Login = nullptr;
    VBVMR_Logout = nullptr;
    VBVMR_RunVoicemeeter = nullptr;
    VBVMR_GetVoicemeeterType = nullptr;
    VBVMR_GetVoicemeeterVersion = nullptr;
    VBVMR_IsParametersDirty = nullptr;
    VBVMR_GetParameterFloat = nullptr;
    VBVMR_SetParameterFloat = nullptr;
    // std::exchange nulls the handle first, so a second ShutDown, or one without a StartUp, frees
    // nothing.
    if (VoicemeeterDllHandle) FreeLibrary(std::exchange(VoicemeeterDllHandle, nullptr));
}

}  // namespace VoicemeeterRemote
