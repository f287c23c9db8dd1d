// The level bar and slider styles, read back from the composed ARGB picture:
// bar extents and blocks per level, the frame, the level each display kind
// shows, the slider's thumb, track and ticks, where texts land, and sizes that
// must draw nothing. Samples keep a pixel away from edges, where Windows blends
// and Wine does not.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "meter/ProgressDisplay.h"
#include "meter/uOSDImagesPro.h"
#include "support/PictureTesting.h"

namespace {

// Each constant is written as AARRGGBB, with alpha in the top byte. All of them except None are
// opaque. Thumb and TickLine are the greys that the slider checks look for.
constexpr Gdiplus::ARGB Red = 0xFFFF0000;
constexpr Gdiplus::ARGB Blue = 0xFF0000FF;
constexpr Gdiplus::ARGB Green = 0xFF00FF00;
constexpr Gdiplus::ARGB Yellow = 0xFFFFFF00;
constexpr Gdiplus::ARGB White = 0xFFFFFFFF;
constexpr Gdiplus::ARGB Navy = 0xFF000080;
constexpr Gdiplus::ARGB Thumb = 0xFFCCCCCC;
constexpr Gdiplus::ARGB TickLine = 0xFFD6D6D6;
// Near compares only the alpha of a fully transparent expectation, so the colour bytes here never
// decide a match.
constexpr Gdiplus::ARGB None = 0x00FFFFFF;  // what the picture is cleared to

using BarTest = testing_support::GdiplusSuite;
using testing_support::PixelAt;
using testing_support::Pixels;

// Takes the 8-bit channel at the given shift: 24 is alpha, 16 red, 8 green and 0 blue. For
// example, Channel(Navy, 0) is 0x80 and Channel(Navy, 16) is 0.
int Channel(Gdiplus::ARGB colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

// Equal within 2 per channel (Wine's and Windows' rounding differ); any
// fully transparent pixel matches a fully transparent expectation.
bool Near(Gdiplus::ARGB actual, Gdiplus::ARGB expected)
{
    // The colour bytes under zero alpha are not compared, so any cleared pixel passes here.
    if (Channel(expected, 24) == 0) return Channel(actual, 24) == 0;
    // Alpha is checked along with red, green and blue. 0xFFFD0000 is near Red (a difference of 2),
    // but 0xFFFC0000 is not (a difference of 3).
    for (int shift : {0, 8, 16, 24})
        if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > 2) return false;
    return true;
}

// Used only in failure messages. It gives eight upper-case hex digits, so a mismatch prints as,
// for example, FFFF0000.
std::string Hex(Gdiplus::ARGB colour)
{
    // Eight digits plus the terminator fit well within 16 chars.
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(colour));
    return text;
}

// ---------------------------------------------------------------- level bar

// 110 x 30, border 3: the bar's inside is columns 3 to 106 and rows 3 to 25
// (InnerW 104, InnerH 23), and a level P fills Round(103 / 100 * P) columns.
TBarLook BarLook()
{
    // Each part gets its own colour so that a sample tells them apart. Blue is the empty inside,
    // Red the filled part (a Red-to-Red gradient is flat), Green the gaps between blocks and
    // Yellow the frame. ShowBorder stays at its default, which the border test below treats as
    // off.
    TBarLook look;
    look.ProgressWidth = 110;
    look.ProgressHeight = 30;
    look.BackgroundColor = Blue;
    look.BackColor = Red;
    look.BackColorTo = Red;
    look.BlocksBackgroundColor = Green;
    look.BorderColor = Yellow;
    look.ShowBack = true;
    return look;
}

// One probe: the pixel at (x, y) must match colour, loosely when edge is set.
struct Sample {
    int x;
    int y;
    Gdiplus::ARGB colour;
    bool edge = false;  // a row the fill covers by half: Windows blends its alpha there
};

// On an edge row, any alpha above zero passes if the colour, forced to opaque, is near the
// expected one. So a half-covered row matches whether it is blended (Windows) or solid (Wine).
bool Matches(Gdiplus::ARGB actual, const Sample& s)
{
    if (!s.edge) return Near(actual, s.colour);
    return Channel(actual, 24) > 0 && Near(actual | 0xFF000000u, s.colour);
}

// One row of the level table. step and space go into StepWidth and SpaceWidth, and fullBlocks into
// ShowFullBlocks.
struct ProgressCase {
    const char* name;
    int level;
    int step, space;  // space 0: one continuous bar
    bool fullBlocks;
    std::vector<Sample> samples;
};

// gtest calls this to name a failing parameter by its case name instead of dumping its bytes.
void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.name; }

// GdiplusSuite fixture, run once per ProgressCase row.
class ProgressLevels : public BarTest, public testing::WithParamInterface<ProgressCase> {};

