#include "meter/ProgressDisplay.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "meter/ImageDisplay.h"
#include "meter/MeterPlacement.h"
#include "support/Colors.h"
#include "support/uLogger.h"

using Gdiplus::Brush;
using Gdiplus::Color;
using Gdiplus::FontFamily;
using Gdiplus::Graphics;
using Gdiplus::Pen;
using Gdiplus::PointF;
using Gdiplus::REAL;
using Gdiplus::RectF;
using Gdiplus::SolidBrush;
using Gdiplus::StringFormat;

namespace {

constexpr Gdiplus::ARGB ClearColour = 0x00FFFFFF;

REAL F(double value) { return static_cast<REAL>(value); }

// Fills a rectangle unless it is empty or turned inside out.
void FillBox(Graphics& g, const Brush& brush, REAL x, REAL y, REAL width, REAL height)
{
    if (width > 0 && height > 0) g.FillRectangle(&brush, x, y, width, height);
}

// The outline of a rectangle drawn inside it, `width` pixels wide. A pen with
// inset alignment does that on Windows, but Wine draws such a pen centred: a
// centred pen on the rectangle moved in by half the width covers the same
// pixels on both. A frame as wide as half the rectangle or more covers all of it.
void DrawInsetFrame(Graphics& g, Color colour, REAL width, RectF r)
{
    if (r.Width < 0 || r.Height < 0) return;
    if (width > 0 && (r.Width <= width || r.Height <= width)) {
        const SolidBrush brush(colour);
        FillBox(g, brush, r.X, r.Y, r.Width, r.Height);
        return;
    }
    const Pen pen(colour, width);
    const REAL half = width / 2;
    g.DrawRectangle(&pen, r.X + half, r.Y + half, r.Width - width, r.Height - width);
}

// A left-to-right gradient over the rectangle, or none for an empty one.
// (The mode constructor: Wine gets gradients by angle wrong.)
std::unique_ptr<Gdiplus::LinearGradientBrush> HorizontalGradient(const RectF& over, std::uint32_t from,
                                                                 std::uint32_t to)
{
    if (!(over.Width > 0) || !(over.Height > 0)) return nullptr;
    return std::make_unique<Gdiplus::LinearGradientBrush>(over, Color(from), Color(to),
                                                          Gdiplus::LinearGradientModeHorizontal);
}

void FillGradient(Graphics& g, const Gdiplus::LinearGradientBrush* gradient, REAL x, REAL y, REAL width,
                  REAL height)
{
    if (gradient) FillBox(g, *gradient, x, y, width, height);
}

// The family by name; "Tahoma" when no family of that name can be made.
std::unique_ptr<FontFamily> BarFontFamily(const std::wstring& name)
{
    auto family = std::make_unique<FontFamily>(name.c_str());
    if (family->GetLastStatus() == Gdiplus::Ok && family->IsAvailable()) return family;
    return std::make_unique<FontFamily>(L"Tahoma");
}

// The level bar's text: in the whole picture, centred, when either coordinate
// of the position is -1, else with its top-left corner at the position;
// outlined with the contour pen unless the contour size is 0.
void DrawProgressText(Graphics& g, const TBarLook& look, const FontFamily& family)
{
    const bool centred = look.TextPosition.x == -1 || look.TextPosition.y == -1;
    INT style = Gdiplus::FontStyleRegular;
    if (look.FontBold) style |= Gdiplus::FontStyleBold;
    if (look.FontItalic) style |= Gdiplus::FontStyleItalic;
    const REAL size = static_cast<REAL>(look.FontSize);
    const Gdiplus::Font font(&family, size, style, Gdiplus::UnitPixel);
    const INT length = static_cast<INT>(look.Text.size());

    StringFormat format;
    format.SetAlignment(centred ? Gdiplus::StringAlignmentCenter : Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(centred ? Gdiplus::StringAlignmentCenter : Gdiplus::StringAlignmentNear);
    const RectF picture(0, 0, F(look.ProgressWidth), F(look.ProgressHeight));
    const PointF corner(F(look.TextPosition.x), F(look.TextPosition.y));

    const SolidBrush fill(Color(look.TextColor));
    if (look.ContourSize == 0) {
        if (centred)
            g.DrawString(look.Text.c_str(), length, &font, picture, &format, &fill);
        else
            g.DrawString(look.Text.c_str(), length, &font, corner, &format, &fill);
        return;
    }
    Gdiplus::GraphicsPath path;
    if (centred)
        path.AddString(look.Text.c_str(), length, &family, style, size, picture, &format);
    else
        path.AddString(look.Text.c_str(), length, &family, style, size, corner, &format);
    const Pen contour(Color(look.ContourColor), static_cast<REAL>(look.ContourSize));
    g.DrawPath(&contour, &path);
    g.FillPath(&fill, &path);
}

void PrepareSurface(Graphics& g)
{
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    g.Clear(Color(ClearColour));
}

Color OpaqueColour(TColor colour) { return Color(ColorToARGBPercent(colour, 100)); }

using TBarDrawing = void (*)(Graphics&, const TBarLook&, std::uint8_t);

// A picture of the look's size drawn by `draw`. A size that cannot be drawn
// is logged once, not at every paint.
std::unique_ptr<Gdiplus::Bitmap> ComposeBar(const TBarLook& look, std::uint8_t level, const wchar_t* painter,
                                            TBarDrawing draw)
{
    static std::atomic<bool> reported{false};
    SIZE size{};
    std::unique_ptr<Gdiplus::Bitmap> picture;
    if (BarPictureSize(look, size)) {
        picture = std::make_unique<Gdiplus::Bitmap>(size.cx, size.cy, PixelFormat32bppARGB);
        if (picture->GetLastStatus() != Gdiplus::Ok) picture.reset();
    }
    if (!picture) {
        if (!reported.exchange(true))
            Logger().Error(std::wstring(L"Error ") + painter + L": no picture of " + std::to_wstring(look.ProgressWidth) +
                           L" x " + std::to_wstring(look.ProgressHeight) + L" pixels can be drawn");
        return nullptr;
    }
    {
        Graphics g(picture.get());
        draw(g, look, level);
    }
    return picture;
}

}  // namespace

bool BarPictureSize(const TBarLook& look, SIZE& size)
{
    // Rounded to whole pixels first: RoundHalfEven gives 0 for a value that is not finite.
    const int width = RoundHalfEven(look.ProgressWidth);
    const int height = RoundHalfEven(look.ProgressHeight);
    if (width < 1 || height < 1 || width > MaxDisplaySide || height > MaxDisplaySide ||
        static_cast<long long>(width) * height > MaxDisplayPixels)
        return false;
    size = SIZE{width, height};
    return true;
}

void DrawProgress(Graphics& G, const TBarLook& look, std::uint8_t P)
{
    PrepareSurface(G);
    const int B = look.BorderWidth;
    // A border wider than half the picture leaves no bar rather than one turned inside out.
    const int InnerW = std::max(0, RoundHalfEven(look.ProgressWidth - 2 * B));
    const int InnerH = std::max(0, RoundHalfEven(look.ProgressHeight - 2 * B) - 1);
    const auto gradient = HorizontalGradient(RectF(F(B), F(B), F(InnerW), F(InnerH)), look.BackColor, look.BackColorTo);
    const auto family = BarFontFamily(look.FontName);

    FillBox(G, SolidBrush(Color(look.BackgroundColor)), F(B), F(B), F(InnerW), F(InnerH));
    if (look.ShowBack && InnerW > 0) {
        const int Fill = RoundHalfEven((InnerW - 1) / 100.0 * P);
        if (look.SpaceWidth == 0) {
            FillGradient(G, gradient.get(), F(B), F(B), F(Fill), F(InnerH));
        } else {
            const int Period = look.StepWidth + look.SpaceWidth;
            const int Blocks = Fill / Period;
            const int Rest = Fill % Period;
            const SolidBrush strip(Color(look.BlocksBackgroundColor));
            if (look.ShowFullBlocks)
                FillBox(G, strip, F(B), F(B - 1), F(Blocks * Period), F(InnerH + 2));
            else
                FillBox(G, strip, F(B), F(B), F(Fill), F(InnerH));
            if (look.StepWidth > 0)  // blocks of no width draw nothing
                for (int i = 0; i < Blocks; ++i)
                    FillGradient(G, gradient.get(), F(B + i * Period), F(B), F(look.StepWidth), F(InnerH));
            if (!look.ShowFullBlocks || P == 100)
                FillGradient(G, gradient.get(), F(B + Blocks * Period), F(B), F(Rest), F(InnerH));
        }
    }
    if (look.ShowBorder)
        DrawInsetFrame(G, Color(look.BorderColor), F(B),
                       RectF(0, 0, F(look.ProgressWidth - 1), F(look.ProgressHeight - 1)));
    if (look.ShowFormatedText) DrawProgressText(G, look, *family);
}

void DrawTrackbar(Graphics& G, const TBarLook& look, std::uint8_t P)
{
    PrepareSurface(G);
    const int W = RoundHalfEven(look.ProgressWidth);
    const int H = RoundHalfEven(look.ProgressHeight);
    const int Top = look.ShowText ? 20 : 10;
    const bool vertical = H >= W;
    const Color thumbColour = OpaqueColour(0xCCCCCC);
    const Color trackColour = OpaqueColour(0xEAEAE7);
    const Color lineColour = OpaqueColour(0xD6D6D6);
    const auto gradient = HorizontalGradient(RectF(0, 0, F(W), F(H)), look.BackColor, look.BackColorTo);
    const auto family = BarFontFamily(look.FontName);
    const Pen line(lineColour, 1);
    const SolidBrush thumb(thumbColour);
    const SolidBrush track(trackColour);

    FillGradient(G, gradient.get(), 0, 0, F(W), F(H));
    DrawInsetFrame(G, lineColour, 1, RectF(0, 0, F(W - 1), F(H - 1)));
    if (vertical) {
        const int L = H - Top - 10;
        FillBox(G, track, 13, F(Top), 3, F(L));
        DrawInsetFrame(G, lineColour, 1, RectF(13, F(Top), 3, F(L)));
        const int C = RoundHalfEven(L / 100.0 * (100 - P)) + Top;  // 100 at the top
        const PointF tab[] = {PointF(6, F(C - 5)), PointF(20, F(C - 5)), PointF(25, F(C)), PointF(20, F(C + 5)),
                              PointF(6, F(C + 5))};
        G.FillPolygon(&thumb, tab, 5);
        const int S = (H - Top - 10) / 8;
        for (int i = 0; i <= 8; ++i) G.DrawLine(&line, F(W - 8), F(Top + i * S), F(W - 4), F(Top + i * S));
        G.DrawLine(&line, F(W - 8), F(H - 10), F(W - 4), F(H - 10));
    } else {
        const int L = W - 20;
        FillBox(G, track, 10, 20, F(L), 3);
        DrawInsetFrame(G, lineColour, 1, RectF(10, 20, F(L), 3));
        const int C = RoundHalfEven(L / 100.0 * P) + 10;
        const PointF tab[] = {PointF(F(C - 5), 12), PointF(F(C + 5), 12), PointF(F(C + 5), 26), PointF(F(C), 31),
                              PointF(F(C - 5), 26)};
        G.FillPolygon(&thumb, tab, 5);
        const int S = (W - 20) / 8;
        for (int i = 0; i <= 8; ++i) G.DrawLine(&line, F(10 + i * S), F(H - 6), F(10 + i * S), F(H - 4));
        G.DrawLine(&line, F(W - 10), F(H - 6), F(W - 10), F(H - 4));
    }
    if (look.ShowText) {
        const Gdiplus::Font font(family.get(), 11, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        StringFormat format;
        format.SetAlignment(Gdiplus::StringAlignmentFar);
        const SolidBrush text(Color(look.TextColor));
        G.DrawString(look.Text.c_str(), static_cast<INT>(look.Text.size()), &font, RectF(0, 0, F(W), F(Top)),
                     &format, &text);
    }
}

std::unique_ptr<Gdiplus::Bitmap> ComposeProgress(const TBarLook& look, std::uint8_t level)
{
    return ComposeBar(look, level, L"PaintProgressOSD", DrawProgress);
}

std::unique_ptr<Gdiplus::Bitmap> ComposeTrackbar(const TBarLook& look, std::uint8_t level)
{
    return ComposeBar(look, level, L"PaintTrackbarOSD", DrawTrackbar);
}
