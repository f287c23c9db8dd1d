/*
 * Composes the image display's picture for the current event kind. Compose picks the kind's base
 * picture, or for a notification without one a black fallback canvas, and copies it into a new
 * bitmap held to the size bounds. It then draws the kind's steps on that bitmap and, when the
 * stretch is not 100, redraws the result scaled into a second bitmap. Volume and balance
 * interleave fixed steps with the six passes of DrawLayer, each drawing what the skin assigned to
 * its number. Every method reads the one snapshot in FState and none writes to it.
 */
#include "meter/ImageDisplay.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>

#include "meter/MeterPlacement.h"
#include "support/uLogger.h"

using Gdiplus::Bitmap;
using Gdiplus::Graphics;
using Gdiplus::REAL;
using Gdiplus::RectF;

namespace {

constexpr Gdiplus::ARGB OpaqueBlack = 0xFF000000;
constexpr Gdiplus::ARGB OpaqueWhite = 0xFFFFFFFF;
// Text size and resolution of a notification drawn without its picture; the fallback canvas takes
// the snapshot's width and height.
constexpr int NotificationFallbackSize = 14;
constexpr REAL NotificationFallbackDpi = 72.0f;

// The drive kinds share the USB picture, which holds two states side by side, so their canvas
// takes half its width.
bool IsDriveKind(TOSDType type)
{
    return type == otUSBIn || type == otUSBOut || type == otNETDriveIn || type == otNETDriveOut;
}

// The going-out kinds read the right half of that picture.
bool IsDriveOut(TOSDType type) { return type == otUSBOut || type == otNETDriveOut; }

// The base picture of a kind; none for a kind outside the ten.
const TPicture* BasePicture(const TImageDisplayState& s)
{
    switch (s.OsdType) {
    case otVolume:
    // The muted background is used only while muted and when the skin has one; otherwise the plain
    // background, which may itself be null.
    case otBalance: return s.VolumeMute && s.BackgroundMute ? s.BackgroundMute : s.Background;
    case otCDEject: return s.Eject;
    case otUSBIn:
    case otUSBOut:
    case otNETDriveIn:
    case otNETDriveOut: return s.USB;
    case otBrigth: return s.Bright;
    case otBattery: return s.Battery;
    case otNotification: return s.Notification;
    }
    return nullptr;
}

void LogOversizeOnce(long long width, long long height)
{
    LogTooLargeOnce(L"a picture of " + std::to_wstring(width) + L" x " + std::to_wstring(height) + L" pixels");
}

// Round(size / 100 * percent), halves to even, kept as a wide number so that
// out-of-range results stay visible to the bound check.
long long StretchedSide(UINT side, int percent)
{
    // Example: a side of 250 at 150 percent gives 375; a side of 5 at 50 percent gives 2.5, which
    // rounds to 2 under the default rounding mode.
    const double value = std::nearbyint(static_cast<double>(side) / 100.0 * percent);
    if (!std::isfinite(value)) return 0;
    // Results past the int range become the long long maximum, so the side check fails and the
    // oversize is logged; negative results stay negative and are refused without a log.
    if (value > static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<long long>::max();
    return static_cast<long long>(value);
}

}  // namespace

void LogTooLargeOnce(const std::wstring& what)
{
    // One flag for the whole process, so only the first oversize of any kind, picture or text, is
    // logged; exchange keeps this true across threads.
    static std::atomic<bool> logged{false};
    if (logged.exchange(true)) return;
    Logger().Error(L"Error PaintImageOSD: " + what + L" is too large to draw");
}

std::unique_ptr<Bitmap> NewDisplayBitmap(long long width, long long height)
{
    if (width <= 0 || height <= 0) return nullptr;
    // Both sides are at most MaxDisplaySide here, so the product cannot overflow. Example: 16384 x
    // 4096 is exactly the pixel limit and passes; one more row fails.
    if (width > MaxDisplaySide || height > MaxDisplaySide || width * height > MaxDisplayPixels) {
        LogOversizeOnce(width, height);
        return nullptr;
    }
    auto bitmap = std::make_unique<Bitmap>(static_cast<INT>(width), static_cast<INT>(height), PixelFormat32bppARGB);
    // A failed allocation goes through the same once-only log as an oversize.
    if (bitmap->GetLastStatus() != Gdiplus::Ok) {
        LogOversizeOnce(width, height);
        return nullptr;
    }
    return bitmap;
}

void DrawPictureAt(Graphics& g, const TPicture& picture, REAL x, REAL y, Gdiplus::ImageAttributes* attributes)
{
    if (!Drawable(&picture)) return;
    const REAL w = static_cast<REAL>(picture.Width);
    const REAL h = static_cast<REAL>(picture.Height);
    // Source and destination rectangles are given in pixels at the picture's own size, so its
    // resolution does not scale it.
    g.DrawImage(picture.Bits.get(), RectF(x, y, w, h), 0.0f, 0.0f, w, h, Gdiplus::UnitPixel, attributes);
}

// ---------------------------------------------------------------- composition

std::unique_ptr<Bitmap> TImageDisplay::Compose()
{
    const TPicture* base = BasePicture(FState);
    // Only a notification may draw without its base picture; every other kind without a drawable
    // base returns none.
    const bool fallback = FState.OsdType == otNotification && !Drawable(base);
    if (!fallback && !Drawable(base)) return nullptr;

    std::unique_ptr<Bitmap> canvas;
    if (fallback) {
        canvas = NewDisplayBitmap(FState.Width, FState.Height);
        if (!canvas) return nullptr;
        canvas->SetResolution(NotificationFallbackDpi, NotificationFallbackDpi);
    } else {
        const bool drive = IsDriveKind(FState.OsdType);
        // Example: a USB picture 401 wide gives a 200-wide canvas; the left half is columns 0 to
        // 199, the right half 200 to 399, and column 400 is never read.
        const UINT width = drive ? base->Width / 2 : base->Width;
        canvas = NewDisplayBitmap(width, base->Height);
        if (!canvas) return nullptr;
        // The stretched copy later takes this resolution in turn.
        canvas->SetResolution(base->DpiX, base->DpiY);
    }
    {
        Graphics g(canvas.get());
        if (fallback) {
            // Opaque black backdrop for the white text set below.
            g.Clear(Gdiplus::Color(OpaqueBlack));
        } else {
            const INT width = static_cast<INT>(canvas->GetWidth());
            const INT height = static_cast<INT>(canvas->GetHeight());
            const INT sourceX = IsDriveOut(FState.OsdType) ? width : 0;
            // For volume and balance the base is drawn again by DrawVolumeKind, tinted when the
            // skin asks.
            g.DrawImage(base->Bits.get(), Gdiplus::Rect(0, 0, width, height), sourceX, 0, width, height,
                        Gdiplus::UnitPixel);
        }

        switch (FState.OsdType) {
        case otVolume:
        case otBalance: DrawVolumeKind(g, *base); break;
        // The drive letter is given text and replaces the option's own text; when it is empty, the
        // option's text is drawn instead.
        case otCDEject: DrawTextOption(g, FState.DeviceDriveLetter, FState.Options->CDText, -1); break;
        case otUSBIn:
        case otUSBOut:
        case otNETDriveIn:
        case otNETDriveOut:
            DrawTextOption(g, FState.DeviceDriveLetter, FState.Options->USBText.DriveLetter, -1);
            DrawTextOption(g, FState.DeviceFriendlyName, FState.Options->USBText.FriendlyName, -1);
            break;
        case otBrigth: DrawLevelKind(g, FState.BrightPercent); break;
        case otBattery: DrawLevelKind(g, FState.BatteryLifePercent); break;
        case otNotification: {
            // Without its picture the text is white at 14 pixels on black, for
            // this paint only: the skin's options keep what the skin said.
            TOSDNotifyTextOptions notify;
            notify.Assign(FState.Options->NotifyText);
            if (fallback) {
                notify.SetColor(static_cast<std::int32_t>(OpaqueWhite));
                notify.SetSize(NotificationFallbackSize);
            }
            // FormatText fills in #Time and #Date at the moment of this paint.
            DrawTextOption(g, FormatText(FState.Text), notify, -1);
            DrawOverlay(g, FState.Glass);
            DrawOverlay(g, FState.Gloss);
            break;
        }
        }
    }

    // At 100 percent the canvas is returned unscaled; a stretched size out of bounds returns none
    // rather than the unscaled canvas.
    if (FState.StretchPercent == 100) return canvas;
    auto stretched = NewDisplayBitmap(StretchedSide(canvas->GetWidth(), FState.StretchPercent),
                                      StretchedSide(canvas->GetHeight(), FState.StretchPercent));
    if (!stretched) return nullptr;
    stretched->SetResolution(canvas->GetHorizontalResolution(), canvas->GetVerticalResolution());
    {
        Graphics target(stretched.get());
        // The Graphics scope closes before the bitmap leaves the method.
        DrawStretched(*canvas, target);
    }
    return stretched;
}

void TImageDisplay::DrawVolumeKind(Graphics& g, const TPicture& base)
{
    const TOSDImagesOptions& options = *FState.Options;
    // Each later call paints over the earlier ones, so this order is the stacking order of the
    // picture.
    DrawBackground(g, base);
    DrawLayer(0, g);
    // The animation is drawn here for index -1 or 1; pass 1 skips its own animation step, so the
    // animation is not drawn twice.
    if (options.AnimationLayerIndex == -1 || options.AnimationLayerIndex == 1) DrawAnimation(g);
    DrawLayer(1, g);
    // The meter is hidden while muted only when its option says so.
    if (FState.Meter && !(FState.VolumeMute && options.Meter.HideOnMute)) DrawMeter(g, FState.VolumePercent);
    DrawLayer(2, g);
    // Draws only the text items of layer -1; items of 0 to 5 belong to the matching passes, 3
    // excepted.
    DrawTexts(g, FState.Text, options.Text, -1);
    DrawLayer(3, g);
    if (FState.DigitalMeter) DrawDigitalMeter(g, FState.VolumePercent);
    DrawLayer(4, g);
    DrawOverlay(g, FState.Glass);
    DrawLayer(5, g);
    DrawOverlay(g, FState.Gloss);
}

// Brightness and battery: level picture, readout, glass, gloss.
void TImageDisplay::DrawLevelKind(Graphics& g, std::uint8_t percent)
{
    // These kinds have no layers or texts; the base picture copied by Compose is their backdrop.
    if (FState.Meter) DrawMeter(g, percent);
    if (FState.DigitalMeter) DrawDigitalMeter(g, percent);
    DrawOverlay(g, FState.Glass);
    DrawOverlay(g, FState.Gloss);
}

void TImageDisplay::DrawBackground(Graphics& g, const TPicture& picture)
{
    // Tinted only when the skin's background option asks for colorization and a tint exists.
    DrawPictureAt(g, picture, 0.0f, 0.0f, TintWhen(FState.Options->Background.Colorize));
}

void TImageDisplay::DrawStretched(Bitmap& source, Graphics& target)
{
    target.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    target.SetCompositingQuality(Gdiplus::CompositingQualityHighSpeed);
    target.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighSpeed);
    target.SetSmoothingMode(Gdiplus::SmoothingModeHighSpeed);
    // Only the interpolation is set to high quality; it is what resamples the scaled picture.
    target.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
    const REAL width = static_cast<REAL>(source.GetWidth());
    const REAL height = static_cast<REAL>(source.GetHeight());
    const REAL scale = static_cast<REAL>(FState.StretchPercent);
    // Example: a 200 x 100 canvas at 150 percent fills 300 x 150, matching the bitmap made from
    // StretchedSide up to its rounding.
    target.DrawImage(&source, RectF(0.0f, 0.0f, width / 100.0f * scale, height / 100.0f * scale), 0.0f, 0.0f, width,
                     height, Gdiplus::UnitPixel);
}