// Blocks of 6 with gaps of 4 (period 10): at 37 (38 columns) three blocks at
// 3, 13 and 23 and a partial one at 33..40; at 100 (103 columns) ten blocks
// up to 98 and a partial one at 103..105.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgressLevels,
    testing::Values(
        ProgressCase{"continuous_0", 0, 0, 0, false, {{4, 15, Blue}, {60, 15, Blue}, {105, 15, Blue}, {1, 15, None}}},
        ProgressCase{"continuous_37", 37, 0, 0, false,
                     {{4, 15, Red}, {39, 15, Red}, {42, 15, Blue}, {105, 15, Blue}, {39, 4, Red}, {39, 24, Red},
                      {39, 1, None}, {39, 27, None}}},
        ProgressCase{"continuous_100", 100, 0, 0, false,
                     {{4, 15, Red}, {60, 15, Red}, {105, 15, Red}, {108, 15, None}}},
        ProgressCase{"blocks_0", 0, 6, 4, false, {{4, 15, Blue}, {11, 15, Blue}}},
        ProgressCase{"full_blocks_0", 0, 6, 4, true, {{4, 15, Blue}, {11, 15, Blue}, {5, 2, None}}},
        ProgressCase{"blocks_37", 37, 6, 4, false,
                     {{4, 15, Red},
                      {7, 15, Red},
                      {11, 15, Green},
                      {15, 15, Red},
                      {21, 15, Green},
                      {25, 15, Red},
                      {31, 15, Green},
                      {35, 15, Red},
                      {39, 15, Red},
                      {43, 15, Blue},
                      {11, 2, None}}},
        ProgressCase{"full_blocks_37", 37, 6, 4, true,
                     {{7, 15, Red},
                      {11, 15, Green},
                      {25, 15, Red},
                      {31, 15, Green},
                      {35, 15, Blue},
                      {39, 15, Blue},
                      {11, 2, Green, true},
                      {11, 26, Green},
                      {35, 2, None},
                      {11, 1, None}}},
        ProgressCase{"blocks_100", 100, 6, 4, false,
                     {{95, 15, Red}, {101, 15, Green}, {104, 15, Red}, {105, 2, None}}},
        ProgressCase{"full_blocks_100", 100, 6, 4, true,
                     {{95, 15, Red}, {101, 15, Green}, {104, 15, Red}, {101, 2, Green, true}, {104, 2, None}}}));

// Worked numbers for the table. At 37, Round(1.03 * 37) = Round(38.11) = 38 columns, 3 to 40, so
// column 39 is Red and 42 is Blue. Blocks of period 10 start at 3, 13, 23 and 33, with Green gaps
// at 9..12, 19..22 and 29..32. With full blocks, the partial block at 33..40 stays Blue. The
// blocks also reach rows 2 and 26, outside the inside rows 3 to 25.
TEST_P(ProgressLevels, BarBlocksAndStripLandWhereTheLevelSays)
{
    const ProgressCase& c = GetParam();
    TBarLook look = BarLook();
    look.StepWidth = static_cast<std::uint8_t>(c.step);
    look.SpaceWidth = static_cast<std::uint8_t>(c.space);
    look.ShowFullBlocks = c.fullBlocks;
    // The level is passed as a byte. Every table level is in 0..100.
    const auto picture = ComposeProgress(look, static_cast<std::uint8_t>(c.level));
    // A null picture means nothing was drawn, so stop before dereferencing it.
    ASSERT_TRUE(picture);
    // The picture must have exactly the look's size, or the sample coordinates would mean nothing.
    ASSERT_EQ(picture->GetWidth(), 110u);
    ASSERT_EQ(picture->GetHeight(), 30u);
    for (const Sample& s : c.samples)
        EXPECT_TRUE(Matches(PixelAt(*picture, s.x, s.y), s))
            << "at (" << s.x << ", " << s.y << "): " << Hex(PixelAt(*picture, s.x, s.y)) << ", expected "
            << Hex(s.colour);
}

// Even at level 100, both ends of the inside stay the empty colour: without ShowBack no fill is
// drawn.
TEST_F(BarTest, WithoutShowBackOnlyTheEmptyBarIsDrawn)
{
    TBarLook look = BarLook();
    look.ShowBack = false;
    const auto picture = ComposeProgress(look, 100);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(Near(PixelAt(*picture, 4, 15), Blue));
    EXPECT_TRUE(Near(PixelAt(*picture, 105, 15), Blue));
}

