/*
 * Holds the logic of the settings window that can be tested without a form. FormatFloat00 turns
 * doubles into fixed two-decimal text, so that IsSettingsChanged compares coordinates and
 * transparency at the precision the controls show. AdvancedString falls back to built-in English
 * for the window's two questions. SkinPreviewRect computes a preview's place at 96 DPI, which
 * DrawPreview scales to the real DPI for each skin list entry. TMoveHandOver keeps one atomic
 * latest position and one pending flag, so Post and Take form a single message hand-over between
 * threads.
 */
#include "app/SettingsWindow.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/Colors.h"
#include "support/ThemedDrawing.h"
#include "support/uCustomInfo.h"
#include "support/uThemeManager.h"
#include "support/uTools.h"
#include "base/Handles.h"

// ---------------------------------------------------------------------------
// Change test
// ---------------------------------------------------------------------------

std::wstring FormatFloat00(double value)
{
    if (std::isnan(value)) return L"NAN";
    if (std::isinf(value)) return value < 0 ? L"-INF" : L"INF";

    // Fifteen significant digits d0.d1...d14 times 10^exponent.
    char buffer[40];
    // The format gives "d.dddddddddddddde±XX": the first digit, the point, fourteen digits and the
    // exponent.
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    std::string digits(1, buffer[0]);
    digits.append(buffer + 2, 14);
    const int exponent = std::atoi(std::strchr(buffer, 'e') + 1);

    // The digits of value x 100 before the point, then the first digit after it.
    const int whole = exponent + 3;
    std::string hundredths;
    char next = '0';
    // A value below 0.1 has no whole hundredths; when whole is exactly 0, its first digit decides
    // the rounding, as 0.004 gives "0" with next '4'.
    if (whole <= 0) {
        hundredths = "0";
        if (whole == 0) next = digits[0];
    } else {
        // Past the fifteen significant digits the hundredths are padded with zeros, as the
        // formatted text holds no more.
        for (int i = 0; i < whole; ++i) hundredths += i < 15 ? digits[static_cast<size_t>(i)] : '0';
        if (whole < 15) next = digits[static_cast<size_t>(whole)];
    }
    // Half rounds up in magnitude, and the carry ripples through nines: 9.995 gives "999", then
    // "000", then "1000", printed "10.00".
    if (next >= '5') {
        int i = static_cast<int>(hundredths.size()) - 1;
        for (; i >= 0 && hundredths[static_cast<size_t>(i)] == '9'; --i) hundredths[static_cast<size_t>(i)] = '0';
        if (i < 0) hundredths.insert(hundredths.begin(), '1');
        else ++hundredths[static_cast<size_t>(i)];
    }
    // Leading zeros are dropped; when all are zero, find_first_not_of gives npos, so the min
    // erases the whole string.
    hundredths.erase(0, std::min(hundredths.find_first_not_of('0'), hundredths.size()));
    // Padding to three digits leaves at least one digit before the point: an empty string becomes
    // "0.00".
    if (hundredths.size() < 3) hundredths.insert(0, 3 - hundredths.size(), '0');

    std::wstring text(hundredths.begin(), hundredths.end() - 2);
    text += L'.';
    text.append(hundredths.end() - 2, hundredths.end());
    // The minus is added only to a nonzero result, so -0.004 prints "0.00" like 0.004.
    if (value < 0 && hundredths.find_first_not_of('0') != std::string::npos) text.insert(0, 1, L'-');
    return text;
}

bool IsSettingsChanged(const TSettingsWindowValues& controls, const TSettingsWindowValues& stored)
{
    // With no skin entry selected, the skin never counts as changed.
    if (controls.SkinName && controls.SkinName != stored.SkinName) return true;
    if (controls.InScreenCenter != stored.InScreenCenter) return true;
    // Compared as texts, values that differ only past two decimals, such as 0.1 + 0.2 and 0.3,
    // count as equal.
    if (FormatFloat00(controls.Transparent) != FormatFloat00(stored.Transparent)) return true;
    if (controls.MonitorIndex != stored.MonitorIndex) return true;
    if (FormatFloat00(controls.PositionX) != FormatFloat00(stored.PositionX)) return true;
    if (FormatFloat00(controls.PositionY) != FormatFloat00(stored.PositionY)) return true;
    if (controls.StayOnTop != stored.StayOnTop) return true;
    return controls.SnapToEdge != stored.SnapToEdge;
}

