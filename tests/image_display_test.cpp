// The image display style composed from small solid-colour pictures: the base
// picture and drawing order of each event kind, stretching, the layer passes,
// the digital readout, level pictures by orientation, texts, and the meter
// object's painter.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "meter/ImageDisplay.h"
#include "meter/uOSDImagesPro.h"
#include "support/PictureTesting.h"

namespace {

using namespace testing_support;
using PictureTest = GdiplusSuite;

// Opaque black: the notification fallback fills with it, and the gloss picture in the brightness
// and battery test uses it to stand apart from the white glass.
constexpr Gdiplus::ARGB Black = 0xFF000000;

// A distinct opaque colour for each element of a stack.
Gdiplus::ARGB Shade(int k) { return 0xFF000000u | (static_cast<unsigned>(40 + k * 17) << 16) | (static_cast<unsigned>(k) << 8); }

// Pulls out the red channel; the column- and row-coded pictures are checked through it, where the
// tests expect red to equal the source column or row.
int RedOf(Gdiplus::ARGB pixel) { return static_cast<int>((pixel >> 16) & 0xFF); }

// The box around every pixel that differs from the background; empty (left > right) when none does.
RECT DrawnBox(Gdiplus::Bitmap& bitmap, Gdiplus::ARGB background)
{
    // Starts inverted, with left and top far past any pixel and right and bottom at -1, so the
    // first differing pixel sets all four sides; if no pixel differs, left stays greater than
    // right, which is what Empty tests.
    RECT box{1 << 20, 1 << 20, -1, -1};
    for (int y = 0; y < static_cast<int>(bitmap.GetHeight()); ++y)
        for (int x = 0; x < static_cast<int>(bitmap.GetWidth()); ++x) {
            // The comparison is exact, alpha included, so a smoothed edge pixel of a text counts
            // as drawn.
            if (PixelAt(bitmap, x, y) == background) continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x);
            box.bottom = std::max<LONG>(box.bottom, y);
        }
    return box;
}

// True only for a box that DrawnBox never widened; any real box has left <= right, even for a
// single pixel.
bool Empty(const RECT& box) { return box.left > box.right; }

class ImageDisplayTest : public PictureTest {
protected:
    // Points the display state at this fixture's options and layers, so each test configures them
    // through options_ and layers_. ContourSize 0 means texts are drawn plain unless a test sets
    // an outline.
    void SetUp() override
    {
        state_.Options = &options_;
        state_.Layers = &layers_;
        state_.ContourSize = 0;
    }

    // Keeps a picture alive for the test and hands out its address.
    const TPicture* Keep(TPictureSlot picture)
    {
        // kept_ owns each picture while the state holds only its raw address, so a test that
        // clears kept_ must assign every picture slot again before composing.
        kept_.push_back(std::move(picture));
        return kept_.back().get();
    }

    // A new TImageDisplay is built on every call, so changes to state_ or options_ between calls
    // show up in the next composition.
    std::unique_ptr<Gdiplus::Bitmap> Compose() { return TImageDisplay(state_).Compose(); }

    // A canvas filled with one colour, for drawing single steps on.
    static std::unique_ptr<Gdiplus::Bitmap> Canvas(int width, int height, Gdiplus::ARGB colour)
    {
        // Uses a 32-bit ARGB format so tests can read alpha as well as colour from the result.
        auto canvas = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
        Gdiplus::Graphics(canvas.get()).Clear(Gdiplus::Color(colour));
        return canvas;
    }

    // Gives one drawing step a blue canvas. The Graphics and the display live in an inner scope,
    // so drawing is finished and the Graphics is released before the canvas is returned and read.
    template <typename Draw>
    std::unique_ptr<Gdiplus::Bitmap> DrawOn(int width, int height, Draw draw)
    {
        auto canvas = Canvas(width, height, Blue);
        {
            Gdiplus::Graphics g(canvas.get());
            TImageDisplay display(state_);
            draw(display, g);
        }
        return canvas;
    }

    // Appends an owned text item with a fixed size of 16 and shows it. The returned reference
    // stays valid as more items are added, because the vector holds unique_ptrs and its growth
    // moves only the pointers.
    TOSDTextOptions& AddText(const std::wstring& text, int layer, TPoint position, Gdiplus::ARGB colour = White)
    {
        options_.Text.push_back(std::make_unique<TOSDTextOptions>());
        TOSDTextOptions& item = *options_.Text.back();
        item.SetText(text);
        item.SetLayerIndex(layer);
        item.Position = position;
        item.SetColor(static_cast<std::int32_t>(colour));
        item.SetShow(true);
        item.SetSize(16);
        return item;
    }

    // Skin options that state_.Options points at; tests change them directly between compositions.
    TOSDImagesOptions options_;
    // Layer collection that state_.Layers points at; items added here are drawn by the layer
    // passes.
    TOSDLaers layers_;
    // The values that are composed; SetUp links it to the two members above.
    TImageDisplayState state_;
    // Owns every picture that Keep hands out, for as long as the test runs.
    std::vector<TPictureSlot> kept_;
};

// ---------------------------------------------------------------- base picture by kind

struct KindCase {
    // Used both as the gtest parameter name and by PrintTo.
    const char* name;
    TOSDType type;
    // Sets VolumeMute, which should send volume and balance to the mute picture.
    bool muted;
    // Colour expected at the centre pixel of the composed base.
    Gdiplus::ARGB expected;
    // Each base picture has its own width, from 30 to 35, so the width of the result names the
    // picture that was chosen even apart from its colour.
    UINT width;
};

// Lets gtest print a case by its name rather than by its raw bytes.
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

// Opaque colours that differ only in red, one per base picture, so a pixel comparison tells the
// pictures apart.
constexpr Gdiplus::ARGB BackgroundColour = 0xFF100000, MuteColour = 0xFF200000, EjectColour = 0xFF300000,
                        BrightColour = 0xFF400000, BatteryColour = 0xFF500000, NotifyColour = 0xFF600000;

// BalanceMuted checks that balance, like volume, takes the mute picture while muted.
const KindCase KindCases[] = {
    {"Volume", otVolume, false, BackgroundColour, 30},
    {"VolumeMuted", otVolume, true, MuteColour, 31},
    {"BalanceMuted", otBalance, true, MuteColour, 31},
    {"Eject", otCDEject, false, EjectColour, 32},
    {"Brightness", otBrigth, false, BrightColour, 33},
    {"Battery", otBattery, false, BatteryColour, 34},
    {"Notification", otNotification, false, NotifyColour, 35},
};

class KindTest : public ImageDisplayTest, public testing::WithParamInterface<KindCase> {};

