// The program's side of the meter: the level step that feeds the meter object
// (pushes counted, bars read back from the screen) and bringing a skin and the
// stored settings into the meter before it is shown.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/MeterDisplay.h"
#include "app/MeterSettings.h"
#include "meter/uOSDImagesPro.h"
#include "support/SkinFixture.h"
#include "support/TestSupport.h"
#include "support/uCustomInfo.h"
#include "support/uOptions.h"

#include "../tools/fake_endpoint/FakeEndpointControl.h"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// The fixture skin centred on the first monitor of the 1280 x 1024 test display.
constexpr int MeterLeft = 580;
// MeterLeft 580 is (1280 - 120) / 2 for the 120 pixel wide fixture skin; the bars are read on the
// rows MeterTop + 10 and MeterTop + 30.
constexpr int MeterTop = 492;

// The table fits 255 minus the whole part of 255 × percent / 100, never below 1: 25% gives 63.75,
// then 63, then 192, and 100% gives 1 rather than 0.
TEST(MeterAlphaTest, AlphaIsTheWholePartOfTheTransparency)
{
    const struct {
        int percent;
        int alpha;
    } cases[] = {{0, 255}, {10, 230}, {25, 192}, {50, 128}, {75, 64}, {90, 26}, {100, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(MeterAlpha(c.percent), c.alpha);
    }
}

// The position is the window's centre as a percentage of its monitor's first rectangle, rounded to
// one decimal. The centre uses integer halves: a 201 × 11 window at 0,0 has its centre at 100,5,
// which is 5.2% and 0.5%.
TEST(DraggedMeterPositionTest, CentreInPercentOfTheNearestMonitor)
{
    // Monitor 0's second rectangle is shorter, at 1040, so the expected 50% for a centre of 540
    // shows that the first rectangle, of height 1080, is the one used.
    const std::vector<TMonitorArea> monitors{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                                             {{-1920, 0, 0, 1080}, {-1920, 0, 0, 1080}}};
    const struct {
        POINT topLeft;
        SIZE size;
        double x, y;
        int monitor;
    } cases[] = {
        {{860, 490}, {200, 100}, 50.0, 50.0, 0},
        {{-1060, 490}, {200, 100}, 50.0, 50.0, 1},
        {{-50, 0}, {300, 20}, 5.2, 0.9, 0},      // centre x 100 of 1920: 5.208 shows as 5.2
        {{0, 0}, {201, 11}, 5.2, 0.5, 0},        // odd sizes: the centre rounds down (100, 5)
        {{2100, 2000}, {100, 100}, 112.0, 189.8, 0},  // off every monitor: the nearest one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.topLeft.x << "," << c.topLeft.y);
        const TDraggedPosition position = DraggedMeterPosition(c.topLeft, c.size, monitors);
        EXPECT_DOUBLE_EQ(position.X, c.x);
        EXPECT_DOUBLE_EQ(position.Y, c.y);
        EXPECT_EQ(position.Monitor, c.monitor);
    }
    // With no monitors at all there is nothing to be nearest to, so the monitor index is -1.
    EXPECT_EQ(DraggedMeterPosition({0, 0}, {10, 10}, {}).Monitor, -1);
}

class MeterDisplayTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // COM is initialised on the test thread once for the whole suite.
        CoInitialize(nullptr);
        gdiplus_ = std::make_unique<TGdiplusSession>();
        skinRoot_ = std::make_unique<TempFolder>();
        testing_support::WriteSkin(skinRoot_->Path() + L"Fixture\\");
    }
    static void TearDownTestSuite()
    {
        skinRoot_.reset();
        gdiplus_.reset();
    }

    // ShowPeakMeterOn reads these globals. Each test starts centred, on top, opaque and on monitor
    // 0, and TearDown clears the shared globals so that no test sees another's skin or options
    // folder.
    void SetUp() override
    {
        OptionsFolder = options_.Path();
        CurrentSkinInfo = std::make_unique<TOSDSkinInfo>(L"Fixture");
        CurrentSkinInfo->SetFullPath(SkinFolder());
        SkinImagesLoaded = false;
        InScreenCenter = true;
        StayOnTop = true;
        SnapToEdge = false;
        Movable = true;
        MeterTransparent = 0;
        MonitorIndex = 0;
        meter_ = std::make_unique<TOSDImagesPro>();
        meter_->StartThread();
    }
    void TearDown() override
    {
        meter_.reset();
        CurrentSkinInfo.reset();
        AudioMeterInfo.Clear();
        OptionsFolder.clear();
    }

    static std::wstring SkinFolder() { return skinRoot_->Path() + L"Fixture\\"; }

    // Shows the fixture skin as the main form does, with the level timer's pauses recorded.
    bool Show()
    {
        // Each pause request is recorded; true then false means the level timer was held and then
        // released.
        return ShowPeakMeterOn(*meter_, [this](bool pause) { pauses_.push_back(pause); });
    }
    bool WaitShown()
    {
        // Being visible is not enough: a pixel inside the meter must show the skin's blue, so the
        // picture has reached the screen.
        return WaitUntil([&] { return IsWindowVisible(meter_->WinHandle()) && IsBlue(ScreenPixel(MeterLeft + 115, MeterTop + 20)); },
                         3s);
    }

    std::vector<std::string> LogLines() const { return ReadTextLines(options_ / L"Errors.log"); }

    // One level step with the given levels; answers the pushes it made.
    unsigned long long Step(std::optional<TChannelLevels> levels)
    {
        // Counting layered pushes before and after the step gives the repaints that this step
        // caused, whatever ran before it.
        const unsigned long long before = LayeredPushCount();
        ShowAudioMeterInfo(*meter_, [&] { return levels; });
        return LayeredPushCount() - before;
    }

    TempFolder options_;
    std::unique_ptr<TOSDImagesPro> meter_;
    std::vector<bool> pauses_;
    static inline std::unique_ptr<TGdiplusSession> gdiplus_;
    static inline std::unique_ptr<TempFolder> skinRoot_;
};

