// The real meter window on the X display: its class and styles, pixels on the
// screen after a paint, dragging, snapping, events, the display cycle's timer
// and the keep-on-top worker.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "meter/uOSDImagesPro.h"
#include "meter/KeepTopmostThread.h"
#include "meter/SkinReader.h"
#include "support/TestSupport.h"

namespace {

constexpr Gdiplus::ARGB Blue = 0xFF0000FF;
constexpr Gdiplus::ARGB Red = 0xFFFF0000;
const CLSID PngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Lets the test thread's own windows run while waiting for the meter thread.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = 2000)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (done()) return true;
        if (GetTickCount64() > end) return false;
        Sleep(10);
    }
}

COLORREF ScreenPixel(int x, int y)
{
    const HDC screen = GetDC(nullptr);
    const COLORREF pixel = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return pixel;
}

RECT WindowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// Shown and given its picture's size. A paint of the window's first fade ticks
// may still run on the meter thread when the show returns; it then paints the picture.
bool WaitShown(HWND window)
{
    return WaitUntil([&] { return IsWindowVisible(window) && WindowRect(window).right - WindowRect(window).left == 120; });
}

// A skin of a 120 x 40 blue background and a 100 x 10 red level picture,
// shown at (10, 5) in the background.
class MeterWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        session_ = std::make_unique<TGdiplusSession>();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        skin_ = std::filesystem::path(temp) / (L"meter-window-skin-" + std::to_wstring(GetCurrentProcessId()));
        std::filesystem::create_directories(skin_);
        SavePng(*MakePicture(120, 40, Blue), L"back.png");
        SavePng(*MakePicture(100, 10, Red), L"meter_all.png");
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        std::filesystem::remove_all(skin_, ignored);
        session_.reset();
    }

    static void SavePng(TPicture& picture, const wchar_t* name)
    {
        const std::wstring path = (skin_ / name).wstring();
        ASSERT_EQ(picture.Bits->Save(path.c_str(), &PngEncoder, nullptr), Gdiplus::Ok);
    }

    void SetUp() override { meter_ = std::make_unique<TOSDImagesPro>(); }

    // What the main form does to show the meter: centred on the first monitor,
    // 1280 x 1024 under the test display, so at (580, 492).
    void Show(int transparent = 255)
    {
        LoadSkin();
        ShowLoaded(transparent);
    }
    void LoadSkin() { meter_->LoadAudioMeterImages(skin_.wstring() + L"\\"); }
    void ShowLoaded(int transparent, bool onMeterThread = false)
    {
        meter_->OsdOptions().PeakMeter.Max = 100;
        meter_->OsdOptions().PeakMeter.Orientation = ooHorizontal;
        meter_->OsdOptions().PeakMeter.LeftPos = TPoint{10, 5};
        meter_->SetOsdStyle(osAudioMeter);
        meter_->SetMonitor(0);
        meter_->SetLocation(olCenter);
        meter_->SetScreenSnap(false);
        meter_->SetTransparent(transparent);
        meter_->SetAudioMeteLeftPercent(50);
        if (onMeterThread)
            meter_->ShowAudioMeterOnMeterThread();
        else
            meter_->ShowAudioMeter();
    }

    std::unique_ptr<TOSDImagesPro> meter_;
    static inline std::unique_ptr<TGdiplusSession> session_;
    static inline std::filesystem::path skin_;
};

constexpr int MeterLeft = 580;
constexpr int MeterTop = 492;

TEST_F(MeterWindowTest, WindowHasItsClassCaptionAndStylesAndGoesWithTheObject)
{
    meter_->StartThread();
    const HWND window = meter_->WinHandle();
    ASSERT_TRUE(window);
    EXPECT_EQ(FindWindowW(L"BrimloOSDWindow8A959E34B66841F0A99539717BEA4817", L"Brimlo OSD Window"), window);
    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_EQ(exStyle & (WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST), WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & (WS_POPUP | WS_CAPTION | WS_VISIBLE), WS_POPUP);
    EXPECT_EQ(GetClassLongPtrW(window, GCL_STYLE), static_cast<ULONG_PTR>(CS_VREDRAW | CS_HREDRAW));
    EXPECT_FALSE(IsWindowVisible(window));

    meter_.reset();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(FindWindowW(L"BrimloOSDWindow8A959E34B66841F0A99539717BEA4817", nullptr));
}

TEST_F(MeterWindowTest, ASecondMeterInTheProcessReportsTheTakenClass)
{
    meter_->StartThread();
    TOSDImagesPro second;
    std::wstring error;
    second.OnOsdError = [&](TOSDImagesPro&, const std::wstring& text) { error = text; };
    second.StartThread();
    EXPECT_FALSE(second.WinHandle());
    EXPECT_EQ(error.rfind(L"Can't register OSD window ", 0), 0u) << std::string(error.begin(), error.end());
    EXPECT_GT(error.size(), std::wstring(L"Can't register OSD window ").size());
    EXPECT_TRUE(IsWindow(meter_->WinHandle()));
}

