// ---------------------------------------------------------------------------
// Colour conversions and owner-draw helpers
// ---------------------------------------------------------------------------
namespace {

// An invalid or missing piece reads as 255, the same value as the digits "FF", so a caller cannot
// tell the two apart.
constexpr std::uint32_t kColourHexInvalid = 255;

// Nearest whole number, halves to the even neighbour (the default rounding
// mode); 0 for NaN and infinities.
long long RoundHalfEven(double x)
{
    // NaN and infinities are caught first because nearbyint would return them unchanged and
    // converting them to long long is undefined.
    if (!std::isfinite(x)) return 0;
    // nearbyint follows the current rounding mode: 2.5 gives 2 and 3.5 gives 4 under the default
    // mode.
    return static_cast<long long>(std::nearbyint(x));
}

// Reads one piece of hexadecimal digits; an empty or invalid piece gives 255.
std::uint32_t HexPieceValue(const std::wstring& text, std::size_t position1, std::size_t length)
{
    // position1 counts from 1, so position1 0 wraps to the largest size_t and reads as invalid.
    const std::size_t start = position1 - 1;
    if (start >= text.size()) return kColourHexInvalid;
    // substr clips at the end of the text, so a piece that runs past it is read with fewer digits:
    // "#AB" read at 3 with length 2 gives "B", which is 11.
    const std::wstring piece = text.substr(start, length);
    std::uint32_t value = 0;
    for (wchar_t ch : piece) {
        const int digit = (ch >= L'0' && ch <= L'9')   ? ch - L'0'
                          : (ch >= L'a' && ch <= L'f') ? ch - L'a' + 10
                          : (ch >= L'A' && ch <= L'F') ? ch - L'A' + 10
                                                       : -1;
        if (digit < 0) return kColourHexInvalid;
        // Each digit shifts the value one hex place; two digits stay within 0..255.
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// With the $00BBGGRR layout, shift 0 gives red, 8 gives green and 16 gives blue.
constexpr std::uint32_t Channel(TColor c, int shift) { return (static_cast<std::uint32_t>(c) >> shift) & 0xFF; }

TColor FromChannels(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    // Each channel is masked to its low byte, so a value of 256 becomes 0.
    return static_cast<TColor>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

template <typename ChannelRule>
TColor MapChannels(TColor c, ChannelRule rule)
{
    // System colours are resolved first, so the rule only ever sees real channel bytes.
    const TColor rgb = ColorToRGB(c);
    return FromChannels(rule(Channel(rgb, 0)), rule(Channel(rgb, 8)), rule(Channel(rgb, 16)));
}

// The top byte is cleared because a COLORREF keeps flags there.
COLORREF ToColorRef(TColor c) { return static_cast<COLORREF>(ColorToRGB(c)) & 0x00FFFFFF; }

// A pen of the given colour with the width and style of the pen selected in dc.
GdiObject PenLikeCurrent(HDC dc, TColor colour)
{
    // These defaults stay in use when the selected object is neither kind of pen or cannot be
    // read.
    int style = PS_SOLID;
    int width = 1;
    HGDIOBJ current = ::GetCurrentObject(dc, OBJ_PEN);
    if (::GetObjectType(current) == OBJ_PEN) {
        LOGPEN pen{};
        // A LOGPEN only counts as read when every byte was filled.
        if (::GetObjectW(current, sizeof pen, &pen) == sizeof pen) {
            style = static_cast<int>(pen.lopnStyle);
            width = pen.lopnWidth.x;
        }
    } else if (::GetObjectType(current) == OBJ_EXTPEN) {
        EXTLOGPEN pen{};
        // Any non-zero byte count is taken as success here.
        if (::GetObjectW(current, sizeof pen, &pen) > 0) {
            // Only the line style is kept; the other bits in elpPenStyle are dropped before the
            // value goes to CreatePen.
            style = static_cast<int>(pen.elpPenStyle & PS_STYLE_MASK);
            width = static_cast<int>(pen.elpWidth);
        }
    }
    return GdiObject(::CreatePen(style, width, ToColorRef(colour)));
}

// A brush of the given colour, hollow when the DC's brush is hollow.
GdiObject BrushLikeCurrent(HDC dc, TColor colour)
{
    LOGBRUSH current{};
    // Only a hollow brush is copied; a hatched or patterned brush is replaced by a solid one.
    if (::GetObjectW(::GetCurrentObject(dc, OBJ_BRUSH), sizeof current, &current) == sizeof current &&
        current.lbStyle == BS_HOLLOW)
        return GdiObject(::CreateBrushIndirect(&current));
    return GdiObject(::CreateSolidBrush(ToColorRef(colour)));
}

// LineTo leaves out its end point, so a line drawn to R.right stops one pixel short of it.
void DrawLine(HDC dc, int x1, int y1, int x2, int y2)
{
    ::MoveToEx(dc, x1, y1, nullptr);
    ::LineTo(dc, x2, y2);
}

bool IsComboBox(HWND control)
{
    wchar_t className[64]{};
    // RealGetWindowClassW reports the base class, so a superclassed combo box still matches.
    if (!control || ::RealGetWindowClassW(control, className, 64) == 0) return false;
    // TRUE makes the comparison case-insensitive.
    return ::CompareStringOrdinal(className, -1, L"ComboBox", -1, TRUE) == CSTR_EQUAL;
}

std::wstring ComboItemText(HWND combo, int index)
{
    // The length excludes the terminator, hence the +1 below. Index -1, as in an empty combo's
    // edit area, returns CB_ERR and gives an empty caption.
    const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR || length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied = ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                          reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied == CB_ERR ? 0 : static_cast<std::size_t>(copied));
    return text;
}

// The combo box's font (or the DC's) made bold or plain.
GdiObject ItemFont(HWND combo, HDC dc, bool bold)
{
    // WM_GETFONT returns null when the control uses the system font; the DC's font and then the
    // message font serve as fallbacks.
    HGDIOBJ base = reinterpret_cast<HGDIOBJ>(::SendMessageW(combo, WM_GETFONT, 0, 0));
    if (!base) base = ::GetCurrentObject(dc, OBJ_FONT);
    LOGFONTW font{};
    if (!base || ::GetObjectW(base, sizeof font, &font) == 0) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        font = metrics.lfMessageFont;
    }
    // Only the weight changes; every other font attribute is kept.
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    return GdiObject(::CreateFontIndirectW(&font));
}

}  // namespace

TColor ColorToRGB(TColor c)
{
    // A negative value keeps the system colour index in its low byte, so 0x80000005 asks
    // GetSysColor for index 5.
    if (c < 0) return static_cast<TColor>(::GetSysColor(static_cast<int>(c & 0xFF)));
    return c;
}

std::uint32_t SwapRedBlue(std::uint32_t c)
{
    // Bytes 0 and 2 trade places: 0x00112233 becomes 0x00332211.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

TARGB ColorToARGB(TColor c)
{
    return 0xFF000000u | SwapRedBlue(static_cast<std::uint32_t>(c));
}

TARGB SetAlphaPercent(TARGB argb, std::uint8_t percent)
{
    // A percentage maps onto 0..255, so 100 gives 255 and 20 gives 51.
    const auto alpha = static_cast<std::uint32_t>(RoundHalfEven(percent * 2.55)) & 0xFF;
    return (argb & 0x00FFFFFF) | (alpha << 24);
}

TARGB ColorToARGBPercent(TColor c, std::uint8_t percent)
{
    return SetAlphaPercent(ColorToARGB(c), percent);
}

TARGB HexToARGB(const std::wstring& text)
{
    // Positions count from 1 and the first character is skipped. In "#FF336699", alpha is FF, red
    // 33, green 66 and blue 99, giving 0xFF336699.
    const std::uint32_t red = HexPieceValue(text, 4, 2);
    const std::uint32_t green = HexPieceValue(text, 6, 2);
    const std::uint32_t blue = HexPieceValue(text, 8, 2);
    const std::uint32_t alpha = HexPieceValue(text, 2, 2);
    // Alpha is rounded to a whole percent, so most alpha values do not come back exactly.
    const auto percent = static_cast<std::uint8_t>(RoundHalfEven(alpha / 255.0 * 100));
    return ColorToARGBPercent(FromChannels(red, green, blue), percent);
}

TColor HexABGRToColor(const std::wstring& text)
{
    // In "AABBGGRR", positions 3, 5 and 7 hold blue, green and red.
    return FromChannels(HexPieceValue(text, 7, 2), HexPieceValue(text, 5, 2), HexPieceValue(text, 3, 2));
}

TColor DarkenColor(TColor c, std::uint8_t percent)
{
    return MapChannels(c, [percent](std::uint32_t x) {
        // MulDiv rounds halves away from zero: with x = 255 at 10%, 25.5 becomes 26 and the
        // channel becomes 229.
        return x - static_cast<std::uint32_t>(::MulDiv(static_cast<int>(x), percent, 100));
    });
}

TColor LightenColor(TColor c, std::uint8_t percent)
{
    return MapChannels(c, [percent](std::uint32_t x) {
        // The channel moves toward 255 by a share of the gap: x = 0 at 10% gives 26.
        return x + static_cast<std::uint32_t>(::MulDiv(static_cast<int>(255 - x), percent, 100));
    });
}

bool IsLightColor(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    // 0x180 is 384, an average of 128 per channel, so grey (128,128,128) counts as light and
    // (127,127,127) does not.
    return Channel(rgb, 0) + Channel(rgb, 8) + Channel(rgb, 16) >= 0x180;
}

void DrawThemedFrame(HDC dc, const RECT& R, bool withLines)
{
    const TColor selected = ThemeManager().SelectedColor();
    {
        GdiObject pen = PenLikeCurrent(dc, selected);
        GdiObject brush = BrushLikeCurrent(dc, selected);
        // usePen and useBrush are declared after pen and brush, so they are destroyed first when
        // the block ends.
        SelectedObject usePen(dc, pen.get());
        SelectedObject useBrush(dc, brush.get());
        ::Rectangle(dc, R.left, R.top, R.right, R.bottom);
    }
    if (!withLines) return;
    // The border pen copies the width and style of the pen the DC holds at this point.
    GdiObject border = PenLikeCurrent(dc, ThemeManager().BorderColor());
    SelectedObject useBorder(dc, border.get());
    DrawLine(dc, R.left, R.top, R.right, R.top);
    // R.bottom is exclusive, so the lower line goes on the last row inside R.
    DrawLine(dc, R.left, R.bottom - 1, R.right, R.bottom - 1);
}

void DrawThemedComboItem(HWND control, HDC dc, int markIndex, int index, const RECT& R, UINT state)
{
    // Any other control gets nothing drawn, not even its background.
    if (!IsComboBox(control)) return;
    TThemeManager& theme = ThemeManager();
    const bool selected = (state & ODS_SELECTED) != 0;
    const TColor back = selected ? theme.SelectedColor() : theme.BackgroundColor();
    TColor text = selected ? theme.SelectedFontColor() : theme.FontColor();

    GdiObject brush(::CreateSolidBrush(ToColorRef(back)));
    ::FillRect(dc, &R, static_cast<HBRUSH>(brush.get()));

    GdiObject font = ItemFont(control, dc, index == markIndex);
    // A disabled control shows grey text even when the item is selected.
    if (!::IsWindowEnabled(control)) text = static_cast<TColor>(::GetSysColor(COLOR_GRAYTEXT));
    {
        SelectedObject useFont(dc, font.get());
        const COLORREF oldText = ::SetTextColor(dc, ToColorRef(text));
        // TRANSPARENT keeps the text from painting over the background fill; the old mode and
        // colour are put back below.
        const int oldMode = ::SetBkMode(dc, TRANSPARENT);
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
    // Any direction other than 0 or 1 draws diagonals; width plus height of them cover the
    // rectangle.
    const int lines = direction == 0 ? width : direction == 1 ? height : height + width;
    if (lines <= 0) return;

    double value[3];
    double step[3];
    for (int channel = 0; channel < 3; ++channel) {
        const int from = static_cast<int>(Channel(c1, channel * 8));
        const int to = static_cast<int>(Channel(c2, channel * 8));
        value[channel] = from;
        // From 0 to 255 over 100 lines the step is 2.55, so the last line, i = 99, gets 252.
        step[channel] = static_cast<double>(to - from) / lines;
    }
    for (int i = 0; i < lines; ++i) {
        const TColor colour = FromChannels(static_cast<std::uint32_t>(RoundHalfEven(value[0])),
                                           static_cast<std::uint32_t>(RoundHalfEven(value[1])),
                                           static_cast<std::uint32_t>(RoundHalfEven(value[2])));
        // A new pen is made for every line, keeping the width and style of the DC's pen.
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
