#pragma once
// Finding a top-level window by exact class name and a part of its caption (hidden windows too).
// Shared by the tests and the test kit.
#include <windows.h>

#include <string>

namespace testing_support {

inline HWND FindTopLevelWindow(const std::wstring& className, const std::wstring& captionPart)
{
    struct Query {
        const std::wstring& className;
        const std::wstring& captionPart;
        HWND found;
    } query{className, captionPart, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* q = reinterpret_cast<Query*>(param);
            wchar_t windowClass[256] = {};
            wchar_t caption[256] = {};
            GetClassNameW(window, windowClass, 256);
            GetWindowTextW(window, caption, 256);
            if (q->className != windowClass || std::wstring(caption).find(q->captionPart) == std::wstring::npos)
                return TRUE;
            q->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&query));
    return query.found;
}

}  // namespace testing_support