// A centred meter is not movable even with Movable set, and 0% transparency gives alpha 255. The
// second show is placed at the stored percentages, and 50% gives 128, as MeterAlpha computes.
TEST_F(MeterDisplayTest, ShowLoadsTheSkinOnceAndPushesTheSettings)
{
    ASSERT_TRUE(Show());
    EXPECT_EQ(pauses_, (std::vector<bool>{true, false})) << "the level timer is held off while the skin loads";
    EXPECT_TRUE(SkinImagesLoaded);
    ASSERT_TRUE(WaitShown());
    EXPECT_EQ(meter_->GetOsdStyle(), osAudioMeter);
    EXPECT_FALSE(meter_->GetMovable()) << "a centred meter cannot be dragged";
    EXPECT_EQ(meter_->GetTransparent(), 255);
    EXPECT_EQ(meter_->GetLocation(), olCenter);
    EXPECT_EQ(meter_->Width(), 120);

    InScreenCenter = false;
    PositionX = 25.0;
    PositionY = 75.0;
    MeterTransparent = 50;
    Movable = true;
    SnapToEdge = true;
    ASSERT_TRUE(Show());
    EXPECT_TRUE(meter_->GetMovable());
    EXPECT_TRUE(meter_->GetScreenSnap());
    EXPECT_EQ(meter_->GetTransparent(), 128);
    EXPECT_EQ(meter_->GetLocation(), olExact);
    EXPECT_EQ(meter_->GetExactLocation().FX, 25.0);
    EXPECT_EQ(meter_->GetExactLocation().FY, 75.0);
}