TEST_F(MeterWindowTest, DestroyedWithoutStartOrRightAfterStopThreadEnds)
{
    meter_.reset();  // never started: the destructor starts the thread and lets it end
    meter_ = std::make_unique<TOSDImagesPro>();
    meter_->StartThread();
    const HWND window = meter_->WinHandle();
    meter_->StopThread();
    meter_.reset();
    EXPECT_FALSE(IsWindow(window));
}

// Shown with nothing fading, the meter runs no timer: a stop request must end it all the same.
TEST_F(MeterWindowTest, AShownMeterWithNothingToDoEndsOnAStopRequest)
{
    std::atomic<int> hides{0};
    meter_->OnAfterOsdHide = [&](TOSDImagesPro&, TOSDType, TOSDStyle) { ++hides; };
    meter_->StartThread();
    ASSERT_TRUE(WaitUntil([&] { return hides.load() == 1; }));  // the first cycle is over
    Show();
    ASSERT_TRUE(WaitShown(meter_->WinHandle()));
    const HWND window = meter_->WinHandle();
    meter_->StopThread();
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(window); }));
}

TEST_F(MeterWindowTest, PaintShowsTheComposedPictureAtTheConstantAlpha)
{
    meter_->StartThread();
    Show();
    const HWND window = meter_->WinHandle();
    ASSERT_TRUE(WaitShown(window));
    const RECT rect = WindowRect(window);
    EXPECT_EQ(rect.left, MeterLeft);
    EXPECT_EQ(rect.top, MeterTop);
    EXPECT_EQ(rect.right - rect.left, 120);
    EXPECT_EQ(rect.bottom - rect.top, 40);
    EXPECT_TRUE(WaitUntil([] { return ScreenPixel(MeterLeft + 30, MeterTop + 10) == RGB(255, 0, 0); }));
    EXPECT_EQ(ScreenPixel(MeterLeft + 80, MeterTop + 10), RGB(0, 0, 255));

    meter_->SetAudioMeteLeftPercent(100);
    meter_->Repaint();
    EXPECT_TRUE(WaitUntil([] { return ScreenPixel(MeterLeft + 80, MeterTop + 10) == RGB(255, 0, 0); }));

    // Without a compositor the window shows premultiplied over black.
    meter_->SetTransparent(128);
    meter_->Repaint();
    EXPECT_TRUE(WaitUntil([] {
        const COLORREF pixel = ScreenPixel(MeterLeft + 115, MeterTop + 10);
        return GetRValue(pixel) == 0 && GetBValue(pixel) >= 126 && GetBValue(pixel) <= 130;
    })) << std::hex << ScreenPixel(MeterLeft + 115, MeterTop + 10);
}

// One thread is inside a paint of a large skin (it has read its level) when the
// other makes the final request: that request is not run beside the paint, and
// its level still reaches the screen.
TEST_F(MeterWindowTest, LevelsFromTwoPaintingThreadsEndOnTheLastLevel)
{
    const std::filesystem::path large = skin_ / L"large";
    std::filesystem::create_directories(large);
    ASSERT_EQ(MakePicture(1200, 900, Blue)->Bits->Save((large / L"back.png").c_str(), &PngEncoder, nullptr), Gdiplus::Ok);
    ASSERT_EQ(MakePicture(1000, 100, Red)->Bits->Save((large / L"meter_all.png").c_str(), &PngEncoder, nullptr),
              Gdiplus::Ok);
    meter_->StartThread();
    meter_->LoadAudioMeterImages(large.wstring() + L"\\");
    ShowLoaded(255);
    meter_->OsdOptions().PeakMeter.LeftPos = TPoint{100, 400};
    const HWND window = meter_->WinHandle();
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(window) && WindowRect(window).right - WindowRect(window).left == 1200; }));
    const RECT at = WindowRect(window);
    auto full = [&] { return ScreenPixel(at.left + 1000, at.top + 450) == RGB(255, 0, 0); };

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        meter_->SetAudioMeteLeftPercent(10);
        meter_->Repaint();
        ASSERT_TRUE(WaitUntil([&] { return !full(); }));
        std::atomic<bool> painting{false};
        std::thread other([&] {
            meter_->SetAudioMeteLeftPercent(10);
            painting = true;
            meter_->Repaint();
        });
        while (!painting.load()) std::this_thread::yield();
        Sleep(2);  // the other thread is inside its paint by now, its level read
        meter_->SetAudioMeteLeftPercent(100);
        meter_->Repaint();
        other.join();
        EXPECT_TRUE(WaitUntil(full));
    }
}

