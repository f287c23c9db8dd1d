/*
 * Defines the modifier-key names that the header declares, in a fixed order.
 */
#include "support/uConstants.h"

std::array<std::wstring, 4> ModifierNames = {L"Alt", L"Ctrl", L"Shift", L"Win"};
