#include <windows.h>

#include "app/BrimloPeakMeter.h"
#include "base/Win32Helpers.h"

// The toolchain's thread library imports GetTickCount64, which Windows XP x64 lacks, and the
// loader would refuse the program there before it could say why it does not run. The program
// fills that import slot itself with an entry that looks the function up at run time.
extern "C" {
static ULONGLONG WINAPI TickCount64Entry() { return TickCount64(); }
ULONGLONG(WINAPI* __imp_GetTickCount64)() = TickCount64Entry;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return RunProgram(); }