// The main thread reads one skin description after another while the meter
// thread paints: every composed picture shows the level where one of the two
// descriptions puts it, never with options half reset or half read.
TEST_F(MeterWindowTest, PaintsNeverSeeSkinOptionsHalfRead)
{
    const std::wstring folder = skin_.wstring() + L"\\";
    auto describe = [&](const wchar_t* name, int top) {
        const std::string text = "<Skin><PeakMeter><METERMAX>100</METERMAX><METERORIENTATION>Horizontal"
                                 "</METERORIENTATION><METERLEFTPOSITION><X>10</X><Y>" + std::to_string(top) +
                                 "</Y></METERLEFTPOSITION></PeakMeter></Skin>";
        std::ofstream(std::filesystem::path(folder + name), std::ios::binary) << text;
        return folder + name;
    };
    const std::wstring descriptions[] = {describe(L"upper.xml", 5), describe(L"lower.xml", 25)};
    LoadSkin();
    bool loaded = false;
    ASSERT_TRUE(meter_->LoadOsdOptions(descriptions[0], loaded, SkinReadMeter));
    meter_->SetAudioMeteLeftPercent(50);
    meter_->SetPeakMeterOrientation(ooHorizontal);

    std::atomic<bool> stop{false};
    std::atomic<int> pictures{0}, torn{0};
    std::thread painter([&] {
        while (!stop.load()) {
            const auto picture = meter_->ComposeAudioMeterPicture();
            Gdiplus::Color upper, lower;
            picture->GetPixel(30, 10, &upper);
            picture->GetPixel(30, 30, &lower);
            if ((upper.GetValue() == Red) == (lower.GetValue() == Red)) ++torn;
            ++pictures;
        }
    });
    for (int i = 0; i < 300; ++i) {
        loaded = false;
        ASSERT_TRUE(meter_->LoadOsdOptions(descriptions[i % 2], loaded, SkinReadMeter));
    }
    stop = true;
    painter.join();
    EXPECT_GT(pictures.load(), 0);
    EXPECT_EQ(torn.load(), 0) << "of " << pictures.load() << " pictures";
}

TEST_F(MeterWindowTest, AFailedSkinReadKeepsTheOptionsInPlace)
{
    bool loaded = false;
    const std::wstring broken = skin_.wstring() + L"\\broken.xml";
    std::ofstream(std::filesystem::path(broken), std::ios::binary) << "<Skin><PeakMeter>";
    meter_->OsdOptions().PeakMeter.Max = 42;
    EXPECT_FALSE(meter_->LoadOsdOptions(broken, loaded, SkinReadMeter));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(meter_->OsdOptions().PeakMeter.Max, 42);
}

TEST_F(MeterWindowTest, ShownMeterIsNotMovedAgainUnlessAsked)
{
    meter_->StartThread();
    Show();
    const HWND window = meter_->WinHandle();
    SetWindowPos(window, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    meter_->ShowAudioMeter();
    EXPECT_EQ(WindowRect(window).left, 100);
    meter_->FUpdateWindowPosition = true;
    meter_->ShowAudioMeter();
    EXPECT_EQ(WindowRect(window).left, MeterLeft);
    EXPECT_FALSE(meter_->FUpdateWindowPosition.load());
}

TEST_F(MeterWindowTest, MovesReportOnlyWhileMovableAndVisibleAndSnapPullsToEdges)
{
    std::atomic<int> moves{0};
    std::atomic<int> lastX{0}, lastY{0};
    meter_->OnMove = [&](int x, int y) {
        ++moves;
        lastX = x;
        lastY = y;
    };
    meter_->StartThread();
    meter_->LoadAudioMeterImages(skin_.wstring() + L"\\");
    const HWND window = meter_->WinHandle();
    auto moveTo = [&](int x, int y) { SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); };

    meter_->SetScreenSnap(false);
    meter_->SetMovable(true);
    moveTo(300, 300);  // hidden
    Show();
    meter_->SetMovable(false);
    moveTo(310, 300);
    EXPECT_EQ(moves.load(), 0);

    meter_->SetMovable(true);
    moveTo(-50, -20);
    ASSERT_TRUE(WaitUntil([&] { return moves.load() == 1; }));
    EXPECT_EQ(lastX.load(), -50);
    EXPECT_EQ(lastY.load(), -20);

    meter_->SetScreenSnap(true);
    moveTo(9, 300);
    EXPECT_EQ(WindowRect(window).left, 0);
    moveTo(10, 300);
    EXPECT_EQ(WindowRect(window).left, 10);
    moveTo(1280 - 120 - 5, 1024 - 40 - 9);
    EXPECT_EQ(WindowRect(window).right, 1280);
    EXPECT_EQ(WindowRect(window).bottom, 1024);
}

using testing_support::SendMouse;

TEST_F(MeterWindowTest, DraggingAMovableMeterMovesItAndReportsTheMove)
{
    std::atomic<int> downs{0}, downX{-1}, downY{-1}, moveX{0}, moveY{0};
    std::atomic<int> button{-1};
    meter_->OnMouseDown = [&](TOSDImagesPro&, TMouseButton b, TShiftState, int x, int y) {
        button = b;
        downX = x;
        downY = y;
        ++downs;
    };
    meter_->OnMove = [&](int x, int y) {
        moveX = x;
        moveY = y;
    };
    meter_->StartThread();
    meter_->SetMovable(true);
    Show();
    const HWND window = meter_->WinHandle();
    ASSERT_TRUE(WaitShown(window));

    SendMouse(MOUSEEVENTF_MOVE, MeterLeft + 20, MeterTop + 8);
    SendMouse(MOUSEEVENTF_LEFTDOWN, MeterLeft + 20, MeterTop + 8);
    EXPECT_TRUE(testing_support::DragInSteps(window, POINT{MeterLeft + 20, MeterTop + 8}, POINT{MeterLeft, MeterTop}, POINT{10, 6}, 1, 5))
        << "the window follows each move: " << WindowRect(window).left << "," << WindowRect(window).top;
    SendMouse(MOUSEEVENTF_LEFTUP, MeterLeft + 70, MeterTop + 38);

    EXPECT_TRUE(WaitUntil([&] { return WindowRect(window).left == MeterLeft + 50 && WindowRect(window).top == MeterTop + 30; }))
        << WindowRect(window).left << "," << WindowRect(window).top;
    EXPECT_EQ(downs.load(), 1);
    EXPECT_EQ(button.load(), mbLeft);
    EXPECT_EQ(downX.load(), 20);
    EXPECT_EQ(downY.load(), 8);
    EXPECT_TRUE(WaitUntil([&] { return moveX.load() == MeterLeft + 50 && moveY.load() == MeterTop + 30; }));
}

