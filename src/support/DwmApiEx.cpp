/*
 * Finds the Desktop Window Manager library in the system folder and fills the shared entry-point
 * pointers once. The handle doubles as the done flag.
 */
#include "support/DwmApiEx.h"

#include <string>

#include "base/Win32Helpers.h"

namespace DwmApiEx {
namespace {

// Loaded from the system folder by full path, never from the search path.
HMODULE LoadSystemDwmLibrary()
{
    wchar_t folder[MAX_PATH]{};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    // Zero means failure, and a length of MAX_PATH or more means the folder did not fit; either
    // gives nullptr.
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(folder, length) + L"\\dwmapi.dll";
    return ::LoadLibraryW(path.c_str());
}

}  // namespace

HMODULE DwmLibHandle = nullptr;
TDwmGetColorizationParameters DwmGetColorizationParameters = nullptr;
TDwmIsCompositionEnabled DwmIsCompositionEnabled = nullptr;

void LoadEntryPoints()
{
    if (DwmLibHandle) return;
    DwmLibHandle = LoadSystemDwmLibrary();
    // This entry has no name export and is looked up by ordinal.
    DwmGetColorizationParameters = LibraryEntry<TDwmGetColorizationParameters>(DwmLibHandle, MAKEINTRESOURCEA(127));
    DwmIsCompositionEnabled = LibraryEntry<TDwmIsCompositionEnabled>(DwmLibHandle, "DwmIsCompositionEnabled");
}

}  // namespace DwmApiEx
