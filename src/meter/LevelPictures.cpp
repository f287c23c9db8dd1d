// Level pictures of the image display: the level picture and the meter
// effects, moved, cut, switched between frames or turned by the level.
//
// The level picture cuts at a fractional step with floating rectangles; an
// effect cuts at a step rounded to whole pixels with integer rectangles.
// A Max of 0 with a cut orientation, a frame index past its list, or a frame
// list missing for an effect draw nothing.
#include "meter/ImageDisplay.h"

#include <cmath>
#include <limits>

#include "meter/MeterPlacement.h"

using Gdiplus::Bitmap;
using Gdiplus::Graphics;
using Gdiplus::REAL;
using Gdiplus::RectF;

namespace {

// Whole picture moved by the level.
void DrawMoved(Graphics& g, const TPicture& picture, TOSDOrientation orientation, const TPoint& pos, int steps,
               Gdiplus::ImageAttributes* attributes)
{
    const double x = static_cast<double>(pos.X) + (orientation == ooBitMoveRight ? steps : 0);
    const double y = static_cast<double>(pos.Y) - (orientation == ooBitMoveUp ? steps : 0);
    DrawPictureAt(g, picture, static_cast<REAL>(x), static_cast<REAL>(y), attributes);
}

// Left part (horizontal) or bottom part (vertical) of the picture, drawn length long.
TChannelCut LevelCut(bool horizontal, const TPicture& picture, const TPoint& pos, double length, bool wholeNumbers)
{
    TChannelCut cut;
    if (!std::isfinite(length) || length <= 0.0) return cut;
    cut.Draw = true;
    cut.WholeNumbers = wholeNumbers;
    const REAL w = static_cast<REAL>(picture.Width);
    const REAL h = static_cast<REAL>(picture.Height);
    const REAL drawn = static_cast<REAL>(length);
    const REAL x = static_cast<REAL>(pos.X);
    const REAL y = static_cast<REAL>(pos.Y);
    if (horizontal) {
        cut.Dest = RectF(x, y, drawn, h);
        cut.Source = RectF(0.0f, 0.0f, drawn, h);
    } else {
        cut.Dest = RectF(x, static_cast<REAL>(static_cast<double>(pos.Y) + h - length), w, h);
        cut.Source = RectF(0.0f, static_cast<REAL>(h - length), w, h);
    }
    return cut;
}

bool IsStrip(TOSDOrientation orientation) { return orientation == ooBitStripBottom || orientation == ooBitStripRight; }

void DrawFrame(Graphics& g, std::span<const TPictureSlot> frames, const TPoint& pos, int percent,
               Gdiplus::ImageAttributes* attributes)
{
    if (frames.empty()) return;
    const int index = FrameIndex(frames.size(), percent);
    if (index < 0 || static_cast<std::size_t>(index) >= frames.size() || !frames[static_cast<std::size_t>(index)])
        return;
    DrawPictureAt(g, *frames[static_cast<std::size_t>(index)], static_cast<REAL>(pos.X), static_cast<REAL>(pos.Y),
                  attributes);
}

}  // namespace

int MeterSteps(std::int32_t max, int percent) { return RoundHalfEven(max / 100.0 * percent); }

int FrameIndex(std::size_t frameCount, int percent)
{
    return RoundHalfEven((static_cast<double>(frameCount) - 1.0) / 100.0 * percent);
}

int RotationAngle(std::int32_t min, std::int32_t max, int percent)
{
    // In 64 bits: the ends of the 32-bit range give ranges and angles past it.
    const double range = min < max ? static_cast<double>(max) - min : 360.0 - (static_cast<double>(min) - max);
    const long long angle = static_cast<long long>(min) + RoundHalfEven64(range / 100.0 * percent);
    // Only a level past 100 goes below the 32-bit range; the same turn is kept.
    return static_cast<int>(angle > 360 || angle < std::numeric_limits<int>::min() ? angle % 360 : angle);
}

void DrawRotated(int angle, const TPicture& picture, const TPoint& pos, Graphics& g)
{
    if (!Drawable(&picture)) return;
    auto turned = NewDisplayBitmap(picture.Width, picture.Height);
    if (!turned) return;
    {
        Graphics tg(turned.get());
        tg.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        const REAL halfW = static_cast<REAL>(picture.Width / 2);
        const REAL halfH = static_cast<REAL>(picture.Height / 2);
        tg.TranslateTransform(halfW, halfH, Gdiplus::MatrixOrderPrepend);
        tg.RotateTransform(static_cast<REAL>(angle), Gdiplus::MatrixOrderPrepend);
        tg.TranslateTransform(-halfW, -halfH, Gdiplus::MatrixOrderPrepend);
        DrawPictureAt(tg, picture, 0.0f, 0.0f);
    }
    const REAL w = static_cast<REAL>(picture.Width);
    const REAL h = static_cast<REAL>(picture.Height);
    g.DrawImage(turned.get(), RectF(static_cast<REAL>(pos.X), static_cast<REAL>(pos.Y), w, h), 0.0f, 0.0f, w, h,
                Gdiplus::UnitPixel);
}

