// Level frames from kept pictures against the whole composition: the same
// bytes on every shipped skin at every level, and on made-up skins with cuts
// between pixels, tints, translucency and clipping (where only the line that a
// cut falls in may differ); skins that cannot be kept; and nothing kept going
// stale when a picture or a setting changes.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "meter/MeterFrames.h"
#include "meter/MeterPicture.h"
#include "meter/SkinReader.h"
#include "meter/uOSDImagesPro.h"
#include "support/uWinVersions.h"
#include "support/PictureTesting.h"
#include "support/TestSupport.h"

namespace {

using testing_support::PaintedPicture;
using testing_support::PixelAt;
using testing_support::TempFolder;

// Every test in this file derives from this fixture, through TEST_F or through the two
// parameterised suites below.
class FramesTest : public testing_support::GdiplusSuite {};

// Passed to Bitmap::Save as the encoder for each picture these tests write to a folder.
const CLSID PngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

void SavePicture(const TPictureSlot& picture, const std::wstring& path)
{
    // ASSERT_EQ in a void helper ends only this helper on failure. The calling test goes on, so a
    // failed save shows up again later as a wrong pixel.
    ASSERT_EQ(picture->Bits->Save(path.c_str(), &PngEncoder, nullptr), Gdiplus::Ok);
}

// The meter set up as the main form shows a stereo skin of horizontal bars, 100 steps.
void ShowStereoBars(TOSDImagesPro& meter, TPoint left, TPoint right)
{
    meter.SetOsdStyle(osAudioMeter);
    // With Max 100 every percent is one step, so on a 100-pixel bar a level of n percent covers n
    // columns from the bar's left edge.
    meter.OsdOptions().PeakMeter.Max = 100;
    meter.OsdOptions().PeakMeter.LeftPos = left;
    meter.OsdOptions().PeakMeter.RightPos = right;
    meter.SetPeakMeterOrientation(ooHorizontal);
    meter.SetMeterStyle(omsStereo);
}

// Gives a picture new pixels in place: the same picture to whatever keeps it.
template <typename Paint>
void Repaint(TPicture& picture, Paint paint)
{
    // Only Bits is replaced; Width, Height and the TPicture object itself stay. Anything holding a
    // pointer to the picture therefore sees the new pixels while its own inputs look unchanged,
    // which FramesChangeTest relies on.
    picture.Bits = std::move(PaintedPicture(picture.Width, picture.Height, paint)->Bits);
}

// Colours that differ from pixel to pixel, with translucent stretches, so a
// pixel taken from the wrong place or blended twice shows.
Gdiplus::ARGB Pattern(int x, int y, unsigned seed)
{
    // Alpha is 0x80 on every third block of 7 x 5 pixels and 0xFF elsewhere. For seed 1, (0, 0)
    // gives (0 + 0 + 1) % 3 = 1 and is opaque, while (7, 5) gives (1 + 1 + 1) % 3 = 0 and is
    // translucent.
    const unsigned alpha = ((x / 7 + y / 5 + seed) % 3 == 0) ? 0x80u : 0xFFu;
    // Red steps by 5 per column and green by 3 per row, each masked to a byte. A pixel therefore
    // never has the colour of its left, right, upper or lower neighbour, and the seed makes each
    // picture of a skin differ.
    return (alpha << 24) | ((static_cast<unsigned>(x * 5 + seed) & 255) << 16) |
           ((static_cast<unsigned>(y * 3 + seed * 7) & 255) << 8) | (static_cast<unsigned>(x + y + seed) & 255);
}
Gdiplus::ARGB Overlay(int x, int y)
{
    // Mostly fully transparent: a 0x40 white on each diagonal where x + y is a multiple of 9, and
    // a 0x90 dark colour on each 13th column. The diagonal wins where both hold, as at (0, 0).
    return ((x + y) % 9 == 0) ? 0x40FFFFFFu : ((x % 13 == 0) ? 0x90102030u : 0u);
}

// The pixels of the whole composition as the layered window takes them.
std::vector<std::uint32_t> WholeComposition(const TAudioMeterPictures& pictures, const TPeakMeterDrawState& state)
{
    const auto composed = ComposeAudioMeter(pictures, state);
    std::vector<std::uint32_t> pixels(static_cast<size_t>(composed->GetWidth()) * composed->GetHeight());
    // Both this and KeptFrame yield one 32-bit value per pixel, row after row, so ExpectSameFrame
    // can compare them index by index once their sizes agree.
    CopyPremultiplied(*composed, pixels.data());
    return pixels;
}

std::vector<std::uint32_t> KeptFrame(const TMeterFrames& frames, int left, int right)
{
    std::vector<std::uint32_t> pixels(static_cast<size_t>(frames.Width()) * frames.Height());
    // Levels are narrowed to a byte for Compose; the tests pass only 0 to 100, which fit.
    frames.Compose(static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(right), pixels.data());
    return pixels;
}

// The lines where a level frame may differ from the whole composition: the
// edge columns (x) and rows (y) of a channel's cut that falls between pixels.
// GDI+ resamples such a cut, and what Wine's draws on its edge lines depends on
// where on the bitmap the cut lies (both ends, the whole-pixel one too).
struct CutLines {
    // Columns hold x values and Rows hold y values of the whole composition. A differing pixel is
    // excused if either its column or its row is listed.
    std::set<int> Columns, Rows;
};

void AddCutLines(CutLines& lines, const TPeakMeterDrawState& state, const TPicture* picture, int percent, bool invert,
                 TPoint pos)
{
    // The same cut the composition computes for this channel, so the excused lines follow any step
    // rounding, inversion or strip frame the state asks for.
    const TChannelCut cut = ComputeChannelCut(state.Orientation, state.Max, percent, invert, pos, picture->Width,
                                              picture->Height);
    auto whole = [](double value) { return value == std::floor(value); };
    // Nothing is excused when the channel draws nothing, or when every edge of its destination
    // lies on a whole pixel; in that case the kept frame must match byte for byte.
    if (!cut.Draw || (whole(cut.Dest.X) && whole(cut.Dest.Y) && whole(cut.Dest.Width) && whole(cut.Dest.Height)))
        return;
    // The cut within the picture placed 1:1 under it.
    const double offsetX = static_cast<double>(cut.Dest.X) - cut.Source.X;
    const double offsetY = static_cast<double>(cut.Dest.Y) - cut.Source.Y;
    // The cut is clipped to the picture's own extent at that offset, because an inverted cut can
    // reach past the picture. ChannelCutTest shows such a cut 200 wide from x 110 for a 200-pixel
    // picture placed at x 10.
    const double left = std::max<double>(cut.Dest.X, offsetX);
    const double top = std::max<double>(cut.Dest.Y, offsetY);
    const double right = std::min<double>(static_cast<double>(cut.Dest.X) + cut.Dest.Width, offsetX + picture->Width);
    const double bottom = std::min<double>(static_cast<double>(cut.Dest.Y) + cut.Dest.Height, offsetY + picture->Height);
    // Three columns are excused: the first, the last whole one and the one the fractional end lies
    // in. For max 7 at 3 steps on a 100-pixel bar at x 10, right is 52.86, which gives columns 10,
    // 51 and 52.
    for (double x : {left, right - 1, std::ceil(right) - 1}) lines.Columns.insert(static_cast<int>(std::floor(x)));
    // For a horizontal bar the rows are whole, so top and bottom - 1 are its first and last rows.
    // Both are then excused across the whole width whenever the bar's cut falls between pixels.
    for (double y : {top, bottom - 1, std::ceil(bottom) - 1}) lines.Rows.insert(static_cast<int>(std::floor(y)));
}

// Compares a kept frame with the whole composition at the levels, allowing a
// difference only on the lines where a cut falls between pixels.
void ExpectSameFrame(const TAudioMeterPictures& pictures, TPeakMeterDrawState state, const TMeterFrames& frames,
                     int left, int right)
{
    // The levels go into this copy of the state, so the whole composition is drawn at exactly the
    // levels the kept frame is asked for.
    state.LeftPercent = left;
    state.RightPercent = right;
    const auto whole = WholeComposition(pictures, state);
    const auto kept = KeptFrame(frames, left, right);
    ASSERT_EQ(kept.size(), whole.size());
    CutLines lines;
    // Cut lines are added only when both level pictures exist. With one missing, the composition
    // draws no level at all (see AMissingLevelPictureDrawsNeitherChannel), so no pixel may differ.
    if (pictures.MeterLeft && pictures.MeterRight) {
        AddCutLines(lines, state, pictures.MeterLeft, left, state.LeftInvert, state.LeftPos);
        // Mono draws only the left channel, so only stereo excuses the right channel's lines.
        if (state.Style == omsStereo) AddCutLines(lines, state, pictures.MeterRight, right, state.RightInvert, state.RightPos);
    }
    const int width = static_cast<int>(frames.Width());
    int differing = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i] == whole[i]) continue;
        const int x = static_cast<int>(i) % width;
        const int y = static_cast<int>(i) / width;
        if (lines.Columns.count(x) || lines.Rows.count(y)) continue;
        // Only the first three stray pixels of a level are reported, to keep the output short; the
        // count still includes all of them for the check below.
        if (++differing <= 3)
            ADD_FAILURE() << "levels " << left << "/" << right << ": pixel (" << x << ", " << y << ") kept " << std::hex
                          << kept[i] << ", whole " << whole[i];
    }
    EXPECT_EQ(differing, 0) << "levels " << left << "/" << right;
}

