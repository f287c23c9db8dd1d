#pragma once
// Small helpers over Win32 that the whole program shares.
//
// Kernel entry points newer than Windows XP x64 are looked up at run time
// here and nowhere else: a static import that the system lacks stops the
// loader before the program's first line, and the program must still start
// on an old system to say that it will not run there.
#include <windows.h>

#include <string>
#include <string_view>

// Ordinal comparison without regard to case, as the system folds letters.
bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b);

// Milliseconds since the system started, without the 49-day wrap where the
// system can tell.
ULONGLONG TickCount64();

// The full path of an open file or folder with every link resolved, in its
// plain form (no "\\?\" prefix); empty when the system cannot tell.
std::wstring FinalPathOf(HANDLE file);
