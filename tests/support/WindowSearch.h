#pragma once
// Finding a top-level window (hidden ones too): by exact class name and a part of its caption, or
// by any test of the caller's. Shared by the tests and the test kit.
#include <windows.h>

#include <functional>
#include <string>

namespace testing_support {

// The first top-level window, in the system's order, that the test accepts.
inline HWND FindTopLevelWindowWhere(const std::function<bool(HWND)>& accept)
{
    struct Query {
        const std::function<bool(HWND)>& accept;
        HWND found;
    } query{accept, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* q = reinterpret_cast<Query*>(param);
            if (!q->accept(window)) return TRUE;
            q->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&query));
    return query.found;
}

inline std::wstring WindowClassName(HWND window)
{
    wchar_t windowClass[256] = {};
    GetClassNameW(window, windowClass, 256);
    return windowClass;
}

inline HWND FindTopLevelWindow(const std::wstring& className, const std::wstring& captionPart)
{
    return FindTopLevelWindowWhere([&](HWND window) {
        wchar_t caption[256] = {};
        GetWindowTextW(window, caption, 256);
        return WindowClassName(window) == className && std::wstring(caption).find(captionPart) != std::wstring::npos;
    });
}

}  // namespace testing_support
