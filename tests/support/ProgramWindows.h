#pragma once
// The running program's windows as the companion and a user find them (the main form, the
// meter, a message box of its process), and a stand-in for the companion's own main window,
// which the program tells when it quits. For the tests that start the real program.
#include <windows.h>

#include <string>
#include <vector>

#include "base/Handles.h"
#include "support/WindowSearch.h"

namespace testing_support {

inline constexpr wchar_t MeterWindowClass[] = L"BrimloOSDWindow8A959E34B66841F0A99539717BEA4817";

// The main form's window: class "TFmMainKs", "Brimlo" in its caption (hidden until the settings show).
inline HWND MainFormWindow() { return FindTopLevelWindow(L"TFmMainKs", L"Brimlo"); }
inline HWND MeterWindow() { return FindWindowW(MeterWindowClass, L"Brimlo OSD Window"); }

// A top-level window of that process and class (hidden ones too); none when it has none.
inline HWND TopLevelWindowOf(DWORD processId, const std::wstring& className)
{
    return FindTopLevelWindowWhere([&](HWND window) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        return owner == processId && WindowClassName(window) == className;
    });
}

// A message box (or any dialog) of that process.
inline HWND DialogOfProcess(DWORD processId) { return TopLevelWindowOf(processId, L"#32770"); }

// The message of a message box; empty until the box has its text (it is found before that).
inline std::wstring MessageText(HWND box)
{
    for (HWND child = nullptr; (child = FindWindowExW(box, child, L"Static", nullptr)) != nullptr;) {
        wchar_t text[512] = {};
        if (GetWindowTextW(child, text, 512) > 0) return text;
    }
    return {};
}

// The companion's main window: class "TFmMain", "Brimlo" in its caption; keeps the commands it
// gets while the thread that made it pumps its messages.
class Companion {
public:
    Companion()
    {
        Received().clear();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message != WM_COMMAND) return DefWindowProcW(window, message, wParam, lParam);
            Received().push_back(wParam);
            return 0;
        };
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TFmMain";
        RegisterClassW(&windowClass);
        window_.reset(CreateWindowExW(0, L"TFmMain", L"Brimlo Volume Control", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                      nullptr, windowClass.hInstance, nullptr));
    }
    std::vector<WPARAM> Commands() const { return Received(); }

private:
    static std::vector<WPARAM>& Received()
    {
        static std::vector<WPARAM> commands;
        return commands;
    }
    WindowHandle window_;
};

}  // namespace testing_support
