// The settings window's decisions without its controls: the change test, the question texts,
// where a dragged meter stands, the hand-over of moves between threads, and the skin list's
// entries drawn into a bitmap and read back.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/MeterDisplay.h"
#include "app/SettingsWindow.h"
#include "app/SkinCatalogue.h"
#include "support/DrawingCanvas.h"
#include "support/PictureTesting.h"
#include "support/SkinFixture.h"
#include "support/TestSupport.h"
#include "support/uCustomInfo.h"
#include "support/uOptions.h"
#include "support/uThemeManager.h"

namespace {

using testing_support::Canvas;
using testing_support::NearColour;

// ---------------------------------------------------------------------------
// Change test
// ---------------------------------------------------------------------------

TEST(FormatFloat00, TwoDecimalsHalfAwayFromZeroOnTheShortDecimalForm)
{
    // Each expected text is the value rounded to two decimals with halves going away from zero.
    // 0.125 is exact in binary and gives 0.13, not 0.12. 2.675 is stored just below 2.675 yet must
    // give 2.68, so the rounding works on the shortest decimal form. -0.001 rounds to zero and
    // shows no minus sign, and 99.995 carries into a third integer digit.
    const struct {
        double value;
        const wchar_t* text;
    } cases[] = {
        {0, L"0.00"},           {12.3, L"12.30"},         {12.301, L"12.30"},  {12.34, L"12.34"},
        {12.345, L"12.35"},     {2.675, L"2.68"},         {0.125, L"0.13"},    {-12.345, L"-12.35"},
        {-0.001, L"0.00"},      {99.995, L"100.00"},      {90, L"90.00"},      {0.004999, L"0.00"},
        {1e-300, L"0.00"},      {123456789.0, L"123456789.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFloat00(c.value), c.text) << c.value;
}

TEST(IsSettingsChanged, ComparesTheWindowsSettingsInTheirStoredForm)
{
    // The baseline that each case copies twice, once as the controls and once as the file. Only
    // the case's two lambdas make the copies differ.
    TSettingsWindowValues stored;
    stored.SkinName = L"Divud Erav";
    stored.InScreenCenter = false;
    stored.Transparent = 10;
    stored.MonitorIndex = 0;
    // 12.3 is the value the position checks turn on. Stored 12.301 formats to the same "12.30" and
    // is no change, while 12.34 formats to "12.34" and is one.
    stored.PositionX = 12.3;
    stored.PositionY = 85;
    stored.StayOnTop = true;
    stored.SnapToEdge = true;

    // controls changes what the window's controls hold, storedChange changes what was read from
    // the file, and changed is the expected result of IsSettingsChanged(controls, fromFile).
    struct Case {
        const char* name;
        void (*controls)(TSettingsWindowValues&);
        void (*storedChange)(TSettingsWindowValues&);
        bool changed;
    };
    // A stored monitor index of 5 with nothing selected (-1) counts as a change, but -1 against -1
    // does not. Skin names compare with case, so "divud erav" differs from "Divud Erav". A skin
    // name that was reset, meaning no selection, is not a change.
    const Case cases[] = {
        {"same", [](TSettingsWindowValues&) {}, [](TSettingsWindowValues&) {}, false},
        {"stored 12.301 shows as 12.30", [](TSettingsWindowValues&) {},
         [](TSettingsWindowValues& s) { s.PositionX = 12.301; }, false},
        {"stored 12.34 against 12.3", [](TSettingsWindowValues&) {},
         [](TSettingsWindowValues& s) { s.PositionX = 12.34; }, true},
        {"Y field moved", [](TSettingsWindowValues& c) { c.PositionY = 85.1; }, [](TSettingsWindowValues&) {}, true},
        {"stored monitor 5 of 2: nothing selected", [](TSettingsWindowValues& c) { c.MonitorIndex = -1; },
         [](TSettingsWindowValues& s) { s.MonitorIndex = 5; }, true},
        {"stored -1: nothing selected", [](TSettingsWindowValues& c) { c.MonitorIndex = -1; },
         [](TSettingsWindowValues& s) { s.MonitorIndex = -1; }, false},
        {"another skin", [](TSettingsWindowValues& c) { c.SkinName = L"Other"; }, [](TSettingsWindowValues&) {},
         true},
        {"the skin's name in other letters", [](TSettingsWindowValues& c) { c.SkinName = L"divud erav"; },
         [](TSettingsWindowValues&) {}, true},
        {"no skin selected", [](TSettingsWindowValues& c) { c.SkinName.reset(); }, [](TSettingsWindowValues&) {},
         false},
        {"centre", [](TSettingsWindowValues& c) { c.InScreenCenter = true; }, [](TSettingsWindowValues&) {}, true},
        {"transparency", [](TSettingsWindowValues& c) { c.Transparent = 11; }, [](TSettingsWindowValues&) {}, true},
        {"stay on top", [](TSettingsWindowValues& c) { c.StayOnTop = false; }, [](TSettingsWindowValues&) {}, true},
        {"snap to edges", [](TSettingsWindowValues& c) { c.SnapToEdge = false; }, [](TSettingsWindowValues&) {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSettingsWindowValues fromFile = stored;
        c.storedChange(fromFile);
        TSettingsWindowValues controls = stored;
        c.controls(controls);
        // The controls go first and the file's values second, matching IsSettingsChanged's
        // parameter order.
        EXPECT_EQ(IsSettingsChanged(controls, fromFile), c.changed);
    }
}

// ---------------------------------------------------------------------------
// Question texts
// ---------------------------------------------------------------------------

TEST(QuestionTexts, ShortLanguageFilesFallBackToEnglish)
{
    // The built-in English questions that every fallback below must return word for word.
    const std::wstring builtInClose = L"The settings have been changed. Apply them before closing?";
    const std::wstring builtInDelete = L"Delete the meter skin Old?";

    // Nineteen entries fill indexes 0 to 18, so index 19, the close question, is missing and the
    // English text is used.
    std::vector<std::wstring> strings(19, L"x");
    EXPECT_EQ(CloseQuestion(strings), builtInClose) << "19 messages: no position 19";
    // A twentieth entry that exists but is empty still falls back to English.
    strings.push_back(L"");
    EXPECT_EQ(CloseQuestion(strings), builtInClose) << "an empty message";
    strings.back() = L"Änderungen übernehmen?";
    EXPECT_EQ(CloseQuestion(strings), L"Änderungen übernehmen?");

    // Resizing to 47 leaves index 47 missing. The push_back then makes 48 entries, and the
    // question becomes that entry, then the skin name, then "?".
    strings.resize(47, L"x");
    EXPECT_EQ(DeleteSkinQuestion(strings, L"Old"), builtInDelete) << "47 messages: no position 47";
    strings.push_back(L"Skin löschen: ");
    EXPECT_EQ(DeleteSkinQuestion(strings, L"Old"), L"Skin löschen: Old?");
    EXPECT_EQ(DeleteSkinQuestion({}, L"Old"), builtInDelete);
}

// ---------------------------------------------------------------------------
// Where a dragged meter stands
// ---------------------------------------------------------------------------

TEST(DraggedMeterPosition, CentreInPercentOfTheNearestMonitorFromItsEdges)
{
    // The first rectangle is the whole monitor and the second a smaller work area on the primary.
    // The expected percentages are measured against the first: a centre at y 540 gives 50% of
    // 1080, not of 1040.
    const TMonitorArea primary{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
    const TMonitorArea left{{-1920, 0, 0, 1080}, {-1920, 0, 0, 1080}};
    const TMonitorArea above{{0, -1080, 1920, 0}, {0, -1080, 1920, 0}};
    // Worked case "quarter of a monitor at negative left": centre x is -1500 + 120/2 = -1440,
    // which is 480 from the left edge at -1920, so 480/1920 = 25.0. Centre y is 200 + 20 = 220,
    // and 220/1080 gives 20.37, expected as 20.4, so results are rounded to one decimal. For the
    // odd size, 201/2 is taken as 100 and 100/1920 gives 5.2.
    const struct {
        const char* name;
        std::vector<TMonitorArea> monitors;
        POINT topLeft;
        SIZE size;
        double x, y;
        int monitor;
    } cases[] = {
        {"middle of the primary", {primary, left}, {860, 490}, {200, 100}, 50.0, 50.0, 0},
        {"middle of a monitor at negative left", {primary, left}, {-1060, 490}, {200, 100}, 50.0, 50.0, 1},
        {"partly left of the primary", {primary, left}, {-50, 490}, {300, 100}, 5.2, 50.0, 0},
        {"odd sizes round the centre down", {primary}, {0, 0}, {201, 101}, 5.2, 4.6, 0},
        {"quarter of a monitor at negative left", {primary, left}, {-1500, 200}, {120, 40}, 25.0, 20.4, 1},
        {"monitor above the primary", {primary, above}, {900, -600}, {120, 40}, 50.0, 46.3, 1},
        {"centre beyond the left edge keeps its side", {primary}, {-300, -200}, {200, 100}, -10.4, -13.9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Monitor is an index into the vector passed in, so the order of the list decides the
        // expected number.
        const TDraggedPosition position = DraggedMeterPosition(c.topLeft, c.size, c.monitors);
        EXPECT_DOUBLE_EQ(position.X, c.x);
        EXPECT_DOUBLE_EQ(position.Y, c.y);
        EXPECT_EQ(position.Monitor, c.monitor);
    }
}

// ---------------------------------------------------------------------------
// Hand-over of moves
// ---------------------------------------------------------------------------

class MoveHandOverTest : public testing::Test {
protected:
    // A private message number in the WM_APP range. Drain filters on exactly this number.
    static constexpr UINT kMoved = WM_APP + 7;

    void SetUp() override
    {
        // HWND_MESSAGE makes a message-only window: it has a queue for posted messages and is
        // never shown.
        window_ = WindowHandle(::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                                 ::GetModuleHandleW(nullptr), nullptr));
        ASSERT_TRUE(window_);
    }

    // The hand-over messages waiting in the queue, taken out of it.
    std::vector<WPARAM> Drain()
    {
        std::vector<WPARAM> messages;
        MSG message;
        while (::PeekMessageW(&message, window_.get(), kMoved, kMoved, PM_REMOVE)) messages.push_back(message.wParam);
        return messages;
    }

    WindowHandle window_;
};

TEST_F(MoveHandOverTest, ManyMovesFromAnotherThreadPostOneMessageWithTheLatestPosition)
{
    TMoveHandOver handOver(window_.get(), kMoved);
    std::thread meter([&] {
        // Moves 0 to 500 inclusive make 501 posts. The last is (-1920 + 500, -500) = (-1420,
        // -500).
        for (int i = 0; i <= 500; ++i) handOver.Post(-1920 + i, -i);
    });
    // Joining before draining means every post has finished, so the single message cannot come
    // from a race with the drain.
    meter.join();

    const std::vector<WPARAM> messages = Drain();
    ASSERT_EQ(messages.size(), 1u) << "the moves are coalesced";
    // The message's wParam holds the first move's x (-1920), while Take returns the latest
    // position. A receiver must call Take rather than trust the message.
    EXPECT_EQ(TMoveHandOver::Unpack(messages[0]).x, -1920) << "the message carries the position it was posted with";
    const std::optional<POINT> taken = handOver.Take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->x, -1420);
    EXPECT_EQ(taken->y, -500);
    // Take clears the pending position, so a second call returns an empty optional.
    EXPECT_FALSE(handOver.Take()) << "taken once";

    // After a Take the next Post must queue a new message; Drain shows exactly one.
    handOver.Post(7, 8);
    EXPECT_EQ(Drain().size(), 1u) << "a move after the take posts again";
    EXPECT_EQ(handOver.Take()->y, 8);
}

TEST(MoveHandOver, PacksSignedCoordinatesBothWays)
{
    // 70000 and -70000 lie outside the 16-bit range, so the round trip shows Pack keeps each
    // signed coordinate wider than 16 bits.
    for (POINT p : {POINT{0, 0}, POINT{-1, -1}, POINT{-3840, 2160}, POINT{70000, -70000}}) {
        const POINT back = TMoveHandOver::Unpack(TMoveHandOver::Pack(p.x, p.y));
        EXPECT_EQ(back.x, p.x);
        EXPECT_EQ(back.y, p.y);
    }
}

// ---------------------------------------------------------------------------
// Skin list entries
// ---------------------------------------------------------------------------

TEST(SkinPreviewRect, PreviewsFitTheBoxWithTheirAspect)
{
    // The expected rectangles imply a box from x 2 to 96 (94 wide) and the full height of 56. A
    // too-wide picture scales to 94 wide with its height rounded: 50 × 94/200 = 23.5 becomes 24,
    // centred at top (56 - 24)/2 = 16.
    const struct {
        int width, height;
        RECT expected;
    } cases[] = {
        {80, 50, {9, 3, 89, 53}},      // its own size, centred
        {94, 56, {2, 0, 96, 56}},      // exactly the box
        {188, 112, {2, 0, 96, 56}},    // twice the box
        {200, 50, {2, 16, 96, 40}},    // too wide: 94 x 24
        {400, 60, {2, 20, 96, 36}},    // too wide and too tall: the width decides, 94 x 16
        {60, 120, {35, 0, 63, 56}},    // too tall: 28 x 56
        {0, 10, {0, 0, 0, 0}},         // nothing to draw
    };
    for (const auto& c : cases) {
        const RECT r = SkinPreviewRect(c.width, c.height, 56);
        EXPECT_EQ(r.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_EQ(r.top, c.expected.top) << c.width << "x" << c.height;
        EXPECT_EQ(r.right, c.expected.right) << c.width << "x" << c.height;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.width << "x" << c.height;
    }
}

// A fixture "Meter Skins" with previews of four sizes, loaded as the catalogue loads it, and
// the "Drawing" colour scheme: background $0000C0 (white text), selected $E0E0E0 (black text).
class SkinListDrawing : public testing_support::GdiplusSuite {
protected:
    static constexpr RECT kItem{0, 0, 482, 56};
    // TColor keeps red in its low byte, so 0x0000C0 is a dark red. The blue preview ARGB
    // 0xFF0000FF reads back as 0xFF0000.
    static constexpr TColor kBackground = 0x0000C0;
    static constexpr TColor kSelected = 0xE0E0E0;

    void SetUp() override
    {
        // Both colours are asserted before anything is drawn, so every pixel check below rests on
        // these values.
        testing_support::UseDrawingScheme();
        ASSERT_EQ(ThemeManager().BackgroundColor(), kBackground);
        ASSERT_EQ(ThemeManager().SelectedColor(), kSelected);

        const std::wstring skins = root_ / L"Meter Skins\\";
        ::CreateDirectoryW(skins.c_str(), nullptr);
        // Each preview size matches one SkinPreviewRect case: 80×50 fits unscaled, 188×112 is
        // twice the box, 200×50 is too wide, and 400×60 is too wide and too tall.
        const struct {
            const wchar_t* name;
            int width, height;
            Gdiplus::ARGB colour;
        } previews[] = {
            {L"Small", 80, 50, 0x8000FF00},  // half-transparent green
            {L"Square", 188, 112, 0xFF0000FF},
            {L"Wide", 200, 50, 0xFF00FF00},
            {L"Banner", 400, 60, 0xFFFF00FF},
        };
        for (const auto& p : previews) {
            testing_support::WriteSkin(skins + p.name + L"\\");
            testing_support::WriteSolidPng(skins + p.name + L"\\preview.png", p.width, p.height, p.colour);
        }
        // Square is named as the current skin before loading.
        TOSDSkinInfo current;
        current.SetName(L"Square");
        LoadMeterSkinsList(skins, current, list_);
        // All four fixture skins must load, or Skin() below would throw.
        ASSERT_EQ(list_.Skins.size(), 4u);

        font_ = testing_support::SharpFont(11, L"Tahoma");
    }

    const TOSDSkinInfo& Skin(const std::wstring& name) const
    {
        for (const auto& skin : list_.Skins)
            if (skin->Name() == name) return *skin;
        // An unknown name throws instead of returning a reference to nothing, so a wrong name
        // fails the test.
        throw std::runtime_error("no such skin");
    }

    std::unique_ptr<Canvas> Draw(const std::wstring& name, TSkinItemState state = {}, int dpi = 96,
                                 RECT item = kItem)
    {
        // The canvas is sized from the item's right and bottom edges, so the item rectangle must
        // start at the origin.
        auto canvas = std::make_unique<Canvas>(item.right, item.bottom);
        DrawSkinListItem(canvas->Dc(), item, Skin(name), state, static_cast<HFONT>(font_.get()), dpi);
        return canvas;
    }

    testing_support::TempFolder root_;
    TMeterSkinList list_;
    GdiObject font_;
};

TEST_F(SkinListDrawing, PreviewsSitInTheirBoxesAndNeverOverTheText)
{
    // Worked blend: alpha 0x80 mixes 0x00FF00 with red 0xC0, giving green about 0x80 and red about
    // 0xC0 × 127/255 ≈ 0x60. That makes TColor 0x008060, and NearColour allows for rounding.
    const TColor halfGreenOnBackground = 0x008060;  // $8000FF00 over $0000C0
    // Outside points lie one pixel beyond each expected preview rectangle. Inside points stay
    // above row 55, which the separator paints.
    const struct {
        const wchar_t* skin;
        TColor colour;
        std::vector<POINT> inside;
        std::vector<POINT> outside;
    } cases[] = {
        {L"Small", halfGreenOnBackground, {{9, 3}, {88, 52}, {49, 28}}, {{8, 28}, {89, 28}, {49, 2}, {49, 53}}},
        {L"Square", 0xFF0000, {{2, 0}, {95, 54}, {49, 28}}, {{1, 28}, {96, 28}}},
        {L"Wide", 0x00FF00, {{2, 16}, {95, 39}, {49, 28}}, {{49, 15}, {49, 40}, {96, 28}}},
        {L"Banner", 0xFF00FF, {{2, 20}, {95, 35}, {49, 28}}, {{49, 19}, {49, 36}, {96, 28}, {150, 28}, {235, 28}}},
    };
    for (const auto& c : cases) {
        // Each wide character is narrowed by plain cast, which only reads correctly for the ASCII
        // skin names used here.
        SCOPED_TRACE(testing::Message() << std::string(c.skin, c.skin + wcslen(c.skin)));
        const auto canvas = Draw(c.skin);
        for (POINT p : c.inside)
            EXPECT_TRUE(NearColour(canvas->At(p.x, p.y), c.colour))
                << "inside at " << p.x << "," << p.y << ": " << std::hex << canvas->At(p.x, p.y);
        for (POINT p : c.outside)
            EXPECT_EQ(canvas->At(p.x, p.y), kBackground) << "outside at " << p.x << "," << p.y;
    }
}

TEST_F(SkinListDrawing, TextLinesInTheThemeAndGreyColours)
{
    const TColor white = ThemeManager().FontColor();
    const TColor grey = static_cast<TColor>(::GetSysColor(COLOR_GRAYTEXT));
    ASSERT_EQ(white, 0xFFFFFF);
    const auto canvas = Draw(L"Wide");
    EXPECT_GT(canvas->Count(white, RECT{100, 3, 482, 18}), 20) << "the name";
    EXPECT_GT(canvas->Count(grey, RECT{100, 21, 482, 36}), 20) << "the author";
    EXPECT_GT(canvas->Count(grey, RECT{100, 39, 482, 54}), 20) << "the web site";
    EXPECT_EQ(canvas->Count(grey, RECT{100, 3, 482, 18}), 0) << "the name is not grey";
    EXPECT_EQ(canvas->Count(white, RECT{100, 21, 482, 55}), 0) << "author and web site are grey";
    // Columns 96 to 99 hold neither text colour: the preview box ends at 96 and text starts at
    // 100.
    EXPECT_EQ(canvas->Count(white, RECT{96, 0, 100, 56}) + canvas->Count(grey, RECT{96, 0, 100, 56}), 0)
        << "the text column starts at 100";
    // No pixel keeps the canvas's untouched value, so the drawing covers the whole 482×56 item.
    EXPECT_EQ(canvas->Count(testing_support::kUntouched, kItem), 0) << "the whole item is painted";
}

TEST_F(SkinListDrawing, TheCurrentSkinsNameIsBold)
{
    const TColor white = ThemeManager().FontColor();
    const RECT nameRow{100, 0, 482, 20};
    const int plain = Draw(L"Wide")->Count(white, nameRow);
    // As these tests use TSkinItemState, the second field marks the current skin, the first the
    // selected entry and the third focus.
    const int bold = Draw(L"Wide", {false, true, false})->Count(white, nameRow);
    EXPECT_GT(plain, 20);
    // Bold must add more than a fifth to the plain name's white pixel count.
    EXPECT_GT(bold, plain + plain / 5);
    EXPECT_EQ(Draw(L"Wide", {false, true, false})->Count(ThemeManager().FontColor(), RECT{100, 21, 482, 55}), 0)
        << "author and web site stay plain grey";
}

TEST_F(SkinListDrawing, SelectedEntryInTheSelectedColours)
{
    const TColor black = ThemeManager().SelectedFontColor();
    const TColor grey = static_cast<TColor>(::GetSysColor(COLOR_GRAYTEXT));
    ASSERT_EQ(black, 0x000000);
    const auto canvas = Draw(L"Wide", {true, false, false});
    EXPECT_EQ(canvas->At(300, 10), kSelected);
    EXPECT_EQ(canvas->At(0, 0), kSelected);
    EXPECT_EQ(canvas->At(481, 54), kSelected);
    EXPECT_GT(canvas->Count(black, RECT{100, 3, 482, 18}), 20) << "the name in the selected font colour";
    // A pixel counts when it is not the selection colour, has three equal channels (a neutral
    // grey) and reaches a 4.5:1 contrast ratio against the selection. 4.5:1 is the WCAG threshold
    // for normal text.
    int readableGrey = 0;
    for (int y = 21; y < 54; ++y)
        for (int x = 100; x < 482; ++x) {
            const TColor c = canvas->At(x, y);
            readableGrey += c != kSelected && ColorChannel(c, 0) == ColorChannel(c, 8) &&
                            ColorChannel(c, 8) == ColorChannel(c, 16) && ContrastRatio(c, kSelected) >= 4.5;
        }
    EXPECT_GT(readableGrey, 40) << "author and web site in a grey that reads on the selection";
    EXPECT_EQ(canvas->Count(grey, RECT{100, 21, 482, 54}), 0) << "the system grey alone reads badly on a light selection";
    // The rectangle stops before row 55, which holds the separator that fades to the background
    // colour.
    EXPECT_EQ(canvas->Count(kBackground, RECT{0, 0, 482, 55}), 0) << "no plain background left";
}

TEST_F(SkinListDrawing, SeparatorFadesFromTheBorderColourAlongTheLastRow)
{
    const TColor border = ThemeManager().BorderColor();
    ASSERT_NE(border, kBackground);
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        const auto canvas = Draw(L"Small", {selected, false, false});
        // The separator starts at exactly the border colour at x 0 and ends within one step of the
        // background at x 481. Its red channel at the middle lies between the two.
        EXPECT_EQ(canvas->At(0, 55), border);
        EXPECT_TRUE(NearColour(canvas->At(481, 55), kBackground, 1)) << std::hex << canvas->At(481, 55);
        const int middleRed = (canvas->At(240, 55) & 0xFF);
        EXPECT_GT(middleRed, border & 0xFF);
        EXPECT_LT(middleRed, kBackground & 0xFF);
        // Row 54 must differ from row 55 in both states, so the fade touches only the last row.
        EXPECT_NE(canvas->At(240, 54), canvas->At(240, 55)) << "only the last row";
    }
}

TEST_F(SkinListDrawing, FocusRectangleOnlyWithFocus)
{
    const RECT topRow{0, 0, 482, 1};
    // Without focus the whole top row stays background. With focus fewer than 300 of its 482
    // pixels do, so the focus rectangle changes at least 183 of them.
    EXPECT_EQ(Draw(L"Wide")->Count(kBackground, topRow), 482);
    EXPECT_LT(Draw(L"Wide", {false, false, true})->Count(kBackground, topRow), 300);
}

TEST_F(SkinListDrawing, GeometryFollowsTheDpi)
{
    // At 144 DPI the item is 84 high, the 188 x 112 preview fills (3, 0) to (144, 84) and the
    // text column starts at 150.
    const RECT item{0, 0, 723, 84};
    const auto canvas = Draw(L"Square", {}, 144, item);
    EXPECT_EQ(canvas->At(2, 42), kBackground);
    EXPECT_TRUE(NearColour(canvas->At(4, 42), 0xFF0000));
    EXPECT_TRUE(NearColour(canvas->At(143, 42), 0xFF0000));
    EXPECT_EQ(canvas->At(145, 42), kBackground);
    // The columns from 144 to 149 between the scaled box and the scaled text start hold no text
    // pixels.
    EXPECT_EQ(canvas->Count(ThemeManager().FontColor(), RECT{144, 0, 150, 84}), 0) << "text from x = 150";
    EXPECT_GT(canvas->Count(ThemeManager().FontColor(), RECT{150, 4, 723, 24}), 20);
}

}  // namespace
