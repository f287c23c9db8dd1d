#pragma once
// The mouse buttons as the class library names them; shared by the form layer and the meter window.
#include <cstdint>

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };
