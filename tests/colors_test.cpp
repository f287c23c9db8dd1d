// Colour conversions, colour arithmetic and the owner-draw helpers.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/Colors.h"
#include "support/DrawingCanvas.h"
#include "support/TestSupport.h"
#include "support/ThemedDrawing.h"
#include "support/uOptions.h"
#include "support/uThemeManager.h"

namespace {

// Builds a TColor with 0xFF in the top byte and a GetSysColor index below it. ColorToRGB and the
// colour arithmetic resolve such values to the system's current colour.
constexpr TColor SystemColor(int index) { return static_cast<TColor>(0xFF000000u | static_cast<unsigned>(index)); }

TEST(ColorConversions, SwapRedBlueExchangesBytesAndClearsTheTop)
{
    // SwapRedBlue exchanges the low and third bytes and clears the top byte, so applying it twice
    // keeps the colour but not the original top byte. ColorToARGB swaps and then sets alpha to
    // 0xFF.
    EXPECT_EQ(SwapRedBlue(0x00112233u), 0x00332211u);
    EXPECT_EQ(SwapRedBlue(0xAA112233u), 0x00332211u);
    EXPECT_EQ(SwapRedBlue(SwapRedBlue(0xAA112233u)), 0x00112233u);
    EXPECT_EQ(ColorToARGB(0x00112233), 0xFF332211u);
}

struct PercentCase {
    std::uint8_t percent;
    std::uint32_t alpha;
};

TEST(ColorConversions, SetAlphaPercentWorkedValues)
{
    // Alpha is percent × 255 / 100 rounded: 75 gives 191.25, so 191. Ties fall by floating-point
    // error, so 10 gives 26 but 30 gives 76. 101 gives 258, of which the byte keeps only 2.
    const PercentCase cases[] = {{0, 0},     {10, 26},   {30, 76},   {50, 127}, {70, 178},
                                 {75, 191},  {90, 229},  {100, 255}, {101, 2}};
    for (const PercentCase& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(SetAlphaPercent(0x12345678u, c.percent), (c.alpha << 24) | 0x345678u);
    }
    // ColorToARGBPercent swaps red and blue and puts the percent's alpha on top: 0x00EAEAE7 at 100
    // becomes 0xFFE7EAEA.
    EXPECT_EQ(ColorToARGBPercent(0x00EAEAE7, 100), 0xFFE7EAEAu);
    EXPECT_EQ(ColorToARGBPercent(0x00CCCCCC, 100), 0xFFCCCCCCu);
}

struct HexCase {
    const wchar_t* text;
    std::uint32_t argb;
};

TEST(ColorConversions, HexToARGBWorkedValues)
{
    // The first character is skipped whatever it is. Each pair of digits that is missing or not
    // hex reads as FF, so an empty string gives 0xFFFFFFFF, "#FF0000" gets FF as its last byte,
    // and "#FF1 2030" reads its second pair as FF. Lower-case digits are accepted.
    const HexCase cases[] = {
        {L"#FF000000", 0xFF000000u}, {L"#FF102030", 0xFF102030u}, {L"#80FF0000", 0x7FFF0000u},
        {L"#C0000000", 0xBF000000u}, {L"#E6FFFFFF", 0xE5FFFFFFu}, {L"#01020304", 0x00020304u},
        {L"#00FFFFFF", 0x00FFFFFFu}, {L"#FF0000", 0xFF0000FFu},   {L"", 0xFFFFFFFFu},
        {L"#FEabcdef", 0xFFABCDEFu}, {L"#ZZ112233", 0xFF112233u}, {L"#FF11ZZ33", 0xFF11FF33u},
        {L"X80102030", 0x7F102030u}, {L"#FF1 2030", 0xFFFF2030u},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexToARGB(c.text), c.argb);
    }
}

