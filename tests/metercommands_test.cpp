// The command numbers the main form acts on, and the meter's context menu:
// opened with a right click on the meter window, tracked on the meter thread,
// its choice sent to the command window while the meter thread waits.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/MeterCommands.h"
#include "app/MeterPopup.h"
#include "meter/uOSDImagesPro.h"
#include "support/SkinFixture.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;

namespace {

using testing_support::SendKey;
using testing_support::SendMouse;
using testing_support::TempFolder;

// The table shows that bits 16 to 31 of the command number still count, since 1225 + 65536 gives
// None, while anything above bit 31 is dropped, since (1 << 32) | 1225 still gives ShowSettings; a
// negative number and zero give None.
TEST(MeterCommandTest, ActionsByCommandNumber)
{
    // Each case pairs a raw WPARAM with the action expected from it, so that one loop checks the
    // whole mapping.
    const struct {
        WPARAM wParam;
        TMeterAction action;
    } cases[] = {
        {1131, TMeterAction::Close},
        {1230, TMeterAction::Close},
        {1225, TMeterAction::ShowSettings},
        {1226, TMeterAction::ToggleMovable},
        {1227, TMeterAction::ToggleStayOnTop},
        {1228, TMeterAction::ToggleSnapToEdges},
        {1132, TMeterAction::Reload},
        {1125, TMeterAction::None},  // a second start: default handling only
        {1229, TMeterAction::None},  // the separator
        {1225 + 65536, TMeterAction::None},
        {static_cast<WPARAM>(-1131), TMeterAction::None},
        {0, TMeterAction::None},
        {(static_cast<WPARAM>(1) << 32) | 1225, TMeterAction::ShowSettings},  // only the low 32 bits count
    };
    // SCOPED_TRACE prints the failing wParam, so a mismatch names its case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wParam);
        EXPECT_EQ(MeterActionForCommand(c.wParam), c.action);
    }
    // CommandNumber reads the low bits as signed: a WPARAM made from -5 gives back -5, not a large
    // unsigned number.
    EXPECT_EQ(CommandNumber(static_cast<WPARAM>(static_cast<INT_PTR>(-5))), -5);
}

// Plays the main form: a window on the test thread that records the commands it gets.
class CommandWindow {
public:
    // Registers the class and creates a small hidden window owned by the test thread. A later
    // instance finds the class already registered; RegisterClassW's result is ignored, and
    // CreateWindowExW still uses the existing class.
    CommandWindow()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"MeterCommandsTestTarget";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
        // The object pointer is stored only after creation, so messages that arrive during
        // CreateWindowExW see a null self in Proc and get default handling.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~CommandWindow() { DestroyWindow(window_); }
    HWND Handle() const { return window_; }

    // One WM_COMMAND as it arrived: its wParam and whether another thread sent it.
    struct Received {
        WPARAM wParam;
        bool sent;  // sent by another thread, which waited for the answer
    };
    // Filled on the test thread, because Windows hands a message sent from another thread to the
    // thread that owns the window, and only while that thread takes messages.
    std::vector<Received> commands;
    // Runs inside the window procedure after the command is recorded, so a sending thread is still
    // blocked while it runs.
    std::function<void(WPARAM)> onCommand;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<CommandWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_COMMAND) {
            // InSendMessage is nonzero only when the message was sent from another thread, so a
            // posted or same-thread command records false.
            self->commands.push_back({wParam, InSendMessage() != FALSE});
            if (self->onCommand) self->onCommand(wParam);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    HWND window_ = nullptr;
};

// Lets the test thread's windows take their messages while waiting.
bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3s)
{
    return testing_support::WaitUntil(done, timeout);
}

class MeterPopupTest : public testing::Test {
protected:
    // One GDI+ session and one skin folder serve the whole suite; TearDownTestSuite frees them in
    // the reverse order.
    static void SetUpTestSuite()
    {
        gdiplus_ = std::make_unique<TGdiplusSession>();
        skinRoot_ = std::make_unique<TempFolder>();
        testing_support::WriteSkin(skinRoot_->Path());
    }
    static void TearDownTestSuite()
    {
        skinRoot_.reset();
        gdiplus_.reset();
    }