TEST_F(MeterWindowTest, ContextMenuFromTheKeyboardAndAHandledAnswer)
{
    std::atomic<int> x{0}, y{0};
    std::atomic<bool> handle{false};
    meter_->OnContextPopup = [&](TOSDImagesPro&, POINT at, bool& handled) {
        x = at.x;
        y = at.y;
        handled = handle.load();
    };
    meter_->StartThread();
    const HWND window = meter_->WinHandle();
    EXPECT_EQ(SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), -1), 0);
    EXPECT_EQ(x.load(), 65535);
    EXPECT_EQ(y.load(), 65535);
    handle = true;
    EXPECT_EQ(SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(30, 40)), 1);
    EXPECT_EQ(x.load(), 30);
    EXPECT_EQ(y.load(), 40);
}

TEST_F(MeterWindowTest, RightPressHidesANotificationInsteadOfReportingIt)
{
    std::atomic<int> downs{0}, button{-1};
    meter_->OnMouseDown = [&](TOSDImagesPro&, TMouseButton b, TShiftState, int, int) {
        button = b;
        ++downs;
    };
    meter_->StartThread();
    Show();
    const HWND window = meter_->WinHandle();
    SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(downs.load(), 1);
    EXPECT_EQ(button.load(), mbRight);
    EXPECT_TRUE(IsWindowVisible(window));

    meter_->SetOsdType(otNotification);
    SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(downs.load(), 1);
    EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(MeterWindowTest, AFailingHandlerEndsTheMeterThreadCleanly)
{
    meter_->OnContextPopup = [](TOSDImagesPro&, POINT, bool&) { throw std::runtime_error("handler broke"); };
    meter_->StartThread();
    const HWND window = meter_->WinHandle();
    EXPECT_EQ(SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), -1), 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(window); }));
    EXPECT_FALSE(meter_->WinHandle());
    meter_->Repaint();  // the object stays usable; there is just no window
}

// A meter thread handler that sends to a window of the thread destroying the
// meter must not leave both threads waiting for each other.
TEST_F(MeterWindowTest, DestructionServesWhatTheMeterThreadSendsMeanwhile)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"MeterTestMainForm";
    RegisterClassW(&windowClass);
    WindowHandle form(CreateWindowExW(0, windowClass.lpszClassName, L"Main form", WS_POPUP, 0, 0, 10, 10, nullptr,
                                      nullptr, windowClass.hInstance, nullptr));
    std::atomic<int> sent{0};
    meter_->OnTimer = [&](TOSDImagesPro&) {
        Sleep(30);
        SendMessageW(form.get(), WM_NULL, 0, 0);
        ++sent;
    };
    meter_->StartThread();
    ASSERT_TRUE(WaitUntil([&] { return sent.load() >= 1; }));
    meter_.reset();  // returns: the send that the meter thread makes meanwhile is served
    EXPECT_GE(sent.load(), 1);
    form.reset();
    UnregisterClassW(L"MeterTestMainForm", GetModuleHandleW(nullptr));
}

using testing_support::SendKey;
using testing_support::WindowThreadIn;

// A stop takes the meter thread out of a drag of its window and out of a popup menu it shows.
TEST_F(MeterWindowTest, WaitingForTheThreadEndsADragOrAMenuOnIt)
{
    for (const bool menu : {false, true}) {
        SCOPED_TRACE(menu ? "menu" : "drag");
        meter_ = std::make_unique<TOSDImagesPro>();
        meter_->OnContextPopup = [](TOSDImagesPro& sender, POINT, bool&) {
            const MenuHandle popup(CreatePopupMenu());
            AppendMenuW(popup.get(), MF_STRING, 1, L"Item");
            SetForegroundWindow(sender.WinHandle());
            TrackPopupMenu(popup.get(), TPM_RETURNCMD, MeterLeft + 20, MeterTop + 8, 0, sender.WinHandle(), nullptr);
        };
        meter_->StartThread();
        meter_->SetMovable(true);
        Show();
        const HWND window = meter_->WinHandle();
        ASSERT_TRUE(WaitShown(window));
        const DWORD mode = menu ? GUI_INMENUMODE : GUI_INMOVESIZE;
        SendMouse(MOUSEEVENTF_MOVE, MeterLeft + 20, MeterTop + 8);
        if (menu)
            PostMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(MeterLeft + 20, MeterTop + 8));
        else
            SendMouse(MOUSEEVENTF_LEFTDOWN, MeterLeft + 20, MeterTop + 8);
        EXPECT_TRUE(WaitUntil([&] { return WindowThreadIn(window, mode); }));

        meter_->StopThread();
        EXPECT_TRUE(meter_->WaitFor(3000));
        EXPECT_FALSE(IsWindow(window));
        // What a stop left behind, so that the object can go: the button up, the menu closed.
        if (!menu) SendMouse(MOUSEEVENTF_LEFTUP, MeterLeft + 20, MeterTop + 8);
        if (menu && WindowThreadIn(window, mode)) SendKey(VK_ESCAPE);
        meter_.reset();
    }
}