TEST(ColorConversions, HexToARGBMapsAlphaThroughWholePercent)
{
    // Alpha first becomes a whole percent and is then rebuilt from it. For example, 0xC0 = 192 is
    // 75.3 %, so 75 %, which gives 191 = 0xBF; 0x01 falls to 0 %, and 0xFE rises to 100 %, which
    // gives 0xFF.
    const std::pair<const wchar_t*, std::uint32_t> alphas[] = {{L"00", 0x00}, {L"01", 0x00}, {L"80", 0x7F},
                                                               {L"C0", 0xBF}, {L"E6", 0xE5}, {L"FE", 0xFF},
                                                               {L"FF", 0xFF}};
    for (const auto& [digits, alpha] : alphas) {
        SCOPED_TRACE(digits);
        EXPECT_EQ(HexToARGB(std::wstring(L"#") + digits + L"A1B2C3"), (alpha << 24) | 0xA1B2C3u);
    }
}

TEST(ColorConversions, HexABGRToColorReadsTheLowThreeBytes)
{
    // The first pair is ignored and the next three pairs are copied as they stand. Missing or
    // non-hex pairs become FF, so "FF" alone gives 0xFFFFFF.
    EXPECT_EQ(HexABGRToColor(L"FFD77800"), 0xD77800);
    EXPECT_EQ(HexABGRToColor(L"00112233"), 0x112233);
    EXPECT_EQ(HexABGRToColor(L"FF11ZZ33"), 0x11FF33);
    EXPECT_EQ(HexABGRToColor(L"FF"), 0xFFFFFF);
}

struct ArithmeticCase {
    const char* name;
    TColor result;
    TColor expected;
};