// ---------------------------------------------------------------- layer passes

void TImageDisplay::DrawLayer(int n, Graphics& g)
{
    if (n < 0 || n > 5) return;
    const TOSDImagesOptions& options = *FState.Options;
    const bool animation = options.AnimationLayerIndex == n;
    // Pass 1 has no animation step (the composition draws it before the pass);
    // pass 3 draws its animation after the mute effect, and no texts.
    if (animation && n != 1 && n != 3) DrawAnimation(g);
    if (options.PeakMeter.Show && options.PeakMeter.LayerIndex == n)
        DrawPeakMeter(g, FState.MeterLeft, FState.MeterRight, FState.PeakMeter);
    DrawMeterEffects(g, FState.VolumePercent, n);
    // The mute effect needs all three: shown, on this pass, and muted.
    if (options.MuteEffect.Show && options.MuteEffect.LayerIndex == n && FState.VolumeMute) DrawMuteEffect(g);
    if (n == 3) {
        // On pass 3 the animation follows the mute effect, so it stays on top of it.
        if (animation) DrawAnimation(g);
    } else {
        DrawTexts(g, FState.Text, options.Text, n);
    }
    // Skin layer images come last in each pass, in list order, so later layers cover earlier ones;
    // a layer is drawn only when enabled, on this pass and with an image.
    if (FState.Layers) {
        for (std::size_t i = 0; i < FState.Layers->Count(); ++i) {
            const TOSDLayer& layer = FState.Layers->GetOSDLayer(i);
            if (layer.LayerEnable() && layer.LayerIndex() == n && layer.LayerImage())
                DrawLayerImage(g, *layer.LayerImage(), *layer.LayerPos());
        }
    }
}

