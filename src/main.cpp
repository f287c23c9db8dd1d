#include <windows.h>

#include "app/BrimloPeakMeter.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return RunProgram(); }
