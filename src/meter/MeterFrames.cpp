/*
 * Builds and keeps premultiplied pixels for a peak meter: one empty composition (background, glass
 * and gloss) and, for each drawn channel, one frame per distinct placement of its level picture,
 * composed over just the area that channel can change. Prepare rebuilds only when the pictures'
 * serials or the draw state change. Build refuses a skin whose channel areas overlap or whose
 * frames would pass MemoryLimit. Compose then copies the empty picture and, for each channel, only
 * the rows of the part its current level shows, so the target must hold FWidth times FHeight
 * pixels.
 */
#include "meter/MeterFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Exception.h"

using Gdiplus::Bitmap;
using Gdiplus::Graphics;

namespace {

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Intersection(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // An empty overlap is returned as the all-zero rectangle, so every empty result looks the same
    // to IsEmpty and Union.
    return IsEmpty(r) ? RECT{} : r;
}

RECT Union(const RECT& a, const RECT& b)
{
    // An empty rectangle adds nothing, so a union started from an empty area does not stretch to
    // that area's corner.
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// The value is clamped to plus or minus 1e9 before conversion so that a huge or far-off coordinate
// cannot overflow a LONG; 3e10 becomes 1e9.
LONG Floor(double value) { return static_cast<LONG>(std::clamp(std::floor(value), -1e9, 1e9)); }
LONG Ceil(double value) { return static_cast<LONG>(std::clamp(std::ceil(value), -1e9, 1e9)); }

std::size_t Pixels(const RECT& r)
{
    // The product is taken in size_t, so a large area does not overflow LONG arithmetic.
    return static_cast<std::size_t>(r.right - r.left) * static_cast<std::size_t>(r.bottom - r.top);
}

bool WholeNumber(Gdiplus::REAL value) { return value == std::floor(value); }

// A kept picture of one channel: what its level picture adds to the layers. A
// cut on whole pixels is a 1:1 copy of the level picture placed at an offset,
// and every level with that offset takes its pixels from the same picture. A
// cut between pixels is resampled by GDI+, so it gets a picture of its own,
// drawn as the whole composition draws it.
struct TFrameKind {
    bool Whole = true;
    POINT Offset{};
    TChannelCut Cut;

    bool Same(const TFrameKind& other) const
    {
        if (Whole != other.Whole) return false;
        // Whole frames hold the entire level picture, and Compose copies only each level's shown
        // part, so two levels with the same offset share one frame whatever their cut lengths.
        if (Whole) return Offset.x == other.Offset.x && Offset.y == other.Offset.y;
        return Cut.Dest.Equals(other.Cut.Dest) && Cut.Source.Equals(other.Cut.Source);
    }
};

// Where one level puts a channel's picture, and the part of the background
// that it changes there.
struct TPlacedCut {
    TFrameKind Kind;
    RECT Shown{};
};

std::optional<TPlacedCut> PlaceCut(const TChannelCut& cut, UINT width, UINT height, const RECT& background)
{
    if (!cut.Draw) return std::nullopt;
    // A cut is drawn 1:1: its picture lies at the destination's corner less the source's.
    const double offsetX = static_cast<double>(cut.Dest.X) - cut.Source.X;
    const double offsetY = static_cast<double>(cut.Dest.Y) - cut.Source.Y;
    // The part shown is the destination clipped to the placed picture: Dest.X 30, width 15, offset
    // 20 and picture width 40 give left 30 and right min(45, 60), which is 45.
    const double left = std::max<double>(cut.Dest.X, offsetX);
    const double top = std::max<double>(cut.Dest.Y, offsetY);
    const double right = std::min<double>(static_cast<double>(cut.Dest.X) + cut.Dest.Width, offsetX + width);
    const double bottom = std::min<double>(static_cast<double>(cut.Dest.Y) + cut.Dest.Height, offsetY + height);
    // Infinite or NaN edges and empty spans leave this level without a frame.
    if (!std::isfinite(left + top + right + bottom) || !(right > left) || !(bottom > top)) return std::nullopt;
    TPlacedCut placed;
    placed.Kind.Whole = WholeNumber(cut.Dest.X) && WholeNumber(cut.Dest.Y) && WholeNumber(cut.Dest.Width) &&
                        WholeNumber(cut.Dest.Height) && WholeNumber(cut.Source.X) && WholeNumber(cut.Source.Y);
    if (placed.Kind.Whole) {
        placed.Kind.Offset = POINT{Floor(offsetX), Floor(offsetY)};
        placed.Shown = Intersection(RECT{Floor(left), Floor(top), Floor(right), Floor(bottom)}, background);
    } else {
        // Resampling may reach the pixels next to the cut.
        placed.Kind.Cut = cut;
        // The box is widened by one pixel on each side and its far edges are rounded up, then
        // clipped to the background.
        placed.Shown = Intersection(RECT{Floor(left) - 1, Floor(top) - 1, Ceil(right) + 1, Ceil(bottom) + 1}, background);
    }
    // A cut that lies wholly off the background adds no frame.
    if (IsEmpty(placed.Shown)) return std::nullopt;
    return placed;
}

// The layers over one area of the background, with one frame of a channel (or
// none), premultiplied as the layered window takes them. The draws are the
// ones a whole composition makes, moved by the area's corner.
std::vector<std::uint32_t> ComposeArea(const TAudioMeterPictures& pictures, const RECT& area, const TPicture* level,
                                       const TFrameKind& frame, Gdiplus::ImageAttributes* attributes)
{
    const INT width = area.right - area.left;
    const INT height = area.bottom - area.top;
    Bitmap composed(width, height, PixelFormat32bppARGB);
    if (composed.GetLastStatus() != Gdiplus::Ok) throw Exception(L"Out of memory");
    composed.SetResolution(pictures.Background->DpiX, pictures.Background->DpiY);
    // The draws keep their own coordinates less the area's corner: GDI+ may
    // resample a cut between pixels differently under a transform.
    auto overlay = [&](Graphics& g, const TPicture* picture) {
        if (!Drawable(picture)) return;
        // Each layer is copied 1:1 from its own coordinates, only where it overlaps the area.
        const RECT part = Intersection(area, RECT{0, 0, static_cast<LONG>(picture->Width), static_cast<LONG>(picture->Height)});
        if (IsEmpty(part)) return;
        const Gdiplus::Rect dest(part.left - area.left, part.top - area.top, part.right - part.left, part.bottom - part.top);
        g.DrawImage(picture->Bits.get(), dest, part.left, part.top, dest.Width, dest.Height, Gdiplus::UnitPixel);
    };
    {
        Graphics g(&composed);
        overlay(g, pictures.Background);
        // A whole frame draws the full level picture at its offset; it is cut to the level's shown
        // part later, by Compose's row copy.
        if (level && frame.Whole) {
            const Gdiplus::Rect dest(frame.Offset.x - area.left, frame.Offset.y - area.top, static_cast<INT>(level->Width),
                                     static_cast<INT>(level->Height));
            g.DrawImage(level->Bits.get(), dest, 0, 0, dest.Width, dest.Height, Gdiplus::UnitPixel, attributes);
        } else if (level) {
            TChannelCut cut = frame.Cut;
            cut.Dest.X -= static_cast<Gdiplus::REAL>(area.left);
            cut.Dest.Y -= static_cast<Gdiplus::REAL>(area.top);
            DrawPictureCut(g, *level, cut, attributes);
        }
        // Glass and gloss go over the level, in the order of the full composition.
        overlay(g, pictures.Glass);
        overlay(g, pictures.Gloss);
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    CopyPremultiplied(composed, pixels.data());
    return pixels;
}

}  // namespace

bool TMeterFrames::Prepare(const TAudioMeterPictures& pictures, const TPeakMeterDrawState& state,
                           const TMeterFrameContext& context)
{
    // An absent picture keys as 0, so a picture with a new serial changes the key and forces a
    // rebuild.
    auto serial = [](const TPicture* picture) { return picture ? picture->Serial : std::uint64_t{0}; };
    TKey key;
    key.Pictures = {serial(pictures.Background), serial(pictures.MeterLeft), serial(pictures.MeterRight),
                    serial(pictures.Glass), serial(pictures.Gloss)};
    key.Orientation = state.Orientation;
    key.Style = state.Style;
    key.Max = state.Max;
    key.LeftPos = state.LeftPos;
    key.RightPos = state.RightPos;
    key.LeftInvert = state.LeftInvert;
    key.RightInvert = state.RightInvert;
    key.Tint = context.Tint;
    key.Alpha = context.Alpha;
    key.Screen = context.Screen;
    // A matching key returns the earlier answer, a refusal included, so a refused skin is not
    // built again until something in the key changes.
    if (FKey == key) return FServed;

    // Dropping first leaves no earlier frames behind; an exception drops again and rethrows with
    // the key reset, so the next call tries again.
    Drop();
    try {
        FServed = Build(pictures, state, state.Attributes);
    } catch (...) {
        Drop();
        throw;
    }
    if (!FServed) Drop();
    // The key is stored after a refusal too, which is what makes the refusal cached.
    FKey = key;
    return FServed;
}

bool TMeterFrames::Build(const TAudioMeterPictures& pictures, const TPeakMeterDrawState& state,
                         Gdiplus::ImageAttributes* attributes)
{
    if (!Drawable(pictures.Background)) return false;
    const UINT width = pictures.Background->Width;
    const UINT height = pictures.Background->Height;
    const RECT background{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    std::size_t pixels = Pixels(background);

    // Which channels draw, as the full composition decides it.
    struct TSource {
        bool Right;
        const TPicture* Picture;
        TPoint Pos;
        bool Invert;
    };
    std::vector<TSource> sources;
    // Channels are drawn only when both meter pictures exist, and the right one only in stereo.
    if (pictures.MeterLeft && pictures.MeterRight) {
        if (Drawable(pictures.MeterLeft)) sources.push_back({false, pictures.MeterLeft, state.LeftPos, state.LeftInvert});
        if (state.Style == omsStereo && Drawable(pictures.MeterRight))
            sources.push_back({true, pictures.MeterRight, state.RightPos, state.RightInvert});
    }

    // Lay the channels out first, so that nothing is composed for a skin that is not served.
    std::vector<TChannel> channels;
    std::vector<const TPicture*> levelPictures;
    std::vector<std::vector<TFrameKind>> kinds;  // of each channel's frames
    for (const TSource& source : sources) {
        TChannel channel;
        channel.Right = source.Right;
        // A level left at -1 has no visible cut and shows the empty composition.
        channel.FrameOf.fill(-1);
        std::vector<TFrameKind> frames;
        // Levels run from 0 to MaxLevel inclusive, one FrameOf and Shown entry each.
        for (int level = 0; level <= MaxLevel; ++level) {
            const auto placed =
                PlaceCut(ComputeChannelCut(state.Orientation, state.Max, level, source.Invert, source.Pos,
                                           source.Picture->Width, source.Picture->Height),
                         source.Picture->Width, source.Picture->Height, background);
            if (!placed) continue;
            auto known = std::find_if(frames.begin(), frames.end(),
                                      [&](const TFrameKind& kind) { return kind.Same(placed->Kind); });
            // Levels whose placement matches a known frame reuse its index, so several levels can
            // share one composed frame.
            if (known == frames.end()) known = frames.insert(frames.end(), placed->Kind);
            channel.FrameOf[static_cast<std::size_t>(level)] = static_cast<int>(known - frames.begin());
            channel.Shown[static_cast<std::size_t>(level)] = placed->Shown;
            channel.Area = Union(channel.Area, placed->Shown);
        }
        // A channel that shows nothing at any level is left out.
        if (frames.empty()) continue;
        for (const TChannel& other : channels)
            if (!IsEmpty(Intersection(other.Area, channel.Area))) return false;
        pixels += frames.size() * Pixels(channel.Area);
        // The count is the background once plus each frame's area, at 4 bytes a pixel: a 200 by
        // 100 background and 3 frames of a 50 by 100 area give 35000 pixels, or 140000 bytes.
        if (pixels * 4 > MemoryLimit) return false;
        channels.push_back(std::move(channel));
        levelPictures.push_back(source.Picture);
        kinds.push_back(std::move(frames));
    }

    FWidth = width;
    FHeight = height;
    FEmpty = ComposeArea(pictures, background, nullptr, TFrameKind{}, nullptr);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        for (const TFrameKind& kind : kinds[c])
            channels[c].Frames.push_back(ComposeArea(pictures, channels[c].Area, levelPictures[c], kind, attributes));
    }
    // Channels are stored only once every frame is composed; a throw from ComposeArea reaches
    // Prepare, which drops.
    FChannels = std::move(channels);
    return true;
}

void TMeterFrames::Compose(std::uint8_t leftPercent, std::uint8_t rightPercent, std::uint32_t* target) const
{
    // The empty composition is the base, so a channel at a level with no frame shows bare
    // background, glass and gloss.
    std::memcpy(target, FEmpty.data(), FEmpty.size() * sizeof(std::uint32_t));
    for (const TChannel& channel : FChannels) {
        // Percentages above MaxLevel use the top level.
        const std::size_t level = std::min<std::size_t>(channel.Right ? rightPercent : leftPercent, MaxLevel);
        const int frame = channel.FrameOf[level];
        if (frame < 0) continue;
        const RECT& shown = channel.Shown[level];
        const std::uint32_t* from = channel.Frames[static_cast<std::size_t>(frame)].data();
        const LONG areaWidth = channel.Area.right - channel.Area.left;
        const std::size_t rowBytes = static_cast<std::size_t>(shown.right - shown.left) * sizeof(std::uint32_t);
        // Each row of the shown part is taken from the frame at the same place relative to the
        // channel area's corner: row y of the target reads frame row y minus Area.top.
        for (LONG y = shown.top; y < shown.bottom; ++y)
            std::memcpy(target + static_cast<std::size_t>(y) * FWidth + shown.left,
                        from + static_cast<std::size_t>(y - channel.Area.top) * areaWidth + (shown.left - channel.Area.left),
                        rowBytes);
    }
}

std::size_t TMeterFrames::BytesKept() const
{
    // Counts the empty picture and every frame, at 4 bytes a pixel.
    std::size_t pixels = FEmpty.size();
    for (const TChannel& channel : FChannels)
        for (const auto& frame : channel.Frames) pixels += frame.size();
    return pixels * sizeof(std::uint32_t);
}

void TMeterFrames::Drop()
{
    // Resetting the key makes the next Prepare build again whatever it is given.
    FKey.reset();
    FServed = false;
    FWidth = 0;
    FHeight = 0;
    FEmpty = {};
    FChannels = {};
}
