#pragma once
// Colour values and their arithmetic.
//
// Interface colours are 24-bit values $00BBGGRR (red in the low byte); a
// negative value names a system colour. Drawing colours are ARGB $AARRGGBB.
// Colour arithmetic rounds like MulDiv (halves away from zero); values worked
// out in floating point round halves to the even neighbour. Nothing here reads
// program state: the only outside value is a system colour's current RGB.
#include <windows.h>

#include <cstdint>
#include <string>

using TColor = std::int32_t;
using TARGB = std::uint32_t;

// Resolves a system colour (negative value) to its current RGB value.
TColor ColorToRGB(TColor c);
// The colour as GDI takes it: system colours resolved, the top byte cleared.
COLORREF ToColorRef(TColor c);

std::uint32_t SwapRedBlue(std::uint32_t c);
TARGB ColorToARGB(TColor c);
TARGB SetAlphaPercent(TARGB argb, std::uint8_t percent);
TARGB ColorToARGBPercent(TColor c, std::uint8_t percent);
// "#AARRGGBB" -> ARGB; the alpha goes through a whole percent. Invalid pieces read as 255.
TARGB HexToARGB(const std::wstring& text);
// "AABBGGRR" -> colour value; the first two digits are ignored.
TColor HexABGRToColor(const std::wstring& text);
// One 8-bit channel of a colour value (shift 0 red, 8 green, 16 blue) and the
// colour value of three channels.
constexpr std::uint32_t ColorChannel(TColor c, int shift) { return (static_cast<std::uint32_t>(c) >> shift) & 0xFF; }
TColor RGBColor(std::uint32_t red, std::uint32_t green, std::uint32_t blue);

TColor DarkenColor(TColor c, std::uint8_t percent);
TColor LightenColor(TColor c, std::uint8_t percent);
bool IsLightColor(TColor c);

// Relative luminance of a colour's sRGB value, 0 for black to 1 for white, and the contrast
// ratio of two colours, 1 (the same) to 21 (black and white), as WCAG 2 defines them.
double RelativeLuminance(TColor c);
double ContrastRatio(TColor a, TColor b);
// The ratio at which text reads on its background.
inline constexpr double ReadableContrast = 4.5;
// The text colour when it reaches the ratio on the background; otherwise the first of the
// colours darkened (or lightened, when white contrasts more with the background than black)
// one percent at a time that does.
TColor ReadableTextColor(TColor text, TColor background, double ratio = ReadableContrast);
