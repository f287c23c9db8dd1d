#include "ui/ControlLibraries.h"

#include "base/Win32Helpers.h"

namespace ControlLibraries {
namespace {

// A library of the system, from the system folder or (comctl32) the side-by-side store that the
// activation context names. Where the system lacks the search flag (Vista and 7 without their
// loader update) the name is searched for as the loader searches for an import.
HMODULE LoadSystemLibrary(const wchar_t* name)
{
    if (const HMODULE library = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return library;
    if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
    return LoadLibraryW(name);
}

// What a call answers when its entry point is missing.
const HRESULT kMissingEntry = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);

// Looked up once, on first use, by whichever thread comes first; the libraries stay loaded for
// the life of the process. Each entry is kept under the system's name, with the system's type.
#define LIBRARY_ENTRY(name) decltype(&::name) name = LibraryEntry<decltype(&::name)>(library, #name)

struct TCommonControls {
    HMODULE library = LoadSystemLibrary(L"comctl32.dll");
    LIBRARY_ENTRY(InitCommonControlsEx);
    LIBRARY_ENTRY(SetWindowSubclass);
    LIBRARY_ENTRY(RemoveWindowSubclass);
    LIBRARY_ENTRY(DefSubclassProc);
    LIBRARY_ENTRY(ImageList_Create);
    LIBRARY_ENTRY(ImageList_Add);
    LIBRARY_ENTRY(ImageList_Destroy);
};

struct TThemes {
    HMODULE library = LoadSystemLibrary(L"uxtheme.dll");
    LIBRARY_ENTRY(OpenThemeData);
    LIBRARY_ENTRY(CloseThemeData);
    LIBRARY_ENTRY(DrawThemeBackground);
    LIBRARY_ENTRY(GetThemePartSize);
};

#undef LIBRARY_ENTRY

const TCommonControls& CommonControls()
{
    static const TCommonControls entries;
    return entries;
}

const TThemes& Themes()
{
    static const TThemes entries;
    return entries;
}

}  // namespace

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls)
{
    const auto entry = CommonControls().InitCommonControlsEx;
    return entry ? entry(controls) : FALSE;
}

BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data)
{
    const auto entry = CommonControls().SetWindowSubclass;
    return entry ? entry(window, proc, id, data) : FALSE;
}

BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id)
{
    const auto entry = CommonControls().RemoveWindowSubclass;
    return entry ? entry(window, proc, id) : FALSE;
}

LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto entry = CommonControls().DefSubclassProc;
    return entry ? entry(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow)
{
    const auto entry = CommonControls().ImageList_Create;
    return entry ? entry(cx, cy, flags, initial, grow) : nullptr;
}

int ImageList_Add(HIMAGELIST images, HBITMAP image, HBITMAP mask)
{
    const auto entry = CommonControls().ImageList_Add;
    return entry ? entry(images, image, mask) : -1;
}

BOOL ImageList_Destroy(HIMAGELIST images)
{
    const auto entry = CommonControls().ImageList_Destroy;
    return entry ? entry(images) : FALSE;
}

HTHEME OpenThemeData(HWND window, LPCWSTR classList)
{
    const auto entry = Themes().OpenThemeData;
    return entry ? entry(window, classList) : nullptr;
}

HRESULT CloseThemeData(HTHEME theme)
{
    const auto entry = Themes().CloseThemeData;
    return entry ? entry(theme) : kMissingEntry;
}

HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, LPCRECT rect, LPCRECT clip)
{
    const auto entry = Themes().DrawThemeBackground;
    return entry ? entry(theme, dc, part, state, rect, clip) : kMissingEntry;
}

HRESULT GetThemePartSize(HTHEME theme, HDC dc, int part, int state, RECT* rect, THEMESIZE size, SIZE* result)
{
    const auto entry = Themes().GetThemePartSize;
    return entry ? entry(theme, dc, part, state, rect, size, result) : kMissingEntry;
}

HMODULE CommonControlsLibrary()
{
    return CommonControls().library;
}

}  // namespace ControlLibraries
