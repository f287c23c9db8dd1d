#pragma once
// The main form's meter object for tests that drive the form: made holding a skin's pictures,
// its thread never started. Kept apart because the meter's and the form layer's headers do
// not go into one file.
#include <windows.h>

#include <string>

namespace testing_support {

// Makes AudioMeterOSD with the skin of that folder loaded; answers the meter's size.
SIZE CreateMeterObject(const std::wstring& skinFolder);
void FreeMeterObject();

}  // namespace testing_support