// A meter thread stuck in a handler is waited for only as long as asked. An owner that gives up
// on it detaches the events: what the thread still runs then - here a modal loop inside the stuck
// handler that outlives the stop request and dispatches the window's messages, as a drag or a
// menu does - reaches none of the owner's handlers.
TEST_F(MeterWindowTest, AStuckMeterThreadIsWaitedForOnlyAsLongAsAsked)
{
    constexpr UINT Drained = WM_APP + 50;  // posted last: the loop has dispatched everything before it
    const KernelHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> stuck{false}, drained{false};
    std::atomic<int> reached{0};
    meter_->OnMouseDown = [&](TOSDImagesPro&, TMouseButton, TShiftState, int, int) {
        if (stuck.exchange(true)) {
            ++reached;
            return;
        }
        const HANDLE wait = release.get();
        while (MsgWaitForMultipleObjects(1, &wait, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) continue;  // this loop outlives the stop request
                if (msg.message == Drained)
                    drained = true;
                else
                    DispatchMessageW(&msg);
            }
        }
    };
    meter_->OnMouseUp = [&](TOSDImagesPro&, TMouseButton, TShiftState, int, int) { ++reached; };
    meter_->OnMouseDblClick = [&](TOSDImagesPro&, TMouseButton, TShiftState, int, int) { ++reached; };
    meter_->OnContextPopup = [&](TOSDImagesPro&, POINT, bool&) { ++reached; };
    meter_->OnMove = [&](int, int) { ++reached; };
    meter_->OnMoveEnd = [&](TOSDImagesPro&) { ++reached; };
    meter_->OnOsdError = [&](TOSDImagesPro&, const std::wstring&) { ++reached; };
    meter_->StartThread();
    meter_->SetMovable(true);
    Show();
    const HWND window = meter_->WinHandle();
    ASSERT_TRUE(WaitShown(window));
    PostMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    ASSERT_TRUE(WaitUntil([&] { return stuck.load(); }));

    meter_->StopThread();
    auto waited = std::async(std::launch::async, [&] { return meter_->WaitFor(200); });
    const bool returned = waited.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the wait has a bound";
    const bool ended = waited.get();
    EXPECT_FALSE(ended) << "the thread had not ended";

    // What the owner does once it gives up; then the stuck thread's loop takes every message
    // that leads to a handler.
    meter_->DetachEvents();
    const UINT toHandlers[] = {WM_MOVE, WM_EXITSIZEMOVE, WM_CONTEXTMENU, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_LBUTTONDBLCLK};
    for (const UINT message : toHandlers) PostMessageW(window, message, 0, MAKELPARAM(5, 5));
    PostMessageW(window, Drained, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return drained.load(); }));
    EXPECT_EQ(reached.load(), 0) << "a handler of the owner was called after it gave up";

    SetEvent(release.get());
    EXPECT_TRUE(meter_->WaitFor(3000)) << "released, it ends";
}

TEST_F(MeterWindowTest, TimerFadesANewMeterInThenShownMeterKeepsItsAlpha)
{
    std::atomic<int> ticks{0}, shows{0}, hides{0};
    meter_->OnTimer = [&](TOSDImagesPro&) { ++ticks; };
    meter_->OnAfterOsdShow = [&](TOSDImagesPro&, TOSDType, TOSDStyle) { ++shows; };
    meter_->OnAfterOsdHide = [&](TOSDImagesPro&, TOSDType, TOSDStyle) { ++hides; };
    meter_->StartThread();
    ASSERT_TRUE(WaitUntil([&] { return hides.load() == 1; }));
    EXPECT_EQ(shows.load(), 1);
    EXPECT_EQ(meter_->GetTransparent(), 255);

    Show(200);
    const int before = ticks.load();
    ASSERT_TRUE(WaitUntil([&] { return ticks.load() >= before + 4; }));
    EXPECT_EQ(meter_->GetTransparent(), 200);
    EXPECT_EQ(shows.load(), 1);
    EXPECT_EQ(hides.load(), 1);
    EXPECT_TRUE(IsWindowVisible(meter_->WinHandle()));

    meter_->StopThread();
    const HWND window = meter_->WinHandle();
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(window); }));
    const int stopped = ticks.load();
    Sleep(100);
    EXPECT_EQ(ticks.load(), stopped);
}