void TImageDisplay::DrawAnimation(Graphics& g)
{
    // Indexes outside the frames, negative ones included, draw nothing; an empty slot is skipped
    // below.
    if (FState.AnimationIndex < 0 || static_cast<std::size_t>(FState.AnimationIndex) >= FState.Animation.size()) return;
    const TPicture* frame = FState.Animation[static_cast<std::size_t>(FState.AnimationIndex)].get();
    if (frame)
        DrawPictureAt(g, *frame, static_cast<REAL>(FState.Options->AnimationPos.X),
                      static_cast<REAL>(FState.Options->AnimationPos.Y));
}

void TImageDisplay::DrawMuteEffect(Graphics& g)
{
    if (!FState.MuteEffect) return;
    const TOSDMuteEffectOptions& effect = FState.Options->MuteEffect;
    DrawPictureAt(g, *FState.MuteEffect, static_cast<REAL>(effect.Pos.X), static_cast<REAL>(effect.Pos.Y),
                  TintWhen(effect.Colorize));
}

void TImageDisplay::DrawLayerImage(Graphics& g, const TPicture& picture, const TPoint& pos)
{
    DrawPictureAt(g, picture, static_cast<REAL>(pos.X), static_cast<REAL>(pos.Y));
}

// ---------------------------------------------------------------- digital readout

