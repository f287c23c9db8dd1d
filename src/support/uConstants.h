#pragma once
// Text tables shared with the companion application.
#include <array>
#include <string>

extern std::array<std::wstring, 4> ModifierNames;  // "Alt", "Ctrl", "Shift", "Win"
