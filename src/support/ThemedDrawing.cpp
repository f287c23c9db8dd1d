/*
 * Draws owner-drawn frames, combo box items and gradients in the colours that ThemeManager()
 * reports. Each pen, brush and font is made as a GdiObject for one drawing step. PenLikeCurrent
 * and BrushLikeCurrent read the object selected in the DC and build one of the same style in the
 * new colour, so a caller's pen width or brush hatch survives the recolouring. Each SelectedObject
 * is declared after the object it selects, so it is destroyed first.
 */
#include "support/ThemedDrawing.h"

#include <string>

#include "base/Handles.h"
#include "base/Rounding.h"
#include "base/Win32Helpers.h"
#include "support/uThemeManager.h"

namespace {

// A pen of the given colour with the width and style of the pen selected in dc.
GdiObject PenLikeCurrent(HDC dc, TColor colour)
{
    // These defaults, a one-pixel solid line, stand when the current pen cannot be read.
    int style = PS_SOLID;
    int width = 1;
    HGDIOBJ current = ::GetCurrentObject(dc, OBJ_PEN);
    // A pen made by ExtCreatePen reports OBJ_EXTPEN and describes itself in an EXTLOGPEN, so each
    // kind is read in its own structure.
    if (::GetObjectType(current) == OBJ_PEN) {
        LOGPEN pen{};
        // The size check rejects a partial read, and the defaults then stay.
        if (::GetObjectW(current, sizeof pen, &pen) == sizeof pen) {
            style = static_cast<int>(pen.lopnStyle);
            // GDI uses only the x member of lopnWidth as the width.
            width = pen.lopnWidth.x;
        }
    } else if (::GetObjectType(current) == OBJ_EXTPEN) {
        EXTLOGPEN pen{};
        // An EXTLOGPEN may carry a style array of variable length, so any successful read counts
        // rather than an exact size.
        if (::GetObjectW(current, sizeof pen, &pen) > 0) {
            // The mask keeps only the line style and drops the end-cap, join and pen-type bits.
            style = static_cast<int>(pen.elpPenStyle & PS_STYLE_MASK);
            width = static_cast<int>(pen.elpWidth);
        }
    }
    // Only the style, the width and the new colour go into the new pen; a geometric pen's caps and
    // joins are not carried over.
    return GdiObject(::CreatePen(style, width, ToColorRef(colour)));
}

// A brush of the given colour in the style of the DC's brush: hollow stays
// hollow, a hatch keeps its pattern, anything else is solid.
GdiObject BrushLikeCurrent(HDC dc, TColor colour)
{
    LOGBRUSH current{};
    if (::GetObjectW(::GetCurrentObject(dc, OBJ_BRUSH), sizeof current, &current) == sizeof current) {
        // A hollow brush paints nothing, so it is recreated as it is and the colour goes unused.
        if (current.lbStyle == BS_HOLLOW) return GdiObject(::CreateBrushIndirect(&current));
        if (current.lbStyle == BS_HATCHED)
            return GdiObject(::CreateHatchBrush(static_cast<int>(current.lbHatch), ToColorRef(colour)));
    }
    // The solid brush also covers a brush that cannot be read and pattern brushes.
    return GdiObject(::CreateSolidBrush(ToColorRef(colour)));
}

void DrawLine(HDC dc, int x1, int y1, int x2, int y2)
{
    ::MoveToEx(dc, x1, y1, nullptr);
    ::LineTo(dc, x2, y2);
}

bool IsComboBox(HWND control)
{
    wchar_t className[64]{};
    // RealGetWindowClassW reports the base class, so a superclassed combo box also passes. A null
    // window or a failed query counts as no combo box.
    if (!control || ::RealGetWindowClassW(control, className, 64) == 0) return false;
    return SameTextIgnoringCase(className, L"ComboBox");
}

std::wstring ComboItemText(HWND combo, int index)
{
    const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // CB_ERR means an invalid index, and an empty item needs no second call; both give empty text.
    if (length == CB_ERR || length <= 0) return {};
    // The extra character holds the terminating zero that CB_GETLBTEXT writes.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied = ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                          reinterpret_cast<LPARAM>(text.data()));
    // The string is cut to the characters copied, which drops the terminator slot; a failed copy
    // leaves it empty.
    text.resize(copied == CB_ERR ? 0 : static_cast<std::size_t>(copied));
    return text;
}

// The combo box's font (or the DC's) made bold or plain: no italic, underline
// or strike-out either way.
GdiObject ItemFont(HWND combo, HDC dc, bool bold)
{
    // WM_GETFONT answers null for a control that uses the system font, and PlainOrBoldFont then
    // falls back to the DC's font.
    return PlainOrBoldFont(reinterpret_cast<HFONT>(::SendMessageW(combo, WM_GETFONT, 0, 0)), dc, bold);
}

}  // namespace