// ---------------------------------------------------------------- shipped skins

TEST_F(FramesTest, EveryShippedSkinGivesTheBytesOfTheWholeCompositionAtEveryLevel)
{
    const std::vector<std::wstring> folders = testing_support::ShippedSkinFolders();
    // The shipped set is expected to hold three skins, so adding or dropping one fails here first.
    EXPECT_EQ(folders.size(), 3u);
    for (const std::wstring& folder : folders) {
        // The folders end in a separator, which leaves their own filename empty. parent_path drops
        // the separator, and its filename is then the skin's folder name.
        SCOPED_TRACE(std::filesystem::path(folder).parent_path().filename().string());
        const TSkinPictures skin = LoadSkinPictures(folder);
        TOSDImagesOptions options;
        bool loaded = false;
        ASSERT_TRUE(LoadParamsFromXMLPro(folder + L"Skin.xml", options, loaded, SkinReadMeter));
        // The state that both the kept frames and the whole composition are drawn from.
        const TPeakMeterDrawState state = SkinDrawState(options.PeakMeter);

        TMeterFrames frames;
        ASSERT_TRUE(frames.Prepare(skin.View(), state, TMeterFrameContext{}));
        // A shipped skin that is kept stays within the memory limit.
        EXPECT_LE(frames.BytesKept(), TMeterFrames::MemoryLimit);
        // The left level rises from 0 to 100 while the right falls from 100 to 0, so each channel
        // passes every level within one loop.
        for (int level = 0; level <= 100; ++level) ExpectSameFrame(skin.View(), state, frames, level, 100 - level);
    }
}