TEST(ColorArithmetic, WorkedValues)
{
    // Darkening multiplies each channel by (100 − p) / 100: 0xFF at 15 gives 216.75, so 0xD9.
    // Lightening adds p % of the distance to 0xFF: 0xFDBA59 at 55 gives 0xFD + 1.1, 0xBA + 37.95
    // and 0x59 + 91.3, which rounds to 0xFEE0B4. The results never keep a top byte.
    const ArithmeticCase cases[] = {
        {"darken FFFFFF 2", DarkenColor(0xFFFFFF, 2), 0xFAFAFA},
        {"darken FFFFFF 15", DarkenColor(0xFFFFFF, 15), 0xD9D9D9},
        {"darken 3A3A3B 15", DarkenColor(0x3A3A3B, 15), 0x313132},
        {"darken 2B2B2B 15", DarkenColor(0x2B2B2B, 15), 0x252525},
        {"darken 323232 1 (half rounds up)", DarkenColor(0x323232, 1), 0x313131},
        {"darken 100", DarkenColor(0x8090A0, 100), 0x000000},
        {"darken 0", DarkenColor(0x8090A0, 0), 0x8090A0},
        {"lighten 0 by 20", LightenColor(0, 20), 0x333333},
        {"lighten 0 by 55", LightenColor(0, 55), 0x8C8C8C},
        {"lighten FDBA59 55", LightenColor(0xFDBA59, 55), 0xFEE0B4},
        {"lighten 100", LightenColor(0x102030, 100), 0xFFFFFF},
        {"lighten 0", LightenColor(0x102030, 0), 0x102030},
        {"lighten drops byte 3", LightenColor(0x00102030, 0) >> 24, 0},
    };
    for (const ArithmeticCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
}

TEST(ColorArithmetic, IsLightColorThreshold)
{
    // The threshold lies exactly between these two: 0x808080 is light, but lowering the blue byte
    // by one makes it dark.
    EXPECT_TRUE(IsLightColor(0x808080));
    EXPECT_FALSE(IsLightColor(0x7F8080));
    EXPECT_TRUE(IsLightColor(0xFFFFFF));
    EXPECT_FALSE(IsLightColor(0x000000));
}

TEST(ColorArithmetic, SystemColoursResolveToTheirCurrentValue)
{
    for (int index : {COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_BTNFACE, COLOR_HIGHLIGHT, COLOR_GRAYTEXT}) {
        SCOPED_TRACE(index);
        const auto current = static_cast<TColor>(::GetSysColor(index));
        // Darkening or lightening by 0 and the light test must all act on the resolved system
        // colour, never on the index bits.
        EXPECT_EQ(ColorToRGB(SystemColor(index)), current);
        EXPECT_EQ(DarkenColor(SystemColor(index), 0), current);
        EXPECT_EQ(LightenColor(SystemColor(index), 0), current);
        EXPECT_EQ(IsLightColor(SystemColor(index)), IsLightColor(current));
    }
    // Conversions take the bytes as they are.
    EXPECT_EQ(ColorToARGB(SystemColor(COLOR_WINDOW)), 0xFF050000u);
}

// Contrast ratios of well-known pairs (colour values are $00BBGGRR: 0x0000FF is red).
TEST(ColorContrast, RatiosOfKnownPairs)
{
    // These are WCAG-style contrast ratios, (lighter luminance + 0.05) / (darker + 0.05). The
    // argument order must not matter, and white on black gives the maximum of 21.
    const struct {
        const char* name;
        TColor a, b;
        double ratio;
    } cases[] = {
        {"white on black", 0xFFFFFF, 0x000000, 21.0},
        {"the same colour", 0x3A3A3B, 0x3A3A3B, 1.0},
        {"767676 on white, just readable", 0x767676, 0xFFFFFF, 4.542},
        {"777777 on white, just not", 0x777777, 0xFFFFFF, 4.478},
        {"red on black", 0x0000FF, 0x000000, 5.252},
        {"blue on black", 0xFF0000, 0x000000, 2.444},
        {"grey on the light-blue selection", 0x808080, 0xFEE0B4, 2.827},
        {"grey on the dark selection", 0x808080, 0x515152, 2.003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.001);
        EXPECT_DOUBLE_EQ(ContrastRatio(c.b, c.a), ContrastRatio(c.a, c.b)) << "either order";
    }
}

// Text that reads keeps its colour; other text moves one percent at a time towards black, or
// towards white on a dark background, until it reaches 4.5:1.
TEST(ColorContrast, ReadableTextColours)
{
    // Two Windows greys, 0x808080 and 0x6D6D6D, end on the same 0x606060 over the light-blue
    // selection. The darkening is applied to each colour separately until the ratio is at least
    // 4.5.
    const struct {
        const char* name;
        TColor text, background, readable;
    } cases[] = {
        {"black on white stays", 0x000000, 0xFFFFFF, 0x000000},
        {"767676 on white stays", 0x767676, 0xFFFFFF, 0x767676},
        {"grey on the light-blue selection darkens", 0x808080, 0xFEE0B4, 0x606060},
        {"Windows' grey on the light-blue selection darkens", 0x6D6D6D, 0xFEE0B4, 0x606060},
        {"grey on a light grey selection darkens", 0x808080, 0xE0E0E0, 0x636363},
        {"grey on the dark selection lightens", 0x808080, 0x515152, 0xC5C5C5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TColor readable = ReadableTextColor(c.text, c.background);
        EXPECT_EQ(readable, c.readable) << std::hex << readable;
        EXPECT_GE(ContrastRatio(readable, c.background), 4.5);
    }
    // A system-colour text value is resolved first; on white it ends as black.
    EXPECT_EQ(ReadableTextColor(SystemColor(COLOR_WINDOWTEXT), 0xFFFFFF), 0x000000) << "system colours resolve";
}

// ---------------------------------------------------------------------------
// Owner-draw helpers, drawn into a 32-bit DIB section and read back.
// ---------------------------------------------------------------------------

using testing_support::Canvas;
using testing_support::kUntouched;

// Selects a scheme from a fixture "ColorSchemes.ini" for the drawing tests.
class ThemedDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The drawing tests depend on the fixture scheme, so its red background and light-grey
        // selection are checked before any pixel is compared.
        testing_support::UseDrawingScheme();
        ASSERT_EQ(ThemeManager().BackgroundColor(), 0x0000C0);
        ASSERT_EQ(ThemeManager().SelectedColor(), 0xE0E0E0);
    }
};