// The gradient spans the bar's whole inside, whatever the level: a short bar
// shows the gradient's left part, not all of it squeezed.
TEST_F(BarTest, GradientRunsOverTheWholeInsideFromLeftToRight)
{
    // Red on the left fading to Blue on the right, so the red channel shows how far along the
    // gradient a column lies.
    TBarLook look = BarLook();
    look.BackColor = Red;
    look.BackColorTo = Blue;
    const auto full = ComposeProgress(look, 100);
    const auto part = ComposeProgress(look, 37);
    ASSERT_TRUE(full && part);
    // Column 4 is almost pure red and column 105 almost pure blue, so the gradient spans the full
    // 104-column inside.
    EXPECT_GT(Channel(PixelAt(*full, 4, 15), 16), 240);
    EXPECT_LT(Channel(PixelAt(*full, 4, 15), 0), 15);
    EXPECT_GT(Channel(PixelAt(*full, 105, 15), 0), 240);
    EXPECT_LT(Channel(PixelAt(*full, 105, 15), 16), 15);
    // Red must fall strictly at every 10th column from 10 to 100. This rules out a flat or stepped
    // fill.
    int lastRed = 256;
    for (int x = 10; x <= 100; x += 10) {
        const int red = Channel(PixelAt(*full, x, 15), 16);
        EXPECT_LT(red, lastRed) << "at " << x;
        lastRed = red;
    }
    // Column 38 lies within level 37's 38 columns (3 to 40). It matches the full bar, because the
    // gradient is laid out on the whole inside and not on the filled width.
    EXPECT_TRUE(Near(PixelAt(*part, 38, 15), PixelAt(*full, 38, 15)));
}

TEST_F(BarTest, BorderFramesThePictureInsideItsEdges)
{
    // Border 4: the frame lies inside the rectangle (0, 0, 109, 29), in columns
    // 0 to 3 and 105 to 108, rows 0 to 3 and 25 to 28; the bar's inside is
    // columns 4 to 105, rows 4 to 24.
    TBarLook look = BarLook();
    // No fill and level 0: only the empty inside and the frame can show.
    look.ShowBack = false;
    look.BorderWidth = 4;
    const auto without = ComposeProgress(look, 0);
    // The same look with only ShowBorder changed, so any difference between the two pictures is
    // the frame.
    look.ShowBorder = true;
    const auto with = ComposeProgress(look, 0);
    ASSERT_TRUE(without && with);
    // Points spread over all four sides and two corners, including the innermost frame rows and
    // columns 3 and 105/108 edges, each away from blended edges.
    for (const POINT p : {POINT{1, 15}, POINT{3, 15}, POINT{107, 15}, POINT{50, 1}, POINT{50, 3}, POINT{50, 26},
                          POINT{50, 28}, POINT{2, 2}, POINT{107, 27}}) {
        EXPECT_TRUE(Near(PixelAt(*with, p.x, p.y), Yellow)) << p.x << ", " << p.y;
        EXPECT_TRUE(Near(PixelAt(*without, p.x, p.y), None)) << p.x << ", " << p.y;
    }
    // Just inside the frame, the empty colour shows. This confirms the frame does not cover the
    // inside.
    EXPECT_TRUE(Near(PixelAt(*with, 6, 15), Blue));
    EXPECT_TRUE(Near(PixelAt(*with, 50, 6), Blue));
}

// 200 is more than half of both 110 and 30, so no inside remains.
TEST_F(BarTest, ABorderWiderThanHalfThePictureLeavesNoBar)
{
    TBarLook look = BarLook();
    look.BorderWidth = 200;
    const auto plain = ComposeProgress(look, 100);
    ASSERT_TRUE(plain);
    // Every third pixel of the plain picture is checked. Without ShowBorder, even level 100 leaves
    // the picture fully transparent.
    for (int y = 0; y < 30; y += 3)
        for (int x = 0; x < 110; x += 3) ASSERT_TRUE(Near(PixelAt(*plain, x, y), None)) << x << ", " << y;
    // With the frame on, its colour covers the centre as well as the corners.
    look.ShowBorder = true;
    const auto framed = ComposeProgress(look, 100);
    ASSERT_TRUE(framed);
    EXPECT_TRUE(Near(PixelAt(*framed, 55, 15), Yellow));
    EXPECT_TRUE(Near(PixelAt(*framed, 5, 5), Yellow));
}

TEST_F(BarTest, BlocksOfNoWidthLeaveTheStripAndTheRest)
{
    TBarLook look = BarLook();
    look.StepWidth = 0;
    look.SpaceWidth = 2;
    // 103 columns: 51 empty blocks of period 2, then 1 column of rest at 105.
    const auto picture = ComposeProgress(look, 100);
    ASSERT_TRUE(picture);
    // With blocks of width 0, only the gaps' Green fills the strip, up to column 104.
    EXPECT_TRUE(Near(PixelAt(*picture, 50, 15), Green));
    EXPECT_TRUE(Near(PixelAt(*picture, 103, 15), Green));
    // The last column, 105, is the rest and is not part of the Green strip.
    EXPECT_NE(PixelAt(*picture, 105, 15), PixelAt(*picture, 50, 15));
}

