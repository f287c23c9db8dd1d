// The main form at work inside the test process: what its creation builds, the 40 ms level
// timer counted in pushes to the meter window, the keep-on-top question, and closing the
// settings window without quitting.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>

#include "app/AudioEndpoint.h"
#include "app/FmMainKs.h"
#include "app/MeterSettings.h"
#include "meter/uOSDImagesPro.h"
#include "support/MainFormEnvironment.h"
#include "support/TestSupport.h"
#include "support/uCustomInfo.h"

#include "../tools/fake_endpoint/FakeEndpointControl.h"

using namespace std::chrono_literals;

namespace {

// Registers the shared main-form environment with gtest, which takes ownership of it; the pointer
// is kept only so the call runs during static initialisation.
const auto* const FormEnvironment = testing::AddGlobalTestEnvironment(new testing_support::MainFormEnvironment);

// Lets the test thread's windows take their messages while waiting.
bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3s)
{
    // Passing a predicate that never turns true, as PushesDuring and the push test do, turns this
    // into a fixed-length wait that still delivers the thread's window messages.
    return testing_support::WaitUntil(done, timeout);
}

class MainFormRunTest : public testing::Test {
protected:
    // One fake endpoint serves the whole suite through the static fake_; each test resets it
    // rather than opening it again.
    static void SetUpTestSuite() { fake_ = std::make_unique<FakeEndpoint>(FakeEndpoint::Open()); }
    static void TearDownTestSuite() { fake_.reset(); }

    // The endpoint is reset and ExitRequested cleared before the form is built, so the new form's
    // level timer starts from clean state; the form is then ready only once its skin list holds
    // exactly one entry.
    void SetUp() override
    {
        fake_->Reset();
        ExitRequested = false;
        form_ = std::make_unique<TFmMainKs>();
        ASSERT_TRUE(Pump([&] { return form_->LBMeterSkins.Items().Count() == 1; })) << "the skin list follows the start";
    }
    void TearDown() override
    {
        // Tears down in reverse of SetUp: the form first, then the shared meter info and the fake
        // endpoint.
        form_.reset();
        AudioMeterInfo.Clear();
        fake_->Reset();
    }

    void SetPeaks(float left, float right)
    {
        const float peaks[] = {left, right};
        // Left then right, as a count and an array of that many peaks; ASSERT here leaves only
        // this helper, so the calling test carries on after a failed write.
        ASSERT_TRUE(fake_->SetPeaks(2, peaks));
    }
    // Pushes to the meter window while the form's timer runs for the given time.
    unsigned long long PushesDuring(DWORD milliseconds)
    {
        // Counts as a difference of the process-wide LayeredPushCount, so earlier pushes don't
        // matter; 1000 ms at the 40 ms interval spans about 25 ticks.
        const unsigned long long before = LayeredPushCount();
        Pump([] { return false; }, std::chrono::milliseconds(milliseconds));
        return LayeredPushCount() - before;
    }

    std::unique_ptr<TFmMainKs> form_;
    static inline std::unique_ptr<FakeEndpoint> fake_;
};