// The skin shown again, its description read anew, while another thread paints: no paint
// sees the skin options half reset or half read. The description's values come after many
// elements that mean nothing, so that reading it takes a while.
TEST_F(MeterDisplayTest, ShowingTheSkinAgainNeverLetsAPaintSeeItsOptionsHalfRead)
{
    // The padded skin reuses the fixture's images, but its description puts the meter values
    // behind 20000 empty elements.
    const std::wstring folder = skinRoot_->Path() + L"Padded\\";
    WriteSkin(folder);
    std::string padding;
    for (int i = 0; i < 20000; ++i) padding += "<Pad/>";
    WriteFileBytes(folder + L"Skin.xml",
                   "<Skin>" + padding +
                       "<PeakMeter><METERMAX>100</METERMAX><METERORIENTATION>Horizontal</METERORIENTATION>"
                       "<METERSTYLE>Stereo</METERSTYLE><METERLEFTPOSITION><X>10</X><Y>5</Y></METERLEFTPOSITION>"
                       "<METERRIGHTPOSITION><X>10</X><Y>25</Y></METERRIGHTPOSITION></PeakMeter></Skin>");
    CurrentSkinInfo->SetFullPath(folder);
    ASSERT_TRUE(Show());
    meter_->SetAudioMeteLeftPercent(50);
    meter_->SetAudioMeteRightPercent(50);
    std::atomic<bool> stop{false};
    std::atomic<int> pictures{0}, torn{0};
    // Composes pictures as fast as it can. A picture counts as torn unless the pixels at 30,10 and
    // 30,30, inside the left bar at 10,5 and the right bar at 10,25 while both levels are 50%, are
    // both the skin's red.
    std::thread painter([&] {
        while (!stop.load()) {
            const auto picture = meter_->ComposeAudioMeterPicture();
            Gdiplus::Color left, right;
            const bool bars = picture && picture->GetPixel(30, 10, &left) == Gdiplus::Ok &&
                              picture->GetPixel(30, 30, &right) == Gdiplus::Ok && left.GetValue() == SkinRed &&
                              right.GetValue() == SkinRed;
            if (!bars) ++torn;
            ++pictures;
        }
    });
    // Clearing SkinImagesLoaded before each show makes every one of the ten reload and reread the
    // skin while the painter runs.
    for (int i = 0; i < 10; ++i) {
        SkinImagesLoaded = false;
        Show();
    }
    stop = true;
    painter.join();
    // Without at least one composed picture, a torn count of zero would prove nothing.
    EXPECT_GT(pictures.load(), 0);
    EXPECT_EQ(torn.load(), 0) << "of " << pictures.load() << " pictures";
}

TEST_F(MeterDisplayTest, StayOnTopIsSetOnlyWhenItDiffers)
{
    ASSERT_TRUE(Show());
    const HWND window = meter_->WinHandle();
    // Reads the window's real extended style, not the object's flag, so the two can be compared.
    auto topmost = [&] { return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
    ASSERT_TRUE(topmost());

    // The window loses its topmost state behind the object's back; the setting agrees with
    // the object, so the setter is not called and the window is left as it is.
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    ASSERT_TRUE(Show());
    EXPECT_FALSE(topmost());

    // Turning the setting off and on again goes through the setter both times, and the second time
    // restores the real topmost style.
    StayOnTop = false;
    ASSERT_TRUE(Show());
    EXPECT_FALSE(meter_->GetStayOnTop());
    StayOnTop = true;
    ASSERT_TRUE(Show());
    EXPECT_TRUE(meter_->GetStayOnTop());
    EXPECT_TRUE(topmost());
}

TEST_F(MeterDisplayTest, WithoutASkinFolderNothingHappens)
{
    // Two cases: an empty path, and a folder that exists but holds no skin. Neither may pause the
    // timer, load images or show the window.
    for (const std::wstring& folder : {std::wstring(), options_.Path()}) {
        SCOPED_TRACE(testing::PrintToString(folder));
        CurrentSkinInfo->SetFullPath(folder);
        pauses_.clear();
        EXPECT_FALSE(Show());
        EXPECT_TRUE(pauses_.empty()) << "the level timer is not touched";
        EXPECT_FALSE(SkinImagesLoaded);
        EXPECT_FALSE(IsWindowVisible(meter_->WinHandle()));
    }
}

TEST_F(MeterDisplayTest, RepaintsOnlyWhenAWholePercentLevelChanges)
{
    ASSERT_TRUE(Show());
    ASSERT_TRUE(WaitShown());

    // 40 and 60 are whole percentages, so the first step pushes exactly one picture and later
    // steps are compared with these levels.
    EXPECT_EQ(Step(TChannelLevels{40, 60}), 1u);
    EXPECT_EQ(meter_->GetAudioMeteLeftPercent(), 40);
    EXPECT_EQ(meter_->GetAudioMeteRightPercent(), 60);
    EXPECT_EQ(Step(TChannelLevels{40, 60}), 0u) << "a constant level repaints nothing";
    EXPECT_EQ(Step(TChannelLevels{40, 61}), 1u) << "one side changing repaints once";
    EXPECT_EQ(meter_->GetAudioMeteRightPercent(), 61);
    // When no levels are available, the step keeps the last levels and pushes nothing.
    EXPECT_EQ(Step(std::nullopt), 0u) << "no meter, no repaint";
    EXPECT_EQ(meter_->GetAudioMeteLeftPercent(), 40) << "the last levels stay";

    const unsigned long long before = LayeredPushCount();
    // 25 steps with 40 ms waits in between make about a second, long enough for the meter's own
    // timer to tick; no push may come from either.
    for (int i = 0; i < 25; ++i) {
        Step(TChannelLevels{40, 61});
        WaitUntil([] { return false; }, 40ms);
    }
    EXPECT_EQ(LayeredPushCount() - before, 0u) << "a second of constant level pushes nothing, timer ticks included";
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(MeterDisplayTest, AFailingStepLogsOneLineAndTheNextRunsNormally)
{
    ASSERT_TRUE(Show());
    // The exception is caught inside ShowAudioMeterInfo, which then returns false; each failing
    // step writes its own log line.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(ShowAudioMeterInfo(*meter_, []() -> std::optional<TChannelLevels> {
            throw std::runtime_error("device gone mad");
        }));
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u) << "one line per failing step";
    EXPECT_NE(lines[0].find("Error ShowAudioMeterInfo: device gone mad"), std::string::npos);
    // After the failures a normal step still pushes once, so no state was left behind by the
    // exceptions.
    EXPECT_EQ(Step(TChannelLevels{7, 8}), 1u);
}