// ---------------------------------------------------------------- level per display kind

class MeterObjectBarTest : public BarTest {
protected:
    // Uses the same colours as BarLook. Volume, brightness and battery are set to three different
    // levels (100, 37 and 60), so the bar of each display kind shows which level it read.
    void SetUp() override
    {
        meter_ = std::make_unique<TOSDImagesPro>();
        meter_->SetProgressWidth(110);
        meter_->SetProgressHeight(30);
        meter_->SetBackgroundColor(Blue);
        meter_->SetBackColor(Red);
        meter_->SetBackColorTo(Red);
        meter_->SetShowBack(true);
        meter_->SetVolumePercent(100);
        meter_->SetBrightPercent(37);
        meter_->SetBatteryLifePercent(60);
    }
    std::unique_ptr<TOSDImagesPro> meter_;
};

// The last red column of the bar along row 15; 2 when there is none.
int LastBarColumn(Gdiplus::Bitmap& picture)
{
    // Starts at column 2, just left of the inside, so an empty bar returns 2. A red channel above
    // 128 separates the Red fill from the Blue background.
    int last = 2;
    for (int x = 3; x < 107; ++x)
        if (Channel(PixelAt(picture, x, 15), 16) > 128) last = x;
    return last;
}

// Thumb centre row (vertical slider) or column (horizontal): the middle of the
// thumb-coloured run along column 8 or row 16.
double ThumbCentre(Gdiplus::Bitmap& picture, bool vertical)
{
    // Scans the full height or width. Only the first and last thumb-coloured pixels count, so gaps
    // inside the run do not move the centre.
    const int length = static_cast<int>(vertical ? picture.GetHeight() : picture.GetWidth());
    int first = -1, last = -1;
    for (int i = 0; i < length; ++i) {
        const Gdiplus::ARGB pixel = vertical ? PixelAt(picture, 8, i) : PixelAt(picture, i, 16);
        if (!Near(pixel, Thumb)) continue;
        if (first < 0) first = i;
        last = i;
    }
    // -100 is far from every expected centre, so a missing thumb fails EXPECT_NEAR instead of
    // passing by chance.
    return first < 0 ? -100.0 : (first + last) / 2.0;
}

TEST_F(MeterObjectBarTest, EachDisplayKindShowsItsOwnLevel)
{
    // Volume 100 fills 103 columns (to 105), brightness 37 fills 38 (to 40),
    // battery 60 fills 62 (to 64); other kinds show 0.
    const struct {
        TOSDType type;
        int lastColumn;
        int trackbarLevel;
    } table[] = {
        {otVolume, 105, 100},      {otBalance, 105, 0},    {otCDEject, 2, 0},     {otUSBIn, 2, 0},
        {otUSBOut, 2, 0},          {otBrigth, 40, 0},      {otBattery, 64, 0},    {otNotification, 2, 0},
        {otNETDriveIn, 2, 0},      {otNETDriveOut, 2, 0},
    };
    // Each kind is checked twice, as a 110 x 30 bar and then as a 200 x 60 slider. In this table
    // only otVolume moves the thumb; every other kind expects level 0 there, even those whose bar
    // is filled.
    for (const auto& row : table) {
        meter_->SetOsdType(row.type);
        // The size is reset because the previous row left the slider's 200 x 60 set.
        meter_->SetProgressWidth(110);
        meter_->SetProgressHeight(30);
        const auto bar = meter_->ComposeProgressPicture();
        ASSERT_TRUE(bar);
        EXPECT_NEAR(LastBarColumn(*bar), row.lastColumn, 1) << "type " << int(row.type);

        // Horizontal slider 200 x 60: the thumb centre is at 10 + Round(1.8 * level).
        meter_->SetProgressWidth(200);
        meter_->SetProgressHeight(60);
        const auto slider = meter_->ComposeTrackbarPicture();
        ASSERT_TRUE(slider);
        // Level 100 puts the thumb centre at 190 and level 0 at 10.
        EXPECT_NEAR(ThumbCentre(*slider, false), 10 + 1.8 * row.trackbarLevel, 1.0) << "type " << int(row.type);
    }
}

// A fresh object, not the one from SetUp, so none of the fixture's setters affect these values.
TEST_F(MeterObjectBarTest, DefaultsOfTheBarStyles)
{
    TOSDImagesPro fresh;
    EXPECT_EQ(fresh.GetProgressWidth(), 700.0);
    EXPECT_EQ(fresh.GetProgressHeight(), 200.0);
    EXPECT_EQ(fresh.GetBorderWidth(), 3);
    EXPECT_EQ(fresh.GetContourSize(), 3);
    EXPECT_EQ(fresh.GetStepWidth(), 0);
    EXPECT_EQ(fresh.GetSpaceWidth(), 0);
    EXPECT_EQ(fresh.GetFontSize(), 0);
    EXPECT_FALSE(fresh.GetShowBack());
    EXPECT_FALSE(fresh.GetShowBorder());
    EXPECT_EQ(fresh.GetTextPosition().x, 0);
    EXPECT_EQ(fresh.GetTextPosition().y, 0);
    EXPECT_EQ(fresh.GetFontName(), L"");
}

