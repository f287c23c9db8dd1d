#pragma once
// The sending side of the window-message commands: a second start hands itself over to the
// running instance, and the meter tells the companion when it quits. A receiver is the first
// top-level window whose class name matches (ignoring ASCII case) and whose caption holds "Brimlo".
#include <windows.h>

#include <string>

constexpr int cmdSecondInstanceStarted = 1125;
constexpr int cmdQuit = 1131;

std::wstring GetWindowClassName(HWND Wnd);  // at most 99 characters
std::wstring GetWindowCaption(HWND Wnd);    // at most 99 characters

BOOL CALLBACK FindRunningInstanceProc(HWND Wnd, LPARAM Command);
BOOL CALLBACK FindCompanionProc(HWND Wnd, LPARAM Command);

void PostCommandToRunningInstance(int Command);
BOOL PostCommandToCompanion(int Command);
