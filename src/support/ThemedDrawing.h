#pragma once
// Owner-draw helpers in the current interface colours of ThemeManager(): they
// sit next to the theme manager, so that the utilities and the colour
// arithmetic need not know it.
#include <windows.h>

#include <cstdint>

#include "base/Handles.h"
#include "support/Colors.h"

// Owner-draw helpers in the current interface colours of ThemeManager().
// Fills and outlines R in the selected colour, keeping the DC's pen width and
// style and its brush style; with lines, adds a border-coloured top and bottom line.
void DrawThemedFrame(HDC dc, const RECT& R, bool withLines);
// Draws item Index of an owner-drawn combo box (nothing for another control);
// state holds ODS_* flags. The item numbered markIndex is drawn in bold.
void DrawThemedComboItem(HWND control, HDC dc, int markIndex, int index, const RECT& R, UINT state);
// A font (the given one, else the DC's, else the system's message font) made bold or
// plain, without italic, underline or strike-out: how list items mark an entry.
GdiObject PlainOrBoldFont(HFONT base, HDC dc, bool bold);
// Lines from c1 towards c2 (c2 itself is not drawn). Direction 0: columns left
// to right; 1: rows top to bottom; 2: diagonals from the top-left corner.
void DrawGradient(HDC dc, const RECT& R, TColor c1, TColor c2, std::uint8_t direction);