// ---------------------------------------------------------------- slider

TBarLook SliderLook(double width, double height)
{
    // A flat Navy background against which the light track, ticks, thumb and white text stand out.
    TBarLook look;
    look.ProgressWidth = width;
    look.ProgressHeight = height;
    look.BackColor = Navy;
    look.BackColorTo = Navy;
    return look;
}

// One thumb row: the picture size, whether the text strip is on, the level, the axis to scan, and
// the expected centre.
struct ThumbCase {
    const char* name;
    int width, height;
    bool showText;
    int level;
    bool vertical;
    double centre;
};

// Names failing slider rows by their case name.
void PrintTo(const ThumbCase& c, std::ostream* out) { *out << c.name; }

class TrackbarThumb : public BarTest, public testing::WithParamInterface<ThumbCase> {};

// Vertical: track from Top (10, or 20 with text) over L = H - Top - 10 rows,
// centre Round(L / 100 * (100 - P)) + Top. Horizontal: L = W - 20, centre
// Round(L / 100 * P) + 10.
INSTANTIATE_TEST_SUITE_P(Table, TrackbarThumb,
                         testing::Values(ThumbCase{"vertical_100", 60, 200, false, 100, true, 10},
                                         ThumbCase{"vertical_0", 60, 200, false, 0, true, 190},
                                         ThumbCase{"vertical_37", 60, 200, false, 37, true, 123},
                                         ThumbCase{"vertical_text_100", 60, 200, true, 100, true, 20},
                                         ThumbCase{"vertical_text_0", 60, 200, true, 0, true, 190},
                                         ThumbCase{"square_0", 100, 100, false, 0, true, 90},
                                         ThumbCase{"square_100", 100, 100, false, 100, true, 10},
                                         ThumbCase{"horizontal_0", 200, 60, false, 0, false, 10},
                                         ThumbCase{"horizontal_100", 200, 60, false, 100, false, 190},
                                         ThumbCase{"horizontal_37", 200, 60, true, 37, false, 77}));

// Worked numbers. For vertical_37, L = 180 and Round(1.8 * 63) + 10 = 113 + 10 = 123. For
// vertical_text_0, Top is 20 and L = 170, giving 170 + 20 = 190. For square_0, L = 80, giving 90.
// horizontal_37 with text gives Round(66.6) + 10 = 77, so the text does not shift the horizontal
// track.
TEST_P(TrackbarThumb, ThumbCentreFollowsTheLevel)
{
    const ThumbCase& c = GetParam();
    TBarLook look = SliderLook(c.width, c.height);
    look.ShowText = c.showText;
    const auto picture = ComposeTrackbar(look, static_cast<std::uint8_t>(c.level));
    ASSERT_TRUE(picture);
    EXPECT_NEAR(ThumbCentre(*picture, c.vertical), c.centre, 1.0);
}

// The accepted range is D4..EC, two wider than the stated greys on each side to allow for
// rounding.
bool IsTrack(Gdiplus::ARGB pixel)
{
    // Track fill and its outline: light greys between D6 and EA, opaque.
    for (int shift : {0, 8, 16})
        if (Channel(pixel, shift) < 0xD4 || Channel(pixel, shift) > 0xEC) return false;
    return Channel(pixel, 24) == 255;
}

TEST_F(BarTest, VerticalTrackAndTicks)
{
    // 60 x 200 without text: track at columns 13 to 15 from row 10 over 180
    // rows; ticks every 22 rows from 10 (to 186) and one at 190, columns 52 to 56.
    const auto picture = ComposeTrackbar(SliderLook(60, 200), 100);
    ASSERT_TRUE(picture);
    // Columns 14 and 15 are sampled, and not 13, to keep a pixel away from the track's left edge.
    // Columns 11 and 18 must show background on both sides.
    for (int y : {20, 60, 100, 150, 188}) {
        EXPECT_TRUE(IsTrack(PixelAt(*picture, 14, y))) << y << ": " << Hex(PixelAt(*picture, 14, y));
        EXPECT_TRUE(IsTrack(PixelAt(*picture, 15, y))) << y;
        EXPECT_TRUE(Near(PixelAt(*picture, 11, y), Navy)) << y;
        EXPECT_TRUE(Near(PixelAt(*picture, 18, y), Navy)) << y;
    }
    // Row 193 lies past the track's end at 190, so the track must stop there.
    EXPECT_TRUE(Near(PixelAt(*picture, 14, 193), Navy));
    std::vector<int> rows;
    // Ticks at rows 10, 32, ..., 186 (nine of them), plus the last one at 190, the end of the
    // track.
    for (int i = 0; i <= 8; ++i) rows.push_back(10 + 22 * i);
    rows.push_back(190);
    for (int y : rows) {
        // Each tick must be under two rows thick (y + 2 is background) and must start right of
        // column 50.
        EXPECT_TRUE(Near(PixelAt(*picture, 54, y), TickLine)) << y << ": " << Hex(PixelAt(*picture, 54, y));
        EXPECT_TRUE(Near(PixelAt(*picture, 54, y + 2), Navy)) << y;
        EXPECT_TRUE(Near(PixelAt(*picture, 50, y), Navy)) << y;
    }
}

