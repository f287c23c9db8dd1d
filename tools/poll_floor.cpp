// The floor that `make bench` measures the program against: the least a meter
// can do. Every 40 ms it samples the default output's peaks; when the whole-
// percent levels change it pushes one ready-made frame of the meter's size to
// a layered window. Nothing is composed, and with still levels it only polls.
// It runs until its window is closed.
//
//   poll_floor <width> <height>
#include <windows.h>

#include <cstdio>
#include <optional>

#include "app/AudioEndpoint.h"
#include "base/ComApartment.h"
#include "base/Handles.h"

namespace {

constexpr UINT_PTR PollTimer = 1;
constexpr UINT PollMs = 40;

struct Floor {
    HWND Window = nullptr;
    SIZE Size{};
    HDC FrameDc = nullptr;
    AudioMeterPtr Meter;
    std::optional<TChannelLevels> Shown;

    void Sample()
    {
        const std::optional<TChannelLevels> levels = Meter ? ReadChannelLevels(*Meter.Get()) : std::nullopt;
        if (!levels || (Shown && Shown->Left == levels->Left && Shown->Right == levels->Right)) return;
        Shown = levels;
        POINT origin{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 230, AC_SRC_ALPHA};
        UpdateLayeredWindow(Window, nullptr, nullptr, &Size, FrameDc, &origin, 0, &blend, ULW_ALPHA);
    }
};

Floor* TheFloor = nullptr;

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == PollTimer && TheFloor) TheFloor->Sample();
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3 || _wtoi(argv[1]) <= 0 || _wtoi(argv[2]) <= 0) {
        std::fwprintf(stderr, L"usage: poll_floor <width> <height>\n");
        return 2;
    }
    const TComApartment com;
    Floor floor;
    floor.Size = SIZE{_wtoi(argv[1]), _wtoi(argv[2])};
    try {
        floor.Meter = GetDefaultAudioMeter();
    } catch (...) {
        std::fwprintf(stderr, L"poll_floor: no device enumerator\n");
        return 1;
    }

    // The ready-made frame: a translucent grey plate, premultiplied.
    void* bits = nullptr;
    const GdiObject frame = CreateArgbSection(nullptr, floor.Size.cx, floor.Size.cy, &bits);
    if (!frame || !bits) return 1;
    auto* pixels = static_cast<DWORD*>(bits);
    for (long i = 0; i < static_cast<long>(floor.Size.cx) * floor.Size.cy; ++i) pixels[i] = 0xC0404040;
    const MemoryDC frameDc(CreateCompatibleDC(nullptr));
    const SelectedObject selected(frameDc.get(), frame.get());
    floor.FrameDc = frameDc.get();

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = FloorProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"BrimloPollFloor";
    RegisterClassW(&windowClass);
    floor.Window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, windowClass.lpszClassName,
                                   L"Poll floor", WS_POPUP, 0, 0, floor.Size.cx, floor.Size.cy, nullptr, nullptr,
                                   windowClass.hInstance, nullptr);
    if (!floor.Window) return 1;
    TheFloor = &floor;
    floor.Sample();
    ShowWindow(floor.Window, SW_SHOWNA);
    SetTimer(floor.Window, PollTimer, PollMs, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    TheFloor = nullptr;
    return 0;
}
