#include "support/uConstants.h"

std::array<std::wstring, 4> ModifierTexts = {L"Alt + ", L"Ctrl + ", L"Shift + ", L"Win + "};
std::array<std::wstring, 4> ModifierNames = {L"Alt", L"Ctrl", L"Shift", L"Win"};
std::array<std::wstring, 256> TextTable256{};