TEST_F(BarTest, HorizontalTrackAndTicksStayPutWithTheTextStrip)
{
    // 200 x 60: track rows 20 to 22 from column 10 over 180 columns; ticks
    // every 22 columns from 10 (to 186) and one at 190, rows 54 to 56.
    for (bool showText : {false, true}) {
        TBarLook look = SliderLook(200, 60);
        look.ShowText = showText;
        const auto picture = ComposeTrackbar(look, 0);
        ASSERT_TRUE(picture);
        for (int x : {30, 100, 187}) {
            EXPECT_TRUE(IsTrack(PixelAt(*picture, x, 21))) << x << ": " << Hex(PixelAt(*picture, x, 21));
            // Rows 17 and 25 bound the track at rows 20 to 22 from above and below.
            EXPECT_TRUE(Near(PixelAt(*picture, x, 17), Navy)) << x;
            EXPECT_TRUE(Near(PixelAt(*picture, x, 25), Navy)) << x;
        }
        std::vector<int> columns;
        for (int i = 0; i <= 8; ++i) columns.push_back(10 + 22 * i);
        columns.push_back(190);
        for (int x : columns) {
            // Each tick must be thinner than two columns and lie below row 51.
            EXPECT_TRUE(Near(PixelAt(*picture, x, 55), TickLine)) << x << ": " << Hex(PixelAt(*picture, x, 55));
            EXPECT_TRUE(Near(PixelAt(*picture, x + 2, 55), Navy)) << x;
            EXPECT_TRUE(Near(PixelAt(*picture, x, 51), Navy)) << x;
        }
    }
}

// ---------------------------------------------------------------- texts

struct Box {
    // The box starts inverted, so the first pixel found sets all four sides. A right edge still at
    // -1 means no pixel passed.
    int left = std::numeric_limits<int>::max();
    int top = std::numeric_limits<int>::max();
    int right = -1;
    int bottom = -1;
    bool Empty() const { return right < 0; }
    // The sides are inclusive pixel indexes, so one pixel at x = 5 has its centre at 5.0.
    double CentreX() const { return (left + right) / 2.0; }
    double CentreY() const { return (top + bottom) / 2.0; }
};

// The bounding box of the pixels inside the region that pass the test.
Box BoundingBox(Gdiplus::Bitmap& picture, RECT region, const std::function<bool(Gdiplus::ARGB)>& isText)
{
    Box box;
    // The region is half-open, like a RECT: its right and bottom edges are not scanned.
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x) {
            if (!isText(PixelAt(picture, x, y))) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    return box;
}

// 300 x 120, nothing but the text (white on transparent, black outline).
TBarLook TextLook(POINT position, int contour)
{
    // Only the formatted text is turned on. Both glyphs are the same figure, so the ink is
    // symmetric about its centre.
    TBarLook look;
    look.ProgressWidth = 300;
    look.ProgressHeight = 120;
    look.ShowFormatedText = true;
    look.Text = L"88";
    look.FontName = L"Tahoma";
    look.FontSize = 40;
    look.TextColor = White;
    look.ContourColor = 0xFF000000;
    look.ContourSize = contour;
    look.TextPosition = position;
    return look;
}

Box TextBox(const TBarLook& look)
{
    // Any pixel with some alpha counts as text, including the outline. An empty box is returned if
    // composing fails.
    const auto picture = ComposeProgress(look, 0);
    if (!picture) return Box{};
    return BoundingBox(*picture, RECT{0, 0, 300, 120}, [](Gdiplus::ARGB pixel) { return Channel(pixel, 24) > 0; });
}