// Loads all six base pictures at once, so a wrong choice shows as a wrong width or colour rather
// than as nothing composed.
TEST_P(KindTest, EachKindStartsFromItsOwnPicture)
{
    const KindCase& c = GetParam();
    state_.Background = Keep(MakePicture(30, 10, BackgroundColour));
    state_.BackgroundMute = Keep(MakePicture(31, 10, MuteColour));
    state_.Eject = Keep(MakePicture(32, 10, EjectColour));
    state_.Bright = Keep(MakePicture(33, 10, BrightColour));
    state_.Battery = Keep(MakePicture(34, 10, BatteryColour));
    state_.Notification = Keep(MakePicture(35, 10, NotifyColour));
    state_.OsdType = c.type;
    state_.VolumeMute = c.muted;
    const auto composed = Compose();
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->GetWidth(), c.width);
    EXPECT_EQ(composed->GetHeight(), 10u);
    EXPECT_EQ(PixelAt(*composed, 5, 5), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindTest, testing::ValuesIn(KindCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the normal background is loaded; muted volume then falls back to it instead of composing
// nothing.
TEST_F(ImageDisplayTest, MutedVolumeWithoutMutePictureUsesTheBackground)
{
    state_.Background = Keep(MakePicture(30, 10, BackgroundColour));
    state_.VolumeMute = true;
    const auto composed = Compose();
    ASSERT_TRUE(composed);
    EXPECT_EQ(PixelAt(*composed, 5, 5), BackgroundColour);
}

// With only the background loaded, each of these kinds lacks the picture it needs and composes
// nothing; the cast value lies outside the named kinds, and it composes nothing too.
TEST_F(ImageDisplayTest, MissingBasePictureOrUnknownKindComposesNothing)
{
    state_.Background = Keep(MakePicture(30, 10, BackgroundColour));
    for (TOSDType type : {otCDEject, otUSBIn, otUSBOut, otBrigth, otBattery, otNETDriveIn, otNETDriveOut,
                          static_cast<TOSDType>(10)}) {
        state_.OsdType = type;
        EXPECT_FALSE(Compose()) << "kind " << static_cast<int>(type);
    }
}

// ColumnCoded puts the column number in red. 101 / 2 = 50 in integer division, so each half is 50
// wide: the "in" kinds take columns 0 to 49, and the "out" kinds take 50 to 99, which is why
// column 49 of an "out" result reads 50 + 49 = 99. The network drive kinds share the USB picture.
TEST_F(ImageDisplayTest, DriveKindsTakeHalvesOfAPicture101Wide)
{
    state_.USB = Keep(ColumnCoded(101, 8));
    for (TOSDType type : {otUSBIn, otNETDriveIn, otUSBOut, otNETDriveOut}) {
        SCOPED_TRACE(static_cast<int>(type));
        state_.OsdType = type;
        const auto composed = Compose();
        ASSERT_TRUE(composed);
        EXPECT_EQ(composed->GetWidth(), 50u);
        EXPECT_EQ(composed->GetHeight(), 8u);
        const int first = type == otUSBOut || type == otNETDriveOut ? 50 : 0;
        EXPECT_EQ(RedOf(PixelAt(*composed, 0, 4)), first);
        EXPECT_EQ(RedOf(PixelAt(*composed, 49, 4)), first + 49);
    }
}

// Half of one pixel is zero columns, and a zero-width half gives no composition at all.
TEST_F(ImageDisplayTest, ADrivePictureOnePixelWideComposesNothing)
{
    state_.USB = Keep(MakePicture(1, 8, Red));
    state_.OsdType = otUSBIn;
    EXPECT_FALSE(Compose());
}

// ---------------------------------------------------------------- drawing order

// Element k of the volume display covers the columns from 10 k on, so the
// column 10 k + 5 shows element k only when it lies above every earlier one.
TEST_F(ImageDisplayTest, VolumeDrawsItsStepsInOrder)
{
    // Twelve elements of ten columns each (0 to 11) fit in 130, and column 10 k + 5 stays inside
    // for every k.
    constexpr int W = 130, H = 10;
    // cover draws a full-size picture coloured only from column 10 k on; from draws a smaller
    // picture meant to be placed at column 10 k. Both reach the right edge.
    auto cover = [&](int k) { return Keep(Block(W, H, RECT{10 * k, 0, W, H}, Shade(k))); };
    auto from = [&](int k) { return Keep(MakePicture(static_cast<UINT>(W - 10 * k), H, Shade(k))); };
    // Adds an enabled layer picture for layer pass index, covering the columns from 10 k on, with
    // the layer's default position.
    auto layer = [&](int k, int index) {
        TOSDLayer& item = layers_.Add();
        item.SetLayerIndex(index);
        item.SetLayerEnable(true);
        item.SetLayerImage(Block(W, H, RECT{10 * k, 0, W, H}, Shade(k)));
    };

    // Expected order from bottom to top: background, layer 0, animation, layer 1, level picture,
    // layers 2 and 3, readout, layer 4, glass, layer 5, gloss.
    state_.Background = cover(0);
    layer(1, 0);
    std::vector<TPictureSlot> animation;
    animation.push_back(MakePicture(static_cast<UINT>(W - 20), H, Shade(2)));
    state_.Animation = animation;
    // With layer index -1 the animation is drawn between layer passes 0 and 1, which the check at
    // column 25 proves.
    options_.AnimationLayerIndex = -1;
    options_.AnimationPos = TPoint{20, 0};
    layer(3, 1);
    state_.Meter = from(4);
    options_.Meter.Orientation = ooBitMoveRight;
    // With bit-move orientation, Max 0 places the whole level picture unshifted at its position,
    // here column 40.
    options_.Meter.Max = 0;
    options_.Meter.Pos = TPoint{40, 0};
    layer(5, 2);
    layer(6, 3);
    // The readout strip is ten cells of H rows stacked vertically. All cells have the same colour,
    // and all three digit positions are at column 70, so every digit looks the same at column 75
    // whatever the value.
    state_.DigitalMeter = Keep(MakePicture(static_cast<UINT>(W - 70), 10 * H, Shade(7)));
    state_.DigitalMeterOrientation = ooBitStripBottom;
    options_.DigitalMeter.HundredsPos = options_.DigitalMeter.TensPos = options_.DigitalMeter.UnitsPos = TPoint{70, 0};
    layer(8, 4);
    state_.Glass = cover(9);
    layer(10, 5);
    state_.Gloss = cover(11);
    // Colorize off keeps the background's colour exact, so the check of element 0 is a plain
    // equality.
    options_.Background.Colorize = false;

    const auto composed = Compose();
    ASSERT_TRUE(composed);
    // Each element is checked at its own column 10 k + 5, where only a later element could cover
    // it.
    for (int k = 0; k < 12; ++k) EXPECT_EQ(PixelAt(*composed, 10 * k + 5, 5), Shade(k)) << "element " << k;
}

TEST_F(ImageDisplayTest, TranslucentBackgroundIsDrawnTwice)
{
    // Half-transparent red is the only picture, so the alpha of the result shows how many times
    // the background was drawn.
    state_.Background = Keep(MakePicture(20, 10, 0x80FF0000));
    const auto composed = Compose();
    ASSERT_TRUE(composed);
    // 50 % over 50 % gives 75 %.
    EXPECT_NEAR(static_cast<int>(PixelAt(*composed, 10, 5) >> 24), 0xBF, 2);
}

// Only the pair muted and HideOnMute removes the level picture; either one alone leaves it drawn.
// A fresh composition is made for each case.
TEST_F(ImageDisplayTest, MutedVolumeHidesTheLevelPictureOnlyWhenTheSkinSaysSo)
{
    state_.Background = Keep(MakePicture(20, 10, Blue));
    state_.Meter = Keep(MakePicture(10, 10, Red));
    options_.Meter.Orientation = ooBitMoveRight;
    struct Case {
        bool muted, hideOnMute, drawn;
    };
    for (const Case c : {Case{true, true, false}, Case{true, false, true}, Case{false, true, true}}) {
        state_.VolumeMute = c.muted;
        options_.Meter.HideOnMute = c.hideOnMute;
        const auto composed = Compose();
        EXPECT_EQ(PixelAt(*composed, 5, 5), c.drawn ? Red : Blue) << c.muted << c.hideOnMute;
    }
}

// Both kinds are given the same blue base picture, so one set of checks serves both. The level
// picture is 40 wide with Max 40, one pixel per step, and 50 % gives 20 red columns, 0 to 19. The
// 5-wide readout lies at 10 to 14, blue base shows at 25, glass covers 30 to 39, and gloss covers
// 35 to 39 above the glass.
TEST_F(ImageDisplayTest, BrightnessAndBatteryDrawLevelReadoutGlassAndGloss)
{
    for (TOSDType type : {otBrigth, otBattery}) {
        SCOPED_TRACE(static_cast<int>(type));
        // Releases the previous round's pictures; every slot is assigned again just below.
        kept_.clear();
        state_.OsdType = type;
        state_.Bright = state_.Battery = Keep(MakePicture(40, 10, Blue));
        state_.BrightPercent = 50;
        state_.BatteryLifePercent = 50;
        state_.Meter = Keep(MakePicture(40, 10, Red));
        options_.Meter.Orientation = ooHorizontal;
        options_.Meter.Max = 40;
        state_.DigitalMeter = Keep(MakePicture(5, 100, Green));
        state_.DigitalMeterOrientation = ooBitStripBottom;
        options_.DigitalMeter.HundredsPos = options_.DigitalMeter.TensPos = options_.DigitalMeter.UnitsPos =
            TPoint{10, 0};
        state_.Glass = Keep(Block(40, 10, RECT{30, 0, 40, 10}, White));
        state_.Gloss = Keep(Block(40, 10, RECT{35, 0, 40, 10}, Black));
        const auto composed = Compose();
        ASSERT_TRUE(composed);
        EXPECT_EQ(PixelAt(*composed, 2, 5), Red);     // level: half of 40
        EXPECT_EQ(PixelAt(*composed, 12, 5), Green);  // readout over the level
        EXPECT_EQ(PixelAt(*composed, 25, 5), Blue);
        EXPECT_EQ(PixelAt(*composed, 32, 5), White);
        EXPECT_EQ(PixelAt(*composed, 37, 5), Black);
    }
}

// ---------------------------------------------------------------- stretching and the notification fallback

TEST_F(ImageDisplayTest, StretchScalesTheFinishedPicture)
{
    // Only the left half of the source is red, so after a 200 % stretch column 50 maps to red
    // source pixels and column 150 to the transparent right half, whose alpha is 0.
    state_.Background = Keep(Block(100, 50, RECT{0, 0, 50, 50}, Red));
    state_.StretchPercent = 200;
    auto composed = Compose();
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->GetWidth(), 200u);
    EXPECT_EQ(composed->GetHeight(), 100u);
    EXPECT_EQ(PixelAt(*composed, 50, 50), Red);
    EXPECT_EQ(PixelAt(*composed, 150, 50) >> 24, 0u);

    kept_.clear();
    state_.Background = Keep(MakePicture(301, 5, Red));
    state_.StretchPercent = 50;
    composed = Compose();
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->GetWidth(), 150u);  // 150.5 and 2.5 round to even
    EXPECT_EQ(composed->GetHeight(), 2u);

    // 100 % leaves the picture at its own size, 301 wide.
    state_.StretchPercent = 100;
    composed = Compose();
    EXPECT_EQ(composed->GetWidth(), 301u);
}