struct GradientCase {
    const char* name;
    TColor from;
    TColor to;
    // The colour expected in each successive column or line; its length sets how wide the drawn
    // area is.
    std::vector<TColor> lines;
};

TEST(DrawGradient, ColumnsLeftToRightStopOneStepShortOfTheEndColour)
{
    // Column i gets from + (to − from) × i / n, rounded half to even. Black to white in 4 columns
    // steps 63.75, giving 0x00, 0x40, 0x80 and 0xBF. Column n would be the end colour and is never
    // drawn, and 0 to 5 in 2 columns gives 2.5, which rounds to 2.
    const GradientCase cases[] = {
        {"black to white in 4", 0x000000, 0xFFFFFF, {0x000000, 0x404040, 0x808080, 0xBFBFBF}},
        {"halves go to even", 0x000000, 0x050505, {0x000000, 0x020202}},
        {"separator in 10",
         0xD9D9D9,
         0xFFFFFF,
         {0xD9D9D9, 0xDDDDDD, 0xE1E1E1, 0xE4E4E4, 0xE8E8E8, 0xECECEC, 0xF0F0F0, 0xF4F4F4, 0xF7F7F7, 0xFBFBFB}},
        {"one column is the first colour", 0x102030, 0xFFFFFF, {0x102030}},
        {"channels apart", 0x0000FF, 0xFF0000, {0x0000FF, 0x4000BF, 0x800080, 0xBF0040}},
    };
    for (const GradientCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.lines.size());
        // Extra pixels around the area let the test check that nothing is painted outside it.
        Canvas canvas(n + 4, 5);
        const RECT area{1, 1, 1 + n, 4};
        DrawGradient(canvas.Dc(), area, c.from, c.to, 0);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(canvas.At(1 + i, 1), c.lines[static_cast<std::size_t>(i)]) << "column " << i;
            EXPECT_EQ(canvas.At(1 + i, 3), c.lines[static_cast<std::size_t>(i)]) << "column " << i;
            // The rectangle's bottom and right edges are exclusive, so row 4 and column 1 + n must
            // keep their original colour.
            EXPECT_EQ(canvas.At(1 + i, 4), kUntouched) << "below column " << i;
        }
        EXPECT_EQ(canvas.At(0, 2), kUntouched);
        EXPECT_EQ(canvas.At(1 + n, 2), kUntouched) << "the right edge column stays unpainted";
    }
}

TEST(DrawGradient, RowsAndDiagonals)
{
    Canvas rows(6, 6);
    // Direction 1 runs the same steps from top to bottom, one colour per row. Column 5 lies on the
    // exclusive right edge.
    DrawGradient(rows.Dc(), RECT{1, 1, 5, 5}, 0x000000, 0xFFFFFF, 1);
    const TColor expected[] = {0x000000, 0x404040, 0x808080, 0xBFBFBF};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows.At(1, 1 + i), expected[i]) << "row " << i;
        EXPECT_EQ(rows.At(4, 1 + i), expected[i]) << "row " << i;
        EXPECT_EQ(rows.At(5, 1 + i), kUntouched) << "row " << i;
    }

    // Direction 2 draws width + height diagonals from the top edge down to the left edge.
    Canvas diagonals(8, 8);
    // For a 4 × 4 area there are 8 diagonal lines, stepping 0x80 / 8 = 0x10 each. A pixel whose x
    // + y equals k gets line k, so (3,3) gets 6 × 0x10 = 0x60.
    DrawGradient(diagonals.Dc(), RECT{0, 0, 4, 4}, 0x000000, 0x808080, 2);
    EXPECT_EQ(diagonals.At(1, 0), 0x101010);  // line 1 of 8
    EXPECT_EQ(diagonals.At(2, 1), 0x303030);  // line 3
    EXPECT_EQ(diagonals.At(3, 3), 0x606060);  // line 6
}

