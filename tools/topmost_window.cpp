// Another program's window for the keep-on-top tests: a plain window of a
// process of its own, shown over the given rectangle and activated.
//
//   topmost_window front|later <x> <y> <width> <height>
//
// "front": created topmost, then activated. "later": created as an ordinary
// window and activated; a posted TopmostWindowMakeTopmost (WM_APP + 1) makes it
// topmost without activating it, so the focus does not change. Its class is
// "BrimloTestTopmostWindow"; it ends when the window is closed.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

constexpr wchar_t ClassName[] = L"BrimloTestTopmostWindow";
constexpr UINT TopmostWindowMakeTopmost = WM_APP + 1;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case TopmostWindowMakeTopmost:
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 6 || (std::wcscmp(argv[1], L"front") != 0 && std::wcscmp(argv[1], L"later") != 0)) {
        std::fwprintf(stderr, L"usage: topmost_window front|later <x> <y> <width> <height>\n");
        return 2;
    }
    const bool front = std::wcscmp(argv[1], L"front") == 0;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = ClassName;
    if (!RegisterClassW(&windowClass)) return 1;
    const HWND window = CreateWindowExW(front ? WS_EX_TOPMOST : 0, ClassName, L"Another program", WS_POPUP | WS_VISIBLE,
                                        _wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]), nullptr,
                                        nullptr, windowClass.hInstance, nullptr);
    if (!window) return 1;
    SetForegroundWindow(window);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