TEST_F(MainFormRunTest, CreationShowsTheMeterAndStartsTheLevelTimer)
{
    ASSERT_TRUE(AudioMeterOSD);
    const HWND meter = AudioMeterOSD->WinHandle();
    ASSERT_TRUE(meter) << "the meter window exists once the form is created";
    EXPECT_TRUE(IsWindowVisible(meter));
    EXPECT_EQ(AudioMeterOSD->Width(), 120);
    EXPECT_EQ(CurrentSkinInfo->Name(), testing_support::MainFormEnvironment::SkinName) << "the first skin became current";
    EXPECT_EQ(CurrentSkinInfo->FullPath(), testing_support::MainFormEnvironment::SkinFolder());
    EXPECT_EQ(form_->LBMeterSkins.Items().Count(), 1);
    EXPECT_EQ(form_->LBMeterSkins.ItemIndex(), 0);
    EXPECT_TRUE(form_->TimerAudioMeter.Enabled());
    EXPECT_FALSE(form_->TimerStayOnTop.Enabled());
    EXPECT_TRUE(form_->actnStayOnTop.Checked()) << "the toggles follow the stored settings";
    EXPECT_TRUE(form_->actnSnapToEdges.Checked());
    EXPECT_TRUE(form_->actnMovable.Checked());
    EXPECT_EQ(form_->CBScreenList.Items().Get(0), L"\\\\.\\DISPLAY1");
    EXPECT_EQ(form_->LBottomVersion.Caption().rfind(L"version ", 0), 0u);
    EXPECT_FALSE(form_->Visible());

    // Peaks map to whole percentages: 0.3 shows as 30 and 0.6 as 60.
    SetPeaks(0.3f, 0.6f);
    EXPECT_TRUE(Pump([] {
        return AudioMeterOSD->GetAudioMeteLeftPercent() == 30 && AudioMeterOSD->GetAudioMeteRightPercent() == 60;
    })) << "the timer feeds the meter";
}

TEST_F(MainFormRunTest, ConstantLevelsPushNothingMovingLevelsPushEachChange)
{
    SetPeaks(0.42f, 0.58f);
    ASSERT_TRUE(Pump([] { return AudioMeterOSD->GetAudioMeteLeftPercent() == 42; }));
    EXPECT_EQ(PushesDuring(1000), 0u) << "a second of constant levels";

    // i / 20 steps the left peak from 0.05 to 0.5, seen as 5, 10 … 50 percent; each level is
    // awaited before the next, so every change reaches the meter.
    for (int i = 1; i <= 10; ++i) {
        SetPeaks(i / 20.0f, 0.5f);
        ASSERT_TRUE(Pump([i] { return AudioMeterOSD->GetAudioMeteLeftPercent() == i * 5; }));
    }
    // Taken before the write, so the single push must carry both channels changing together (left
    // 50 to 90, right 50 to 10).
    const unsigned long long before = LayeredPushCount();
    SetPeaks(0.9f, 0.1f);
    ASSERT_TRUE(Pump([] { return AudioMeterOSD->GetAudioMeteRightPercent() == 10; }));
    // The extra 200 ms, five ticks, shows no further push follows once the levels stop moving.
    Pump([] { return false; }, 200ms);
    EXPECT_EQ(LayeredPushCount() - before, 1u) << "one change, one push";
}

TEST_F(MainFormRunTest, KeepOnTopQuestionIsAnsweredNoWhileOurWindowsAreInFront)
{
    bool allow = false;
    form_->Show();
    ASSERT_TRUE(Pump([&] { return GetForegroundWindow() == form_->Handle(); }));
    // The handler writes its answer into the bool it is given.
    form_->KeepTopmostHandler(allow);
    EXPECT_FALSE(allow) << "the settings window is in front";

    // A topmost popup made here takes the foreground; with it in front the answer is StayOnTop,
    // checked as true and then false.
    const HWND other = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                       nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    ASSERT_TRUE(Pump([&] { return GetForegroundWindow() == other; }));
    StayOnTop = true;
    form_->KeepTopmostHandler(allow);
    EXPECT_TRUE(allow);
    StayOnTop = false;
    allow = false;
    form_->KeepTopmostHandler(allow);
    EXPECT_FALSE(allow) << "the answer is the setting";
    DestroyWindow(other);
}

TEST_F(MainFormRunTest, ClosingTheSettingsWindowOnlyHidesIt)
{
    form_->Show();
    ASSERT_TRUE(form_->Visible());
    // Posted rather than sent, so it arrives through the queue that Pump drains.
    PostMessageW(form_->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(Pump([&] { return !form_->Visible(); }));
    // Closing only hides: the application is not terminated, and the meter window and level timer
    // keep running.
    EXPECT_FALSE(Application().Terminated());
    EXPECT_TRUE(IsWindowVisible(AudioMeterOSD->WinHandle())) << "the meter stays";
    EXPECT_TRUE(form_->TimerAudioMeter.Enabled());
}

}  // namespace