TEST(DrawGradient, EmptyRectangleDrawsNothing)
{
    Canvas canvas(4, 4);
    // Zero width, zero height and an inverted rectangle, one for each direction, must all leave
    // every pixel untouched.
    DrawGradient(canvas.Dc(), RECT{2, 1, 2, 3}, 0x000000, 0xFFFFFF, 0);
    DrawGradient(canvas.Dc(), RECT{1, 2, 3, 2}, 0x000000, 0xFFFFFF, 1);
    DrawGradient(canvas.Dc(), RECT{3, 3, 1, 1}, 0x000000, 0xFFFFFF, 2);
    EXPECT_EQ(canvas.Count(kUntouched, RECT{0, 0, 4, 4}), 16);
}

TEST_F(ThemedDrawing, FrameFillsInTheSelectedColourWithBorderLines)
{
    const TColor selected = ThemeManager().SelectedColor();
    const TColor border = ThemeManager().BorderColor();
    ASSERT_NE(selected, border);

    Canvas canvas(16, 12);
    DrawThemedFrame(canvas.Dc(), RECT{2, 2, 12, 9}, true);
    // With the border flag on, the top and bottom rows take the border colour and the five rows
    // between take the selected colour. Without it, all seven rows are selected. The right column
    // and the bottom row stay outside.
    EXPECT_EQ(canvas.Count(selected, RECT{2, 3, 12, 8}), 10 * 5) << "filled and outlined in the selected colour";
    EXPECT_EQ(canvas.Count(border, RECT{2, 2, 12, 3}), 10) << "top line";
    EXPECT_EQ(canvas.Count(border, RECT{2, 8, 12, 9}), 10) << "bottom line";
    EXPECT_EQ(canvas.At(12, 2), kUntouched);
    EXPECT_EQ(canvas.At(12, 8), kUntouched);
    EXPECT_EQ(canvas.At(1, 5), kUntouched);
    EXPECT_EQ(canvas.At(5, 9), kUntouched);

    Canvas plain(16, 12);
    DrawThemedFrame(plain.Dc(), RECT{2, 2, 12, 9}, false);
    EXPECT_EQ(plain.Count(selected, RECT{2, 2, 12, 9}), 10 * 7);
}

TEST_F(ThemedDrawing, FrameKeepsAHollowBrushAndThePenWidth)
{
    const TColor selected = ThemeManager().SelectedColor();
    Canvas canvas(16, 16);
    ::SelectObject(canvas.Dc(), ::GetStockObject(NULL_BRUSH));
    GdiObject widePen(::CreatePen(PS_SOLID, 3, RGB(1, 2, 3)));
    SelectedObject usePen(canvas.Dc(), widePen.get());
    DrawThemedFrame(canvas.Dc(), RECT{2, 2, 14, 14}, false);
    EXPECT_EQ(canvas.At(8, 8), kUntouched) << "a hollow brush leaves the inside alone";
    EXPECT_EQ(canvas.At(2, 8), selected);
    // A 3-pixel pen centred on x = 2 also covers x = 3. x = 5 lies inside the shape, which the
    // hollow brush leaves alone.
    EXPECT_EQ(canvas.At(3, 8), selected) << "the outline keeps the DC's pen width";
    EXPECT_EQ(canvas.At(5, 8), kUntouched);
}

TEST_F(ThemedDrawing, FrameKeepsAHatchedBrushStyle)
{
    const TColor selected = ThemeManager().SelectedColor();
    Canvas canvas(16, 16);
    GdiObject hatch(::CreateHatchBrush(HS_HORIZONTAL, RGB(1, 2, 3)));
    SelectedObject useHatch(canvas.Dc(), hatch.get());
    ::SetBkMode(canvas.Dc(), TRANSPARENT);
    DrawThemedFrame(canvas.Dc(), RECT{0, 0, 16, 16}, false);
    const int inside = canvas.Count(selected, RECT{1, 1, 15, 15});
    EXPECT_GT(inside, 0) << "the hatch lines take the selected colour";
    // Every inside pixel is either a hatch line in the selected colour or untouched.
    EXPECT_EQ(inside + canvas.Count(kUntouched, RECT{1, 1, 15, 15}), 14 * 14) << "nothing but hatch lines inside";
    EXPECT_GT(canvas.Count(kUntouched, RECT{1, 1, 15, 15}), 0) << "the gaps between the lines stay as they were";
}

