#pragma once
// Per-monitor DPI support. The user32 functions that only Windows 10 has are looked up by name
// at start-up (InitXTools), so that the program still starts where they are missing.
#include <windows.h>

// Loads user32 and looks the DPI entry points up; the library is kept for the process's life.
// Called once by the start-up code; later calls do nothing.
void InitXTools();

// True when the window runs per-monitor DPI aware version 2. False for window 0 without
// calling any user32 DPI function.
bool IsPerMonitorDpiAware(HWND window);
// A system metric at the DPI of the window's monitor when the window is per-monitor aware.
int GetSystemMetricsForWindow(int index, HWND window);
// The DPI a window is drawn at: its own where the system knows it, else the screen's.
int WindowDpi(HWND window);

// Whether the DPI functions were found (for tests and diagnostics).
bool XToolsHasDpiFunctions();