TEST_F(BarTest, TextIsCentredInThePictureWhenEitherCoordinateIsMinusOne)
{
    // Positions with -1 in x only, y only, or both. The expectation is a full centring on both
    // axes every time, with and without an outline.
    for (int contour : {0, 3})
        for (const POINT position : {POINT{-1, 5}, POINT{5, -1}, POINT{-1, -1}}) {
            const Box box = TextBox(TextLook(position, contour));
            ASSERT_FALSE(box.Empty());
            // The pixel centres of a 300 x 120 picture are at (299 / 2, 119 / 2), that is (149.5,
            // 59.5).
            EXPECT_NEAR(box.CentreX(), 149.5, 3.0) << position.x << ", " << position.y << " contour " << contour;
            EXPECT_NEAR(box.CentreY(), 59.5, 3.0) << position.x << ", " << position.y << " contour " << contour;
            // Glyphs of 40 pixels: about 25 high (the figures' height), two of them wide.
            EXPECT_GT(box.bottom - box.top, 20);
            EXPECT_LT(box.bottom - box.top, 45);
        }
}

TEST_F(BarTest, TextStartsAtItsPosition)
{
    for (int contour : {0, 3}) {
        const Box corner = TextBox(TextLook(POINT{0, 0}, contour));
        ASSERT_FALSE(corner.Empty());
        // Only the layout's padding and the glyphs' side bearing and ascent keep the ink off the corner.
        EXPECT_LT(corner.left, 16) << "contour " << contour;
        EXPECT_LT(corner.top, 16) << "contour " << contour;
        // Moving the position by (40, 30) must shift all four sides by exactly that amount. The
        // text is moved as a whole, not re-laid out or clipped.
        const Box moved = TextBox(TextLook(POINT{40, 30}, contour));
        EXPECT_EQ(moved.left, corner.left + 40);
        EXPECT_EQ(moved.top, corner.top + 30);
        EXPECT_EQ(moved.right, corner.right + 40);
        EXPECT_EQ(moved.bottom, corner.bottom + 30);
    }
}

TEST_F(BarTest, OutlineSurroundsTheFilledText)
{
    const auto picture = ComposeProgress(TextLook(POINT{-1, -1}, 3), 0);
    ASSERT_TRUE(picture);
    // Pure white is the glyph fill. Opaque with little red is the black outline, including its
    // blended edge.
    const Box white = BoundingBox(*picture, RECT{0, 0, 300, 120}, [](Gdiplus::ARGB p) { return Near(p, White); });
    const Box dark = BoundingBox(*picture, RECT{0, 0, 300, 120}, [](Gdiplus::ARGB p) {
        return Channel(p, 24) > 200 && Channel(p, 16) < 40;
    });
    ASSERT_FALSE(white.Empty());
    ASSERT_FALSE(dark.Empty());
    // The outline's box must be strictly larger than the fill's box on every side.
    EXPECT_LT(dark.left, white.left);
    EXPECT_GT(dark.right, white.right);
    EXPECT_LT(dark.top, white.top);
    EXPECT_GT(dark.bottom, white.bottom);
}

TEST_F(BarTest, AFamilyThatDoesNotExistDrawsInTahoma)
{
    for (int contour : {0, 3}) {
        // For each contour, the pictures from an unknown family name and from an empty name must
        // equal the Tahoma picture pixel for pixel.
        TBarLook look = TextLook(POINT{-1, -1}, contour);
        const auto tahoma = ComposeProgress(look, 0);
        look.FontName = L"No Such Family Anywhere";
        const auto unknown = ComposeProgress(look, 0);
        look.FontName = L"";
        const auto blank = ComposeProgress(look, 0);
        ASSERT_TRUE(tahoma && unknown && blank);
        const auto expected = Pixels(*tahoma);
        // Without this, an empty Tahoma picture would make the equality checks pass trivially.
        EXPECT_FALSE(TextBox(TextLook(POINT{-1, -1}, contour)).Empty());
        EXPECT_EQ(Pixels(*unknown), expected) << "contour " << contour;
        EXPECT_EQ(Pixels(*blank), expected) << "contour " << contour;

        // The comparison tells families apart where a second one is installed.
        if (Gdiplus::FontFamily serif(L"DejaVu Serif"); serif.GetLastStatus() == Gdiplus::Ok) {
            look.FontName = L"DejaVu Serif";
            const auto other = ComposeProgress(look, 0);
            ASSERT_TRUE(other);
            EXPECT_NE(Pixels(*other), expected);
        }
    }
}

TEST_F(BarTest, SliderTextIsRightAlignedInTheTopStrip)
{
    // A 200 x 60 slider whose white text needs the top strip. The track starts at row 20.
    TBarLook look = SliderLook(200, 60);
    look.ShowText = true;
    look.Text = L"Vol";
    look.TextColor = White;
    const auto picture = ComposeTrackbar(look, 0);
    ASSERT_TRUE(picture);
    // Inside the frame and above the track; the white of the text, not the greys of thumb and frame.
    const Box box = BoundingBox(*picture, RECT{2, 2, 198, 19}, [](Gdiplus::ARGB p) {
        return Channel(p, 16) > 0xE0 && Channel(p, 8) > 0xE0 && Channel(p, 0) > 0xE0;
    });
    ASSERT_FALSE(box.Empty());
    // The ink must end past column 185 and start past column 150, which puts it against the right
    // side. It must also sit near the top.
    EXPECT_GT(box.right, 185);
    EXPECT_GT(box.left, 150);
    EXPECT_LT(box.top, 12);
}