// ---------------------------------------------------------------- made-up skins

struct SkinCase {
    const char* name;
    TOSDOrientation orientation;
    // Steps of the level pictures; -1 and values that do not divide the picture's size reach the
    // rounding paths.
    int max;
    // Applied to both channels alike.
    bool invert;
    UINT width, height;  // of the level pictures
    TPoint left, right;
    TOSDMeterStyle style;
    // Tints the whole composition and the kept frames with the same colour.
    bool tinted;
};

// Lets gtest print a case by its name instead of as a dump of its bytes.
void PrintTo(const SkinCase& c, std::ostream* out) { *out << c.name; }

// Background 160 x 120.
const SkinCase SkinCases[] = {
    {"HorizontalStepsBetweenPixels", ooHorizontal, 7, false, 100, 20, {10, 10}, {10, 60}, omsStereo, false},
    {"HorizontalInvertedStepsBetweenPixels", ooHorizontal, 7, true, 100, 20, {10, 10}, {10, 60}, omsStereo, false},
    {"VerticalStepsBetweenPixels", ooVertical, 13, false, 20, 100, {10, 5}, {60, 5}, omsStereo, false},
    {"VerticalInvertedStepsBetweenPixels", ooVertical, 13, true, 20, 100, {10, 5}, {60, 5}, omsStereo, false},
    {"StripRight", ooBitStripRight, 10, false, 330, 30, {10, 10}, {10, 60}, omsStereo, false},
    {"StripBottomUnevenFrames", ooBitStripBottom, 9, false, 40, 105, {10, 10}, {80, 10}, omsStereo, false},
    {"TintedLevels", ooHorizontal, 100, false, 100, 20, {10, 10}, {10, 60}, omsStereo, true},
    {"MonoLeavesTheRightOut", ooHorizontal, 40, false, 100, 20, {10, 10}, {10, 60}, omsMono, false},
    {"LevelsReachingPastTheBackground", ooHorizontal, 9, true, 100, 30, {90, -10}, {-40, 100}, omsStereo, false},
    {"NoMaxDrawsWholeOrNothing", ooVertical, -1, false, 20, 100, {10, 5}, {60, 5}, omsStereo, false},
    {"RotateDrawsNoLevels", ooRotate, 100, false, 100, 20, {10, 10}, {10, 60}, omsStereo, false},
};