void TImageDisplay::DrawMeter(Graphics& g, std::uint8_t percent)
{
    const TOSDImagesOptions& all = *FState.Options;
    const bool muteVariant = FState.VolumeMute && FState.OsdType == otVolume && FState.MeterMute;
    const TPicture* picture = muteVariant ? FState.MeterMute : FState.Meter;
    const TOSDMeterOptions& options = muteVariant ? all.MeterMute : all.Meter;
    if (!Drawable(picture)) return;
    Gdiplus::ImageAttributes* attributes = TintWhen(options.Colorize);
    const int steps = MeterSteps(options.Max, percent);

    switch (options.Orientation) {
    case ooBitMoveUp:
    case ooBitMoveRight: DrawMoved(g, *picture, options.Orientation, options.Pos, steps, attributes); break;
    case ooBitStripBottom:
    case ooBitStripRight:
        // The mute frames follow the mute state alone, whatever the kind.
        DrawFrame(g, FState.VolumeMute && !FState.MetersMute.empty() ? FState.MetersMute : FState.Meters, options.Pos, percent,
                  attributes);
        break;
    case ooHorizontal:
    case ooVertical: {
        if (options.Max == 0) break;
        const bool horizontal = options.Orientation == ooHorizontal;
        const REAL step = static_cast<REAL>(static_cast<double>(horizontal ? picture->Width : picture->Height) /
                                            options.Max);
        DrawPictureCut(g, *picture, LevelCut(horizontal, *picture, options.Pos, static_cast<double>(step) * steps, false),
                       attributes);
        break;
    }
    case ooRotate: DrawRotated(RotationAngle(options.Min, options.Max, percent), *picture, options.Pos, g); break;
    case ooNone: break;
    }
}

void TImageDisplay::DrawMeterEffects(Graphics& g, std::uint8_t percent, int layerIndex)
{
    const auto& effects = FState.Options->MeterEffects;
    for (std::size_t i = 0; i < effects.size(); ++i) {
        const TOSDMeterEffectOptions& effect = *effects[i];
        if (effect.LayerIndex != layerIndex) continue;
        if (FState.VolumeMute && effect.HideOnMute) continue;
        if (!effect.Show) continue;
        if (FState.MeterEffects.size() <= i || !Drawable(FState.MeterEffects[i].get())) continue;
        Gdiplus::ImageAttributes* attributes = TintWhen(effect.Colorize);
        const int steps = MeterSteps(effect.Max, percent);

        if (IsStrip(effect.Orientation)) {
            // The frames are drawn as they are, without the copy and its texts.
            if (i < FState.MetersEffect.size()) DrawFrame(g, FState.MetersEffect[i], effect.Pos, percent, attributes);
            continue;
        }
        if (effect.Orientation == ooNone) continue;

        // A working copy carries the texts of layer 6 and moves, is cut or turns with the effect.
        const TPicture& original = *FState.MeterEffects[i];
        TPicture copy;
        copy.Bits = NewDisplayBitmap(original.Width, original.Height);
        if (!copy.Bits) continue;
        copy.Width = original.Width;
        copy.Height = original.Height;
        {
            Graphics cg(copy.Bits.get());
            DrawPictureAt(cg, original, 0.0f, 0.0f);
            DrawTexts(cg, FState.Text, FState.Options->Text, 6);
        }

        switch (effect.Orientation) {
        case ooBitMoveUp:
        case ooBitMoveRight: DrawMoved(g, copy, effect.Orientation, effect.Pos, steps, attributes); break;
        case ooHorizontal:
        case ooVertical: {
            if (effect.Max == 0) break;
            const bool horizontal = effect.Orientation == ooHorizontal;
            const long long step =
                RoundHalfEven(static_cast<double>(horizontal ? copy.Width : copy.Height) / effect.Max);
            DrawPictureCut(g, copy, LevelCut(horizontal, copy, effect.Pos, static_cast<double>(step * steps), true),
                           attributes);
            break;
        }
        case ooRotate: DrawRotated(RotationAngle(effect.Min, effect.Max, percent), copy, effect.Pos, g); break;
        default: break;
        }
    }
}