// ---------------------------------------------------------------- sizes

TEST_F(BarTest, SizesOutOfRangeDrawNothing)
{
    // Every row sets the frame and text as well, so each part of the drawing runs at these sizes.
    // Both styles must agree on drawing or not.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Expected nulls: a side that is zero, negative, NaN or infinite; a side that rounds to 0
    // (0.4) or past 16384 (16384.6 and 16385); or too many pixels overall (8193 x 8192). Drawn:
    // 0.6 x 0.6 rounds to 1 x 1, and 16384 x 2 stays within both limits.
    const struct {
        double width, height;
        bool drawn;
    } table[] = {
        {0, 200, false},     {700, 0, false},      {-5, 200, false},    {700, -1e9, false}, {nan, 200, false},
        {700, inf, false},   {-inf, 200, false},   {0.4, 200, false},   {1e12, 200, false}, {700, 16385, false},
        {16384.6, 10, false}, {0.6, 0.6, true},    {16384, 2, true},    {2, 16384, true},   {700.5, 200, true},
        {16384, 16384, false}, {8193, 8192, false},  // past the image style's pixel count
    };
    for (const auto& row : table) {
        TBarLook look = BarLook();
        look.ProgressWidth = row.width;
        look.ProgressHeight = row.height;
        look.ShowBorder = true;
        look.ShowFormatedText = true;
        look.Text = L"x";
        look.FontSize = 10;
        const auto progress = ComposeProgress(look, 50);
        const auto trackbar = ComposeTrackbar(look, 50);
        EXPECT_EQ(progress != nullptr, row.drawn) << row.width << " x " << row.height;
        EXPECT_EQ(trackbar != nullptr, row.drawn) << row.width << " x " << row.height;
    }
    // Rounded halves to even.
    TBarLook look = BarLook();
    // Half to even: 700.5 becomes 700 and 201.5 becomes 202. Rounding half up would give 701, and
    // truncation would give 201.
    look.ProgressWidth = 700.5;
    look.ProgressHeight = 201.5;
    const auto picture = ComposeProgress(look, 50);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), 700u);
    EXPECT_EQ(picture->GetHeight(), 202u);
}

// ---------------------------------------------------------------- the window

RECT WindowRect(HWND window)
{
    // If GetWindowRect fails, the rectangle stays zeroed, so its size reads 0 and the size checks
    // fail.
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

TEST_F(MeterObjectBarTest, RepaintPushesTheStyleAtItsSizeAndNothingForAnUnusableSize)
{
    // The window exists only after StartThread. WinHandle must return it before anything can be
    // measured.
    meter_->StartThread();
    const HWND window = meter_->WinHandle();
    ASSERT_TRUE(window);
    meter_->SetTransparent(255);

    meter_->SetOsdStyle(osProgress);
    // 120.4 is reported as 120. Repaint then resizes the window to the bar's 120 x 40.
    meter_->SetProgressWidth(120.4);
    meter_->SetProgressHeight(40);
    EXPECT_EQ(meter_->Width(), 120);
    EXPECT_EQ(meter_->Height(), 40);
    meter_->Repaint();
    RECT rect = WindowRect(window);
    EXPECT_EQ(rect.right - rect.left, 120);
    EXPECT_EQ(rect.bottom - rect.top, 40);

    // After switching to the slider, the window follows its 90 x 50.
    meter_->SetOsdStyle(osTrackbar);
    meter_->SetProgressWidth(90);
    meter_->SetProgressHeight(50);
    meter_->Repaint();
    rect = WindowRect(window);
    EXPECT_EQ(rect.right - rect.left, 90);
    EXPECT_EQ(rect.bottom - rect.top, 50);

    // With NaN or 1e9 as the width, Repaint leaves the window at the last usable size of 90 x 50,
    // for both styles.
    for (TOSDStyle style : {osProgress, osTrackbar}) {
        meter_->SetOsdStyle(style);
        meter_->SetProgressWidth(std::numeric_limits<double>::quiet_NaN());
        meter_->Repaint();
        meter_->SetProgressWidth(1e9);
        meter_->Repaint();
        rect = WindowRect(window);
        EXPECT_EQ(rect.right - rect.left, 90);
        EXPECT_EQ(rect.bottom - rect.top, 50);
    }
}

}  // namespace