// A stretch of zero or below, or one that is far too large, composes nothing rather than an empty
// or huge bitmap.
TEST_F(ImageDisplayTest, HostileStretchDrawsNothing)
{
    state_.Background = Keep(MakePicture(300, 64, Red));
    for (int percent : {0, -50, 100000, 2147483647}) {
        state_.StretchPercent = percent;
        EXPECT_FALSE(Compose()) << percent;
    }
    // Ten times 300 gives a 3000-wide result, which is accepted.
    state_.StretchPercent = 1000;
    const auto composed = Compose();
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->GetWidth(), 3000u);

    kept_.clear();
    state_.Background = Keep(MakePicture(300, 300, Red));
    state_.StretchPercent = 5000;  // 15000 x 15000: each side within the bound, the pixel count over it
    EXPECT_FALSE(Compose());
}

// Without a notification picture, the size comes from state Width and Height, 200 by 100, scaled
// by the stretch to 400 by 200 and filled with black. The given text replaces the skin's text and
// is drawn white at a smaller size, while the skin's red colour and size 40 are put back
// afterwards.
TEST_F(ImageDisplayTest, NotificationWithoutItsPictureIsWhiteTextOnBlackForThatPaintOnly)
{
    state_.OsdType = otNotification;
    state_.Width = 200;
    state_.Height = 100;
    state_.StretchPercent = 200;
    state_.Text = L"HH";
    options_.NotifyText.SetText(L"unused");
    options_.NotifyText.SetShow(true);
    options_.NotifyText.Position = TPoint{100, 50};
    options_.NotifyText.SetAlignment(1);
    options_.NotifyText.SetColor(static_cast<std::int32_t>(Red));
    options_.NotifyText.SetSize(40);

    auto composed = Compose();
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->GetWidth(), 400u);
    EXPECT_EQ(composed->GetHeight(), 200u);
    EXPECT_EQ(PixelAt(*composed, 5, 5), Black);
    state_.StretchPercent = 100;
    composed = Compose();
    // At 100 % the bitmap carries a resolution of 72 dpi, which the text sizes in this test are
    // measured against.
    EXPECT_FLOAT_EQ(composed->GetHorizontalResolution(), 72.0f);
    // Everything that differs from the black fill belongs to the text, so its box gives the text
    // height.
    const RECT box = DrawnBox(*composed, Black);
    ASSERT_FALSE(Empty(box));
    // Size 14: an "H" is about 10 pixels high (size 40 would give about 29).
    EXPECT_LE(box.bottom - box.top, 14);
    bool white = false;  // near white: the strokes of a small text are smoothed
    for (int x = box.left; x <= box.right; ++x)
        for (int y = box.top; y <= box.bottom; ++y) {
            const Gdiplus::ARGB pixel = PixelAt(*composed, x, y);
            white = white || ((pixel >> 16 & 0xFF) > 200 && (pixel >> 8 & 0xFF) > 200 && (pixel & 0xFF) > 200);
        }
    EXPECT_TRUE(white);
    // The colour and size swap is only for that paint; the skin option keeps its own red and 40.
    EXPECT_EQ(options_.NotifyText.Color(), static_cast<std::int32_t>(Red));
    EXPECT_EQ(options_.NotifyText.Size(), 40);

    // A zero width leaves the fallback with no canvas, so nothing is composed.
    state_.Width = 0;
    EXPECT_FALSE(Compose());
}

// ---------------------------------------------------------------- layer passes

enum Step { Animation, Peak, Effect, Mute, LayerPicture };

// pass is the layer index given both to the step options and to DrawLayer.
struct PassCase {
    int pass;
    std::vector<Step> order;  // bottom to top; a step left out is not drawn by the pass
};

void PrintTo(const PassCase& c, std::ostream* out) { *out << "pass " << c.pass; }

// Passes 0, 2, 4 and 5 draw all five steps in the same order. Pass 1 leaves the animation out, and
// pass 3 draws it after the mute effect, just under the layer picture.
const PassCase PassCases[] = {
    {0, {Animation, Peak, Effect, Mute, LayerPicture}}, {1, {Peak, Effect, Mute, LayerPicture}},
    {2, {Animation, Peak, Effect, Mute, LayerPicture}}, {3, {Peak, Effect, Mute, Animation, LayerPicture}},
    {4, {Animation, Peak, Effect, Mute, LayerPicture}}, {5, {Animation, Peak, Effect, Mute, LayerPicture}},
};

class PassTest : public ImageDisplayTest, public testing::WithParamInterface<PassCase> {};

// The steps are placed in their expected order: step k covers the columns
// from 10 k to 49, so column 10 k + 5 shows it only when the pass draws it
// above the earlier ones. A step the pass must not draw sits alone at 50.
TEST_P(PassTest, DrawsItsStepsInTheLayerOrder)
{
    const PassCase& c = GetParam();
    constexpr int W = 60, H = 10;
    // A drawn step in slot s is 50 − 10 s wide and is placed at 10 s, so it always ends at column
    // 49. Slot 5 is a 10-wide picture at 50 to 59, seen only if the pass draws a step it should
    // not.
    auto picture = [&](int slot, Gdiplus::ARGB colour) {
        return MakePicture(static_cast<UINT>(slot < 5 ? 50 - 10 * slot : 10), H, colour);
    };
    std::vector<TPictureSlot> frames, effects;
    std::vector<Step> all = {Animation, Peak, Effect, Mute, LayerPicture};
    for (int k = 0; k < 5; ++k) {
        const Step step = all[static_cast<size_t>(k)];
        const auto found = std::find(c.order.begin(), c.order.end(), step);
        // A step the case leaves out goes to slot 5.
        const int slot = found == c.order.end() ? 5 : static_cast<int>(found - c.order.begin());
        const TPoint at{10 * slot, 0};
        const Gdiplus::ARGB colour = Shade(k);
        switch (step) {
        case Animation:
            frames.push_back(picture(slot, colour));
            // The animation is tied to this pass even in pass 1, where the case expects it not to
            // be drawn.
            options_.AnimationLayerIndex = c.pass;
            options_.AnimationPos = at;
            break;
        case Peak:
            state_.MeterLeft = Keep(picture(slot, colour));
            // Left and right share one picture; only the left position is set, and the checks read
            // only there.
            state_.MeterRight = state_.MeterLeft;
            state_.PeakMeter.Orientation = ooBitStripRight;  // Max 0: the whole picture
            state_.PeakMeter.Max = 0;
            state_.PeakMeter.LeftPos = at;
            options_.PeakMeter.Show = true;
            options_.PeakMeter.LayerIndex = c.pass;
            break;
        case Effect: {
            effects.push_back(picture(slot, colour));
            options_.MeterEffects.push_back(std::make_unique<TOSDMeterEffectOptions>());
            TOSDMeterEffectOptions& effect = *options_.MeterEffects.back();
            effect.Show = true;
            effect.Orientation = ooBitMoveRight;
            effect.Pos = at;
            effect.LayerIndex = c.pass;
            break;
        }
        case Mute:
            state_.MuteEffect = Keep(picture(slot, colour));
            options_.MuteEffect.Show = true;
            options_.MuteEffect.Pos = at;
            options_.MuteEffect.LayerIndex = c.pass;
            // The mute effect is drawn only while the volume is muted, so muting is switched on
            // whenever this step is placed.
            state_.VolumeMute = true;
            break;
        case LayerPicture: {
            TOSDLayer& item = layers_.Add();
            item.SetLayerIndex(c.pass);
            item.SetLayerEnable(true);
            item.SetLayerImage(picture(slot, colour));
            item.SetLayerPos(at);
            break;
        }
        }
    }
    // Frames and effect pictures are gathered during the loop and copied into the state once at
    // the end.
    state_.Animation = frames;
    state_.MeterEffects = effects;

    // Draws only this one pass on a blue canvas, so nothing from other passes or the base is
    // present.
    const auto canvas = DrawOn(W, H, [&](TImageDisplay& d, Gdiplus::Graphics& g) { d.DrawLayer(c.pass, g); });
    for (size_t slot = 0; slot < c.order.size(); ++slot) {
        const int k = static_cast<int>(std::find(all.begin(), all.end(), c.order[slot]) - all.begin());
        EXPECT_EQ(PixelAt(*canvas, static_cast<int>(10 * slot + 5), 5), Shade(k)) << "step " << k;
    }
    // Column 55 lies inside slot 5, the only place a step the pass should skip could appear.
    EXPECT_EQ(PixelAt(*canvas, 55, 5), Blue) << "a step the pass does not draw";

    // -1 and 6 fall outside passes 0 to 5; the step options all name c.pass, so no pass draws
    // anything here.
    for (int other : {-1, 6}) {
        const auto none = DrawOn(W, H, [&](TImageDisplay& d, Gdiplus::Graphics& g) { d.DrawLayer(other, g); });
        EXPECT_TRUE(Empty(DrawnBox(*none, Blue))) << "pass " << other;
    }
}

INSTANTIATE_TEST_SUITE_P(Passes, PassTest, testing::ValuesIn(PassCases),
                         [](const auto& info) { return "Pass" + std::to_string(info.param.pass); });

