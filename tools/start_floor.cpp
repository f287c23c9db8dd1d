// The floor of the start-up time that `make bench` measures the program against: the least a
// meter does before it is seen. It creates a layered window of the meter's kind and size,
// pushes one ready-made frame to it and shows it, then waits until the window is closed.
// Nothing is read, decoded or composed.
//
//   start_floor <width> <height>
#include <windows.h>

#include <cwchar>

#include "base/Handles.h"

namespace {

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const SIZE size{argc > 2 ? _wtoi(argv[1]) : 0, argc > 2 ? _wtoi(argv[2]) : 0};
    if (size.cx <= 0 || size.cy <= 0) {
        std::fwprintf(stderr, L"usage: start_floor <width> <height>\n");
        return 2;
    }
    void* bits = nullptr;
    const GdiObject frame = CreateArgbSection(nullptr, size.cx, size.cy, &bits);
    if (!frame || !bits) return 1;
    auto* pixels = static_cast<DWORD*>(bits);
    for (long i = 0; i < static_cast<long>(size.cx) * size.cy; ++i) pixels[i] = 0xC0404040;  // premultiplied grey
    const MemoryDC frameDc(CreateCompatibleDC(nullptr));
    const SelectedObject selected(frameDc.get(), frame.get());

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = FloorProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"BrimloStartFloor";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, windowClass.lpszClassName,
                                       L"Start floor", WS_POPUP, 0, 0, size.cx, size.cy, nullptr, nullptr,
                                       windowClass.hInstance, nullptr);
    if (!window) return 1;
    // The meter's order: its frame pushed, then shown.
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 230, AC_SRC_ALPHA};
    UpdateLayeredWindow(window, nullptr, nullptr, const_cast<SIZE*>(&size), frameDc.get(), &origin, 0, &blend, ULW_ALPHA);
    ShowWindow(window, SW_SHOWNA);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
