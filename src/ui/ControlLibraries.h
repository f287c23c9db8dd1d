#pragma once
// The entry points of the common controls (comctl32) and of visual styles (uxtheme) that the
// window layer calls, looked up at run time on first use.
//
// A program that imports either library has the loader bring it in before the program's first
// line, and with it the display driver and the theme: time spent before the meter can be on
// screen, for controls that only the settings window shows. Looked up here, they load when a
// control first needs them.
//
// comctl32 is asked for by name, so that the process's activation context (the manifest's
// dependency on the version 6 controls) redirects the load to the side-by-side store as it did
// the import; otherwise both come from the system folder, never from the program's folder.
// Each function has the system's signature and, where the library or the entry is missing,
// answers what the system answers for a failure (FALSE, nullptr, -1, a failing HRESULT);
// DefSubclassProc then hands the message to DefWindowProcW. Any thread may make the first call.
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

namespace ControlLibraries {

// ---- comctl32
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);
BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data);
BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id);
LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
int ImageList_Add(HIMAGELIST images, HBITMAP image, HBITMAP mask);
BOOL ImageList_Destroy(HIMAGELIST images);

// ---- uxtheme
HTHEME OpenThemeData(HWND window, LPCWSTR classList);
HRESULT CloseThemeData(HTHEME theme);
HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, LPCRECT rect, LPCRECT clip);
HRESULT GetThemePartSize(HTHEME theme, HDC dc, int part, int state, RECT* rect, THEMESIZE size, SIZE* result);

// The comctl32 that the calls above use, loading it on the first call; nullptr where it cannot
// be loaded.
HMODULE CommonControlsLibrary();

}  // namespace ControlLibraries