GdiObject PlainOrBoldFont(HFONT base, HDC dc, bool bold)
{
    HGDIOBJ source = base ? static_cast<HGDIOBJ>(base) : ::GetCurrentObject(dc, OBJ_FONT);
    LOGFONTW font{};
    // When neither font can be read, the message font from the non-client metrics is used.
    if (!source || ::GetObjectW(source, sizeof font, &font) == 0) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        font = metrics.lfMessageFont;
    }
    // Only the weight and the three decorations change; the face, height and character set stay
    // the source's.
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfItalic = FALSE;
    font.lfUnderline = FALSE;
    font.lfStrikeOut = FALSE;
    return GdiObject(::CreateFontIndirectW(&font));
}

void DrawThemedFrame(HDC dc, const RECT& R, bool withLines)
{
    // The inner scope ends the fill pen and brush before the border pen is made and selected.
    const TColor selected = ThemeManager().SelectedColor();
    {
        GdiObject pen = PenLikeCurrent(dc, selected);
        GdiObject brush = BrushLikeCurrent(dc, selected);
        SelectedObject usePen(dc, pen.get());
        SelectedObject useBrush(dc, brush.get());
        ::Rectangle(dc, R.left, R.top, R.right, R.bottom);
    }
    if (!withLines) return;
    GdiObject border = PenLikeCurrent(dc, ThemeManager().BorderColor());
    SelectedObject useBorder(dc, border.get());
    DrawLine(dc, R.left, R.top, R.right, R.top);
    // R.bottom is exclusive, so the bottom line sits one pixel up. LineTo leaves out its end
    // point, so both lines stop before R.right.
    DrawLine(dc, R.left, R.bottom - 1, R.right, R.bottom - 1);
}

void DrawThemedComboItem(HWND control, HDC dc, int markIndex, int index, const RECT& R, UINT state)
{
    if (!IsComboBox(control)) return;
    TThemeManager& theme = ThemeManager();
    const bool selected = (state & ODS_SELECTED) != 0;
    // A selected item uses the selected pair of colours for both its fill and its text.
    const TColor back = selected ? theme.SelectedColor() : theme.BackgroundColor();
    TColor text = selected ? theme.SelectedFontColor() : theme.FontColor();

    GdiObject brush(::CreateSolidBrush(ToColorRef(back)));
    ::FillRect(dc, &R, static_cast<HBRUSH>(brush.get()));

    GdiObject font = ItemFont(control, dc, index == markIndex);
    // A disabled control draws its text in the system grey, even for a selected item.
    if (!::IsWindowEnabled(control)) text = static_cast<TColor>(::GetSysColor(COLOR_GRAYTEXT));
    {
        SelectedObject useFont(dc, font.get());
        const COLORREF oldText = ::SetTextColor(dc, ToColorRef(text));
        // TRANSPARENT keeps the text from painting its own background over the theme fill.
        const int oldMode = ::SetBkMode(dc, TRANSPARENT);
        // The caption is drawn two pixels in from the left edge and is not clipped to R.
        const std::wstring caption = ComboItemText(control, index);
        ::TextOutW(dc, R.left + 2, R.top, caption.c_str(), static_cast<int>(caption.size()));
        ::SetBkMode(dc, oldMode);
        ::SetTextColor(dc, oldText);
    }
    // The focus rectangle is drawn last, over the text.
    if (state & ODS_FOCUS) ::DrawFocusRect(dc, &R);
}

void DrawGradient(HDC dc, const RECT& R, TColor c1, TColor c2, std::uint8_t direction)
{
    const int width = R.right - R.left;
    const int height = R.bottom - R.top;
    // For example, a 100×20 rectangle gives 100 columns, 20 rows or 120 diagonals.
    const int lines = direction == 0 ? width : direction == 1 ? height : height + width;
    // An empty or inverted rectangle draws nothing.
    if (lines <= 0) return;

    double value[3];
    double step[3];
    for (int channel = 0; channel < 3; ++channel) {
        // Shifts of 0, 8 and 16 select the three channels in turn.
        const int from = static_cast<int>(ColorChannel(c1, channel * 8));
        const int to = static_cast<int>(ColorChannel(c2, channel * 8));
        value[channel] = from;
        // For example, a channel going from 0 to 255 over 100 lines steps by 2.55. The last line
        // gets 99 × 2.55 = 252.45, which rounds to 252, so c2 itself is never reached.
        step[channel] = static_cast<double>(to - from) / lines;
    }
    for (int i = 0; i < lines; ++i) {
        const TColor colour = RGBColor(static_cast<std::uint32_t>(RoundHalfEven64(value[0])),
                                           static_cast<std::uint32_t>(RoundHalfEven64(value[1])),
                                           static_cast<std::uint32_t>(RoundHalfEven64(value[2])));
        // Each line gets a pen of its own, freed at the end of its iteration.
        GdiObject pen = PenLikeCurrent(dc, colour);
        SelectedObject usePen(dc, pen.get());
        if (direction == 0)
            DrawLine(dc, R.left + i, R.top, R.left + i, R.bottom);
        else if (direction == 1)
            DrawLine(dc, R.left, R.top + i, R.right, R.top + i);
        else
            DrawLine(dc, R.left + i, R.top, R.left, R.top + i);
        for (int channel = 0; channel < 3; ++channel) value[channel] += step[channel];
    }
}