// Peaks scripted in the fake endpoint become bars of their exact length on the screen.
TEST_F(MeterDisplayTest, ScriptedPeaksBecomeBarsOfTheirLength)
{
    FakeEndpoint fake = FakeEndpoint::Open();
    fake.Reset();
    // The meter is taken from the default endpoint, which the fake provides, so the peaks set
    // below are the ones that get read.
    AudioMeterInfo.Store(GetDefaultAudioMeter());
    ASSERT_TRUE(Show());
    ASSERT_TRUE(WaitShown());

    // The expected lengths fit rounding to the nearest whole percentage, with halves going to
    // even: 0.125 gives 12.5, then 12, while 0.375 gives 37.5, then 38.
    const struct {
        std::vector<float> peaks;
        int left;
        int right;
    } cases[] = {
        {{0.125f, 0.375f}, 12, 38},
        {{0.995f, 0.994f}, 100, 99},
        {{0.5f}, 50, 50},  // one channel feeds both bars
        {{0.0f, 0.63f}, 0, 63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        ASSERT_TRUE(fake.SetPeaks(static_cast<UINT>(c.peaks.size()), c.peaks.data()));
        ShowAudioMeterInfo(*meter_);
        ASSERT_TRUE(WaitUntil([&] {
            // Bar lengths are measured from the bar's start at x + 10 on the two bar rows, and the
            // meter is repainted asynchronously, so the test waits for them.
            return BarLength(MeterLeft + 10, MeterTop + 10) == c.left && BarLength(MeterLeft + 10, MeterTop + 30) == c.right;
        }, 3s)) << "left " << BarLength(MeterLeft + 10, MeterTop + 10) << ", right " << BarLength(MeterLeft + 10, MeterTop + 30);
        // The pixel just past the bar's end must be the blue background, so the bar stops exactly
        // at its length.
        EXPECT_TRUE(IsBlue(ScreenPixel(MeterLeft + 10 + c.left, MeterTop + 10)));
    }

    // A device that stops answering: the step ends without a repaint or a log line.
    fake.SetSwitch(fesCallsFail, TRUE);
    const unsigned long long before = LayeredPushCount();
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(ShowAudioMeterInfo(*meter_));
    EXPECT_EQ(LayeredPushCount(), before);
    EXPECT_TRUE(LogLines().empty());
    // The fake is reset so that later tests do not inherit the failing switch.
    fake.Reset();
}

}  // namespace