// An owner-drawn combo box holding a few entries, with a font that draws
// without anti-aliasing so that text pixels have the exact text colour.
class ComboItems : public ThemedDrawing {
protected:
    void SetUp() override
    {
        ThemedDrawing::SetUp();
        // A parentless popup owner-draw list that keeps its strings, so the drawing helper can
        // read each item's text from the control itself.
        combo_ = WindowHandle(::CreateWindowExW(0, L"COMBOBOX", L"",
                                                WS_POPUP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                                                0, 0, 200, 200, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                                                nullptr));
        ASSERT_TRUE(combo_);
        // The aliased font makes text pixels exactly the font colour, so the ink counts below are
        // exact.
        font_ = testing_support::SharpFont(16, L"DejaVu Sans");
        ::SendMessageW(combo_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        for (const wchar_t* item : {L"Monitor 1", L"Monitor 2"})
            ::SendMessageW(combo_.get(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }

    // Draws one item into a fresh canvas.
    void Draw(Canvas& canvas, int markIndex, int index, UINT state)
    {
        // The item with index markIndex is drawn bold; −1 marks none.
        DrawThemedComboItem(combo_.get(), canvas.Dc(), markIndex, index, kItem, state);
    }

    // Each canvas is the size of this item, so its pixel counts cover the whole item.
    static constexpr RECT kItem{0, 0, 120, 20};
    WindowHandle combo_;
    GdiObject font_;
};

TEST_F(ComboItems, SelectedAndPlainItemsUseTheThemeColours)
{
    struct Case {
        const char* name;
        UINT state;
        TColor back;
        TColor text;
    };
    const TThemeManager& theme = ThemeManager();
    const Case cases[] = {
        {"plain", 0, theme.BackgroundColor(), theme.FontColor()},
        {"selected", ODS_SELECTED, theme.SelectedColor(), theme.SelectedFontColor()},
    };
    // White text on the red background and black text on the light-grey selection keep the text
    // counts apart from the background counts.
    ASSERT_EQ(theme.FontColor(), 0xFFFFFF);
    ASSERT_EQ(theme.SelectedFontColor(), 0x000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(kItem.right, kItem.bottom);
        Draw(canvas, -1, 0, c.state);
        EXPECT_EQ(canvas.At(0, 0), c.back);
        EXPECT_EQ(canvas.At(kItem.right - 1, kItem.bottom - 1), c.back);
        EXPECT_EQ(canvas.Count(kUntouched, kItem), 0) << "the whole item is filled";
        EXPECT_GT(canvas.Count(c.text, kItem), 20) << "the item's text is drawn";
        // The first two columns must hold no text pixels, because the text is drawn 2 pixels from
        // the left edge.
        EXPECT_EQ(canvas.Count(c.text, RECT{0, 0, 2, kItem.bottom}), 0) << "text starts 2 pixels in";
    }
}

TEST_F(ComboItems, DisabledComboDrawsGreyTextAlsoWhenSelected)
{
    ::EnableWindow(combo_.get(), FALSE);
    const auto grey = static_cast<TColor>(::GetSysColor(COLOR_GRAYTEXT));
    // On a disabled combo the system's grey text replaces both the normal and the selected font
    // colour, so neither of those colours appears.
    for (UINT state : {0u, static_cast<UINT>(ODS_SELECTED)}) {
        SCOPED_TRACE(state);
        Canvas canvas(kItem.right, kItem.bottom);
        Draw(canvas, -1, 1, state);
        EXPECT_GT(canvas.Count(grey, kItem), 20);
        const TColor normalText = state ? ThemeManager().SelectedFontColor() : ThemeManager().FontColor();
        EXPECT_EQ(canvas.Count(normalText, kItem), 0);
    }
}

TEST_F(ComboItems, TheMarkedItemIsBold)
{
    const TColor text = ThemeManager().FontColor();
    Canvas plain(kItem.right, kItem.bottom);
    Draw(plain, 0, 1, 0);
    Canvas marked(kItem.right, kItem.bottom);
    Draw(marked, 1, 1, 0);
    const int plainInk = plain.Count(text, kItem);
    const int boldInk = marked.Count(text, kItem);
    EXPECT_GT(plainInk, 20);
    // The marked item is drawn bold and must use at least a fifth more text pixels than the same
    // item drawn plain.
    EXPECT_GT(boldInk, plainInk + plainInk / 5);
}

TEST_F(ComboItems, PlainAndBoldDropTheFontsOtherStyles)
{
    LOGFONTW styled{};
    ASSERT_EQ(::GetObjectW(font_.get(), sizeof styled, &styled), static_cast<int>(sizeof styled));
    styled.lfItalic = TRUE;
    styled.lfUnderline = TRUE;
    styled.lfStrikeOut = TRUE;
    GdiObject styledFont(::CreateFontIndirectW(&styled));
    for (int markIndex : {-1, 0}) {
        SCOPED_TRACE(markIndex);
        Canvas expected(kItem.right, kItem.bottom);
        // The reference is drawn with the plain font. The styled font is then swapped in, the item
        // is drawn again, and the plain font is restored before the next case.
        Draw(expected, markIndex, 0, 0);
        ::SendMessageW(combo_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(styledFont.get()), FALSE);
        Canvas drawn(kItem.right, kItem.bottom);
        Draw(drawn, markIndex, 0, 0);
        ::SendMessageW(combo_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        int differences = 0;
        for (int y = 0; y < kItem.bottom; ++y)
            for (int x = 0; x < kItem.right; ++x) differences += drawn.At(x, y) != expected.At(x, y);
        // Italic, underline and strike-out are all dropped, for both the plain and the bold
        // weight, so the two drawings must match pixel for pixel.
        EXPECT_EQ(differences, 0) << "an italic, underlined, struck-out combo font draws like the plain one";
    }
}

TEST_F(ComboItems, FocusRectangleOnlyWithTheFocusFlag)
{
    const TColor back = ThemeManager().BackgroundColor();
    Canvas unfocused(kItem.right, kItem.bottom);
    Draw(unfocused, -1, 0, 0);
    Canvas focused(kItem.right, kItem.bottom);
    Draw(focused, -1, 0, ODS_FOCUS);
    // Without ODS_FOCUS the whole top row is background. With it, the focus rectangle changes some
    // of those pixels.
    EXPECT_EQ(unfocused.Count(back, RECT{0, 0, kItem.right, 1}), kItem.right);
    EXPECT_LT(focused.Count(back, RECT{0, 0, kItem.right, 1}), kItem.right);
}

TEST_F(ComboItems, OtherControlsAreLeftAlone)
{
    WindowHandle list(::CreateWindowExW(0, L"LISTBOX", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                        ::GetModuleHandleW(nullptr), nullptr));
    Canvas canvas(kItem.right, kItem.bottom);
    // A list box and a null window must both leave the canvas untouched, even with the selected
    // and focus flags set.
    DrawThemedComboItem(list.get(), canvas.Dc(), 0, 0, kItem, ODS_SELECTED | ODS_FOCUS);
    DrawThemedComboItem(nullptr, canvas.Dc(), 0, 0, kItem, ODS_SELECTED);
    EXPECT_EQ(canvas.Count(kUntouched, kItem), kItem.right * kItem.bottom);
}

}  // namespace