// A tick that the meter thread takes while the meter is being shown must not
// go on with the first display cycle: neither fade the new window in over the
// alpha it was given, nor fade out a window that the show has just made
// visible. A 1 ms timer keeps a tick waiting behind each message the show sends.
TEST_F(MeterWindowTest, ShowingTheMeterKeepsTheAlphaItWasGiven)
{
    for (int round = 0; round < 20; ++round) {
        const bool fadingIn = round % 2 == 1;
        SCOPED_TRACE(std::string(fadingIn ? "fading in" : "first cycle over") + ", round " + std::to_string(round));
        std::atomic<int> ticks{0}, hides{0};
        meter_ = std::make_unique<TOSDImagesPro>();
        meter_->OnTimer = [&](TOSDImagesPro&) { ++ticks; };
        meter_->OnAfterOsdHide = [&](TOSDImagesPro&, TOSDType, TOSDStyle) { ++hides; };
        meter_->SetTimerInterval(1);
        LoadSkin();
        meter_->StartThread();
        if (fadingIn)
            ASSERT_TRUE(WaitUntil([&] { return ticks.load() >= 1; }));
        else
            ASSERT_TRUE(WaitUntil([&] { return hides.load() == 1; }));  // the window hidden again
        ShowLoaded(200);
        const int shown = ticks.load();
        ASSERT_TRUE(WaitUntil([&] { return ticks.load() >= shown + 3; }));
        EXPECT_EQ(meter_->GetTransparent(), 200);
        EXPECT_TRUE(IsWindowVisible(meter_->WinHandle()));
        meter_.reset();  // before the counters its events use go
    }
}

// The window's width when it is told it comes into view, seen on the meter thread (a hook of
// that thread runs before the window's own procedure); -1 before that.
std::atomic<int> WidthWhenShown{-1};
LRESULT CALLBACK SeeShow(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_SHOWWINDOW && message->wParam)
        WidthWhenShown = WindowRect(message->hwnd).right - WindowRect(message->hwnd).left;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A window that comes into view shows the skin at once: its frame (and with it its size) is
// pushed before it is shown, whichever thread shows it.
TEST_F(MeterWindowTest, TheFrameIsPushedBeforeTheWindowComesIntoView)
{
    for (const bool onMeterThread : {false, true}) {
        SCOPED_TRACE(onMeterThread ? "shown by the meter thread" : "shown by the caller");
        meter_ = std::make_unique<TOSDImagesPro>();
        meter_->StartThread();
        const HWND window = meter_->WinHandle();
        ASSERT_EQ(WindowRect(window).right - WindowRect(window).left, 0);
        WidthWhenShown = -1;
        const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, SeeShow, nullptr, GetWindowThreadProcessId(window, nullptr));
        ASSERT_NE(hook, nullptr);
        LoadSkin();
        ShowLoaded(255, onMeterThread);
        UnhookWindowsHookEx(hook);
        EXPECT_TRUE(IsWindowVisible(window)) << "visible when the show returns";
        EXPECT_EQ(WidthWhenShown.load(), 120);
        EXPECT_TRUE(WaitUntil([] { return ScreenPixel(MeterLeft + 115, MeterTop + 20) == RGB(0, 0, 255); }));
        meter_.reset();
    }
}

// The meter the program shows before its settings window exists takes no mouse input until
// that window has attached its events; then a drag moves it and is reported.
TEST_F(MeterWindowTest, AMeterHoldingItsInputTakesItOnceItsEventsAreAttached)
{
    meter_->StartThread(true);
    meter_->SetMovable(true);
    Show();
    const HWND window = meter_->WinHandle();
    ASSERT_TRUE(WaitShown(window));
    EXPECT_FALSE(IsWindowEnabled(window));

    std::atomic<int> moveX{0}, moveY{0}, moveEnds{0};
    meter_->AttachEvents([&](TOSDImagesPro& meter) {
        meter.OnMove = [&](int x, int y) {
            moveX = x;
            moveY = y;
        };
        meter.OnMoveEnd = [&](TOSDImagesPro&) { ++moveEnds; };
    });
    EXPECT_TRUE(IsWindowEnabled(window));
    SendMouse(MOUSEEVENTF_MOVE, MeterLeft + 20, MeterTop + 8);
    SendMouse(MOUSEEVENTF_LEFTDOWN, MeterLeft + 20, MeterTop + 8);
    EXPECT_TRUE(testing_support::DragInSteps(window, POINT{MeterLeft + 20, MeterTop + 8}, POINT{MeterLeft, MeterTop}, POINT{10, 6}, 1, 5))
        << "the window follows each move: " << WindowRect(window).left << "," << WindowRect(window).top;
    SendMouse(MOUSEEVENTF_LEFTUP, MeterLeft + 70, MeterTop + 38);
    EXPECT_TRUE(WaitUntil([&] { return moveX.load() == MeterLeft + 50 && moveY.load() == MeterTop + 30; }))
        << moveX.load() << "," << moveY.load();
    EXPECT_TRUE(WaitUntil([&] { return moveEnds.load() == 1; }));
}