    void SetUp() override
    {
        menu_.reset(CreatePopupMenu());
        // captions[id - 1] assumes piShowSettings is 1 and that the ids up to piClose match the
        // six entries in order; the null entry becomes a separator that still uses its id.
        const wchar_t* captions[] = {L"Brimlo Peak Meter", L"Movable", L"Stay on top", L"Snap to edges", nullptr,
                                     L"Close"};
        for (UINT id = piShowSettings; id <= piClose; ++id) {
            const wchar_t* caption = captions[id - 1];
            AppendMenuW(menu_.get(), caption ? MF_STRING : MF_SEPARATOR, id, caption);
        }
        meter_ = std::make_unique<TOSDImagesPro>();
        // Runs on the meter thread. handled goes in as true and TrackMeterPopupMenu may change it.
        // popups_ is raised last, so once a waiter sees it above zero, tracked_ and handledAfter_
        // are already stored; all three are atomic because the test thread reads them.
        meter_->OnContextPopup = [this](TOSDImagesPro& sender, POINT, bool& handled) {
            handled = true;
            tracked_ = TrackMeterPopupMenu(sender.WinHandle(), menu_.get(), target_.Handle(), handled);
            handledAfter_ = handled;
            ++popups_;
        };
        // The meter thread starts before the skin is loaded and the window is shown.
        meter_->StartThread();
        meter_->LoadAudioMeterImages(skinRoot_->Path());
        meter_->SetOsdStyle(osAudioMeter);
        meter_->SetMonitor(0);
        meter_->SetLocation(olCenter);
        meter_->ShowAudioMeter();
        // The meter window is created on its own thread, so the test waits for it to become
        // visible instead of checking once.
        ASSERT_TRUE(Pump([&] { return IsWindowVisible(meter_->WinHandle()); }));
    }
    void TearDown() override { meter_.reset(); }

    // Right click on the meter (centred on the 1280 x 1024 test display), then the keys.
    void ChooseWithKeys(const std::vector<WORD>& keys)
    {
        // The pointer moves first, so the right press lands on the meter at the centre of the
        // display.
        SendMouse(MOUSEEVENTF_MOVE, 640, 512);
        SendMouse(MOUSEEVENTF_RIGHTDOWN, 640, 512);
        SendMouse(MOUSEEVENTF_RIGHTUP, 640, 512);
        // "#32768" is the system class of popup menus. Pumping here matters: the choice is sent to
        // target_, which the test thread owns, so the meter thread would block in the send unless
        // this thread takes messages.
        ASSERT_TRUE(Pump([&] { return FindWindowW(L"#32768", nullptr) != nullptr; })) << "no menu shown";
        for (WORD key : keys) SendKey(key);
        // popups_ rises only after TrackMeterPopupMenu returns, that is, after the send has been
        // answered.
        ASSERT_TRUE(Pump([&] { return popups_ > 0; })) << "the menu did not close";
    }

    // target_ comes before meter_, so its window exists before the meter thread can send to it and
    // is destroyed after the meter.
    CommandWindow target_;
    MenuHandle menu_;
    std::unique_ptr<TOSDImagesPro> meter_;
    std::atomic<int> popups_{0};
    std::atomic<UINT> tracked_{0};
    std::atomic<bool> handledAfter_{true};
    static inline std::unique_ptr<TGdiplusSession> gdiplus_;
    static inline std::unique_ptr<TempFolder> skinRoot_;
};

// One Down highlights the first item and Return picks it, so tracked_ is piShowSettings and the
// window receives cmdShowSettings.
TEST_F(MeterPopupTest, ChosenItemIsSentAsItsCommandNumber)
{
    ChooseWithKeys({VK_DOWN, VK_RETURN});
    EXPECT_EQ(tracked_, piShowSettings);
    ASSERT_EQ(target_.commands.size(), 1u);
    EXPECT_EQ(target_.commands[0].wParam, static_cast<WPARAM>(cmdShowSettings));
    EXPECT_TRUE(target_.commands[0].sent) << "sent, not posted: the meter thread waits for the action";
    EXPECT_FALSE(handledAfter_) << "the window passes the message on";
}

// Five Downs pass the first four items and the separator, so Return picks Close.
TEST_F(MeterPopupTest, LastItemSkipsTheSeparatorAndGivesTheQuitCommand)
{
    ChooseWithKeys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    ASSERT_EQ(target_.commands.size(), 1u);
    EXPECT_EQ(target_.commands[0].wParam, static_cast<WPARAM>(cmdCloseFromMenu));
}

TEST_F(MeterPopupTest, DismissedMenuSendsNothing)
{
    ChooseWithKeys({VK_ESCAPE});
    // The extra 200 ms pump gives a late command time to arrive before the test checks that none
    // came.
    Pump([] { return false; }, 200ms);
    EXPECT_EQ(tracked_, 0u);
    EXPECT_TRUE(target_.commands.empty());
}

// The stay-on-top action re-orders the meter window from the main thread while the meter
// thread waits in the send: it must complete, not deadlock.
TEST_F(MeterPopupTest, ActionThatActsOnTheMeterWindowCompletes)
{
    bool toggled = false;
    // This runs on the test thread while the meter thread waits inside the send, and it reorders a
    // window that the meter thread owns.
    target_.onCommand = [&](WPARAM) {
        meter_->SetStayOnTop(!meter_->GetStayOnTop());
        toggled = true;
    };
    // Three Downs highlight Stay on top.
    ChooseWithKeys({VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    ASSERT_EQ(target_.commands.size(), 1u);
    EXPECT_EQ(target_.commands[0].wParam, static_cast<WPARAM>(cmdToggleStayOnTop));
    EXPECT_TRUE(toggled);
    EXPECT_FALSE(meter_->GetStayOnTop());
    // The window's extended style is checked as well as the object's flag, so the reorder itself
    // must have happened.
    EXPECT_EQ(GetWindowLongPtrW(meter_->WinHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

}  // namespace
