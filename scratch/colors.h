// ---------------------------------------------------------------------------
// Colour conversions and owner-draw helpers
//
// Interface colours are 24-bit values $00BBGGRR (red in the low byte); a
// negative value names a system colour. Drawing colours are ARGB $AARRGGBB.
// Colour arithmetic rounds like MulDiv (halves away from zero); values worked
// out in floating point round halves to the even neighbour.
// ---------------------------------------------------------------------------
using TColor = std::int32_t;
using TARGB = std::uint32_t;

// Resolves a system colour (negative value) to its current RGB value.
TColor ColorToRGB(TColor c);

std::uint32_t SwapRedBlue(std::uint32_t c);
TARGB ColorToARGB(TColor c);
TARGB SetAlphaPercent(TARGB argb, std::uint8_t percent);
TARGB ColorToARGBPercent(TColor c, std::uint8_t percent);
// "#AARRGGBB" -> ARGB; the alpha goes through a whole percent. Invalid pieces read as 255.
TARGB HexToARGB(const std::wstring& text);
// "AABBGGRR" -> colour value; the first two digits are ignored.
TColor HexABGRToColor(const std::wstring& text);
TColor DarkenColor(TColor c, std::uint8_t percent);
TColor LightenColor(TColor c, std::uint8_t percent);
bool IsLightColor(TColor c);

// Owner-draw helpers in the current interface colours of ThemeManager().
// Fills and outlines R in the selected colour, keeping the DC's pen width and
// style and its brush style; with lines, adds a border-coloured top and bottom line.
void DrawThemedFrame(HDC dc, const RECT& R, bool withLines);
// Draws item Index of an owner-drawn combo box (nothing for another control);
// state holds ODS_* flags. The item numbered markIndex is drawn in bold.
void DrawThemedComboItem(HWND control, HDC dc, int markIndex, int index, const RECT& R, UINT state);
// Lines from c1 towards c2 (c2 itself is not drawn). Direction 0: columns left
// to right; 1: rows top to bottom; 2: diagonals from the top-left corner.
void DrawGradient(HDC dc, const RECT& R, TColor c1, TColor c2, std::uint8_t direction);