// Red is moved down to rows 2 to 11, so (2, 11) proves the position change held. Green, added
// later, covers red at column 7. The disabled item at 20, the one on layer 7 at 30 and the one on
// layer -1 at 40 stay undrawn through all six passes.
TEST_F(ImageDisplayTest, LayerPicturesStackInCollectionOrderAndSkipDisabledOrForeignOnes)
{
    auto add = [&](int index, bool enable, Gdiplus::ARGB colour, TPoint at) {
        TOSDLayer& item = layers_.Add();
        item.SetLayerIndex(index);
        item.SetLayerEnable(enable);
        item.SetLayerImage(MakePicture(10, 10, colour));
        item.SetLayerPos(at);
    };
    add(2, true, Red, TPoint{0, 0});
    add(2, true, Green, TPoint{5, 0});
    add(2, false, White, TPoint{20, 0});
    add(7, true, White, TPoint{30, 0});
    add(-1, true, White, TPoint{40, 0});
    layers_.GetOSDLayer(0).LayerPos()->Y = 2;  // the position is changed in place

    const auto canvas = DrawOn(60, 14, [&](TImageDisplay& d, Gdiplus::Graphics& g) {
        for (int pass = 0; pass <= 5; ++pass) d.DrawLayer(pass, g);
    });
    EXPECT_EQ(PixelAt(*canvas, 2, 11), Red);
    EXPECT_EQ(PixelAt(*canvas, 7, 5), Green);
    EXPECT_EQ(PixelAt(*canvas, 25, 5), Blue);
    EXPECT_EQ(PixelAt(*canvas, 35, 5), Blue);
    EXPECT_EQ(PixelAt(*canvas, 45, 5), Blue);
}

// The mute effect is shown and on pass 0, but the volume is not muted, so nothing is drawn.
TEST_F(ImageDisplayTest, MuteEffectOnlyWhileMutedAndAnimationOnlyForAFrameThatExists)
{
    state_.MuteEffect = Keep(MakePicture(10, 10, Red));
    options_.MuteEffect.Show = true;
    options_.MuteEffect.LayerIndex = 0;
    auto canvas = DrawOn(20, 10, [](TImageDisplay& d, Gdiplus::Graphics& g) { d.DrawLayer(0, g); });
    EXPECT_EQ(PixelAt(*canvas, 5, 5), Blue);

    std::vector<TPictureSlot> frames;
    frames.push_back(MakePicture(10, 10, Red));
    frames.push_back(MakePicture(10, 10, Green));
    state_.Animation = frames;
    // Frame 1 is drawn as green; 2 lies past the two frames and -1 before them, so neither draws
    // anything.
    for (const auto& [index, expected] : {std::pair{1, Green}, std::pair{2, Blue}, std::pair{-1, Blue}}) {
        state_.AnimationIndex = index;
        canvas = DrawOn(20, 10, [](TImageDisplay& d, Gdiplus::Graphics& g) { d.DrawAnimation(g); });
        EXPECT_EQ(PixelAt(*canvas, 5, 5), expected) << "frame " << index;
    }
}

// ---------------------------------------------------------------- digital readout

struct ReadoutCase {
    // Used as the gtest parameter name.
    const char* name;
    // Readout value, taken as one byte by DigitalMeterDigits, so 0 to 255.
    int value;
    bool hideUnits, hideTens, hideHundreds;
    // An alternative position left out is passed as (-1, -1).
    bool tens1, units1, units2;  // alternative positions given
    // Digits in the order that DigitalMeterDigits returns them; the letter names the position by
    // the X value the test gives it.
    std::vector<std::pair<int, char>> expected;  // digit and position: H, T, t (TensPos1), U, u (UnitsPos1), v (UnitsPos2)
};

void PrintTo(const ReadoutCase& c, std::ostream* out) { *out << c.name; }

// The cases show that hide flags remove only leading zeros (100 keeps every digit), that a single
// digit with every zero hidden goes to UnitsPos2 when it is given, that 42 uses the first
// alternatives when both are given, and that a hidden middle zero (205) keeps the main positions.
const ReadoutCase ReadoutCases[] = {
    {"SevenHiddenZerosAtUnitsPos2", 7, true, true, true, false, false, true, {{7, 'v'}}},
    {"SevenHiddenZerosAtUnitsPos", 7, true, true, true, false, false, false, {{7, 'U'}}},
    {"FortyTwoAtFirstAlternatives", 42, false, false, false, true, true, false, {{0, 'H'}, {4, 't'}, {2, 'u'}}},
    {"FortyTwoWithOnlyUnitsPos2", 42, false, false, false, false, false, true, {{0, 'H'}, {4, 'T'}, {2, 'v'}}},
    {"HundredShowsEveryDigit", 100, true, true, true, true, true, true, {{1, 'H'}, {0, 'T'}, {0, 'U'}}},
    {"ZeroWithoutUnits", 0, true, false, false, false, false, false, {{0, 'H'}, {0, 'T'}}},
    {"TwoHundredFiveWithoutTens", 205, false, true, false, true, true, true, {{2, 'H'}, {5, 'U'}}},
    {"TwoHundredFiftyFive", 255, false, false, false, false, false, false, {{2, 'H'}, {5, 'T'}, {5, 'U'}}},
};

class ReadoutTest : public testing::TestWithParam<ReadoutCase> {};

