#pragma once
// Desktop Window Manager entry points looked up at run time, once, by the
// program's start-up code. "dwmapi.dll" then stays loaded for the life of the
// process: the theme manager may call the entry points until the very end.
// Until they are looked up (and where the system lacks them) they are nullptr.
// The names live in a namespace of their own: the SDK declares functions of
// the same names.
#include <windows.h>

namespace DwmApiEx {

// Fills the colorization record; its first 32-bit word is the colorization
// colour $AARRGGBB. Callers pass a zeroed buffer larger than the record.
using TDwmGetColorizationParameters = HRESULT(WINAPI*)(void* parameters);
using TDwmIsCompositionEnabled = HRESULT(WINAPI*)(BOOL* enabled);

// Size of the colorization record the call fills: seven 32-bit words.
constexpr unsigned kColorizationRecordSize = 28;

extern HMODULE DwmLibHandle;                                          // nullptr when not loaded
extern TDwmGetColorizationParameters DwmGetColorizationParameters;  // export ordinal 127, or nullptr
extern TDwmIsCompositionEnabled DwmIsCompositionEnabled;            // or nullptr

// Loads the library from the system folder and looks the entry points up; a
// second call changes nothing.
void LoadEntryPoints();

}  // namespace DwmApiEx