// Asked to close, the meter window stays and tells its owner on the meter thread: a request
// that comes while it holds its input is told once the owner's events are there, and one that
// comes while the thread stops is dropped and the thread still ends.
TEST_F(MeterWindowTest, ACloseRequestIsTheOwnersAndTheWindowStays)
{
    meter_->StartThread(true);
    Show();
    const HWND window = meter_->WinHandle();
    ASSERT_TRUE(WaitShown(window));
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window) && IsWindowVisible(window)) << "closed while its input was held";

    std::atomic<int> requests{0};
    std::atomic<DWORD> requestThread{0};
    meter_->AttachEvents([&](TOSDImagesPro& meter) {
        meter.OnCloseRequest = [&](TOSDImagesPro&) {
            requestThread = GetCurrentThreadId();
            ++requests;
        };
    });
    EXPECT_TRUE(WaitUntil([&] { return requests.load() == 1; })) << "the held request reaches the owner";
    EXPECT_EQ(requestThread.load(), GetWindowThreadProcessId(window, nullptr));
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(requests.load(), 2);
    EXPECT_TRUE(IsWindowVisible(window));

    meter_->StopThread();
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(meter_->WaitFor(5000)) << "the thread ends on its stop";
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(requests.load(), 2);
}

int ScreenBitsPerPixel()
{
    const HDC screen = GetDC(nullptr);
    const int bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    return bits;
}

// Below 32 bits per pixel the colour key (red 10, green 0, blue 0) makes pixels
// transparent and the constant alpha is not applied. Runs on a 16-bit display.
TEST(ColourKeyTest, KeyPixelsShowWhatIsBehindAndTheRestIsOpaque)
{
    // The low-depth run sets METER_LOW_DEPTH_DISPLAY, so that it cannot pass by skipping.
    if (GetEnvironmentVariableW(L"METER_LOW_DEPTH_DISPLAY", nullptr, 0) > 0) {
        ASSERT_LT(ScreenBitsPerPixel(), 32);
    }
    if (ScreenBitsPerPixel() >= 32) GTEST_SKIP() << "needs a display below 32 bits per pixel";
    TGdiplusSession session;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const auto folder = std::filesystem::path(temp) / (L"meter-key-skin-" + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    {
        TPictureSlot back = MakePicture(120, 40, Blue);
        Gdiplus::Graphics g(back->Bits.get());
        Gdiplus::SolidBrush key(Gdiplus::Color(255, 10, 0, 0));
        g.FillRectangle(&key, 0, 0, 60, 40);
        const std::wstring path = (folder / L"back.png").wstring();
        ASSERT_EQ(back->Bits->Save(path.c_str(), &PngEncoder, nullptr), Gdiplus::Ok);
    }
    // A white window behind the meter's place.
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = L"MeterTestBehind";
    RegisterClassW(&windowClass);
    WindowHandle behind(CreateWindowExW(0, windowClass.lpszClassName, L"Behind", WS_POPUP | WS_VISIBLE, MeterLeft - 20,
                                        MeterTop - 20, 160, 80, nullptr, nullptr, windowClass.hInstance, nullptr));
    UpdateWindow(behind.get());
    {
        TOSDImagesPro meter;
        meter.StartThread();
        meter.LoadAudioMeterImages(folder.wstring() + L"\\");
        meter.SetOsdStyle(osAudioMeter);
        meter.SetMonitor(0);
        meter.SetLocation(olCenter);
        meter.SetTransparent(128);
        meter.ShowAudioMeter();
        EXPECT_TRUE(WaitUntil([] { return ScreenPixel(MeterLeft + 30, MeterTop + 20) == RGB(255, 255, 255); }))
            << std::hex << ScreenPixel(MeterLeft + 30, MeterTop + 20);
        EXPECT_TRUE(WaitUntil([] {
            const COLORREF pixel = ScreenPixel(MeterLeft + 90, MeterTop + 20);
            return GetRValue(pixel) == 0 && GetGValue(pixel) == 0 && GetBValue(pixel) >= 240;
        })) << std::hex << ScreenPixel(MeterLeft + 90, MeterTop + 20);
    }
    behind.reset();
    UnregisterClassW(L"MeterTestBehind", GetModuleHandleW(nullptr));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// ---------------------------------------------------------------- keep on top

class KeepOnTopTest : public MeterWindowTest {
protected:
    void SetUp() override
    {
        MeterWindowTest::SetUp();
        meter_->StartThread();
        Show();
        WaitShown(meter_->WinHandle());
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"MeterTestTopmostProgram";
        RegisterClassW(&windowClass);
        // A topmost program in front, covering the meter. Wine raises a window above the windows
        // it overlaps when the window's thread takes an Expose event from the X server, with no
        // message to either window: the meter, shown just before, comes up above the program
        // when its busy thread gets to that event late. So the program is raised again until
        // it stands in front, the foreground, also once the meter's thread has answered two
        // messages sent one after the other (it takes its X events while it waits for them).
        other_.reset(CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"Topmost program", WS_POPUP | WS_VISIBLE,
                                     500, 450, 300, 200, nullptr, nullptr, windowClass.hInstance, nullptr));
        SetForegroundWindow(other_.get());
        const HWND meterWindow = meter_->WinHandle();
        auto inFront = [&] { return GetForegroundWindow() == other_.get() && Above(other_.get(), meterWindow); };
        ASSERT_TRUE(WaitUntil([&] {
            if (!inFront()) {
                SetWindowPos(other_.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
                return false;
            }
            for (int pass = 0; pass < 2; ++pass) {
                DWORD_PTR answer = 0;
                SendMessageTimeoutW(meterWindow, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
            }
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            return inFront();
        }, 10000)) << "the topmost program stands in front of the meter";
    }
    void TearDown() override
    {
        meter_.reset();  // first: the program's window going away would hand the activation over
        other_.reset();
        UnregisterClassW(L"MeterTestTopmostProgram", GetModuleHandleW(nullptr));
    }

    // Two more topmost programs take turns in front until done(front) holds, a few turns at
    // most (Wine leaves some foreground changes unreported). The program in front always keeps
    // the foreground.
    bool TakeTurnsInFront(const std::function<bool(HWND front)>& done)
    {
        WindowHandle programs[2];
        for (int i = 0; i < 2; ++i)
            programs[i].reset(CreateWindowExW(WS_EX_TOPMOST, L"MeterTestTopmostProgram", L"Another topmost program",
                                              WS_POPUP | WS_VISIBLE, 540 + 20 * i, 470, 300, 200, nullptr, nullptr,
                                              GetModuleHandleW(nullptr), nullptr));
        for (int turn = 0; turn < 6; ++turn) {
            const HWND front = programs[turn % 2].get();
            SetForegroundWindow(front);
            EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == front; }, 500));
            const bool reached = WaitUntil([&] { return done(front); }, 500);
            EXPECT_EQ(GetForegroundWindow(), front) << "the raise never takes the foreground";
            if (reached) return true;
        }
        return false;
    }

    // True when a is above b in the z-order.
    static bool Above(HWND a, HWND b)
    {
        for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
            if (window == a) return true;
            if (window == b) return false;
        }
        return false;
    }

    WindowHandle other_;
};