std::vector<TDigitPlacement> DigitalMeterDigits(const TOSDDigitalMeterOptions& options, std::uint8_t value)
{
    // Example: 57 gives 0, 5, 7; 100 gives 1, 0, 0.
    const int hundreds = value / 100;
    const int tens = value / 10 % 10;
    const int units = value % 10;
    const bool given1 = options.TensPos1.X != -1;
    std::vector<TDigitPlacement> digits;
    if (!(options.HideZeroHundreds && hundreds == 0)) digits.push_back({hundreds, options.HundredsPos});
    // At 100 the zero tens and units are kept even when hidden, so the readout still shows 100.
    if (!(options.HideZeroTens && tens == 0 && value != 100))
        digits.push_back({tens, value >= 100 || !given1 ? options.TensPos : options.TensPos1});
    if (!(options.HideZeroUnits && units == 0 && value != 100)) {
        TPoint pos = options.UnitsPos;
        // Under 100: from 10 upward UnitsPos1 when given, else UnitsPos2 when given; below 10
        // UnitsPos2 when given; at 100 always UnitsPos. Example: 57 without UnitsPos1 goes to
        // UnitsPos2.
        if (value < 100) {
            if (value >= 10 && options.UnitsPos1.X != -1)
                pos = options.UnitsPos1;
            else if (options.UnitsPos2.X != -1)
                pos = options.UnitsPos2;
        }
        digits.push_back({units, pos});
    }
    return digits;
}

void TImageDisplay::DrawDigitalMeter(Graphics& g, std::uint8_t value)
{
    // Only a strip with the orientation ooBitStripBottom is drawn; any other orientation draws
    // nothing.
    if (!Drawable(FState.DigitalMeter) || FState.DigitalMeterOrientation != ooBitStripBottom) return;
    const INT cellWidth = static_cast<INT>(FState.DigitalMeter->Width);
    // Each digit's cell is a tenth of the strip's height: a strip 200 high gives cells of 20.
    const INT cellHeight = RoundHalfEven(FState.DigitalMeter->Height / 10.0);
    if (cellHeight <= 0) return;
    for (const TDigitPlacement& digit : DigitalMeterDigits(FState.Options->DigitalMeter, value)) {
        TChannelCut cut;
        cut.Draw = true;
        cut.WholeNumbers = true;
        cut.Dest = RectF(static_cast<REAL>(digit.Pos.X), static_cast<REAL>(digit.Pos.Y), static_cast<REAL>(cellWidth),
                         static_cast<REAL>(cellHeight));
        // Digit d is read from row d, starting at d times the cell height: a 7 in 20-pixel cells
        // starts at y 140.
        cut.Source = RectF(0.0f, static_cast<REAL>(digit.Digit * cellHeight), static_cast<REAL>(cellWidth),
                           static_cast<REAL>(cellHeight));
        DrawPictureCut(g, *FState.DigitalMeter, cut, nullptr);
    }
}

// ---------------------------------------------------------------- active areas

RECT ActiveAreaRect(const TRectF& area)
{
    // Cut toward zero and summed in double precision, then held to what a LONG holds.
    auto toLong = [](double value) -> LONG {
        // NaN and infinities become 0.
        if (!std::isfinite(value)) return 0;
        return static_cast<LONG>(std::clamp(std::trunc(value), static_cast<double>(std::numeric_limits<LONG>::min()),
                                            static_cast<double>(std::numeric_limits<LONG>::max())));
    };
    auto cut = [](float value) { return std::isfinite(value) ? std::trunc(static_cast<double>(value)) : 0.0; };
    RECT rect;
    rect.left = toLong(cut(area.X));
    rect.top = toLong(cut(area.Y));
    // Right is left plus the cut width, summed in double before the clamp. Example: X 10.7 and
    // width 5.9 give left 10 and right 15, not the truncated 16.6.
    rect.right = toLong(static_cast<double>(rect.left) + cut(area.Width));
    rect.bottom = toLong(static_cast<double>(rect.top) + cut(area.Height));
    return rect;
}