class FramesSkinTest : public FramesTest, public testing::WithParamInterface<SkinCase> {};

TEST_P(FramesSkinTest, GivesTheWholeCompositionSaveTheLineACutFallsIn)
{
    const SkinCase& c = GetParam();
    // The second picture is forced opaque with 0xFF000000, while the third keeps Pattern's
    // translucent blocks. The fifth is 150 x 110 and transposed, so it neither covers nor lines up
    // with the 160 x 120 background.
    TSkinPictures skin{PaintedPicture(160, 120, [](int x, int y) { return Pattern(x, y, 1); }),
                      PaintedPicture(c.width, c.height, [](int x, int y) { return Pattern(x, y, 2) | 0xFF000000u; }),
                      PaintedPicture(c.width, c.height, [](int x, int y) { return Pattern(x, y, 3); }),
                      PaintedPicture(160, 120, Overlay), PaintedPicture(150, 110, [](int x, int y) { return Overlay(y, x); })};
    Gdiplus::ImageAttributes tint;
    Gdiplus::ColorMatrix matrix{};
    // One set of tint values feeds both paths: a GDI+ ColorMatrix in ImageAttributes for the whole
    // composition, and context.Tint for the kept frames.
    const TColorMatrixValues values = BuildColorMatrix(0x00C08020);
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column) matrix.m[row][column] = values[row][column];
    tint.SetColorMatrix(&matrix);

    TPeakMeterDrawState state;
    state.Orientation = c.orientation;
    state.Style = c.style;
    state.Max = c.max;
    state.LeftPos = c.left;
    state.RightPos = c.right;
    state.LeftInvert = c.invert;
    state.RightInvert = c.invert;
    // Attributes points at the local tint, which lives until the test ends, past every composition
    // below.
    state.Attributes = c.tinted ? &tint : nullptr;
    TMeterFrameContext context;
    if (c.tinted) context.Tint = values;

    TMeterFrames frames;
    ASSERT_TRUE(frames.Prepare(skin.View(), state, context));
    // 37 and 101 share no factor, so as the left level runs from 0 to 100 the right level also
    // takes each value 0..100 exactly once, in a scattered order: 11, 48, 85, 21 and so on.
    for (int level = 0; level <= 100; ++level) ExpectSameFrame(skin.View(), state, frames, level, (level * 37 + 11) % 101);
}

