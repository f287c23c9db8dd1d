#pragma once
// Reading a skin's description file "Skin.xml" into the skin options.
#include "meter/uOSDOptionsObject.h"

#include <cstdint>
#include <string>
#include <string_view>

class XmlElement;

// Reading modes of LoadParamsFromXMLPro.
inline constexpr std::uint8_t SkinReadFull = 0;   // every key of the companion's displays
inline constexpr std::uint8_t SkinReadMeter = 1;  // the peak meter's keys only

// Reads the description FileName into Options once: while Loaded is true it
// answers true and reads nothing. A missing file answers false (logged only
// in debug mode); a file that cannot be read or parsed answers false, is
// logged, and leaves Options as they were. Loaded ends true only after a
// complete read. In debug mode a read failure is passed on after logging.
bool LoadParamsFromXMLPro(const std::wstring& FileName, TOSDImagesOptions& Options, bool& Loaded,
                          std::uint8_t Mode);

// The meter's reader: walks Node and its descendants in document order and
// sets the information strings and the peak meter's values.
void LoadAudioMeterParamsFromNode(const XmlElement* Node, TOSDImagesOptions& Options);

// A description's whole number: optional leading spaces, an optional sign,
// then decimal digits, or hexadecimal digits after "$", "x" or "0x". Anything
// else, an empty text or a value beyond 64 bits included, gives -1.
std::int64_t SkinWholeNumber(std::wstring_view text) noexcept;
// The low 32 bits of SkinWholeNumber, as fields keep it.
std::int32_t SkinWholeNumber32(std::wstring_view text) noexcept;
// True for a whole number equal to 1 or the exact text "true".
bool SkinFlag(std::wstring_view text) noexcept;