// ---------------------------------------------------------------------------
// Question texts
// ---------------------------------------------------------------------------

namespace {

// The English texts of the language file we ship, for a file that lacks them.
const wchar_t* BuiltInAdvancedString(int index)
{
    switch (index) {
    case CloseQuestionIndex: return L"The settings have been changed. Apply them before closing?";
    case DeleteSkinQuestionIndex: return L"Delete the meter skin ";
    default: return L"";
    }
}

}  // namespace

std::wstring AdvancedString(const std::vector<std::wstring>& strings, int index)
{
    // A negative index, one past the file's list or an empty entry falls back to the built-in
    // text, which is empty for other positions.
    if (index >= 0 && static_cast<size_t>(index) < strings.size() && !strings[static_cast<size_t>(index)].empty())
        return strings[static_cast<size_t>(index)];
    return BuiltInAdvancedString(index);
}

std::wstring CloseQuestion(const std::vector<std::wstring>& strings)
{
    return AdvancedString(strings, CloseQuestionIndex);
}

std::wstring DeleteSkinQuestion(const std::vector<std::wstring>& strings, const std::wstring& skinName)
{
    return AdvancedString(strings, DeleteSkinQuestionIndex) + skinName + L"?";
}

// ---------------------------------------------------------------------------
// Skin list entries
// ---------------------------------------------------------------------------

RECT SkinPreviewRect(int pictureWidth, int pictureHeight, int itemHeight)
{
    constexpr int margin = 2;  // the box starts two pixels in
    // An empty rectangle makes DrawPreview draw nothing.
    if (pictureWidth <= 0 || pictureHeight <= 0) return RECT{};
    // A preview that fits keeps its size: 50 × 30 in a 60-high item gives left trunc(47 − 25) + 2
    // = 24 and top 15, so {24, 15, 74, 45}, centred on the item's height.
    if (pictureWidth <= SkinPreviewBoxWidth && pictureHeight <= SkinPreviewBoxHeight) {
        const int left = static_cast<int>(std::trunc(SkinPreviewBoxWidth / 2.0 - pictureWidth / 2.0)) + margin;
        const int top = static_cast<int>(std::trunc(itemHeight / 2.0 - pictureHeight / 2.0));
        return RECT{left, top, left + pictureWidth, top + pictureHeight};
    }
    // Scaled by the side that meets the box first; the other side is centred in the box.
    RECT box{0, 0, SkinPreviewBoxWidth + margin, itemHeight};
    const double widthScale = static_cast<double>(SkinPreviewBoxWidth) / pictureWidth;
    const double heightScale = static_cast<double>(SkinPreviewBoxHeight) / pictureHeight;
    if (heightScale < widthScale) {
        const double scaledWidth = pictureWidth * heightScale;
        const int d = static_cast<int>(std::trunc(SkinPreviewBoxWidth / 2.0 - scaledWidth / 2.0));
        box.left += d;
        box.right -= d;
    } else {
        // For 188 × 56 the width scale 0.5 is smaller, so the height becomes 28 and d = trunc(28 −
        // 14) = 14; in a 56-high item the box is {2, 14, 96, 42}.
        const double scaledHeight = pictureHeight * widthScale;
        const int d = static_cast<int>(std::trunc(SkinPreviewBoxHeight / 2.0 - scaledHeight / 2.0));
        box.top += d;
        box.bottom -= d;
    }
    box.left += margin;
    return box;
}