// Each instance is named after its case, so the names must stay valid test-name identifiers.
INSTANTIATE_TEST_SUITE_P(Skins, FramesSkinTest, testing::ValuesIn(SkinCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramesTest, ABarBetweenPixelsDiffersAtMostInTheLineItsCutFallsIn)
{
    // Max 7 on a 100-pixel bar: 3 steps end at 42.86, inside column 52 at (10, 10).
    TSkinPictures skin{MakePicture(160, 40, 0xFF0000FF), MakePicture(100, 20, 0xFFFF0000),
                      MakePicture(100, 20, 0xFFFF0000)};
    TPeakMeterDrawState state;
    state.Orientation = ooHorizontal;
    state.Max = 7;
    state.LeftPos = TPoint{10, 10};
    TMeterFrames frames;
    ASSERT_TRUE(frames.Prepare(skin.View(), state, TMeterFrameContext{}));
    // 43 percent of 7 steps is 3.01, which rounds to 3 steps; the right level is 0.
    const auto kept = KeptFrame(frames, 43, 0);
    // Row 15 lies inside the bar's rows 10..29. Column 51 is wholly before the cut and column 53
    // wholly after it, while column 52 is left unchecked.
    EXPECT_EQ(kept[15 * 160 + 51], 0xFFFF0000u);
    EXPECT_EQ(kept[15 * 160 + 53], 0xFF0000FFu);
}

// ---------------------------------------------------------------- what is not kept

TEST_F(FramesTest, OverlappingChannelsAndOversizedSkinsAreComposedWhole)
{
    TPeakMeterDrawState state;
    state.Orientation = ooHorizontal;
    state.Style = omsStereo;
    state.Max = 100;
    state.LeftPos = TPoint{10, 10};
    state.RightPos = TPoint{10, 20};  // 20 rows high: the right channel lies over the left one's lower half

    TSkinPictures overlapping{MakePicture(160, 60, 0xFF0000FF), MakePicture(100, 20, 0xFFFF0000),
                             MakePicture(100, 20, 0xFF00FF00)};
    TMeterFrames frames;
    // Refused, and BytesKept shows that nothing is held.
    EXPECT_FALSE(frames.Prepare(overlapping.View(), state, TMeterFrameContext{}));
    EXPECT_EQ(frames.BytesKept(), 0u);
    state.Style = omsMono;  // one channel alone overlaps nothing
    // The same pictures are kept once only the left channel is drawn.
    EXPECT_TRUE(frames.Prepare(overlapping.View(), state, TMeterFrameContext{}));

    // 1450 x 1450 pixels of background alone are over 8 MB.
    TSkinPictures large{MakePicture(1450, 1450, 0xFF0000FF), MakePicture(100, 20, 0xFFFF0000),
                       MakePicture(100, 20, 0xFFFF0000)};
    // The background alone is 1450 x 1450 x 4 = 8,410,000 bytes. The refusal also drops what the
    // mono Prepare just kept, as BytesKept shows.
    EXPECT_FALSE(frames.Prepare(large.View(), state, TMeterFrameContext{}));
    EXPECT_EQ(frames.BytesKept(), 0u);
    // At 1400 x 1400 x 4 = 7,840,000 bytes, the background is expected to be kept.
    TSkinPictures fitting{MakePicture(1400, 1400, 0xFF0000FF), MakePicture(100, 20, 0xFFFF0000),
                         MakePicture(100, 20, 0xFFFF0000)};
    EXPECT_TRUE(frames.Prepare(fitting.View(), state, TMeterFrameContext{}));
    EXPECT_LE(frames.BytesKept(), TMeterFrames::MemoryLimit);
}

TEST_F(FramesTest, AMeterWhoseSkinIsNotKeptStillShowsItsLevels)
{
    // Channels overlap: the meter composes whole.
    TOSDImagesPro meter;
    ShowStereoBars(meter, TPoint{10, 10}, TPoint{10, 20});
    // On 100 steps the left bar covers x 10..59 and the right bar x 10..39. With rows 10..29 and
    // 20..39, the two bars meet in rows 20..29.
    meter.SetAudioMeteLeftPercent(50);
    meter.SetAudioMeteRightPercent(30);
    const TempFolder folder;
    SavePicture(MakePicture(160, 60, 0xFF0000FF), folder / L"back.png");
    SavePicture(MakePicture(100, 20, 0xFFFF0000), folder / L"meter_left.png");
    SavePicture(MakePicture(100, 20, 0xFF00FF00), folder / L"meter_right.png");
    meter.LoadAudioMeterImages(folder.Path());

    const auto picture = meter.ComposeAudioMeterPicture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(PixelAt(*picture, 30, 15), 0xFFFF0000u);  // left only
    EXPECT_EQ(PixelAt(*picture, 30, 25), 0xFF00FF00u);  // right over left
    EXPECT_EQ(PixelAt(*picture, 50, 25), 0xFFFF0000u);  // left alone: the right ends at 40
    // Past the left bar's last column, 59, so the blue background shows.
    EXPECT_EQ(PixelAt(*picture, 70, 25), 0xFF0000FFu);
}

// ---------------------------------------------------------------- nothing stale

struct ChangeCase {
    const char* name;
    // Alters one input of Prepare: the skin's pictures, the draw state, the frame context, or the
    // ImageAttributes that the Tint case points the state at.
    void (*change)(TSkinPictures& skin, TPeakMeterDrawState& state, TMeterFrameContext& context,
                   Gdiplus::ImageAttributes& tint);
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

const ChangeCase ChangeCases[] = {
    {"NewLevelPicture", [](TSkinPictures& s, TPeakMeterDrawState&, TMeterFrameContext&, Gdiplus::ImageAttributes&) {
         // A new TPicture object, unlike Repaint in the test below, which changes an existing one
         // in place.
         s.MeterLeft = PaintedPicture(100, 20, [](int x, int y) { return Pattern(x, y, 9) | 0xFF000000u; });
     }},
    {"NewBackground", [](TSkinPictures& s, TPeakMeterDrawState&, TMeterFrameContext&, Gdiplus::ImageAttributes&) {
         s.Background = PaintedPicture(160, 120, [](int x, int y) { return Pattern(x, y, 8); });
     }},
    {"Alpha", [](TSkinPictures&, TPeakMeterDrawState&, TMeterFrameContext& c, Gdiplus::ImageAttributes&) { c.Alpha = 128; }},
    {"Tint", [](TSkinPictures&, TPeakMeterDrawState& s, TMeterFrameContext& c, Gdiplus::ImageAttributes& tint) {
         c.Tint = BuildColorMatrix(0x00FF8000);
         Gdiplus::ColorMatrix matrix{};
         for (int row = 0; row < 5; ++row)
             for (int column = 0; column < 5; ++column) matrix.m[row][column] = (*c.Tint)[row][column];
         tint.SetColorMatrix(&matrix);
         // The tint is set on both sides: context.Tint for the kept frames, and the state's
         // Attributes for the whole composition that ExpectSameFrame draws.
         s.Attributes = &tint;
     }},
    {"Orientation", [](TSkinPictures&, TPeakMeterDrawState& s, TMeterFrameContext&, Gdiplus::ImageAttributes&) { s.Orientation = ooBitStripRight; }},
    {"Invert", [](TSkinPictures&, TPeakMeterDrawState& s, TMeterFrameContext&, Gdiplus::ImageAttributes&) { s.LeftInvert = true; }},
    {"Steps", [](TSkinPictures&, TPeakMeterDrawState& s, TMeterFrameContext&, Gdiplus::ImageAttributes&) { s.Max = 9; }},
    {"Position", [](TSkinPictures&, TPeakMeterDrawState& s, TMeterFrameContext&, Gdiplus::ImageAttributes&) { s.LeftPos = TPoint{20, 15}; }},
    {"Style", [](TSkinPictures&, TPeakMeterDrawState& s, TMeterFrameContext&, Gdiplus::ImageAttributes&) { s.Style = omsMono; }},
    {"Dpi", [](TSkinPictures&, TPeakMeterDrawState&, TMeterFrameContext& c, Gdiplus::ImageAttributes&) { c.Screen.Dpi = 144; }},
    {"DisplayDepth", [](TSkinPictures&, TPeakMeterDrawState&, TMeterFrameContext& c, Gdiplus::ImageAttributes&) { c.Screen.BitsPerPixel = 16; }},
};

class FramesChangeTest : public FramesTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(FramesChangeTest, AChangeMakesTheKeptPicturesAgain)
{
    TSkinPictures skin{PaintedPicture(160, 120, [](int x, int y) { return Pattern(x, y, 1); }),
                      PaintedPicture(100, 20, [](int x, int y) { return Pattern(x, y, 2) | 0xFF000000u; }),
                      PaintedPicture(100, 20, [](int x, int y) { return Pattern(x, y, 3) | 0xFF000000u; }),
                      PaintedPicture(160, 120, Overlay)};
    TPeakMeterDrawState state;
    state.Orientation = ooHorizontal;
    state.Style = omsStereo;
    state.Max = 100;
    state.LeftPos = TPoint{10, 10};
    state.RightPos = TPoint{10, 60};
    TMeterFrameContext context;
    TMeterFrames frames;
    ASSERT_TRUE(frames.Prepare(skin.View(), state, context));
    // Before any change, levels 60 and 40 fall on whole pixels of a 100-step, 100-pixel bar.
    const auto before = KeptFrame(frames, 60, 40);

    // Pictures changed in place are not seen while nothing else changes: the frames are kept.
    Repaint(*skin.MeterLeft, [](int, int) { return 0xFF00FF00u; });
    Repaint(*skin.Background, [](int, int) { return 0xFF102030u; });
    ASSERT_TRUE(frames.Prepare(skin.View(), state, context));
    // The result is compared with the earlier frame, not with a fresh composition, which would now
    // show the green bar and the new background.
    ASSERT_EQ(KeptFrame(frames, 60, 40), before);

    Gdiplus::ImageAttributes tint;
    // After the change, the rebuilt frames must show the repainted pixels as well, because
    // ExpectSameFrame composes from the pictures as they are now.
    GetParam().change(skin, state, context, tint);
    ASSERT_TRUE(frames.Prepare(skin.View(), state, context));
    ExpectSameFrame(skin.View(), state, frames, 60, 40);
}

INSTANTIATE_TEST_SUITE_P(Changes, FramesChangeTest, testing::ValuesIn(ChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramesTest, TheMeterShowsANewSkinAndTintAtOnce)
{
    // The meter's own key: a skin load and a tint change reach the next frame.
    const TempFolder folder;
    // Both saves reuse the same names in one folder, so between loads only the pixels differ.
    auto save = [&](Gdiplus::ARGB background, Gdiplus::ARGB level) {
        SavePicture(MakePicture(160, 60, background), folder / L"back.png");
        SavePicture(MakePicture(100, 20, level), folder / L"meter_all.png");
    };
    TOSDImagesPro meter;
    ShowStereoBars(meter, TPoint{10, 5}, TPoint{10, 30});
    meter.SetAudioMeteLeftPercent(50);
    // Each call composes a new picture and reads one of its pixels.
    auto pixel = [&](int x, int y) { return PixelAt(*meter.ComposeAudioMeterPicture(), x, y); };

    save(0xFF0000FF, 0xFFC8C8C8);
    meter.LoadAudioMeterImages(folder.Path());
    // At 50 percent the left bar covers x 10..59 in rows 5..24, so (30, 10) shows the level and
    // (90, 10) the background.
    EXPECT_EQ(pixel(30, 10), 0xFFC8C8C8u);
    EXPECT_EQ(pixel(90, 10), 0xFF0000FFu);

    save(0xFF00FF00, 0xFFFFFFFF);
    // A second load of the same folder must replace the first pictures in the next composition.
    meter.LoadAudioMeterImages(folder.Path());
    EXPECT_EQ(pixel(30, 10), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(90, 10), 0xFF00FF00u);

    CurrentWinVersion.IsWin7OrLater = true;  // tinting needs Windows 7 or later
    meter.OsdOptions().SetColorize(true);
    meter.OsdOptions().PeakMeter.Colorize = true;
    meter.OsdOptions().ColorizationColor = 0x00800000;
    meter.SetColorizationColor(0x00FF0000);  // red kept (x 1.1, capped), green and blue to 0
    EXPECT_EQ(pixel(30, 10), 0xFFFF0000u);
    // Blue is kept and red and green go to 0; the next frame follows the new colour without
    // another load.
    meter.SetColorizationColor(0x000000FF);
    EXPECT_EQ(pixel(30, 10), 0xFF0000FFu);
}

}  // namespace
