#pragma once
// Level frames of the audio meter for the price of a few copies.
//
// Only the level pictures change from paint to paint: the background under
// them and the glass and gloss over them stay. So the layers are composed
// once, with the draws of a whole composition, into pictures that are kept:
// one with the levels empty, and for each channel pictures of its place on the
// background with its level picture drawn in. Where a channel's cuts fall on
// whole pixels there is one such picture per place of the level picture (a
// bar: the picture whole, shown as far as the level reaches; a strip: one per
// frame); where a cut falls between pixels, GDI+ resamples it, and that level
// gets a picture of its own. A level frame is then the empty picture with
// each channel's part copied over it.
//
// The kept pictures are premultiplied, as the layered window takes them, so a
// frame goes to the push surface without a conversion. They hold at most
// MemoryLimit bytes; a skin that would need more, or whose channels overlap
// (where one channel's picture would lie over the other's), is composed whole
// at each paint instead. Anything besides the two levels that the pixels or
// their push depend on is part of the key: when it changes, the kept pictures
// are made again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "meter/MeterPicture.h"

// What, besides the pictures and the draw state, a level frame is made for.
struct TMeterFrameContext {
    std::optional<TColorMatrixValues> Tint;  // the tint's matrix when the levels are tinted
    BYTE Alpha = 255;                        // the window's constant alpha
    TScreenTraits Screen;
};

class TMeterFrames {
public:
    static constexpr std::size_t MemoryLimit = std::size_t{8} << 20;
    static constexpr int MaxLevel = 100;

    // Makes the kept pictures for these pictures, draw state (its levels aside)
    // and context, unless they are kept already. False when the frames are not
    // served from kept pictures: no background, too much memory, or overlapping
    // channels; compose whole then.
    bool Prepare(const TAudioMeterPictures& pictures, const TPeakMeterDrawState& state,
                 const TMeterFrameContext& context);

    // After Prepare answered true: writes the frame of the two levels (0 to
    // 100), premultiplied, Width() x Height() pixels in top-down rows.
    void Compose(std::uint8_t leftPercent, std::uint8_t rightPercent, std::uint32_t* target) const;

    UINT Width() const { return FWidth; }
    UINT Height() const { return FHeight; }
    // Bytes of the kept pictures.
    std::size_t BytesKept() const;
    void Drop();

private:
    struct TKey {
        std::array<std::uint64_t, 5> Pictures{};  // serials, 0 for an empty slot
        TOSDOrientation Orientation = ooNone;
        TOSDMeterStyle Style = omsMono;
        std::int32_t Max = 0;
        TPoint LeftPos, RightPos;
        bool LeftInvert = false, RightInvert = false;
        std::optional<TColorMatrixValues> Tint;
        BYTE Alpha = 255;
        TScreenTraits Screen;
        friend bool operator==(const TKey&, const TKey&) = default;
    };

    // One channel's kept pictures: its area of the background, a picture of
    // that area per frame, and by level the frame and the part of the area shown.
    struct TChannel {
        bool Right = false;
        RECT Area{};
        std::vector<std::vector<std::uint32_t>> Frames;
        std::array<int, 101> FrameOf{};  // -1: the level shows nothing
        std::array<RECT, 101> Shown{};
    };

    bool Build(const TAudioMeterPictures& pictures, const TPeakMeterDrawState& state,
               Gdiplus::ImageAttributes* attributes);

    std::optional<TKey> FKey;
    bool FServed = false;
    UINT FWidth = 0;
    UINT FHeight = 0;
    std::vector<std::uint32_t> FEmpty;
    std::vector<TChannel> FChannels;
};
