#pragma once
// Reading a skin's description file "Skin.xml" into the skin options.
#include "meter/uOSDOptionsObject.h"

#include <cstddef>
#include <cstdint>
#include <string>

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

// The reading of LoadParamsFromXMLPro for a description parsed already: Options are reset, then
// read from Root in the mode given.
void ReadSkinDescription(const XmlElement& Root, TOSDImagesOptions& Options, std::uint8_t Mode);

// The full reader of the companion's displays: walks Node and its descendants
// in document order and sets every field a description can give, in the
// legacy keys and in the element form under "OSD". Digit positions for the
// sizes 20, 24 and 32 are read only into a TOSDImagesOptionsEx. The caller
// resets the options first; the reader only sets fields and adds items.
// Each of the lists Text, MeterEffects and Layers keeps at most
// MaxSkinListItems items; further elements are ignored with one log line.
void LoadOSDParamsFromNode(const XmlElement* Node, TOSDImagesOptions& Options);
inline constexpr std::size_t MaxSkinListItems = 256;

// The meter's reader: walks Node and its descendants in document order and
// sets the information strings and the peak meter's values.
void LoadAudioMeterParamsFromNode(const XmlElement* Node, TOSDImagesOptions& Options);
