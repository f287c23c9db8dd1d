/*
 * Walks the top-level windows with EnumWindows and posts a WM_COMMAND to the first one whose class
 * name and caption match. The callback returns FALSE after posting, which ends the walk, so
 * PostCommandToCompanion gets FALSE when a companion was told and nonzero when none matched.
 */
#include "app/WindowCommands.h"

namespace {
constexpr int CaptionBufferLength = 100;

bool SameAsciiText(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are lowered, by adding 32, so "tfmmainks" equals "TFmMainKs" while accented
        // letters must match exactly.
        auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Posts the command to the window when it is the wanted receiver; FALSE ends the enumeration.
BOOL PostIfReceiver(HWND window, const wchar_t* wantedClass, LPARAM command)
{
    if (!SameAsciiText(GetWindowClassName(window), wantedClass)) return TRUE;
    if (GetWindowCaption(window).find(L"Brimlo") == std::wstring::npos) return TRUE;
    PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(static_cast<INT_PTR>(static_cast<int>(command))), 0);
    return FALSE;
}
}  // namespace

std::wstring GetWindowClassName(HWND Wnd)
{
    wchar_t buffer[CaptionBufferLength] = {};
    GetClassNameW(Wnd, buffer, CaptionBufferLength);
    return buffer;
}

std::wstring GetWindowCaption(HWND Wnd)
{
    wchar_t buffer[CaptionBufferLength] = {};
    GetWindowTextW(Wnd, buffer, CaptionBufferLength);
    return buffer;
}

BOOL CALLBACK FindRunningInstanceProc(HWND Wnd, LPARAM Command) { return PostIfReceiver(Wnd, L"TFmMainKs", Command); }

// Equal lengths are required, so a window of class TFmMainKs never passes for TFmMain.
BOOL CALLBACK FindCompanionProc(HWND Wnd, LPARAM Command) { return PostIfReceiver(Wnd, L"TFmMain", Command); }

void PostCommandToRunningInstance(int Command) { EnumWindows(FindRunningInstanceProc, static_cast<LPARAM>(Command)); }

BOOL PostCommandToCompanion(int Command) { return EnumWindows(FindCompanionProc, static_cast<LPARAM>(Command)); }
