// The program keeps its meter above another program's topmost window, however
// that window got in front: created topmost and activated, or activated first
// and made topmost later without a change of focus. The other program is
// tools/topmost_window, a process of its own, as the user's programs are.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "base/GdiplusSession.h"
#include "support/SkinFixture.h"
#include "support/TestSupport.h"
#include "support/uIniFiles.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// The meter window is found by this class together with its title, so another window of the same
// class with a different title is not matched.
constexpr wchar_t MeterClass[] = L"BrimloOSDWindow8A959E34B66841F0A99539717BEA4817";
constexpr wchar_t OtherClass[] = L"BrimloTestTopmostWindow";
// The other program makes its window topmost when it gets this message; the test posts it so the
// window becomes topmost while it already has the focus.
constexpr UINT OtherMakeTopmost = WM_APP + 1;

HWND Form() { return FindTopLevelWindow(L"TFmMainKs", L"Brimlo"); }
HWND Meter() { return FindWindowW(MeterClass, L"Brimlo OSD Window"); }
// If the meter is not found, GetWindowRect fails, the rect stays zero and the width is 0, so
// callers waiting for 120 keep waiting.
int MeterWidth()
{
    RECT rect{};
    GetWindowRect(Meter(), &rect);
    return rect.right - rect.left;
}
bool IsTopmost(HWND window) { return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// True when a is above b in the z-order.
bool Above(HWND a, HWND b)
{
    // Walks top-level windows from the top of the z-order down; whichever of a or b turns up first
    // decides, and false comes back if neither is found.
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        if (window == a) return true;
        if (window == b) return false;
    }
    return false;
}

// One way the other window gets in front; each entry runs the test once.
struct WayInFront {
    const char* Name;
    const wchar_t* Mode;  // the other program's argument
    bool MadeTopmostLater;
};

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const WayInFront& way, std::ostream* out) { *out << way.Name; }

const WayInFront WaysInFront[] = {
    {"CreatedTopmostAndActivated", L"front", false},
    {"ActivatedThenMadeTopmostWithoutAFocusChange", L"later", true},
};

class KeepOnTopRunTest : public testing::TestWithParam<WayInFront> {
protected:
    // One GDI+ session spans every test of the suite.
    static void SetUpTestSuite() { gdiplus_ = std::make_unique<TGdiplusSession>(); }
    static void TearDownTestSuite() { gdiplus_.reset(); }

    // Each test gets its own folder with a copy of the program, a skin and a UTF-16LE config;
    // StayOnTop=1 makes the meter topmost and InScreenCenter=1 puts it at a known place.
    void SetUp() override
    {
        CopyFileW(ProgramPath().c_str(), (folder_ / L"BrimloPeakMeter.exe").c_str(), FALSE);
        CreateDirectoryW((folder_ / L"Meter Skins").c_str(), nullptr);
        CreateDirectoryW((folder_ / L"Languages").c_str(), nullptr);
        WriteSkin(folder_ / L"Meter Skins\\Fixture\\");
        WriteFileBytes(folder_ / L"Config.ini",
                       IniFiles::EncodeUtf16LeLines({L"[PeakMeter]", L"SkinName=Fixture", L"InScreenCenter=1",
                                                     L"MonitorIndex=0", L"MeterTransparent=0", L"StayOnTop=1"}));
    }
    void TearDown() override
    {
        // The other program closes first, then the meter program, but only if a zero-length wait
        // still reports STILL_ACTIVE.
        if (const HWND other = FindWindowW(OtherClass, nullptr)) PostMessageW(other, WM_CLOSE, 0, 0);
        if (other_) other_->Wait(10s);
        if (program_ && program_->Wait(0ms) == STILL_ACTIVE) {
            PostMessageW(Form(), WM_COMMAND, 1131, 0);
            program_->Wait(10s);
        }
    }

    TempFolder folder_;
    std::unique_ptr<ChildProcess> program_;
    std::unique_ptr<ChildProcess> other_;
    static inline std::unique_ptr<TGdiplusSession> gdiplus_;
};

TEST_P(KeepOnTopRunTest, TheMeterGoesAboveAnotherProgramsTopmostWindowWithoutTakingTheFocus)
{
    const WayInFront& way = GetParam();
    program_ = std::make_unique<ChildProcess>(Quote(folder_ / L"BrimloPeakMeter.exe"), folder_.Path());
    // A width of 120 means the meter has its skin size, not just a window.
    ASSERT_TRUE(WaitUntil([] { return Form() && Meter() && IsWindowVisible(Meter()) && MeterWidth() == 120 && IsWindowEnabled(Meter()); }, 20s))
        << "no meter on the screen";
    const HWND meter = Meter();
    // The meter is topmost before the other window appears, so the test is about order among
    // topmost windows.
    ASSERT_TRUE(IsTopmost(meter));

    // Over the meter (580, 492, 120 x 40), in front, with the focus.
    other_ = std::make_unique<ChildProcess>(Quote(std::wstring(BRIMLO_TOOLS_DIR) + L"topmost_window.exe") + L" " +
                                            way.Mode + L" 500 450 300 200");
    // The other window spans 500..800 by 450..650, which covers the meter's 580..700 by 492..532.
    HWND other = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            other = FindWindowW(OtherClass, nullptr);
            return other && IsWindowVisible(other) && GetForegroundWindow() == other;
        },
        10s))
        << "the other program's window is not in front";
    // In the later mode the window gets the focus as a normal window and becomes topmost
    // afterwards, with no activation for the meter to react to.
    if (way.MadeTopmostLater) {
        ASSERT_FALSE(IsTopmost(other));
        ASSERT_TRUE(PostMessageW(other, OtherMakeTopmost, 0, 0));
        ASSERT_TRUE(WaitUntil([&] { return IsTopmost(other); }, 5s));
    } else {
        ASSERT_TRUE(IsTopmost(other));
    }

    // Two seconds for the meter to end up above the other window in the z-order.
    EXPECT_TRUE(WaitUntil([&] { return Above(meter, other); }, 2s)) << "the meter stays below the other window";
    EXPECT_EQ(GetForegroundWindow(), other) << "the raise never takes the focus";
}

// Test names come from each entry's Name, so the two cases show up by name.
INSTANTIATE_TEST_SUITE_P(WaysInFront, KeepOnTopRunTest, testing::ValuesIn(WaysInFront),
                         [](const testing::TestParamInfo<WayInFront>& info) { return std::string(info.param.Name); });

}  // namespace