TEST_F(KeepOnTopTest, RaisesTheMeterAboveATopmostProgramWithoutTakingTheForeground)
{
    const HWND meterWindow = meter_->WinHandle();
    ASSERT_EQ(GetForegroundWindow(), other_.get());
    ASSERT_TRUE(Above(other_.get(), meterWindow));
    std::atomic<int> asked{0};
    TKeepTopmostThread keeper(nullptr);
    keeper.SetOnTopmost([&](TKeepTopmostThread&, bool& allow) {
        ++asked;
        allow = true;
    });
    keeper.SetHandle(meterWindow);  // the topmost program leads already
    EXPECT_TRUE(WaitUntil([&] { return asked.load() >= 1 && Above(meterWindow, other_.get()); }));
    EXPECT_EQ(GetForegroundWindow(), other_.get());

    // Other topmost programs come to the front later: the meter goes above the one in front.
    // (Wine leaves some foreground changes unreported, so the programs take a few turns.)
    const int before = asked.load();
    EXPECT_TRUE(TakeTurnsInFront([&](HWND front) { return asked.load() > before && Above(meterWindow, front); }));
    keeper.Terminate();
    keeper.WaitFor();
}

// A worker held up in its question or its raise (a raise of a window whose thread is stuck does
// not return) is waited for only as long as asked.
TEST_F(KeepOnTopTest, AWorkerHeldUpIsWaitedForOnlyAsLongAsAsked)
{
    const KernelHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> asked{false};
    auto keeper = std::make_unique<TKeepTopmostThread>(meter_->WinHandle());
    keeper->SetOnTopmost([&](TKeepTopmostThread&, bool&) {
        asked = true;
        WaitForSingleObject(release.get(), INFINITE);
    });
    ASSERT_TRUE(WaitUntil([&] { return asked.load(); }, 10000)) << "the topmost program leads";
    keeper->Terminate();
    auto waited = std::async(std::launch::async, [&] { return keeper->WaitFor(200); });
    const bool returned = waited.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    SetEvent(release.get());
    EXPECT_TRUE(returned) << "the wait has a bound";
    EXPECT_FALSE(waited.get()) << "the worker had not ended";
    EXPECT_TRUE(keeper->WaitFor(3000)) << "released, it ends";
}

// Watches a plain topmost window made before the program's: a layered window
// can be restacked by the X server on its own, which would blur a refusal.
TEST_F(KeepOnTopTest, NoHandleOrARefusalLeavesTheWindowWhereItIs)
{
    WindowHandle watched(CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"MeterTestTopmostProgram", L"Watched",
                                         WS_POPUP, 520, 470, 100, 100, nullptr, nullptr, GetModuleHandleW(nullptr),
                                         nullptr));
    ShowWindow(watched.get(), SW_SHOWNA);
    SetWindowPos(other_.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    ASSERT_EQ(GetForegroundWindow(), other_.get());
    ASSERT_TRUE(Above(other_.get(), watched.get()));

    std::atomic<int> asked{0};
    TKeepTopmostThread keeper(nullptr);
    keeper.SetOnTopmost([&](TKeepTopmostThread&, bool&) { ++asked; });
    WaitUntil([] { return false; }, 350);
    EXPECT_EQ(asked.load(), 0);  // no handle: no question

    keeper.SetHandle(watched.get());
    EXPECT_TRUE(WaitUntil([&] { return asked.load() >= 1; }));
    EXPECT_TRUE(TakeTurnsInFront([&](HWND) { return asked.load() >= 2; }));
    EXPECT_TRUE(Above(other_.get(), watched.get()));
    keeper.Terminate();
    WaitUntil([] { return false; }, 250);  // a raise of this thread's window needs its messages
    keeper.WaitFor();
}

}  // namespace
