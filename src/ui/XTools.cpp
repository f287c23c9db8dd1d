/*
 * Keeps the user32 DPI entry points, found at run time, in one file-wide table that InitXTools
 * fills once. Before that call, or when a function is missing, the queries fall back to the
 * system-wide metrics and the screen DPI. IsPerMonitorDpiAware decides whether
 * GetSystemMetricsForWindow scales the metric to the window, while WindowDpi needs only
 * GetDpiForWindow.
 */
#include "ui/XTools.h"

#include "base/Win32Helpers.h"

namespace {

using GetWindowDpiAwarenessContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
using AreDpiAwarenessContextsEqualFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

// Any function that user32 does not export keeps a null pointer here.
struct TDpiEntryPoints {
    bool initialised = false;
    HMODULE user32 = nullptr;  // never freed
    GetWindowDpiAwarenessContextFn GetWindowDpiAwarenessContext = nullptr;
    AreDpiAwarenessContextsEqualFn AreDpiAwarenessContextsEqual = nullptr;
    GetSystemMetricsForDpiFn GetSystemMetricsForDpi = nullptr;
    GetDpiForWindowFn GetDpiForWindow = nullptr;
};

TDpiEntryPoints entry;

}  // namespace

void InitXTools()
{
    if (entry.initialised) return;
    // The flag is set before loading, so a failed LoadLibraryW is not retried on later calls.
    entry.initialised = true;
    entry.user32 = LoadLibraryW(L"user32.dll");
    // Without user32 every pointer stays null, and each caller takes its fallback.
    if (!entry.user32) return;
    entry.GetWindowDpiAwarenessContext =
        LibraryEntry<GetWindowDpiAwarenessContextFn>(entry.user32, "GetWindowDpiAwarenessContext");
    entry.AreDpiAwarenessContextsEqual =
        LibraryEntry<AreDpiAwarenessContextsEqualFn>(entry.user32, "AreDpiAwarenessContextsEqual");
    entry.GetSystemMetricsForDpi = LibraryEntry<GetSystemMetricsForDpiFn>(entry.user32, "GetSystemMetricsForDpi");
    entry.GetDpiForWindow = LibraryEntry<GetDpiForWindowFn>(entry.user32, "GetDpiForWindow");
}

bool XToolsHasDpiFunctions()
{
    return entry.GetWindowDpiAwarenessContext && entry.AreDpiAwarenessContextsEqual &&
           entry.GetSystemMetricsForDpi && entry.GetDpiForWindow;
}

bool IsPerMonitorDpiAware(HWND window)
{
    if (!window) return false;
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) return false;
#pragma GCC diagnostic pop
    const bool candidate = version.dwMajorVersion >= 10 && version.dwBuildNumber >= 14393;
    // The version gate and both pointers must all pass, so a missing function gives false instead
    // of a call through null.
    if (!candidate || !entry.GetWindowDpiAwarenessContext || !entry.AreDpiAwarenessContextsEqual) return false;
    return entry.AreDpiAwarenessContextsEqual(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2,
                                              entry.GetWindowDpiAwarenessContext(window)) != FALSE;
}

int GetSystemMetricsForWindow(int index, HWND window)
{
    // The two other pointers are checked here too, because IsPerMonitorDpiAware tests only its own
    // two. An aware window gets the metric at its monitor's DPI, and any other window gets the
    // system-wide value.
    if (IsPerMonitorDpiAware(window) && entry.GetSystemMetricsForDpi && entry.GetDpiForWindow)
        return entry.GetSystemMetricsForDpi(index, entry.GetDpiForWindow(window));
    return GetSystemMetrics(index);
}

int WindowDpi(HWND window)
{
    // When GetDpiForWindow returns zero, the code falls through to the screen's DPI.
    if (window && entry.GetDpiForWindow)
        if (const UINT dpi = entry.GetDpiForWindow(window)) return static_cast<int>(dpi);
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Returns 96 when the screen DC reports no positive value, for example when GetDC gave no DC.
    return dpi > 0 ? dpi : 96;
}
