// Composition of the meter picture from small solid-colour pictures: where the
// level pictures land for every orientation, the rounding of steps, the
// overlays' order, and the loading of a skin folder's pictures.
#include <gtest/gtest.h>

#include <limits>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "meter/uOSDImagesPro.h"
#include "meter/MeterPicture.h"
#include "meter/SkinReader.h"
#include "support/uWinVersions.h"
#include "support/CapturedLog.h"
#include "support/PictureTesting.h"
#include "support/PngStructure.h"
#include "support/uCustomInfo.h"
#include "support/SkinFixture.h"
#include "support/TestSupport.h"
#include "base/Win32Helpers.h"

namespace {

using namespace testing_support;
using PictureTest = GdiplusSuite;

// The red byte of a 32-bit ARGB value, against which the coded pictures' first drawn pixels are
// checked.
int RedOf(Gdiplus::ARGB pixel) { return static_cast<int>((pixel >> 16) & 0xFF); }

// Solid is plain red, with no source to check. Columns and Rows are coded pictures whose red byte
// is compared with firstSource.
enum class Level { Solid, Columns, Rows };

struct CutCase {
    const char* name;
    TOSDOrientation orientation;
    int max;
    int percent;
    bool invert;
    Level level;
    UINT width, height;
    Span expected;                  // drawn columns (along a row) or rows (along a column)
    std::optional<int> firstSource; // for coded pictures: the source column or row of the first drawn pixel
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

// Vertical bars and bottom strips run down a column. Every other orientation, including those that
// draw nothing, is measured along a row.
bool AlongRow(TOSDOrientation orientation) { return orientation != ooVertical && orientation != ooBitStripBottom; }

// Background 240 x 140, level picture at (10, 5).
const CutCase CutCases[] = {
    {"HorizontalHalf", ooHorizontal, 100, 50, false, Level::Solid, 200, 20, {10, 109}, {}},
    {"HorizontalHalfInverted", ooHorizontal, 100, 50, true, Level::Columns, 200, 20, {110, 209}, 100},
    {"HorizontalFull", ooHorizontal, 100, 100, false, Level::Solid, 200, 20, {10, 209}, {}},
    {"HorizontalZero", ooHorizontal, 100, 0, false, Level::Solid, 200, 20, {}, {}},
    {"HorizontalMax10At25RoundsTo2", ooHorizontal, 10, 25, false, Level::Solid, 200, 20, {10, 49}, {}},
    {"HorizontalMax10At35RoundsTo4", ooHorizontal, 10, 35, false, Level::Solid, 200, 20, {10, 89}, {}},
    {"HorizontalMax10At5RoundsTo0", ooHorizontal, 10, 5, false, Level::Solid, 200, 20, {}, {}},
    {"HorizontalMax10At35Inverted", ooHorizontal, 10, 35, true, Level::Columns, 200, 20, {130, 209}, 120},
    {"HorizontalNoMaxAt51DrawsAll", ooHorizontal, -1, 51, false, Level::Solid, 200, 20, {10, 209}, {}},
    {"HorizontalNoMaxAt50DrawsNothing", ooHorizontal, -1, 50, false, Level::Solid, 200, 20, {}, {}},
    {"HorizontalMaxZeroDrawsNothing", ooHorizontal, 0, 100, false, Level::Solid, 200, 20, {}, {}},
    {"VerticalFillsFromTheTop", ooVertical, 100, 60, false, Level::Rows, 20, 120, {5, 76}, 0},
    {"VerticalInvertedFillsFromTheBottom", ooVertical, 100, 60, true, Level::Rows, 20, 120, {53, 124}, 48},
    {"StripRightFull", ooBitStripRight, 10, 100, false, Level::Columns, 110, 20, {10, 19}, 100},
    {"StripRightEmptyShowsFrameZero", ooBitStripRight, 10, 0, false, Level::Columns, 110, 20, {10, 19}, 0},
    {"StripRightIgnoresInvert", ooBitStripRight, 10, 25, true, Level::Columns, 110, 20, {10, 19}, 20},
    {"StripBottomUnevenFrames", ooBitStripBottom, 9, 50, false, Level::Rows, 20, 105, {5, 14}, 40},
    {"StripBottomFull", ooBitStripBottom, 9, 100, false, Level::Rows, 20, 105, {5, 14}, 90},
    {"StripNoMaxDrawsNothing", ooBitStripRight, -1, 100, false, Level::Columns, 110, 20, {}, {}},
    {"StripMaxZeroDrawsWholePicture", ooBitStripRight, 0, 100, false, Level::Columns, 110, 20, {10, 119}, 0},
    {"MoveUpDrawsNothing", ooBitMoveUp, 100, 100, false, Level::Solid, 200, 20, {}, {}},
    {"RotateDrawsNothing", ooRotate, 100, 100, false, Level::Solid, 200, 20, {}, {}},
    {"NoneDrawsNothing", ooNone, 100, 100, false, Level::Solid, 200, 20, {}, {}},
};

class CutTest : public PictureTest, public testing::WithParamInterface<CutCase> {};

TEST_P(CutTest, DrawsTheLevelWhereItsOrientationPutsIt)
{
    // For VerticalInvertedFillsFromTheBottom, 60 percent of a 120-row picture is 72 rows, drawn at
    // rows 5 + 120 - 72 = 53 through 124 from source row 48. StripBottomUnevenFrames takes frames
    // 10 rows high: 4.5 steps round to 4, giving source row 40 drawn at rows 5..14.
    const CutCase& c = GetParam();
    const TPictureSlot background = MakePicture(240, 140, Blue);
    const TPictureSlot level = c.level == Level::Solid     ? MakePicture(c.width, c.height, Red)
                               : c.level == Level::Columns ? ColumnCoded(c.width, c.height)
                                                           : RowCoded(c.width, c.height);
    TPeakMeterDrawState state;
    state.Orientation = c.orientation;
    state.Max = c.max;
    state.LeftPos = TPoint{10, 5};
    state.LeftPercent = c.percent;
    state.LeftInvert = c.invert;
    const auto composed =
        ComposeAudioMeter(TAudioMeterPictures{background.get(), level.get(), level.get(), nullptr, nullptr}, state);
    ASSERT_TRUE(composed);
    ASSERT_EQ(composed->GetWidth(), 240u);
    ASSERT_EQ(composed->GetHeight(), 140u);

    const bool alongRow = AlongRow(c.orientation);
    // The span is read through the middle of the level picture: row 5 + height / 2 for bars along
    // a row (15 for a 20-row bar), or column 10 + width / 2 down a column.
    const int fixed = alongRow ? 5 + static_cast<int>(c.height) / 2 : 10 + static_cast<int>(c.width) / 2;
    const Span span = DrawnSpan(*composed, alongRow, fixed, Blue);
    // The expected spans are the columns or rows the level covers against the blue background;
    // half of a 200-pixel bar at x 10, for example, is {10, 109}.
    EXPECT_EQ(span, c.expected);
    // An empty span has a negative first, so a case that draws nothing skips the source check.
    if (c.firstSource && span.first >= 0) {
        const Gdiplus::ARGB first = alongRow ? PixelAt(*composed, span.first, fixed) : PixelAt(*composed, fixed, span.first);
        // A tolerance of 1 allows for resampling. In HorizontalHalfInverted, 50 steps take the
        // picture's right half, so drawing starts at x 110 with source column 100.
        EXPECT_NEAR(RedOf(first), *c.firstSource, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Orientations, CutTest, testing::ValuesIn(CutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LevelStepsTest, HalvesRoundToEven)
{
    // 25 percent of 10 steps is 2.5 and 35 percent is 3.5. Halves go to the even neighbour, giving
    // 2 and 4; likewise 0.5 gives 0 and 1.5 gives 2.
    EXPECT_EQ(LevelSteps(10, 25), 2);
    EXPECT_EQ(LevelSteps(10, 35), 4);
    EXPECT_EQ(LevelSteps(10, 5), 0);
    EXPECT_EQ(LevelSteps(10, 15), 2);
    EXPECT_EQ(LevelSteps(100, 50), 50);
    // With a negative max the result is 0 up to 50 percent and -1 above it. CutCases shows -1
    // drawing a whole bar, while a strip with no max draws nothing.
    EXPECT_EQ(LevelSteps(-1, 50), 0);
    EXPECT_EQ(LevelSteps(-1, 51), -1);
}

TEST(ChannelCutTest, InvertedBarReachesPastThePictureAsTheLayoutSays)
{
    // For half of a 200-pixel bar, inverted, the destination starts at 10 + 200 - 100 = 110 and
    // the source at 100, yet both stay 200 wide.
    const TChannelCut cut = ComputeChannelCut(ooHorizontal, 100, 50, true, TPoint{10, 5}, 200, 20);
    ASSERT_TRUE(cut.Draw);
    EXPECT_FLOAT_EQ(cut.Dest.X, 110.0f);
    EXPECT_FLOAT_EQ(cut.Dest.Width, 200.0f);
    EXPECT_FLOAT_EQ(cut.Source.X, 100.0f);
    EXPECT_FLOAT_EQ(cut.Source.Width, 200.0f);
}

// Skin values near the ends of the 32-bit range: positions plus sizes do not wrap around.
TEST(ChannelCutTest, ExtremePositionsAndMaximaDoNotWrap)
{
    constexpr std::int32_t Largest = std::numeric_limits<std::int32_t>::max();
    // The position plus 200 - 100 is computed without int overflow. The expected value is itself
    // float arithmetic, where values near 2^31 are 256 apart.
    const TChannelCut right = ComputeChannelCut(ooHorizontal, 100, 50, true, TPoint{Largest, 5}, 200, 20);
    ASSERT_TRUE(right.Draw);
    EXPECT_FLOAT_EQ(right.Dest.X, 2147483647.0f + 200.0f - 100.0f);
    const TChannelCut down = ComputeChannelCut(ooVertical, 100, 50, true, TPoint{5, Largest}, 20, 200);
    ASSERT_TRUE(down.Draw);
    EXPECT_FLOAT_EQ(down.Dest.Y, 2147483647.0f + 200.0f - 100.0f);

    // A max of 2^31 - 1 splits 200 columns into frames narrower than a pixel. The cut still draws,
    // with a zero-width frame that starts at source column 0.
    const TChannelCut strip = ComputeChannelCut(ooBitStripRight, Largest, 100, false, TPoint{0, 0}, 200, 20);
    ASSERT_TRUE(strip.Draw);
    EXPECT_FLOAT_EQ(strip.Dest.Width, 0.0f) << "a frame narrower than a pixel";
    EXPECT_FLOAT_EQ(strip.Source.X, 0.0f);

    // A strip at the end of the range: 2^31 - 1 rounds to 2^31 in single precision.
    const TChannelCut end = ComputeChannelCut(ooBitStripRight, 10, 100, false, TPoint{Largest, -Largest - 1}, 110, 20);
    // WholePixels holds integer results within the 32-bit range. X, which rounds to 2^31 in float,
    // stays at 2^31 - 1, Y stays at -2^31, and the 110-column strip of 11 frames is 10 wide.
    const Gdiplus::Rect whole = WholePixels(end.Dest);
    EXPECT_EQ(whole.X, Largest);
    EXPECT_EQ(whole.Y, -Largest - 1);
    EXPECT_EQ(whole.Width, 10);
    // Each field shows one case: -3e9 is held at the smallest int, 2.9 becomes 2, NaN becomes 0,
    // and 1e10 is held at the largest int.
    const Gdiplus::Rect cut = WholePixels(Gdiplus::RectF(-3e9f, 2.9f, std::numeric_limits<float>::quiet_NaN(), 1e10f));
    EXPECT_EQ(cut.X, -Largest - 1);
    EXPECT_EQ(cut.Y, 2);
    EXPECT_EQ(cut.Width, 0);
    EXPECT_EQ(cut.Height, Largest);
}

TEST_F(PictureTest, MonoNeverDrawsTheRightChannelAndStereoDoes)
{
    const TPictureSlot background = MakePicture(240, 60, Blue);
    const TPictureSlot left = MakePicture(200, 10, Red);
    const TPictureSlot right = MakePicture(200, 10, Green);
    TPeakMeterDrawState state;
    state.Orientation = ooHorizontal;
    state.Max = 100;
    state.LeftPos = TPoint{10, 5};
    // The right bar takes rows 30..39, so row 35 crosses only it and row 10 only the left bar.
    state.RightPos = TPoint{10, 30};
    state.LeftPercent = 100;
    state.RightPercent = 50;
    // Inverted at 50 percent, the right bar is drawn over x 110..209.
    state.RightInvert = true;
    const TAudioMeterPictures pictures{background.get(), left.get(), right.get(), nullptr, nullptr};

    state.Style = omsMono;
    auto mono = ComposeAudioMeter(pictures, state);
    EXPECT_EQ(DrawnSpan(*mono, true, 35, Blue), Span{});
    EXPECT_EQ(DrawnSpan(*mono, true, 10, Blue), (Span{10, 209}));

    state.Style = omsStereo;
    auto stereo = ComposeAudioMeter(pictures, state);
    EXPECT_EQ(DrawnSpan(*stereo, true, 35, Blue), (Span{110, 209}));
    EXPECT_EQ(PixelAt(*stereo, 150, 35), Green);
}

TEST_F(PictureTest, AMissingLevelPictureDrawsNeitherChannel)
{
    // Only the left picture is given. With the right one null, no level is drawn even at 100
    // percent, in mono as in stereo.
    const TPictureSlot background = MakePicture(240, 60, Blue);
    const TPictureSlot left = MakePicture(200, 10, Red);
    TPeakMeterDrawState state;
    state.Orientation = ooHorizontal;
    state.Max = 100;
    state.LeftPercent = 100;
    state.LeftPos = TPoint{10, 5};
    for (TOSDMeterStyle style : {omsMono, omsStereo}) {
        state.Style = style;
        auto composed = ComposeAudioMeter(TAudioMeterPictures{background.get(), left.get(), nullptr, nullptr, nullptr}, state);
        EXPECT_EQ(DrawnSpan(*composed, true, 10, Blue), Span{}) << "style " << style;
    }
}

TEST_F(PictureTest, GlassThenGlossGoOverTheLevels)
{
    const TPictureSlot background = MakePicture(240, 60, Blue);
    const TPictureSlot level = MakePicture(200, 20, Red);
    // The glass is a green block in RECT{0, 0, 30, 60} and the gloss a white block in RECT{20, 0,
    // 40, 60}, so they overlap around x 20..29.
    const TPictureSlot glass = Block(240, 60, RECT{0, 0, 30, 60}, Green);
    const TPictureSlot gloss = Block(240, 60, RECT{20, 0, 40, 60}, White);
    TPeakMeterDrawState state;
    state.Orientation = ooHorizontal;
    state.Max = 100;
    state.LeftPercent = 100;
    state.LeftPos = TPoint{10, 5};

    auto both = ComposeAudioMeter(TAudioMeterPictures{background.get(), level.get(), level.get(), glass.get(), gloss.get()}, state);
    EXPECT_EQ(PixelAt(*both, 15, 10), Green);  // glass over the level
    EXPECT_EQ(PixelAt(*both, 25, 10), White);  // gloss over the glass
    EXPECT_EQ(PixelAt(*both, 35, 10), White);
    EXPECT_EQ(PixelAt(*both, 50, 10), Red);
    // x 230 is past the bar's last column, 209, and outside both overlays.
    EXPECT_EQ(PixelAt(*both, 230, 10), Blue);

    auto bare = ComposeAudioMeter(TAudioMeterPictures{background.get(), level.get(), level.get(), nullptr, nullptr}, state);
    EXPECT_EQ(PixelAt(*bare, 15, 10), Red);
    EXPECT_EQ(PixelAt(*bare, 25, 10), Red);
}

TEST_F(PictureTest, TheComposedPictureKeepsTheBackgroundsOwnAlpha)
{
    // A half-transparent background; the composition keeps its alpha at 0x80, within 1, rather
    // than making it opaque.
    const TPictureSlot background = MakePicture(40, 30, 0x800000FF);
    // Only a background and a default draw state, so no level is drawn.
    auto composed = ComposeAudioMeter(TAudioMeterPictures{background.get()}, TPeakMeterDrawState{});
    ASSERT_TRUE(composed);
    EXPECT_NEAR(static_cast<int>(PixelAt(*composed, 20, 15) >> 24), 0x80, 1);
    // Without a background there is nothing to compose, and the result is empty.
    EXPECT_FALSE(ComposeAudioMeter(TAudioMeterPictures{}, TPeakMeterDrawState{}));
}

TEST(ColorMatrixTest, ScalesEachChannelByItsByteAndKeepsAlpha)
{
    // 0x00FF8000 holds 0xFF in its red byte, 0x80 in green and 0 in blue. Each becomes its
    // diagonal factor, byte / 255 x 1.1; alpha's factor and the last diagonal entry are 1, and the
    // off-diagonal entries checked are 0.
    const TColorMatrixValues matrix = BuildColorMatrix(0x00FF8000);
    EXPECT_FLOAT_EQ(matrix[0][0], static_cast<float>(255 / 255.0 * 1.1));
    EXPECT_FLOAT_EQ(matrix[1][1], static_cast<float>(128 / 255.0 * 1.1));
    EXPECT_FLOAT_EQ(matrix[2][2], 0.0f);
    EXPECT_FLOAT_EQ(matrix[3][3], 1.0f);
    EXPECT_FLOAT_EQ(matrix[4][4], 1.0f);
    EXPECT_FLOAT_EQ(matrix[0][1], 0.0f);
    EXPECT_FLOAT_EQ(matrix[4][0], 0.0f);
}

TEST_F(PictureTest, EveryShippedSkinComposesAtItsSizeAndShowsItsLevels)
{
    // Each subfolder here is one shipped skin.
    const std::filesystem::path skins = std::filesystem::path(BRIMLO_DIST_DIR) / L"Meter Skins";
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(skins)) {
        if (!entry.is_directory()) continue;
        SCOPED_TRACE(entry.path().filename().string());
        // Names are appended directly to this string, as folder + L"Skin.xml" shows, so it must
        // end in a separator.
        const std::wstring folder = entry.path().wstring() + L"\\";
        TOSDImagesPro meter;
        meter.LoadAudioMeterImages(folder);
        bool loaded = false;
        ASSERT_TRUE(LoadParamsFromXMLPro(folder + L"Skin.xml", meter.OsdOptions(), loaded, SkinReadMeter));
        meter.SetOsdStyle(osAudioMeter);
        meter.SetPeakMeterOrientation(meter.OsdOptions().PeakMeter.Orientation);
        meter.SetMeterStyle(meter.OsdOptions().PeakMeter.Style);

        auto silent = meter.ComposeAudioMeterPicture();
        ASSERT_TRUE(silent);
        EXPECT_GT(meter.Width(), 0);
        // The composed picture has exactly the meter's own size.
        EXPECT_EQ(static_cast<int>(silent->GetWidth()), meter.Width());
        EXPECT_EQ(static_cast<int>(silent->GetHeight()), meter.Height());
        meter.SetAudioMeteLeftPercent(100);
        auto left = meter.ComposeAudioMeterPicture();
        // A full left level must change at least one pixel, and in stereo a full right level must
        // change the picture again.
        EXPECT_NE(Pixels(*left), Pixels(*silent));
        if (meter.GetMeterStyle() == omsStereo) {
            meter.SetAudioMeteRightPercent(100);
            EXPECT_NE(Pixels(*meter.ComposeAudioMeterPicture()), Pixels(*left));
        }
        ++checked;
    }
    // At least one skin must have been found, so an empty folder does not pass unseen.
    EXPECT_GT(checked, 0);
}

// ---------------------------------------------------------------- skin folders

const CLSID PngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

class SkinFolderTest : public PictureTest {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id and a counter make each test's folder name unique, both within one run
        // and across runs at the same time.
        folder_ = std::filesystem::path(temp) /
                  (L"meter-skin-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter_++));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Errors are ignored, so a folder that cannot be removed does not fail the test during
        // teardown.
        std::filesystem::remove_all(folder_, ignored);
    }

    // Ends in a backslash because the loaders append file names to it.
    std::wstring Folder() const { return folder_.wstring() + L"\\"; }

    void Save(const TPictureSlot& picture, const wchar_t* name) const
    {
        const std::wstring path = (folder_ / name).wstring();
        ASSERT_EQ(picture->Bits->Save(path.c_str(), &PngEncoder, nullptr), Gdiplus::Ok);
    }

    // The object set up as the main form shows a stereo horizontal meter.
    static void ShowStereo(TOSDImagesPro& meter)
    {
        // Both channels at 100 percent on 100 steps: the left bar from (10, 5) and the right from
        // (10, 30), each drawn over its whole picture.
        meter.SetOsdStyle(osAudioMeter);
        meter.OsdOptions().PeakMeter.Max = 100;
        meter.OsdOptions().PeakMeter.LeftPos = TPoint{10, 5};
        meter.OsdOptions().PeakMeter.RightPos = TPoint{10, 30};
        meter.SetPeakMeterOrientation(ooHorizontal);
        meter.SetMeterStyle(omsStereo);
        meter.SetAudioMeteLeftPercent(100);
        meter.SetAudioMeteRightPercent(100);
    }

    std::filesystem::path folder_;
    // Shared by every SkinFolderTest and increased in each SetUp.
    static inline int counter_ = 0;
};

TEST_F(SkinFolderTest, MeterAllAloneDrawsBothChannels)
{
    Save(MakePicture(240, 60, Blue), L"back.png");
    Save(MakePicture(200, 10, Red), L"meter_all.png");
    TOSDImagesPro meter;
    meter.LoadAudioMeterImages(Folder());
    ShowStereo(meter);
    auto composed = meter.ComposeAudioMeterPicture();
    ASSERT_TRUE(composed);
    // Rows 10 and 35 lie in the left bar (rows 5..14) and the right bar (rows 30..39) of the
    // 10-row pictures.
    EXPECT_EQ(PixelAt(*composed, 100, 10), Red);
    EXPECT_EQ(PixelAt(*composed, 100, 35), Red);
    // The meter takes the background's size.
    EXPECT_EQ(meter.Width(), 240);
    EXPECT_EQ(meter.Height(), 60);
}

TEST_F(SkinFolderTest, OwnLevelPicturesComeBeforeMeterAll)
{
    Save(MakePicture(240, 60, Blue), L"back.png");
    Save(MakePicture(200, 10, Red), L"meter_left.png");
    Save(MakePicture(200, 10, White), L"meter_all.png");
    TOSDImagesPro meter;
    meter.LoadAudioMeterImages(Folder());
    ShowStereo(meter);
    auto composed = meter.ComposeAudioMeterPicture();
    ASSERT_TRUE(composed);
    EXPECT_EQ(PixelAt(*composed, 100, 10), Red);
    // The right channel has no picture of its own and falls back to meter_all.
    EXPECT_EQ(PixelAt(*composed, 100, 35), White);
}

TEST_F(SkinFolderTest, MissingOrBrokenBackgroundComposesNothing)
{
    Save(MakePicture(200, 10, Red), L"meter_all.png");
    TOSDImagesPro meter;
    // Here the layout is set before the load, the reverse of the other tests; a missing back.png
    // still gives no picture and a zero width.
    ShowStereo(meter);
    meter.LoadAudioMeterImages(Folder());
    EXPECT_FALSE(meter.ComposeAudioMeterPicture());
    EXPECT_EQ(meter.Width(), 0);

    // A back.png that exists but is not a picture is treated like a missing one.
    std::ofstream(folder_ / L"back.png", std::ios::binary) << "not a picture";
    meter.LoadAudioMeterImages(Folder());
    EXPECT_FALSE(meter.ComposeAudioMeterPicture());
    EXPECT_EQ(meter.Width(), 0);
}

// A file that would crash the decoder or cost it gigabytes and seconds never
// reaches it: the slot stays empty as for a missing file, with one log line
// naming the file. A sound file loads after them.
TEST_F(SkinFolderTest, HostilePicturesAreRefusedBeforeDecoding)
{
    CapturedLog log;
    const std::wstring path = Folder() + L"back.png";
    for (const HostilePng& png : HostilePngs()) {
        SCOPED_TRACE(png.Name);
        WriteFileBytes(path, png.Bytes);
        // The count is taken for each file, so each refusal must add exactly one line.
        const std::size_t before = log.Messages().size();
        EXPECT_FALSE(LoadPictureFile(path));
        const auto messages = log.Messages();
        ASSERT_EQ(messages.size(), before + 1);
        // The line names the path, and the reason follows the colon, in the form PngRefusal builds
        // below.
        EXPECT_TRUE(messages.back().starts_with(L"Error LoadImage: The picture \"" + path + L"\" is refused: "))
            << messages.back();
    }
    const std::size_t before = log.Messages().size();
    WriteFileBytes(path, SolidPngBytes(3, 2, Red));
    const TPictureSlot sound = LoadPictureFile(path);
    ASSERT_TRUE(Drawable(sound.get()));
    EXPECT_EQ(sound->Width, 3u);
    EXPECT_EQ(PixelAt(*sound->Bits, 2, 1), Red);
    // A sound file adds no log line.
    EXPECT_EQ(log.Messages().size(), before);
}

TEST_F(PictureTest, PngStructureLimitsHoldAtTheirEdges)
{
    const std::string sound = SolidPngBytes(3, 3, Blue);
    const std::string bare = HeaderAndEnd(sound);  // header and end: two chunks
    std::string badHeaderChecksum = sound;
    // Byte 29 is the first byte of the header chunk's checksum: 8 signature bytes, then 4 of
    // length, 4 of type and 13 of header data.
    badHeaderChecksum[29] ^= 1;
    std::string badDroppedChecksum = WithChunks(sound, "tEXt", 8);
    // 33 + 12 + 8 - 1 is the last checksum byte of an 8-byte chunk that starts right after the
    // signature and header chunk (8 + 25 bytes); a chunk's frame is 12 bytes.
    badDroppedChecksum[33 + 12 + 8 - 1] ^= 1;
    const std::string tinyData = Chunk("IDAT", "x");
    const struct {
        const char* name;
        std::string bytes;
        const wchar_t* fault;  // the start of the reason, or empty when sound
    } rows[] = {
        {"Sound", sound, L""},
        {"BytesAfterTheEnd", sound + "trailing", L""},
        {"Widest", WithPictureSize(sound, 8192, 2048), L""},
        {"Tallest", WithPictureSize(sound, 2048, 8192), L""},
        {"TooWide", WithPictureSize(sound, 8193, 1), L"the picture is 8193 x 1 pixels"},
        {"TooTall", WithPictureSize(sound, 1, 8193), L"the picture is 1 x 8193 pixels"},
        {"MostPixels", WithPictureSize(sound, 4096, 4096), L""},
        {"TooManyPixels", WithPictureSize(sound, 4097, 4096), L"the picture is 4097 x 4096 pixels"},
        {"LargeAncillaryChunk", WithChunks(sound, "zTXt", 3 * 1024 * 1024), L""},
        {"LargeDataChunk", WithChunks(sound, "IDAT", 3 * 1024 * 1024), L""},
        {"ManyChunks", WithChunks(sound, "gAMA", 4, 30001), L""},
        {"NoPictureData", bare, L"it holds no picture data"},
        {"BadHeaderChecksum", badHeaderChecksum, L"the checksum of its chunk \"IHDR\" does not match"},
        {"BadChecksumOfALeftOutChunk", badDroppedChecksum, L""},
        {"UnknownCriticalChunk", WithChunks(sound, "QRST", 4), L"its chunk \"QRST\" is not known"},
        {"UnknownAncillaryChunk", WithChunks(sound, "qrst", 4), L""},
        {"PaletteTooLong", WithChunks(sound, "PLTE", 771), L"its chunk \"PLTE\" holds 771 bytes"},
        {"NoEndChunk", sound.substr(0, sound.size() - 12), L""},
        {"DataAfterAGap", sound.substr(0, sound.size() - 12) + Chunk("tEXt", "a") + tinyData, L""},
        {"ChunkPastTheEnd", sound.substr(0, sound.size() - 1), L"a chunk runs past the end of the file"},
        {"ChunkFrameCut", sound.substr(0, 40), L"a chunk runs past the end of the file"},
        {"LengthOver2GiB", sound.substr(0, 33) + std::string("\x80\0\0\0IDAT", 8) + std::string(8, '\0'),
         L"a chunk runs past the end of the file"},
        {"SignatureOnly", sound.substr(0, 8), L"it does not start with a picture header"},
        {"HeaderNotFirst", sound.substr(0, 8) + sound.substr(33), L"it does not start with a picture header"},
        {"NotAPng", "GIF89a", L"it is not a PNG file"},
    };
    // At the edges, 8192 per side and 4096 x 4096 = 16,777,216 pixels pass, while one more in any
    // direction is refused with the size in the reason.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::wstring fault = PngStructureFault(row.bytes);
        EXPECT_TRUE(fault.starts_with(row.fault)) << fault;
        // starts_with an empty prefix always holds. This second check therefore fails a row meant
        // to be sound when any fault is given, and a faulty row when none is.
        EXPECT_EQ(fault.empty(), *row.fault == L'\0') << fault;
    }
    EXPECT_EQ(PngRefusal(sound, L"a.png"), L"");
    // The refusal text wraps the fault with the quoted path.
    EXPECT_EQ(PngRefusal("GIF89a", L"C:\\a.png"), L"The picture \"C:\\a.png\" is refused: it is not a PNG file");
}

// The pixels of a bitmap as 32-bit ARGB, read in one lock (large pictures too).
std::vector<Gdiplus::ARGB> LockedPixels(Gdiplus::Bitmap& bitmap)
{
    const UINT width = bitmap.GetWidth(), height = bitmap.GetHeight();
    std::vector<Gdiplus::ARGB> pixels(static_cast<std::size_t>(width) * height);
    // An empty bitmap has nothing to lock, and the empty vector is returned as it is.
    if (pixels.empty()) return pixels;
    const Gdiplus::Rect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData data{};
    data.Width = width;
    data.Height = height;
    data.Stride = static_cast<INT>(width * 4);
    data.PixelFormat = PixelFormat32bppARGB;
    // With ImageLockModeUserInputBuf, GDI+ writes the pixels straight into the vector, converted
    // to 32-bit ARGB, with a stride of width x 4 bytes and no padding.
    data.Scan0 = pixels.data();
    if (bitmap.LockBits(&whole, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                        PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return {};
    bitmap.UnlockBits(&data);
    return pixels;
}

// What the platform's decoder alone makes of a file's bytes: its size and pixels.
struct Decoded {
    UINT Width = 0, Height = 0;
    std::vector<Gdiplus::ARGB> Pixels;
};
Decoded DecodeAlone(const std::string& bytes)
{
    const auto stream = MemoryStream(bytes);
    // Decoded straight from memory, with no file involved.
    Gdiplus::Bitmap bitmap(stream.Get(), FALSE);
    // An undecodable stream gives zero sizes and no pixels, which the width checks in the tests
    // then report.
    if (bitmap.GetLastStatus() != Gdiplus::Ok) return {};
    return {bitmap.GetWidth(), bitmap.GetHeight(), LockedPixels(bitmap)};
}

std::string BigEndianBytes(std::uint32_t value)
{
    // Most significant byte first, as PNG stores its integers.
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A byte pattern that does not repeat soon, for noise and filler.
std::string Noise(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    for (auto& b : bytes) {
        // Each byte is the top 8 bits of the next linear congruential state, so a given seed
        // always yields the same bytes.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// An animation control chunk for frame `sequence` of w x h at (0, 0), shown 1/10 s.
std::string FrameControl(std::uint32_t sequence, std::uint32_t w, std::uint32_t h)
{
    // 26 data bytes: sequence, width, height, an x and a y offset of 0, then the six bytes that
    // set the delay given in the comment above.
    return Chunk("fcTL", BigEndianBytes(sequence) + BigEndianBytes(w) + BigEndianBytes(h) + BigEndianBytes(0) +
                             BigEndianBytes(0) + std::string("\0\x01\0\x0A\0\0", 6));
}

struct ValidPng {
    const char* Name;
    std::string Bytes;
    UINT Width, Height;
    // What the decoder alone is measured on, when not the file itself: the same file without
    // tens of thousands of chunks the decoder skips at about a millisecond each.
    std::string Reference = {};
};

// Pictures as other tools write them, each sound: the decoder alone draws them.
std::vector<ValidPng> ValidPngsOfOtherTools()
{
    // Four RGBA bytes per pixel, each a different function of x and y that wraps at a byte.
    const auto rgba = [](std::uint32_t x, std::uint32_t y) {
        return std::string{static_cast<char>(x * 7), static_cast<char>(y * 5), static_cast<char>(x ^ y),
                           static_cast<char>(x * 3 + y * 11 + 40)};
    };
    const PngLayout small{64, 32};
    const std::string smallLines = Scanlines(small, rgba);
    // About 2.28 million spaces pad an XMP packet held in one iTXt chunk.
    const std::string xmp = "XML:com.adobe.xmp" + std::string(4, '\0') +
                            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + std::string(2280000, ' ') + "</x:xmpmeta>";
    // 1,228,800 bytes of noise in stored zlib form, so the profile chunk is at least that large.
    const std::string profile = "ICC profile" + std::string(2, '\0') + StoredZlib(Noise(1228800, 7));
    const PngLayout second{1024, 512};
    // Two frames: the first shows the 64 x 32 picture, and the second is a 1024 x 512 frame in an
    // fdAT chunk, larger than the picture itself.
    const std::string animation =
        Chunk("acTL", BigEndianBytes(2) + BigEndianBytes(0)) + FrameControl(0, small.Width, small.Height);
    const std::string secondFrame =
        FrameControl(1, second.Width, second.Height) +
        Chunk("fdAT", BigEndianBytes(2) + StoredZlib(Scanlines(second, rgba)));
    const PngLayout strip{200, 5000};
    // Grey noise at the most pixels, in data chunks of 4 KB: more than 4,096 of them.
    const PngLayout noise{4096, 4096, 8, 0};
    // 4096 rows of 4097 bytes each: a filter byte followed by 4096 grey samples.
    std::string noiseLines = Noise(std::size_t{4096} * 4097, 3);
    for (std::size_t row = 0; row < 4096; ++row) noiseLines[row * 4097] = '\0';  // no filter
    const PngLayout interlaced{37, 29, 8, 6, true};
    const PngLayout deep{33, 17, 16, 6};
    const PngLayout palette{16, 16, 8, 3};
    const std::string colours = Chunk("PLTE", std::string("\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF", 12)) +
                                Chunk("tRNS", std::string("\x00\x80\xFF", 3));
    // The expected sizes are those the decoder alone must report. 801 bytes is one row of 200 RGBA
    // pixels plus its filter byte, so the strip has one data chunk per row, and 16,781,312 bytes
    // in chunks of 4096 give the noise more than 4,096 of them.
    return {
        {"EditorHistoryInText", MakePng(small, smallLines, Chunk("iTXt", xmp)), 64, 32},
        {"LargeColourProfile", MakePng(small, smallLines, Chunk("iCCP", profile)), 64, 32},
        {"AnimationWithALargeFrame", MakePng(small, smallLines, animation, secondFrame), 64, 32},
        {"StripOneDataChunkPerRow", MakePng(strip, Scanlines(strip, rgba), {}, {}, 801), 200, 5000},
        {"NoiseInSmallDataChunks", MakePng(noise, noiseLines, {}, {}, 4096), 4096, 4096},
        {"Interlaced", MakePng(interlaced, Scanlines(interlaced, rgba)), 37, 29},
        {"SixteenBitsPerChannel", MakePng(deep, Scanlines(deep, [&](std::uint32_t x, std::uint32_t y) {
             const std::string c = rgba(x, y);
             // Each 16-bit sample takes two of the 8-bit values, so 4 bytes become 8.
             return std::string{c[0], c[1], c[1], c[2], c[2], c[0], c[3], c[0]};
         })), 33, 17},
        {"PaletteWithTransparency", MakePng(palette, Scanlines(palette, [](std::uint32_t x, std::uint32_t y) {
             // Indices 0..3 cycle across rows and columns through the palette's 12 bytes, that is,
             // four RGB entries.
             return std::string(1, static_cast<char>((x + y) % 4));
         }), colours), 16, 16},
        {"ThousandsOfSmallChunks", WithChunks(MakePng(small, smallLines), "tEXt", 8, 30001), 64, 32,
         MakePng(small, smallLines)},
        {"RepeatedGamma", WithChunks(MakePng(small, smallLines), "gAMA", 4, 5000), 64, 32,
         WithChunks(MakePng(small, smallLines), "gAMA", 4, 1)},
    };
}

// Each picture loads, for the meter and for the catalogue's preview, with the
// pixels the platform's decoder gives from the file as it is.
TEST_F(SkinFolderTest, PicturesOfOtherToolsDrawAsTheDecoderDrawsThem)
{
    CapturedLog log;
    const std::wstring path = Folder() + L"back.png";
    for (const ValidPng& png : ValidPngsOfOtherTools()) {
        SCOPED_TRACE(png.Name);
        // Files with tens of thousands of chunks are measured through their reference, while the
        // loader below still reads the full file.
        const Decoded alone = DecodeAlone(png.Reference.empty() ? png.Bytes : png.Reference);
        ASSERT_EQ(alone.Width, png.Width) << "the decoder alone draws the picture";
        ASSERT_EQ(alone.Height, png.Height);
        WriteFileBytes(path, png.Bytes);

        const TPictureSlot picture = LoadPictureFile(path);
        ASSERT_TRUE(Drawable(picture.get()));
        EXPECT_EQ(picture->Width, png.Width);
        EXPECT_EQ(picture->Height, png.Height);
        // Vectors are equal only when their sizes are, so a failed lock also fails here.
        EXPECT_TRUE(LockedPixels(*picture->Bits) == alone.Pixels) << "the meter's picture differs";

        TPngPicture preview;
        preview.LoadFromFile(path);
        ASSERT_FALSE(preview.Empty());
        // The catalogue's own loader must give the same pixels as the meter's.
        EXPECT_TRUE(LockedPixels(*preview.Bitmap()) == alone.Pixels) << "the preview differs";
    }
    // No picture here is refused, so nothing is logged.
    EXPECT_EQ(log.Messages(), std::vector<std::wstring>{});
}

// The copy the decoder is given draws every shipped picture as the file itself does.
TEST_F(PictureTest, ShippedPicturesDecodeAlikeFromTheirCopy)
{
    int checked = 0;
    for (const std::wstring& folder : ShippedSkinFolders()) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != L".png") continue;
            SCOPED_TRACE(entry.path().string());
            const std::string bytes = ReadFileBytes(entry.path().wstring());
            // The bytes handed to the decoder for a shipped picture come with no fault, and they
            // must decode to the same size and pixels as the file.
            const TPngDecoderInput input = PngForDecoder(bytes);
            ASSERT_EQ(input.Fault, L"");
            const Decoded original = DecodeAlone(bytes);
            const Decoded copy = DecodeAlone(input.Bytes);
            ASSERT_GT(original.Width, 0u);
            EXPECT_EQ(copy.Width, original.Width);
            EXPECT_EQ(copy.Height, original.Height);
            EXPECT_TRUE(copy.Pixels == original.Pixels);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST_F(SkinFolderTest, SkinFilesAreNotHeldOpenWhileShown)
{
    for (const wchar_t* name : {L"back.png", L"meter_left.png", L"meter_right.png", L"glass.png", L"gloss.png"})
        Save(MakePicture(240, 60, Blue), name);
    TOSDImagesPro meter;
    meter.LoadAudioMeterImages(Folder());
    for (const wchar_t* name : {L"back.png", L"meter_left.png", L"meter_right.png", L"glass.png", L"gloss.png"})
        EXPECT_TRUE(DeleteFileW((folder_ / name).c_str())) << "file locked: " << std::filesystem::path(name).string();
    // RemoveDirectoryW needs an empty folder, which holds once all five files are gone.
    EXPECT_TRUE(RemoveDirectoryW(folder_.c_str()));
    ShowStereo(meter);
    EXPECT_TRUE(meter.ComposeAudioMeterPicture());  // the pictures live on in memory
}

// A picture the meter draws, held by a handle without sharing until the read's wait ends: the
// skin read for the meter raises EFileHeld naming the picture in the fault text's words, glass
// and gloss too; the readers that show no skin answer as they do for any unreadable file.
TEST_F(SkinFolderTest, AHeldPictureTheMeterDrawsRaisesFileHeld)
{
    const struct {
        const wchar_t* held;
        bool needed;  // one the meter cannot do without
    } cases[] = {{L"back.png", true},      {L"meter_left.png", true}, {L"meter_right.png", true},
                 {L"meter_all.png", true}, {L"glass.png", false},     {L"gloss.png", false}};
    for (const auto& c : cases) {
        const std::wstring name = c.held;
        SCOPED_TRACE(std::filesystem::path(name).string());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        Save(MakePicture(240, 60, Blue), L"back.png");
        // In the meter_all case the left and right pictures are left out, so meter_all is the
        // level picture the meter draws.
        for (const wchar_t* level :
             name == L"meter_all.png" ? std::vector<const wchar_t*>{L"meter_all.png"}
                                      : std::vector<const wchar_t*>{L"meter_left.png", L"meter_right.png"})
            Save(MakePicture(200, 10, Red), level);
        // Translucent glass and gloss are saved in every case, so the held file is always present.
        Save(MakePicture(240, 60, 0x20FFFFFF), L"glass.png");
        Save(MakePicture(240, 60, 0x10FFFFFF), L"gloss.png");
        const std::wstring path = Folder() + name;
        // With share mode 0, no other open of the file, whether for reading or writing, succeeds
        // while this handle is open.
        const FileHandle held(
            CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);

        std::wstring message;
        try {
            // This read must throw; reaching the next line means the held file was read.
            LoadDrawableSkinPictures(Folder());
            ADD_FAILURE() << "the skin was read";
        } catch (const EFileHeld& e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.starts_with(L"the meter picture \"" + name + L"\" cannot be read: Cannot open file \"" +
                                        path + L"\""))
            << testing::PrintToString(message);
        // For a picture the meter needs, SkinPictureFault reports the same text as the exception.
        if (c.needed) {
            EXPECT_EQ(SkinPictureFault(Folder()), message);
        }
        // A held glass still raises in the skin read, yet the skin stays drawable, and
        // LoadPictureFile answers with an empty slot.
        if (name == L"glass.png") {
            EXPECT_TRUE(SkinPictureFault(Folder()).empty()) << "the meter can draw without its glass";
            EXPECT_FALSE(LoadPictureFile(path));
        }
    }
}

// Glass and gloss stay optional when missing or undecodable; a broken picture the meter needs is
// a fault of the skin, not a file another program holds.
TEST_F(SkinFolderTest, OnlyAHeldGlassOrGlossKeepsASkinFromBeingRead)
{
    Save(MakePicture(240, 60, Blue), L"back.png");
    Save(MakePicture(200, 10, Red), L"meter_all.png");
    WriteFileBytes(Folder() + L"gloss.png", UndecodablePngBytes(240, 60));
    // A missing glass and an undecodable gloss still let the skin load.
    const TSkinPictures pictures = LoadDrawableSkinPictures(Folder());
    EXPECT_TRUE(Drawable(pictures.Background.get()));
    EXPECT_TRUE(Drawable(pictures.MeterLeft.get()) && Drawable(pictures.MeterRight.get()));
    EXPECT_FALSE(pictures.Glass) << "missing";
    // The undecodable gloss is present but not Drawable, while the missing glass is null.
    EXPECT_FALSE(Drawable(pictures.Gloss.get())) << "undecodable";

    WriteFileBytes(Folder() + L"back.png", UndecodablePngBytes(240, 60));
    try {
        LoadDrawableSkinPictures(Folder());
        ADD_FAILURE() << "the skin was read";
    } catch (const EFileHeld& e) {
        ADD_FAILURE() << "a broken picture raised EFileHeld: " << testing::PrintToString(e.Message());
    } catch (const Exception& e) {
        // A broken picture the meter needs gives a decode fault with this exact text.
        EXPECT_EQ(e.Message(), L"the meter picture \"back.png\" cannot be decoded");
    }
}

TEST_F(SkinFolderTest, ColorizedSkinTintsTheLevels)
{
    Save(MakePicture(240, 60, Blue), L"back.png");
    Save(MakePicture(200, 10, 0xFFC8C8C8), L"meter_all.png");
    TOSDImagesPro meter;
    meter.LoadAudioMeterImages(Folder());
    ShowStereo(meter);
    CurrentWinVersion.IsWin7OrLater = true;  // tinting needs Windows 7 or later
    meter.OsdOptions().SetColorize(true);
    meter.OsdOptions().PeakMeter.Colorize = true;
    meter.OsdOptions().ColorizationColor = 0x00800000;
    meter.SetColorizationColor(0x00800000);  // red scaled by 128/255 x 1.1, green and blue to 0
    auto tinted = meter.ComposeAudioMeterPicture();
    const Gdiplus::ARGB pixel = PixelAt(*tinted, 100, 10);
    // 200 x 128 / 255 x 1.1 is about 110.4, so red is near 110, within 2.
    EXPECT_NEAR(RedOf(pixel), static_cast<int>(200 * 128 / 255.0 * 1.1), 2);
    EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 0, 2);

    meter.OsdOptions().PeakMeter.Colorize = false;  // both switches must be on
    EXPECT_EQ(PixelAt(*meter.ComposeAudioMeterPicture(), 100, 10), 0xFFC8C8C8);
    meter.OsdOptions().PeakMeter.Colorize = true;
    meter.SetOsdType(otBattery);  // only volume and balance displays are tinted
    EXPECT_EQ(PixelAt(*meter.ComposeAudioMeterPicture(), 100, 10), 0xFFC8C8C8);
}

}  // namespace