namespace {

void DrawPreview(HDC dc, const RECT& rect, const TPngPicture& preview, int dpi)
{
    Gdiplus::Bitmap* picture = preview.Bitmap();
    if (!picture) return;
    // The item height is brought back to 96 DPI for SkinPreviewRect, and each edge is scaled up
    // again below.
    const int itemHeight96 = ::MulDiv(rect.bottom - rect.top, 96, dpi);
    const RECT box = SkinPreviewRect(preview.Width(), preview.Height(), itemHeight96);
    if (box.right <= box.left || box.bottom <= box.top) return;
    auto scaled = [dpi](int value) { return ::MulDiv(value, dpi, 96); };
    const Gdiplus::Rect target(rect.left + scaled(box.left), rect.top + scaled(box.top),
                               scaled(box.right) - scaled(box.left), scaled(box.bottom) - scaled(box.top));
    Gdiplus::Graphics graphics(dc);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    Gdiplus::ImageAttributes clampEdges;
    // Flipped tiling makes bicubic sampling at the picture's border read mirrored pixels instead
    // of empty ones, so the scaled edges do not fade.
    clampEdges.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    graphics.DrawImage(picture, target, 0, 0, preview.Width(), preview.Height(), Gdiplus::UnitPixel, &clampEdges);
}

void DrawLine(HDC dc, int x, int y, const std::wstring& text)
{
    ::TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

void DrawSkinListItem(HDC dc, const RECT& rect, const TOSDSkinInfo& skin, TSkinItemState state, HFONT font, int dpi)
{
    const TThemeManager& theme = ThemeManager();
    // RestoreDC undoes the background mode, text colour and font selections below.
    const int saved = ::SaveDC(dc);

    TColor textColour;
    if (state.Selected) {
        DrawThemedFrame(dc, rect, false);
        textColour = theme.SelectedFontColor();
    } else {
        GdiObject brush(::CreateSolidBrush(ToColorRef(theme.BackgroundColor())));
        ::FillRect(dc, &rect, static_cast<HBRUSH>(brush.get()));
        textColour = theme.FontColor();
    }
    DrawGradient(dc, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, theme.BorderColor(),
                 theme.BackgroundColor(), 0);

    DrawPreview(dc, rect, skin.SkinPreviewIcon(), dpi);

    // Three lines of text: the name, then author and web site a third of the item apart.
    const int textLeft = rect.left + ::MulDiv(SkinTextColumn, dpi, 96);
    // The item height split into thirds, rounded, gives the top of the author and web-site lines.
    const int third = static_cast<int>(std::nearbyint((rect.bottom - rect.top) / 3.0));
    ::SetBkMode(dc, TRANSPARENT);
    {
        GdiObject nameFont = PlainOrBoldFont(font, dc, state.Current);
        SelectedObject useFont(dc, nameFont.get());
        ::SetTextColor(dc, ToColorRef(textColour));
        DrawLine(dc, textLeft, rect.top + ::MulDiv(3, dpi, 96), skin.Name());
    }
    {
        GdiObject plainFont = PlainOrBoldFont(font, dc, false);
        SelectedObject useFont(dc, plainFont.get());
        // The grey kept readable on the selected colour, which a scheme may make light or dark.
        const auto grey = static_cast<TColor>(::GetSysColor(COLOR_GRAYTEXT));
        ::SetTextColor(dc, ToColorRef(state.Selected ? ReadableTextColor(grey, theme.SelectedColor()) : grey));
        DrawLine(dc, textLeft, rect.top + third + ::MulDiv(2, dpi, 96), skin.Author());
        DrawLine(dc, textLeft, rect.top + 2 * third + ::MulDiv(1, dpi, 96), skin.WebSite());
    }

    ::RestoreDC(dc, saved);
    // The focus rectangle is drawn last, over the restored context, on top of everything else in
    // the item.
    if (state.Focused) ::DrawFocusRect(dc, &rect);
}

// ---------------------------------------------------------------------------
// Meter moves
// ---------------------------------------------------------------------------

WPARAM TMoveHandOver::Pack(int x, int y)
{
    // Going through uint32 keeps a negative x in the low half without sign bits spilling into y's
    // half.
    return static_cast<WPARAM>(static_cast<std::uint32_t>(x)) |
           (static_cast<WPARAM>(static_cast<std::uint32_t>(y)) << 32);
}

POINT TMoveHandOver::Unpack(WPARAM packed)
{
    // Casting each half back through int32 restores the sign: a low half of 0xFFFFFFFB gives x =
    // −5.
    return POINT{static_cast<LONG>(static_cast<std::int32_t>(packed & 0xFFFFFFFFu)),
                 static_cast<LONG>(static_cast<std::int32_t>(static_cast<std::uint64_t>(packed) >> 32))};
}

void TMoveHandOver::Post(int x, int y)
{
    const WPARAM packed = Pack(x, y);
    // The position is stored before the flag is set, so the Take that the message triggers finds
    // at least this position.
    latest_.store(packed);
    // Only the first Post since the last Take sends a message; a failed post clears the flag, so
    // the next move tries again.
    if (!pending_.exchange(true) && !::PostMessageW(target_, message_, packed, 0)) pending_.store(false);
}

std::optional<POINT> TMoveHandOver::Take()
{
    // Cleared before the read: a move after this point posts again, so none is lost.
    if (!pending_.exchange(false)) return std::nullopt;
    // The stored position is read instead of the message's wParam, since later Posts may have
    // replaced it.
    return Unpack(latest_.load());
}