TEST_P(ReadoutTest, PlacesTheDigitsByTheHideFlagsAndAlternatives)
{
    const ReadoutCase& c = GetParam();
    TOSDDigitalMeterOptions options;
    options.HideZeroUnits = c.hideUnits;
    options.HideZeroTens = c.hideTens;
    options.HideZeroHundreds = c.hideHundreds;
    // The positions get X values 1 to 6, so Pos.X − 1 indexes "HTUtuv" and the letter says which
    // position a digit was placed at.
    options.HundredsPos = TPoint{1, 0};
    options.TensPos = TPoint{2, 0};
    options.UnitsPos = TPoint{3, 0};
    options.TensPos1 = c.tens1 ? TPoint{4, 0} : TPoint{-1, -1};
    options.UnitsPos1 = c.units1 ? TPoint{5, 0} : TPoint{-1, -1};
    options.UnitsPos2 = c.units2 ? TPoint{6, 0} : TPoint{-1, -1};
    const std::string names = "HTUtuv";
    std::vector<std::pair<int, char>> placed;
    // The value is cast to one byte, matching the readout's 0 to 255 range.
    for (const TDigitPlacement& digit : DigitalMeterDigits(options, static_cast<std::uint8_t>(c.value)))
        placed.emplace_back(digit.Digit, names[static_cast<size_t>(digit.Pos.X - 1)]);
    EXPECT_EQ(placed, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ReadoutTest, testing::ValuesIn(ReadoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageDisplayTest, ReadoutDrawsEachDigitFromItsCellOfTheStrip)
{
    // RowCoded puts the row number in red; 305 rows over ten digits gives cells 30 rows high, so
    // digit d starts at row 30 d.
    state_.DigitalMeter = Keep(RowCoded(20, 305));  // cells of 20 x 30 (30.5 rounds to 30)
    options_.DigitalMeter.HundredsPos = TPoint{0, 0};
    options_.DigitalMeter.TensPos = TPoint{30, 0};
    options_.DigitalMeter.UnitsPos = TPoint{60, 0};
    state_.DigitalMeterOrientation = ooBitStripBottom;
    // 172 becomes the digits 1, 7, 2 at columns 0, 30 and 60. Row 0 of digit 1 is source row 30
    // and of 7 is 210, and row 29 of digit 2 is 2 × 30 + 29 = 89.
    auto canvas = DrawOn(90, 40, [](TImageDisplay& d, Gdiplus::Graphics& g) { d.DrawDigitalMeter(g, 172); });
    EXPECT_EQ(RedOf(PixelAt(*canvas, 10, 0)), 30);   // digit 1 starts at row 30
    EXPECT_EQ(RedOf(PixelAt(*canvas, 40, 0)), 210);  // 7
    EXPECT_EQ(RedOf(PixelAt(*canvas, 70, 29)), 89);  // last row of 2
    // Each cell is 30 rows, so row 32 lies below the drawn digits and stays blue.
    EXPECT_EQ(PixelAt(*canvas, 10, 32), Blue);

    // Only a strip stacked downward is taken as a readout; each of these orientations draws no
    // digits at all.
    for (TOSDOrientation other : {ooNone, ooBitStripRight, ooHorizontal, ooRotate}) {
        state_.DigitalMeterOrientation = other;
        canvas = DrawOn(90, 40, [](TImageDisplay& d, Gdiplus::Graphics& g) { d.DrawDigitalMeter(g, 172); });
        EXPECT_TRUE(Empty(DrawnBox(*canvas, Blue))) << "orientation " << static_cast<int>(other);
    }
}

// ---------------------------------------------------------------- level pictures

TEST(LevelArithmeticTest, StepsFramesAndAngles)
{
    // MeterSteps(20, 50) is 20 × 50 / 100 = 10, and MeterSteps(10, 25) gives 2 for 2.5. With 11
    // frames, 45 % selects frame 4 and 55 % frame 6.
    EXPECT_EQ(MeterSteps(20, 50), 10);
    EXPECT_EQ(MeterSteps(10, 25), 2);
    EXPECT_EQ(FrameIndex(11, 45), 4);
    EXPECT_EQ(FrameIndex(11, 55), 6);
    // RotationAngle turns from the first angle toward the second, going past 360 when needed. From
    // 300 to 60, half the way is 360, and three quarters is 390, reduced to 30.
    EXPECT_EQ(RotationAngle(300, 60, 50), 360);
    EXPECT_EQ(RotationAngle(300, 60, 75), 30);
    EXPECT_EQ(RotationAngle(0, 270, 100), 270);
    EXPECT_EQ(RotationAngle(90, 90, 50), 270);  // equal ends: a full turn
    EXPECT_EQ(RotationAngle(-2000000000, 2000000000, 100), 200);  // 2e9 turned into 200
    EXPECT_EQ(RotationAngle(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 100),
              127);
}

// Used as the gtest parameter name.
struct MeterCase {
    const char* name;
    TOSDOrientation orientation;
    // Number of steps over the picture's length; for bit moves it sets how far the picture shifts.
    int max;
    int percent;
    UINT width, height;
    bool alongRow;  // the span is read along row 5 + height / 2, else along column 5 + width / 2
    // Expected first and last drawn index along the read line; empty when nothing should be drawn.
    Span expected;
    int firstSource;  // red of the first drawn pixel (the source column or row), -1 unchecked
};

void PrintTo(const MeterCase& c, std::ostream* out) { *out << c.name; }

// Level picture at (5, 30) on a 260 x 170 canvas; pictures coded by column or row.
const MeterCase MeterCases[] = {
    {"HorizontalHalf", ooHorizontal, 20, 50, 200, 10, true, {5, 104}, 0},
    {"HorizontalFull", ooHorizontal, 20, 100, 200, 10, true, {5, 204}, 0},
    {"HorizontalMaxZero", ooHorizontal, 0, 100, 200, 10, true, {}, -1},
    {"HorizontalPastFull", ooHorizontal, 20, 255, 200, 10, true, {5, 204}, 0},
    {"VerticalThirty", ooVertical, 10, 30, 10, 100, false, {100, 129}, 70},
    {"VerticalMaxZero", ooVertical, 0, 30, 10, 100, false, {}, -1},
    {"MoveRight", ooBitMoveRight, 20, 50, 20, 10, true, {15, 34}, 0},
    {"MoveUp", ooBitMoveUp, 20, 50, 10, 20, false, {20, 39}, 0},
    {"None", ooNone, 20, 50, 20, 10, true, {}, -1},
};

class MeterTest : public ImageDisplayTest, public testing::WithParamInterface<MeterCase> {};

TEST_P(MeterTest, PlacesTheLevelPictureByItsOrientation)
{
    const MeterCase& c = GetParam();
    // A picture drawn along a row is coded by column and one drawn along a column by row, so the
    // first drawn pixel shows which source line was placed there.
    state_.Meter = Keep(c.alongRow ? ColumnCoded(c.width, c.height) : RowCoded(c.width, c.height));
    options_.Meter.Orientation = c.orientation;
    options_.Meter.Max = c.max;
    options_.Meter.Pos = TPoint{5, 30};
    const auto canvas = DrawOn(260, 170, [&](TImageDisplay& d, Gdiplus::Graphics& g) {
        d.DrawMeter(g, static_cast<std::uint8_t>(c.percent));
    });
    // The line that is read runs through the middle of the picture's fixed extent, at its own
    // position of (5, 30).
    const int fixed = c.alongRow ? 30 + static_cast<int>(c.height) / 2 : 5 + static_cast<int>(c.width) / 2;
    const Span span = DrawnSpan(*canvas, c.alongRow, fixed, Blue);
    EXPECT_EQ(span, c.expected);
    // Red may be off by one from smoothing, and the check is skipped when nothing was drawn.
    if (c.firstSource >= 0 && span.first >= 0) {
        const auto first = c.alongRow ? PixelAt(*canvas, span.first, fixed) : PixelAt(*canvas, fixed, span.first);
        EXPECT_NEAR(RedOf(first), c.firstSource, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Orientations, MeterTest, testing::ValuesIn(MeterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageDisplayTest, StripShowsTheFrameOfTheLevelAndNothingPastTheList)
{
    std::vector<TPictureSlot> frames;
    // Eleven single-colour frames, each 10 by 10 at (2, 2), so (6, 6) shows whichever frame was
    // chosen.
    for (int k = 0; k < 11; ++k) frames.push_back(MakePicture(10, 10, Shade(k)));
    state_.Meters = frames;
    // A 1 by 1 level picture, there only so frames may be drawn.
    state_.Meter = Keep(MakePicture(1, 1, Red));
    options_.Meter.Orientation = ooBitStripBottom;
    options_.Meter.Pos = TPoint{2, 2};
    // 45 % and 55 % select frames 4 and 6, 100 % the last frame (10), and 200 % goes past the
    // list, so nothing is drawn.
    for (const auto& [percent, expected] : {std::pair{45, Shade(4)}, std::pair{55, Shade(6)}, std::pair{100, Shade(10)},
                                            std::pair{200, Blue}}) {
        const auto canvas = DrawOn(20, 20, [&, p = percent](TImageDisplay& d, Gdiplus::Graphics& g) {
            d.DrawMeter(g, static_cast<std::uint8_t>(p));
        });
        EXPECT_EQ(PixelAt(*canvas, 6, 6), expected) << "level " << percent;
    }

    state_.Meter = nullptr;  // frames are drawn only while the level picture is loaded
    const auto none = DrawOn(20, 20, [](TImageDisplay& d, Gdiplus::Graphics& g) { d.DrawMeter(g, 45); });
    EXPECT_EQ(PixelAt(*none, 6, 6), Blue);
}

// Muted volume with no mute picture still draws the level picture at Meter.Pos. Once a mute
// picture is loaded, it alone is drawn, at MeterMute.Pos, columns 20 to 29.
TEST_F(ImageDisplayTest, MuteVariantsOfTheLevelPicture)
{
    state_.Meter = Keep(MakePicture(10, 10, Red));
    options_.Meter.Orientation = ooBitMoveRight;
    options_.Meter.Pos = TPoint{0, 0};
    options_.MeterMute.Orientation = ooBitMoveRight;
    options_.MeterMute.Pos = TPoint{20, 0};
    state_.VolumeMute = true;
    auto canvas = DrawOn(40, 10, [](TImageDisplay& d, Gdiplus::Graphics& g) { d.DrawMeter(g, 50); });
    EXPECT_EQ(PixelAt(*canvas, 5, 5), Red) << "no mute picture: the level picture with its own options";

    state_.MeterMute = Keep(MakePicture(10, 10, Green));
    canvas = DrawOn(40, 10, [](TImageDisplay& d, Gdiplus::Graphics& g) { d.DrawMeter(g, 50); });
    EXPECT_EQ(PixelAt(*canvas, 5, 5), Blue);
    EXPECT_EQ(PixelAt(*canvas, 25, 5), Green);

    state_.OsdType = otBrigth;  // other kinds keep the level picture while muted...
    canvas = DrawOn(40, 10, [](TImageDisplay& d, Gdiplus::Graphics& g) { d.DrawMeter(g, 50); });
    EXPECT_EQ(PixelAt(*canvas, 5, 5), Red);

    std::vector<TPictureSlot> frames, muteFrames;  // ...but take the mute frames when there are any
    frames.push_back(MakePicture(10, 10, Red));
    muteFrames.push_back(MakePicture(10, 10, White));
    state_.Meters = frames;
    state_.MetersMute = muteFrames;
    // The strip orientation makes the level draw from frame lists; the one mute frame, white,
    // replaces the red normal frame while muted, even for brightness.
    options_.Meter.Orientation = ooBitStripRight;
    canvas = DrawOn(40, 10, [](TImageDisplay& d, Gdiplus::Graphics& g) { d.DrawMeter(g, 50); });
    EXPECT_EQ(PixelAt(*canvas, 5, 5), White);
}

TEST_F(ImageDisplayTest, RotationTurnsThePictureClockwiseAboutItsCentre)
{
    // Top half red, bottom half green; a quarter turn puts red on the right.
    state_.Meter = Keep(PaintedPicture(40, 40, [](int, int y) { return y < 20 ? Red : Green; }));
    // 0 to 90 at 100 % gives a quarter turn. The 40 by 40 picture at (10, 10) has its centre at
    // (30, 30), so the red top half ends up right of the centre, at (40, 30), and green is left of
    // it. (5, 5) lies outside the picture and stays blue.
    options_.Meter.Orientation = ooRotate;
    options_.Meter.Pos = TPoint{10, 10};
    options_.Meter.Min = 0;
    options_.Meter.Max = 90;
    auto canvas = DrawOn(60, 60, [](TImageDisplay& d, Gdiplus::Graphics& g) { d.DrawMeter(g, 100); });
    EXPECT_EQ(PixelAt(*canvas, 40, 30), Red);
    EXPECT_EQ(PixelAt(*canvas, 20, 30), Green);
    EXPECT_EQ(PixelAt(*canvas, 5, 5), Blue);

    // From 300 to 60, 50 % is 360, a full turn, so red stays above the centre and green below.
    options_.Meter.Min = 300;
    options_.Meter.Max = 60;
    canvas = DrawOn(60, 60, [](TImageDisplay& d, Gdiplus::Graphics& g) { d.DrawMeter(g, 50); });  // 360: unturned
    EXPECT_EQ(PixelAt(*canvas, 30, 15), Red);
    EXPECT_EQ(PixelAt(*canvas, 30, 45), Green);
}

// Effect pictures are kept in effects_, and the whole list is copied into the state on each add,
// so effect i of the options lines up with picture i.
class EffectTest : public ImageDisplayTest {
protected:
    TOSDMeterEffectOptions& AddEffect(TPictureSlot picture, TOSDOrientation orientation, int max)
    {
        effects_.push_back(std::move(picture));
        state_.MeterEffects = effects_;
        options_.MeterEffects.push_back(std::make_unique<TOSDMeterEffectOptions>());
        TOSDMeterEffectOptions& effect = *options_.MeterEffects.back();
        effect.Show = true;
        effect.Orientation = orientation;
        effect.Max = max;
        // Every effect goes on layer 2, the layer that Effects draws.
        effect.LayerIndex = 2;
        // Colorize off keeps the effect's colours, so the pixel checks can use equality.
        effect.Colorize = false;
        return effect;
    }

    // Draws only the effects of layer 2 at the given level on a blue canvas.
    std::unique_ptr<Gdiplus::Bitmap> Effects(int percent, int width = 240, int height = 40)
    {
        return DrawOn(width, height, [=](TImageDisplay& d, Gdiplus::Graphics& g) {
            d.DrawMeterEffects(g, static_cast<std::uint8_t>(percent), 2);
        });
    }

    std::vector<TPictureSlot> effects_;
};

TEST_F(EffectTest, CutsAtAStepRoundedToWholePixels)
{
    // 205 / 10 = 20.5 rounds to a step of 20, so 10 steps at 100 % cover columns 0 to 199, not all
    // 205, and 5 steps at 50 % cover 0 to 99.
    AddEffect(ColumnCoded(205, 10), ooHorizontal, 10);  // step round(20.5) = 20
    EXPECT_EQ(DrawnSpan(*Effects(100), true, 5, Blue), (Span{0, 199}));
    EXPECT_EQ(DrawnSpan(*Effects(50), true, 5, Blue), (Span{0, 99}));
    // A cut effect with Max 0 draws nothing, unlike a bit-move level picture, where Max 0 means
    // the whole picture.
    options_.MeterEffects.back()->Max = 0;
    EXPECT_TRUE(Empty(DrawnBox(*Effects(100), Blue)));

    effects_.clear();
    options_.MeterEffects.clear();
    // 30 / 4 = 7.5 rounds to a step of 8. The picture spans rows 5 to 34, and two steps at 50 %
    // are the bottom 16 rows, 19 to 34, beginning with source row 30 − 16 = 14.
    AddEffect(RowCoded(10, 30), ooVertical, 4).Pos = TPoint{0, 5};  // step round(7.5) = 8
    const auto canvas = Effects(50);                                 // 2 steps: the bottom 16 rows
    EXPECT_EQ(DrawnSpan(*canvas, false, 5, Blue), (Span{19, 34}));
    EXPECT_EQ(RedOf(PixelAt(*canvas, 5, 19)), 14);
}

TEST_F(EffectTest, SkipsHiddenMutedForeignAndPicturelessEffects)
{
    // Starts with a drawn effect so each later change alone is shown to remove it; each field is
    // put back before the next one is changed.
    TOSDMeterEffectOptions& effect = AddEffect(MakePicture(10, 10, Red), ooBitMoveRight, 0);
    EXPECT_EQ(PixelAt(*Effects(50), 5, 5), Red);
    effect.HideOnMute = true;
    state_.VolumeMute = true;
    EXPECT_EQ(PixelAt(*Effects(50), 5, 5), Blue);
    state_.VolumeMute = false;
    effect.Show = false;
    EXPECT_EQ(PixelAt(*Effects(50), 5, 5), Blue);
    effect.Show = true;
    effect.LayerIndex = 3;
    EXPECT_EQ(PixelAt(*Effects(50), 5, 5), Blue);
    effect.LayerIndex = 2;
    // An empty picture list in the state leaves the effect with no picture, so it is skipped.
    state_.MeterEffects = {};
    EXPECT_EQ(PixelAt(*Effects(50), 5, 5), Blue);
}

TEST_F(EffectTest, StripEffectsTakeTheirFramesAndNothingWithoutThem)
{
    // A strip effect ignores its own picture and draws only from the frame list.
    AddEffect(MakePicture(10, 10, Red), ooBitStripRight, 0).Pos = TPoint{3, 3};
    EXPECT_EQ(PixelAt(*Effects(50), 6, 6), Blue) << "no frame list for the effect";

    // One frame list for the first effect, with three frames: 50 % selects frame 1, 100 % frame 2,
    // and 255 % goes past the end.
    std::vector<std::vector<TPictureSlot>> frames(1);
    for (int k = 0; k < 3; ++k) frames[0].push_back(MakePicture(10, 10, Shade(k)));
    state_.MetersEffect = frames;
    EXPECT_EQ(PixelAt(*Effects(50), 6, 6), Shade(1));
    EXPECT_EQ(PixelAt(*Effects(100), 6, 6), Shade(2));
    EXPECT_EQ(PixelAt(*Effects(255), 6, 6), Blue) << "frame past the list";
}

// A text on layer 6 changes the effect's output, so it is drawn onto the effect copies.
TEST_F(EffectTest, EffectCopiesCarryTheTextsOfLayerSix)
{
    AddEffect(MakePicture(100, 30, Red), ooBitMoveRight, 0);
    const auto plain = Effects(50);
    AddText(L"WW", 6, TPoint{10, 15});
    const auto withText = Effects(50);
    EXPECT_NE(Pixels(*plain), Pixels(*withText));

    // After the erase, only a layer 2 text remains, and the output then matches the plain effect
    // pixel for pixel.
    AddText(L"WW", 2, TPoint{10, 15});  // texts of other layers stay off the copy
    options_.Text.erase(options_.Text.begin());
    EXPECT_EQ(Pixels(*Effects(50)), Pixels(*plain));
}

// ---------------------------------------------------------------- texts

class TextTest : public ImageDisplayTest {
protected:
    // A display width equal to the canvas width, so texts are shortened only in the tests that
    // narrow it.
    void SetUp() override
    {
        ImageDisplayTest::SetUp();
        state_.Width = 300;
    }

    // Draws the items of options_.Text that belong to the given layer, with given as the text
    // passed to them; the lambda runs before the call returns, so capturing by reference is
    // enough.
    std::unique_ptr<Gdiplus::Bitmap> Texts(const std::wstring& given, int layer)
    {
        return DrawOn(300, 120, [&](TImageDisplay& d, Gdiplus::Graphics& g) { d.DrawTexts(g, given, options_.Text, layer); });
    }

    // Whether anything is drawn in the band of rows around y.
    static bool DrawnAround(Gdiplus::Bitmap& canvas, int y)
    {
        // Rows 8 above and 8 below y are scanned, enough for a size-16 text centred on y.
        for (int row = y - 8; row <= y + 8; ++row)
            for (int x = 0; x < static_cast<int>(canvas.GetWidth()); ++x)
                if (PixelAt(canvas, x, row) != Blue) return true;
        return false;
    }
};

// With a given text, only the first item draws it, and the items at 60 and 100 stay empty.
TEST_F(TextTest, AGivenTextIsDrawnOnceByTheFirstItem)
{
    AddText(L"one", 1, TPoint{10, 20});
    AddText(L"two", 1, TPoint{10, 60});
    AddText(L"three", 1, TPoint{10, 100});
    auto canvas = Texts(L"given", 1);
    EXPECT_TRUE(DrawnAround(*canvas, 20));
    EXPECT_FALSE(DrawnAround(*canvas, 60));
    EXPECT_FALSE(DrawnAround(*canvas, 100));

    canvas = Texts(L"", 1);  // no given text: every item draws its own
    EXPECT_TRUE(DrawnAround(*canvas, 20) && DrawnAround(*canvas, 60) && DrawnAround(*canvas, 100));

    // Once the first item is on another layer, the remaining layer-1 items each draw the given
    // text.
    options_.Text.front()->SetLayerIndex(0);  // first item elsewhere: every match draws the given text
    canvas = Texts(L"given", 1);
    EXPECT_FALSE(DrawnAround(*canvas, 20));
    EXPECT_TRUE(DrawnAround(*canvas, 60) && DrawnAround(*canvas, 100));
}

// -1 in either coordinate leaves an item unplaced. A hidden item or an empty text is skipped as
// well, and all of these stay skipped with an outline on.
TEST_F(TextTest, SkipsUnplacedHiddenAndEmptyItems)
{
    AddText(L"x", 1, TPoint{-1, 20});
    AddText(L"x", 1, TPoint{10, -1});
    AddText(L"x", 1, TPoint{10, 60}).SetShow(false);
    AddText(L"", 1, TPoint{10, 100});
    EXPECT_TRUE(Empty(DrawnBox(*Texts(L"", 1), Blue)));
    state_.ContourSize = 2;
    EXPECT_TRUE(Empty(DrawnBox(*Texts(L"", 1), Blue)));
}

// While muted, the item is drawn in its mute colour. The red check uses the red channel above 200
// so that smoothed red pixels count too.
TEST_F(TextTest, MutedTextsHideOrTakeTheirMuteColour)
{
    TOSDTextOptions& item = AddText(L"MMMM", 1, TPoint{10, 30}, Red);
    item.SetColorMute(static_cast<std::int32_t>(Green));
    item.SetSize(30);
    state_.VolumeMute = true;
    const auto canvas = Texts(L"", 1);
    bool green = false, red = false;
    for (int x = 0; x < 300; ++x)
        for (int y = 10; y < 50; ++y) {
            green = green || PixelAt(*canvas, x, y) == Green;
            red = red || RedOf(PixelAt(*canvas, x, y)) > 200;
        }
    EXPECT_TRUE(green);
    EXPECT_FALSE(red);

    // HideOnMute removes the item only while muted; unmuted it is drawn again.
    item.SetHideOnMute(true);
    EXPECT_TRUE(Empty(DrawnBox(*Texts(L"", 1), Blue)));
    state_.VolumeMute = false;
    EXPECT_FALSE(Empty(DrawnBox(*Texts(L"", 1), Blue)));
}

// With the default alignment the text starts at X, and its rows are centred on Y.
TEST_F(TextTest, PlainTextSitsWhereItsPositionAndAlignmentSay)
{
    TOSDTextOptions& item = AddText(L"HHHH", 1, TPoint{150, 60});
    item.SetSize(30);
    const RECT left = DrawnBox(*Texts(L"", 1), Blue);
    ASSERT_FALSE(Empty(left));
    EXPECT_NEAR(left.left, 150, 8);  // the string format's own margin included
    EXPECT_NEAR((left.top + left.bottom) / 2.0, 60, 4);  // vertically centred on Y

    // Alignment 2 ends the text at X and keeps its width.
    item.SetAlignment(2);
    const RECT right = DrawnBox(*Texts(L"", 1), Blue);
    EXPECT_NEAR(right.right, 150, 8);
    EXPECT_NEAR(right.right - right.left, left.right - left.left, 2);

    // 1, 3 and -1 each centre the text on X at the same width.
    for (int centred : {1, 3, -1}) {
        item.SetAlignment(centred);
        const RECT box = DrawnBox(*Texts(L"", 1), Blue);
        // Wine's GDI+ puts the glyphs a few pixels right of the centre.
        EXPECT_NEAR((box.left + box.right) / 2.0, 150, 6) << "alignment " << centred;
        EXPECT_NEAR(box.right - box.left, left.right - left.left, 2);
    }
}

// An outline of 3 in green must still start near X and must show green pixels along the middle row
// of the text.
TEST_F(TextTest, OutlinedTextIsDrawnFromItsPosition)
{
    AddText(L"HHHH", 1, TPoint{40, 60}).SetSize(30);
    state_.ContourSize = 3;
    state_.ContourColor = Green;
    const auto canvas = Texts(L"", 1);
    const RECT box = DrawnBox(*canvas, Blue);
    ASSERT_FALSE(Empty(box));
    EXPECT_NEAR(box.left, 40, 8);
    bool contour = false;
    for (int x = box.left; x <= box.right; ++x) contour = contour || PixelAt(*canvas, x, (box.top + box.bottom) / 2) == Green;
    EXPECT_TRUE(contour);
}

// An unknown family name gives exactly the Tahoma pixels, and Tahoma itself draws something.
TEST_F(TextTest, AFontThatIsNotInstalledFallsBackToTahoma)
{
    TOSDTextOptions& item = AddText(L"Abc", 1, TPoint{10, 40});
    item.SetFontName(L"Tahoma");
    const auto tahoma = Texts(L"", 1);
    item.SetFontName(L"No Such Font Family");
    EXPECT_EQ(Pixels(*Texts(L"", 1)), Pixels(*tahoma));
    EXPECT_FALSE(Empty(DrawnBox(*tahoma, Blue)));
}

// A display width of 60 cuts the 20 W's to a shorter text that ends with dots.
TEST_F(TextTest, LongPlainTextIsShortenedToTheDisplayWidth)
{
    const std::wstring text = L"WWWWWWWWWWWWWWWWWWWW";
    AddText(text, 1, TPoint{10, 40});
    const RECT whole = DrawnBox(*Texts(L"", 1), Blue);
    state_.Width = 60;
    const RECT shortened = DrawnBox(*Texts(L"", 1), Blue);
    ASSERT_FALSE(Empty(shortened));
    EXPECT_LT(shortened.right, whole.right);
    EXPECT_LE(shortened.right, 60 + 20);  // the dots may reach past the edge

    // A single character that does not fit is drawn unchanged.
    options_.Text.front()->SetText(L"W");
    options_.Text.front()->Position = TPoint{55, 40};
    state_.Width = 300;
    const auto unchanged = Texts(L"", 1);
    state_.Width = 60;
    EXPECT_EQ(Pixels(*Texts(L"", 1)), Pixels(*unchanged));

    // A longer one whose first character does not fit keeps that character and the dots.
    options_.Text.front()->SetText(L"W...");
    state_.Width = 300;
    const auto firstAndDots = Texts(L"", 1);
    options_.Text.front()->SetText(L"WWW");
    state_.Width = 60;
    EXPECT_EQ(Pixels(*Texts(L"", 1)), Pixels(*firstAndDots));

    // Outlined text is never shortened.
    options_.Text.front()->SetText(text);
    options_.Text.front()->Position = TPoint{10, 40};
    state_.ContourSize = 1;
    const RECT outlined = DrawnBox(*Texts(L"", 1), Blue);
    EXPECT_GT(outlined.right, 150);
}

// The centred text's drawn box is at most 100 wide, and X 100 / 2 + 100 = 150, so at a display
// width of 150 it still fits and draws exactly as it does at 1000.
TEST_F(TextTest, CentredTextFitsAgainstHalfItsPosition)
{
    AddText(L"WWW", 1, TPoint{100, 40}).SetAlignment(1);
    state_.Width = 1000;
    const auto whole = Texts(L"", 1);
    const RECT box = DrawnBox(*whole, Blue);
    ASSERT_LE(box.right - box.left + 1, 100);  // measures at most 100: fits 150 >= 100 / 2 + width
    state_.Width = 150;
    EXPECT_EQ(Pixels(*Texts(L"", 1)), Pixels(*whole));
}

// A text size this large draws nothing, with an outline and without one.
TEST_F(TextTest, HugeTextSizesDrawNothing)
{
    AddText(L"Wg", 1, TPoint{10, 40}).SetSize(100000);
    for (int contour : {2, 0}) {
        state_.ContourSize = contour;
        EXPECT_TRUE(Empty(DrawnBox(*Texts(L"", 1), Blue))) << "contour " << contour;
    }
    // The largest size still draws: the bar of a centred "H" crosses the canvas.
    options_.Text.front()->SetText(L"H");
    options_.Text.front()->SetAlignment(1);
    options_.Text.front()->Position = TPoint{150, 60};
    // At MaxTextSize a single "H" is taller and wider than the canvas, so only its crossbar can
    // land inside; centring it on the canvas puts that bar in view.
    options_.Text.front()->SetSize(MaxTextSize);
    EXPECT_FALSE(Empty(DrawnBox(*Texts(L"", 1), Blue)));
}

// The CD, drive and notification texts have no muted colour: muted, they keep their own.
TEST_F(TextTest, SingleOptionsKeepTheirColourWhileMuted)
{
    // A single option on layer -1, drawn through DrawTextOption with the same layer.
    TOSDCustomTextOptions option;
    option.SetText(L"MM");
    option.SetShow(true);
    option.SetSize(30);
    option.Position = TPoint{10, 40};
    option.SetColor(static_cast<std::int32_t>(Red));
    option.SetLayerIndex(-1);
    // True when any pixel in rows 20 to 59 is exactly red; the text is centred on row 40.
    auto redDrawn = [&] {
        const auto canvas =
            DrawOn(300, 120, [&](TImageDisplay& d, Gdiplus::Graphics& g) { d.DrawTextOption(g, L"", option, -1); });
        for (int x = 0; x < 300; ++x)
            for (int y = 20; y < 60; ++y)
                if (PixelAt(*canvas, x, y) == Red) return true;
        return false;
    };
    // Every mute and outline combination must still show the item's own red.
    for (const bool muted : {false, true}) {
        state_.VolumeMute = muted;
        for (const int contour : {0, 2}) {
            state_.ContourSize = contour;
            state_.ContourColor = Green;
            EXPECT_TRUE(redDrawn()) << "muted " << muted << ", contour " << contour;
        }
    }
}

// A text far off the canvas draws nothing (the platform's text drawing fails
// at positions near the ends of the 32-bit range); one that reaches in draws.
TEST_F(TextTest, TextsOffTheCanvasDrawNothing)
{
    constexpr std::int32_t Most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t Least = std::numeric_limits<std::int32_t>::min();
    // Each row gives a position and whether part of the size-30 "HHHH" should land on the 300 by
    // 120 canvas, both plain and outlined.
    const struct {
        TPoint position;
        bool drawn;
    } rows[] = {
        {{10, Most}, false}, {{10, Least}, false}, {{Most, 60}, false}, {{Least, 60}, false}, {{10, 200}, false},
        {{-200, 60}, false}, {{10, 100}, true},    {{10, 2}, true},     {{-20, 60}, true},
    };
    TOSDTextOptions& item = AddText(L"HHHH", 1, TPoint{10, 60});
    item.SetSize(30);
    for (const int contour : {0, 2}) {
        state_.ContourSize = contour;
        for (const auto& row : rows) {
            item.Position = row.position;
            EXPECT_EQ(!Empty(DrawnBox(*Texts(L"", 1), Blue)), row.drawn)
                << row.position.X << ", " << row.position.Y << ", contour " << contour;
        }
    }
}

// Both pictures are blue like the canvas, so DrawnBox finds only the texts. The 400-wide USB
// picture gives a 200-wide half. The drive letter is centred on row 15 and the name on row 45, so
// their joint box starts above 15 and ends below 45.
TEST_F(ImageDisplayTest, DriveAndEjectKindsWriteTheirTexts)
{
    state_.USB = Keep(MakePicture(400, 60, Blue));
    state_.Eject = Keep(MakePicture(200, 60, Blue));
    state_.Width = 200;
    options_.USBText.DriveLetter.SetShow(true);
    options_.USBText.DriveLetter.Position = TPoint{10, 15};
    options_.USBText.FriendlyName.SetShow(true);
    options_.USBText.FriendlyName.Position = TPoint{10, 45};
    options_.CDText.SetShow(true);
    options_.CDText.Position = TPoint{10, 30};
    state_.DeviceDriveLetter = L"E:";
    state_.DeviceFriendlyName = L"Stick";

    state_.OsdType = otUSBIn;
    auto composed = Compose();
    const RECT drive = DrawnBox(*composed, Blue);
    EXPECT_LT(drive.top, 15);
    EXPECT_GT(drive.bottom, 45);

    // The eject kind draws the CD text centred on row 30.
    state_.OsdType = otCDEject;
    composed = Compose();
    const RECT eject = DrawnBox(*composed, Blue);
    EXPECT_NEAR((eject.top + eject.bottom) / 2.0, 30, 4);
}

// ---------------------------------------------------------------- time and date

TEST(FormatTextTest, ReplacesTimeAndDateMarkersInAnyCase)
{
    // The expected strings come from the same calls to the system locale, so the checks hold under
    // any user locale; the find checks guard against an empty format result.
    const SYSTEMTIME moment{2026, 3, 6, 7, 13, 5, 9, 0};
    wchar_t time[128] = {}, date[128] = {};
    ASSERT_TRUE(GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &moment, nullptr, time, 128));
    ASSERT_TRUE(GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &moment, nullptr, date, 128, nullptr));
    const std::wstring t = time, d = date;
    EXPECT_NE(t.find(L"05"), std::wstring::npos);
    EXPECT_NE(t.find(L"09"), std::wstring::npos);
    EXPECT_NE(d.find(L"26"), std::wstring::npos);

    // Markers match in any case. A marker that is cut short, such as "#Dat", stays as written.
    EXPECT_EQ(FormatDisplayText(L"at #Time and #TIME on #date, #Dat", moment, moment),
              L"at " + t + L" and " + t + L" on " + d + L", #Dat");
    EXPECT_EQ(FormatDisplayText(L"plain", moment, moment), L"plain");
    EXPECT_EQ(FormatDisplayText(L"", moment, moment), L"");
}

// ---------------------------------------------------------------- active areas

TEST(ActiveAreaTest, CutsTowardZeroBeforeAddingAndHoldsToTheLongRange)
{
    // X and Y are cut toward zero, and Width and Height are cut on their own before being added,
    // so 10.9 + 5.9 gives 10 + 5 = 15. Values and sums past the LONG range are held at its ends,
    // NaN becomes 0, and in the last row an infinite width adds nothing to the right edge.
    constexpr LONG Most = std::numeric_limits<LONG>::max();
    constexpr LONG Least = std::numeric_limits<LONG>::min();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        TRectF area;
        RECT expected;  // left, top, right, bottom
    } rows[] = {
        {{10.9f, 3.5f, 5.9f, 2.2f}, {10, 3, 15, 5}},
        {{-1.7f, 0.0f, 2.9f, 0.0f}, {-1, 0, 1, 0}},
        {{1e9f, -1e9f, 5.0f, 0.0f}, {1000000000, -1000000000, 1000000005, -1000000000}},
        {{3e9f, -3e9f, 0.0f, 0.0f}, {Most, Least, Most, Least}},
        {{2e9f, -2e9f, 2e9f, -2e9f}, {2000000000, -2000000000, Most, Least}},
        {{nan, 1.0f, std::numeric_limits<float>::infinity(), 2.0f}, {0, 1, 0, 3}},
    };
    for (const auto& row : rows) {
        const RECT area = ActiveAreaRect(row.area);
        EXPECT_EQ(area.left, row.expected.left) << row.area.X;
        EXPECT_EQ(area.top, row.expected.top) << row.area.Y;
        EXPECT_EQ(area.right, row.expected.right) << row.area.X << " + " << row.area.Width;
        EXPECT_EQ(area.bottom, row.expected.bottom) << row.area.Y << " + " << row.area.Height;
    }
}

// ---------------------------------------------------------------- the meter object

TEST_F(ImageDisplayTest, TheMeterObjectPaintsTheImageStyleIntoItsWindow)
{
    // StartThread creates the meter's window, and a repaint in the image style sizes the window to
    // the composed eject picture, 30 by 20.
    TOSDImagesPro meter;
    meter.StartThread();
    ASSERT_TRUE(meter.WinHandle());
    meter.SetOsdStyle(osImage);
    meter.SetOsdType(otCDEject);
    meter.SetTransparent(255);
    meter.SetImagePicture(TOSDImagesPro::TImagePicture::Eject, MakePicture(30, 20, Red));
    meter.Repaint();
    RECT window{};
    GetWindowRect(meter.WinHandle(), &window);
    EXPECT_EQ(window.right - window.left, 30);
    EXPECT_EQ(window.bottom - window.top, 20);

    // ActiveAreaMute converts the skin's float area by the same rule as ActiveAreaRect: 10 + 5 =
    // 15.
    meter.OsdOptions().ActiveAreaMute = TRectF{10.9f, 1.0f, 5.9f, 1.0f};
    EXPECT_EQ(meter.ActiveAreaMute().right, 15);
}

TEST_F(ImageDisplayTest, TheMeterObjectHandsItsValuesToTheComposition)
{
    TOSDImagesPro meter;
    meter.SetOsdStyle(osImage);
    meter.SetOsdType(otVolume);
    meter.SetImagePicture(TOSDImagesPro::TImagePicture::Background, MakePicture(100, 50, Blue));
    meter.SetImagePicture(TOSDImagesPro::TImagePicture::BackgroundMute, MakePicture(100, 50, Green));
    meter.SetImagePicture(TOSDImagesPro::TImagePicture::Meter, MakePicture(100, 50, Red));
    meter.OsdOptions().Meter.Orientation = ooHorizontal;
    meter.OsdOptions().Meter.Max = 100;
    // With Max 100 over a 100-wide picture, 30 % gives 30 red columns, so column 20 is red and
    // column 40 shows the blue base.
    meter.SetVolumePercent(30);
    auto composed = meter.ComposeImageOSDPicture();
    ASSERT_TRUE(composed);
    EXPECT_EQ(PixelAt(*composed, 20, 25), Red);
    EXPECT_EQ(PixelAt(*composed, 40, 25), Blue);
    // Muting switches the base to the green mute picture, seen at column 40.
    meter.SetVolumeMute(true);
    EXPECT_EQ(PixelAt(*meter.ComposeImageOSDPicture(), 40, 25), Green);

    // The notification fallback takes the meter's size, which includes the stretch, and stretches again.
    meter.SetOsdType(otNotification);
    // The centred location with a 200 % stretch makes the meter 200 by 100 from its 100 by 50
    // base; the notification fallback takes that size and stretches it again to 400 by 200.
    TOSDSettings settings;
    settings.SetLocation(olCenter);
    settings.SetStretchPercent(200);
    meter.SetPosition(settings);
    composed = meter.ComposeImageOSDPicture();
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->GetWidth(), 400u);
    EXPECT_EQ(composed->GetHeight(), 200u);
}

}  // namespace
