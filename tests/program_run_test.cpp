// The program end to end, as a user and the companion see it: a copy of it in a folder of its
// own with a fixture skin and its settings file, levels scripted in the fake audio endpoint and
// read back from the screen, the companion's commands, the popup menu opened with the mouse,
// and the ways it ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "support/ProgramWindows.h"
#include "support/SkinFixture.h"
#include "support/TestSupport.h"
#include "meter/MeterPicture.h"
#include "support/uIniFiles.h"
#include "base/Win32Helpers.h"

#include "../tools/fake_endpoint/FakeEndpointControl.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// The fixture skin (120 x 40) centred on the first monitor of the 1280 x 1024 test display.
constexpr int MeterLeft = 580;
constexpr int MeterTop = 492;

int LeftBar() { return BarLength(MeterLeft + 10, MeterTop + 10); }
int RightBar() { return BarLength(MeterLeft + 10, MeterTop + 30); }

// Lets this thread's windows (the companion) take their messages while waiting.
bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) { return WaitUntil(done, timeout); }
void PumpFor(std::chrono::milliseconds time) { WaitUntil([] { return false; }, time); }

// The texts of a message box's controls, one after another.
std::wstring DialogText(HWND box)
{
    std::wstring text;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM param) -> BOOL {
            wchar_t buffer[512] = {};
            GetWindowTextW(child, buffer, 512);
            *reinterpret_cast<std::wstring*>(param) += std::wstring(buffer) + L"\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

class ProgramRunTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FakeEndpoint::ShareSessionWithChildProcesses();
        fake_ = std::make_unique<FakeEndpoint>(FakeEndpoint::Open());
        gdiplus_ = std::make_unique<TGdiplusSession>();
    }
    static void TearDownTestSuite()
    {
        gdiplus_.reset();
        fake_.reset();
    }

    void SetUp() override
    {
        fake_->Reset();
        CopyFileW(ProgramPath().c_str(), (folder_ / L"BrimloPeakMeter.exe").c_str(), FALSE);
        CreateDirectoryW((folder_ / L"Meter Skins").c_str(), nullptr);
        CreateDirectoryW((folder_ / L"Languages").c_str(), nullptr);
        WriteSkin(folder_ / L"Meter Skins\\Fixture\\");
        WriteSettings({L"SkinName=Fixture", L"InScreenCenter=1", L"MonitorIndex=0", L"MeterTransparent=0"});
    }
    void TearDown() override
    {
        if (program_ && program_->Wait(0ms) == STILL_ACTIVE) {
            PostMessageW(Form(), WM_COMMAND, 1131, 0);
            program_->Wait(10s);
        }
        program_.reset();
        fake_->Reset();
    }

    void WriteSettings(const std::vector<std::wstring>& peakMeter)
    {
        std::vector<std::wstring> lines{L"[PeakMeter]"};
        lines.insert(lines.end(), peakMeter.begin(), peakMeter.end());
        WriteFileBytes(ConfigFile(), IniFiles::EncodeUtf16LeLines(lines));
    }
    std::wstring ConfigFile() const { return folder_ / L"Config.ini"; }
    // "?" also while the program holds the file open to write it.
    std::wstring Setting(const wchar_t* key) const
    {
        try {
            return IniFiles::TMemIniFile(ConfigFile()).ReadString(L"PeakMeter", key, L"?");
        } catch (const std::exception&) {
            return L"?";
        }
    }
    std::vector<std::string> LogLines() const { return ReadTextLines(folder_ / L"Errors.log"); }

    static HWND Form() { return MainFormWindow(); }
    static HWND Meter() { return MeterWindow(); }
    static RECT MeterRect()
    {
        RECT rect{};
        GetWindowRect(Meter(), &rect);
        return rect;
    }

    // Starts the copy and waits for the meter on the screen, taking input (it shows before the
    // settings window is made, and takes clicks once that window has its handlers).
    void Start()
    {
        program_ = std::make_unique<ChildProcess>(Quote(folder_ / L"BrimloPeakMeter.exe"), folder_.Path());
        ASSERT_TRUE(Pump([] {
            return Form() && Meter() && IsWindowVisible(Meter()) && MeterRect().right - MeterRect().left == 120 &&
                   IsWindowEnabled(Meter());
        }, 20s)) << "no meter on the screen";
    }
    void SetPeaks(std::vector<float> peaks) { ASSERT_TRUE(fake_->SetPeaks(static_cast<UINT>(peaks.size()), peaks.data())); }
    bool BarsShow(int left, int right, std::chrono::milliseconds timeout = 3s)
    {
        return Pump([&] { return LeftBar() == left && RightBar() == right; }, timeout);
    }
    void Post(WPARAM command) { ASSERT_TRUE(PostMessageW(Form(), WM_COMMAND, command, 0)); }
    // Opens the meter's popup menu with a right click at a point of the meter; answers the menu.
    static HWND OpenMenu(POINT at)
    {
        SendMouse(MOUSEEVENTF_MOVE, at.x, at.y);
        SendMouse(MOUSEEVENTF_RIGHTDOWN, at.x, at.y);
        SendMouse(MOUSEEVENTF_RIGHTUP, at.x, at.y);
        EXPECT_TRUE(Pump([] { return VisibleMenu() != nullptr; })) << "no menu";
        return VisibleMenu();
    }
    static HWND VisibleMenu()
    {
        for (HWND menu = nullptr; (menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) != nullptr;)
            if (IsWindowVisible(menu)) return menu;
        return nullptr;
    }
    bool MeterTopmost() const { return (GetWindowLongPtrW(Meter(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
    bool Ended(std::chrono::milliseconds timeout = 10s) { return program_->Wait(timeout) == 0; }

    TempFolder folder_;
    std::unique_ptr<ChildProcess> program_;
    static inline std::unique_ptr<FakeEndpoint> fake_;
    static inline std::unique_ptr<TGdiplusSession> gdiplus_;
};

TEST_F(ProgramRunTest, ScriptedPeaksBecomeBarsAndFollowTheDefaultDevice)
{
    Start();
    SetPeaks({0.125f, 0.375f});
    EXPECT_TRUE(BarsShow(12, 38)) << LeftBar() << " " << RightBar();
    SetPeaks({0.995f, 0.994f});
    EXPECT_TRUE(BarsShow(100, 99)) << LeftBar() << " " << RightBar();

    // A new default output: the meter goes on with it.
    EXPECT_GE(fake_->FireDefaultDeviceChanged(program_->Id(), eRender, eConsole, 10000), 1);
    SetPeaks({0.5f, 0.25f});
    EXPECT_TRUE(BarsShow(50, 25)) << LeftBar() << " " << RightBar();

    // A one-channel device feeds both bars.
    SetPeaks({0.33f});
    EXPECT_TRUE(BarsShow(33, 33)) << LeftBar() << " " << RightBar();
}

TEST_F(ProgramRunTest, WithoutADeviceTheMeterStaysAndLogsNothing)
{
    Start();
    SetPeaks({0.2f, 0.4f});
    ASSERT_TRUE(BarsShow(20, 40));

    fake_->SetSwitch(fesNoDefaultEndpoint, TRUE);
    fake_->FireDefaultDeviceChanged(program_->Id(), eRender, eConsole, 10000);
    SetPeaks({0.7f, 0.9f});
    PumpFor(1500ms);
    EXPECT_EQ(LeftBar(), 20) << "no device, no repaint";
    EXPECT_EQ(RightBar(), 40);

    fake_->SetSwitch(fesNoDefaultEndpoint, FALSE);
    fake_->SetSwitch(fesCallsFail, TRUE);  // a device that stops answering
    fake_->FireDefaultDeviceChanged(program_->Id(), eRender, eConsole, 10000);
    PumpFor(1500ms);
    EXPECT_EQ(LeftBar(), 20);
    EXPECT_TRUE(LogLines().empty()) << "no line per sample: " << LogLines().front();

    fake_->SetSwitch(fesCallsFail, FALSE);
    fake_->FireDefaultDeviceChanged(program_->Id(), eRender, eConsole, 10000);
    EXPECT_TRUE(BarsShow(70, 90)) << "back with the next default device";
}

TEST_F(ProgramRunTest, CommandsFromTheCompanion)
{
    Start();
    const RECT placed = MeterRect();

    // Commands the form does not act on change nothing.
    for (WPARAM ignored : {WPARAM{1125}, WPARAM{1229}, WPARAM{1225 + 65536}}) Post(ignored);
    PumpFor(500ms);
    EXPECT_FALSE(IsWindowVisible(Form()));
    EXPECT_EQ(program_->Wait(0ms), STILL_ACTIVE);

    // Stay on top, twice: the meter's topmost state flips and comes back, and the file follows.
    ASSERT_TRUE(MeterTopmost());
    Post(1227);
    EXPECT_TRUE(Pump([&] { return !MeterTopmost(); }));
    EXPECT_TRUE(Pump([&] { return Setting(L"StayOnTop") == L"0"; }));
    Post(1227);
    EXPECT_TRUE(Pump([&] { return MeterTopmost(); }));
    EXPECT_TRUE(Pump([&] { return Setting(L"StayOnTop") == L"1"; }));

    // Movable and snap to edges toggle, and are kept in the file at once.
    Post(1226);
    EXPECT_TRUE(Pump([&] { return Setting(L"Movable") == L"0"; }));
    Post(1228);
    EXPECT_TRUE(Pump([&] { return Setting(L"SnapToEdge") == L"0"; }));

    // 1132 re-reads the settings; the meter stays where it is.
    WriteSettings({L"SkinName=Fixture", L"InScreenCenter=0", L"PositionX=10", L"PositionY=10", L"MonitorIndex=0"});
    Post(1132);
    PumpFor(500ms);
    const RECT after = MeterRect();
    EXPECT_TRUE(EqualRect(&placed, &after)) << after.left << "," << after.top;
    EXPECT_EQ(program_->Wait(0ms), STILL_ACTIVE);

    Post(1225);
    EXPECT_TRUE(Pump([] { return IsWindowVisible(Form()) != FALSE; })) << "1225 shows the settings window";
    for (const auto& line : LogLines()) ADD_FAILURE() << "nothing to log: " << line;
}

// Every way out, with the default settings (a movable meter, not centred) and with a centred
// meter: the program ends within a few seconds, saves its settings (the whole file rewritten,
// with the keys it lacked) while keeping what the companion changed in "Config.ini" behind it,
// and tells the companion. A right press starts no drag, so the popup menu never runs inside one.
// Closing the meter window is a way out too, also when the close comes the moment the window
// exists (the file then holds what it held at the start).
TEST_F(ProgramRunTest, QuitCommandsSaveTellTheCompanionAndEnd)
{
    enum class Way {
        MenuCloseByMouse, MenuCloseByKeys, MenuDismissedThen1131, Command1230, Command1131DuringADrag,
        AltF4AfterAClick, CloseToTheMeter, CloseToTheMeterAsItAppears
    };
    const struct {
        const char* name;
        Way way;
    } ways[] = {{"Close chosen in the menu with the mouse", Way::MenuCloseByMouse},
                {"Close chosen in the menu with the keys", Way::MenuCloseByKeys},
                {"menu dismissed, then 1131", Way::MenuDismissedThen1131},
                {"1230", Way::Command1230},
                {"1131 while the left button holds the meter", Way::Command1131DuringADrag},
                {"a click on the meter, then Alt+F4", Way::AltF4AfterAClick},
                {"WM_CLOSE posted to the meter", Way::CloseToTheMeter},
                {"WM_CLOSE posted to the meter window as soon as it exists", Way::CloseToTheMeterAsItAppears}};
    for (const bool centred : {false, true}) {
        for (const auto& w : ways) {
            SCOPED_TRACE(testing::Message() << w.name << (centred ? ", centred meter" : ", default settings"));
            if (centred)
                WriteSettings({L"SkinName=Fixture", L"InScreenCenter=1", L"MonitorIndex=0"});
            else
                WriteSettings({L"SkinName=Fixture"});
            DeleteFileW((folder_ / L"Errors.log").c_str());
            Companion companion;
            if (w.way == Way::CloseToTheMeterAsItAppears) {
                program_ = std::make_unique<ChildProcess>(Quote(folder_ / L"BrimloPeakMeter.exe"), folder_.Path());
                ASSERT_TRUE(Pump([] { return Meter() != nullptr; }, 20s)) << "no meter window";
                ASSERT_TRUE(PostMessageW(Meter(), WM_CLOSE, 0, 0));
            } else {
                Start();
                if (HasFatalFailure()) return;
                WriteSettings({L"SkinName=Elsewhere", L"MeterTransparent=60", centred ? L"InScreenCenter=0" : L"InScreenCenter=1"});
            }
            const RECT meter = MeterRect();
            const POINT at{(meter.left + meter.right) / 2, (meter.top + meter.bottom) / 2};

            switch (w.way) {
            case Way::MenuCloseByMouse: {
                RECT menu{};
                GetWindowRect(OpenMenu(at), &menu);
                const POINT close{(menu.left + menu.right) / 2, menu.bottom - 8};  // the last item
                SendMouse(MOUSEEVENTF_MOVE, close.x, close.y);
                SendMouse(MOUSEEVENTF_LEFTDOWN, close.x, close.y);
                SendMouse(MOUSEEVENTF_LEFTUP, close.x, close.y);
                break;
            }
            case Way::MenuCloseByKeys:
                OpenMenu(at);
                for (int i = 0; i < 5; ++i) SendKey(VK_DOWN);
                SendKey(VK_RETURN);
                break;
            case Way::MenuDismissedThen1131:
                // The meter does not follow the mouse after the menu: a move over it, and then
                // the next right click, which the meter takes after the move, leave it in place.
                for (const POINT click : {at, POINT{at.x + 12, at.y + 6}}) {
                    OpenMenu(click);
                    SendKey(VK_ESCAPE);
                    EXPECT_TRUE(Pump([] { return !VisibleMenu(); })) << "Esc closes the menu";
                    const RECT now = MeterRect();
                    EXPECT_TRUE(EqualRect(&now, &meter)) << now.left << "," << now.top;
                }
                Post(1131);
                break;
            case Way::Command1230: Post(1230); break;
            case Way::Command1131DuringADrag:
                SendMouse(MOUSEEVENTF_MOVE, at.x, at.y);
                SendMouse(MOUSEEVENTF_LEFTDOWN, at.x, at.y);
                if (!centred) EXPECT_TRUE(Pump([] { return WindowThreadIn(Meter(), GUI_INMOVESIZE); })) << "no drag";
                Post(1131);
                break;
            case Way::AltF4AfterAClick:
                SendMouse(MOUSEEVENTF_MOVE, at.x, at.y);
                SendMouse(MOUSEEVENTF_LEFTDOWN, at.x, at.y);
                SendMouse(MOUSEEVENTF_LEFTUP, at.x, at.y);
                EXPECT_TRUE(Pump([] { return GetForegroundWindow() == Meter() && !WindowThreadIn(Meter(), GUI_INMOVESIZE); }))
                    << "the click activates the meter";
                SendChord({VK_MENU, VK_F4});
                break;
            case Way::CloseToTheMeter: ASSERT_TRUE(PostMessageW(Meter(), WM_CLOSE, 0, 0)); break;
            case Way::CloseToTheMeterAsItAppears: break;
            }

            EXPECT_TRUE(Pump([&] { return program_->Wait(0ms) != STILL_ACTIVE; }, 6s)) << "the program ends";
            SendMouse(MOUSEEVENTF_LEFTUP, at.x, at.y);
            EXPECT_EQ(program_->Wait(0ms), 0u);
            EXPECT_TRUE(Pump([&] { return companion.Commands() == std::vector<WPARAM>{1131}; }, 2s));
            const bool changedBehind = w.way != Way::CloseToTheMeterAsItAppears;
            EXPECT_EQ(Setting(L"SkinName"), changedBehind ? L"Elsewhere" : L"Fixture");
            EXPECT_EQ(Setting(L"MeterTransparent"), changedBehind ? L"60" : L"0");
            EXPECT_EQ(Setting(L"InScreenCenter"), centred != changedBehind ? L"1" : L"0");
            EXPECT_EQ(Setting(L"Movable"), L"1") << "the quit's save writes the keys the file lacked";
            const std::vector<std::wstring> lines =
                IniFiles::SplitLines(IniFiles::DecodeText(ReadFileBytes(ConfigFile())));
            EXPECT_EQ(lines.empty() ? std::wstring() : lines.front(), IniWarningLine) << "the whole file rewritten";
            for (const auto& line : LogLines()) ADD_FAILURE() << "nothing to log: " << line;
            program_.reset();
        }
    }
}

// The companion may post at any moment of the start. Two toggles and a quit, posted the moment
// the main form's window appears and the moment the meter shows, with a small skin and with one
// whose large background makes the start slow: each is carried out, in order, and the program
// ends as a quit ends it.
TEST_F(ProgramRunTest, CommandsPostedDuringTheStartAreCarriedOutInOrder)
{
    enum class Moment { FormWindowAppears, MeterShows };
    for (const bool large : {false, true}) {
        SkinFixture skin;
        if (large) skin.Width = skin.Height = 4000;
        WriteSkin(folder_ / L"Meter Skins\\Fixture\\", skin);
        for (const Moment moment : {Moment::FormWindowAppears, Moment::MeterShows}) {
            SCOPED_TRACE(testing::Message() << (large ? "large skin, " : "small skin, ")
                                            << (moment == Moment::MeterShows ? "when the meter shows"
                                                                             : "when the form's window appears"));
            WriteSettings({L"SkinName=Fixture", L"InScreenCenter=1", L"MonitorIndex=0", L"StayOnTop=1", L"Movable=1"});
            Companion companion;
            program_ = std::make_unique<ChildProcess>(Quote(folder_ / L"BrimloPeakMeter.exe"), folder_.Path());
            // Looked for as often as the system lets, so that the post comes at that moment.
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            auto reached = [&] {
                return moment == Moment::MeterShows ? Meter() && IsWindowVisible(Meter()) : Form() != nullptr;
            };
            while (!reached() && std::chrono::steady_clock::now() < deadline && program_->Wait(0ms) == STILL_ACTIVE)
                Sleep(1);
            ASSERT_TRUE(reached()) << "the start did not get that far";
            const HWND form = Form();
            if (!form) {
                ADD_FAILURE() << "the companion finds no window to post to";
                program_.reset();
                continue;
            }
            for (const WPARAM command : {WPARAM{1227}, WPARAM{1226}, WPARAM{1230}})
                EXPECT_TRUE(PostMessageW(form, WM_COMMAND, command, 0));

            EXPECT_TRUE(Pump([&] { return program_->Wait(0ms) != STILL_ACTIVE; }, 60s)) << "the quit is carried out";
            EXPECT_EQ(program_->Wait(0ms), 0u);
            EXPECT_TRUE(Pump([&] { return companion.Commands() == std::vector<WPARAM>{1131}; }, 2s));
            EXPECT_EQ(Setting(L"StayOnTop"), L"0") << "the toggles before the quit are carried out";
            EXPECT_EQ(Setting(L"Movable"), L"0");
            for (const auto& line : LogLines()) ADD_FAILURE() << "nothing to log: " << line;
            program_.reset();
        }
    }
}

// Another program (a sync or backup tool, the companion writing) holds "Config.ini" without
// sharing as the program starts, and lets go of it at one of these moments. The start waits a
// while for it; held longer, the meter starts with the defaults and takes the stored settings once
// the file is free, keeping what the user changed meanwhile; a quit before then leaves the file as
// it was. The companion's sections and the stored skin survive every way.
TEST_F(ProgramRunTest, AHeldSettingsFileNeitherStopsTheStartNorCostsTheStoredSettings)
{
    enum class Release { DuringTheStartsWait, AfterTheStart, AfterAToggle, AfterAQuit };
    const struct {
        const char* name;
        Release release;
    } cases[] = {{"a toggle, then let go during the start's wait", Release::DuringTheStartsWait},
                 {"let go after the start", Release::AfterTheStart},
                 {"let go after a toggle", Release::AfterAToggle},
                 {"let go after a quit", Release::AfterAQuit}};
    // The stored skin is a green one; the defaults name a blue one.
    SkinFixture green;
    green.Background = 0xFF00FF00;
    WriteSkin(folder_ / L"Meter Skins\\Zeta\\", green);
    WriteSkin(folder_ / L"Meter Skins\\Divud Erav\\");
    const std::vector<std::wstring> storedLines{
        L"[Languages]", L"LangFileName=English.lng", L"[Main]", L"DeviceId={0.0.0.00000000}.{fixture}",
        L"[PeakMeter]", L"SkinName=Zeta", L"InScreenCenter=0", L"PositionX=10", L"PositionY=10",
        L"MonitorIndex=0", L"MeterTransparent=0", L"StayOnTop=1", L"Movable=1", L"SnapToEdge=0"};
    // The meter's centre: 10 % of the 1280 x 1024 monitor as stored, 85 % by default; the stored
    // skin's green at its corner.
    auto centredAt = [](POINT expected) {
        const RECT rect = MeterRect();
        return std::abs((rect.left + rect.right) / 2 - expected.x) <= 2 &&
               std::abs((rect.top + rect.bottom) / 2 - expected.y) <= 2;
    };
    auto storedSkinShows = [] {
        const COLORREF corner = ScreenPixel(MeterRect().left + 2, MeterRect().top + 2);
        return GetGValue(corner) > 200 && GetRValue(corner) < 50 && GetBValue(corner) < 50;
    };
    const POINT storedPlace{128, 102}, defaultPlace{1088, 870};
    auto companionSetting = [&](const wchar_t* section, const wchar_t* key) {
        try {
            return IniFiles::TMemIniFile(ConfigFile()).ReadString(section, key, L"?");
        } catch (const std::exception&) {
            return std::wstring(L"?");
        }
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stored = IniFiles::EncodeUtf16LeLines(storedLines);
        WriteFileBytes(ConfigFile(), stored);
        DeleteFileW((folder_ / L"Errors.log").c_str());
        Companion companion;
        FileHolder holder(ConfigFile());
        ASSERT_TRUE(holder.Holding()) << "the other program holds the file";
        // Each case ends at its first fatal failure; the file is let go of and the program ends either way.
        [&] {
            program_ = std::make_unique<ChildProcess>(Quote(folder_ / L"BrimloPeakMeter.exe"), folder_.Path());
            auto meterReady = [] {
                return Form() && Meter() && IsWindowVisible(Meter()) && IsWindowEnabled(Meter());
            };

            if (c.release == Release::DuringTheStartsWait) {
                // Held for longer than a file operation's own retries, but not past the start's wait;
                // meanwhile the window answers, and keeps a command for the form.
                ASSERT_TRUE(Pump([] { return Form() != nullptr; }, 20s)) << "no main window";
                Post(1227);
                DWORD_PTR answer = 0;
                EXPECT_TRUE(SendMessageTimeoutW(Form(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer))
                    << "the window answers during the wait";
                PumpFor(1500ms);
                EXPECT_TRUE(holder.Release());
                ASSERT_TRUE(Pump(meterReady, 20s)) << "no meter";
                EXPECT_TRUE(centredAt(storedPlace)) << "the start takes the stored settings";
                EXPECT_TRUE(Pump(storedSkinShows)) << "and the stored skin";
                EXPECT_TRUE(LogLines().empty()) << LogLines().front();
            } else {
                ASSERT_TRUE(Pump(meterReady, 20s)) << "the start goes on with the file still held";
                EXPECT_TRUE(centredAt(defaultPlace) && !storedSkinShows()) << "the defaults, until the file is read";
                const std::vector<std::string> log = LogLines();
                ASSERT_EQ(log.size(), 1u);
                EXPECT_NE(log[0].find("Config.ini"), std::string::npos) << log[0];
                if (c.release == Release::AfterAToggle) {
                    Post(1227);
                    EXPECT_TRUE(Pump([&] { return !MeterTopmost(); }));
                }
                if (c.release == Release::AfterAQuit) {
                    Post(1230);
                    EXPECT_TRUE(Ended()) << "the quit ends the program";
                    EXPECT_TRUE(Pump([&] { return companion.Commands() == std::vector<WPARAM>{1131}; }, 2s));
                }
                EXPECT_TRUE(holder.Release());
                if (c.release == Release::AfterAQuit) {
                    EXPECT_EQ(ReadFileBytes(ConfigFile()), stored) << "a quit before the read leaves the file as it was";
                    return;
                }
                EXPECT_TRUE(Pump([&] { return centredAt(storedPlace) && storedSkinShows(); }, 10s))
                    << "the stored settings once the file is free";
            }
            const bool toggled = c.release == Release::AfterAToggle || c.release == Release::DuringTheStartsWait;
            EXPECT_TRUE(Pump([&] { return MeterTopmost() == !toggled; })) << "a toggle made meanwhile is kept";
            Post(1230);
            EXPECT_TRUE(Ended());
            EXPECT_EQ(Setting(L"StayOnTop"), toggled ? L"0" : L"1");
            EXPECT_EQ(Setting(L"SkinName"), L"Zeta");
            EXPECT_EQ(Setting(L"PositionX"), L"10");
            EXPECT_EQ(Setting(L"PositionY"), L"10");
            EXPECT_EQ(Setting(L"SnapToEdge"), L"0");
            EXPECT_EQ(companionSetting(L"Main", L"DeviceId"), L"{0.0.0.00000000}.{fixture}");
            EXPECT_EQ(companionSetting(L"Languages", L"LangFileName"), L"English.lng");
        }();
        holder.Release();
        program_.reset();
    }
}

// The stored skin is gone and the settings file is read-only: the start moves the meter to a skin
// it can show, and the failed write of that name is told once the start is done, logged under its
// step, and kept for the next save.
TEST_F(ProgramRunTest, AFailedSaveOfTheStartIsToldOnceAndKeptForTheNextSave)
{
    WriteFileBytes(ConfigFile(), IniFiles::EncodeUtf16LeLines({L"[Languages]", L"LangFileName=English.lng", L"[PeakMeter]",
                                                               L"SkinName=Gone", L"InScreenCenter=1", L"MonitorIndex=0",
                                                               L"Movable=1"}));
    ASSERT_TRUE(SetFileAttributesW(ConfigFile().c_str(), FILE_ATTRIBUTE_READONLY));
    Start();
    auto saveMessage = [] {
        const HWND box = FindWindowW(L"#32770", L"Brimlo Peak Meter");
        return box && DialogText(box).find(L"could not be saved") != std::wstring::npos ? box : nullptr;
    };
    HWND box = nullptr;
    EXPECT_TRUE(Pump([&] { return (box = saveMessage()) != nullptr; }, 10s)) << "the failed save is told";
    if (box) {
        EXPECT_NE(DialogText(box).find(L"Config.ini"), std::wstring::npos) << testing::PrintToString(DialogText(box));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(Pump([&] { return saveMessage() == nullptr; }));
        PumpFor(1s);
        EXPECT_EQ(saveMessage(), nullptr) << "told once";
    }
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 1u) << testing::PrintToString(log);
    EXPECT_NE(log[0].find("Error SettleStartSkin: "), std::string::npos) << log[0];

    // The settings window says that the file lacks what the meter shows; the next save writes the
    // name with the rest.
    Post(1225);
    ASSERT_TRUE(Pump([] { return IsWindowVisible(Form()) != FALSE; }));
    EXPECT_TRUE(Pump([] {
        const HWND apply = FindWindowExW(Form(), nullptr, L"Button", L"Apply");
        return apply && IsWindowEnabled(apply);
    }, 3s)) << "Apply is on";
    ASSERT_TRUE(SetFileAttributesW(ConfigFile().c_str(), FILE_ATTRIBUTE_NORMAL));
    Post(1226);
    EXPECT_TRUE(Pump([&] { return Setting(L"Movable") == L"0"; }));
    EXPECT_EQ(Setting(L"SkinName"), L"Fixture");
}

// A drag as the meter window sees it: moves, then the end of the move loop. (The system's
// move loop itself, driven by the mouse, is the meter window test's; driven from another
// process it stops after the first step under Wine.)
TEST_F(ProgramRunTest, DraggedPositionIsKeptInTheFile)
{
    WriteSettings({L"SkinName=Fixture", L"InScreenCenter=0", L"PositionX=50", L"PositionY=50", L"MonitorIndex=0",
                   L"Movable=1", L"SnapToEdge=0"});
    Start();
    const HWND meter = Meter();
    SendMessageW(meter, WM_ENTERSIZEMOVE, 0, 0);
    for (int step = 1; step <= 4; ++step)
        SetWindowPos(meter, nullptr, 580 - 16 * step, 492 - 13 * step, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpFor(300ms);
    EXPECT_EQ(Setting(L"PositionX"), L"50") << "nothing is written while the meter moves";
    SendMessageW(meter, WM_EXITSIZEMOVE, 0, 0);
    // The centre went from (640, 512) to (576, 460): 45 % of 1280 and about 44.9 % of 1024.
    EXPECT_TRUE(Pump([&] { return Setting(L"PositionX") == L"45"; }, 5s)) << testing::PrintToString(Setting(L"PositionX"));
    EXPECT_EQ(Setting(L"PositionY"), L"44.9");
    EXPECT_EQ(Setting(L"MonitorIndex"), L"0");
}

TEST_F(ProgramRunTest, NoSkinTellsTheUserAndEnds)
{
    RemoveTree(folder_ / L"Meter Skins\\Fixture");
    program_ = std::make_unique<ChildProcess>(Quote(folder_ / L"BrimloPeakMeter.exe"), folder_.Path());
    HWND box = nullptr;
    ASSERT_TRUE(Pump([&] { return (box = FindWindowW(L"#32770", nullptr)) != nullptr; }, 20s)) << "no message";
    EXPECT_TRUE(Pump([&] {
        return DialogText(box).find(L"You don't have Meter skins, download it and restart program") != std::wstring::npos;
    })) << testing::PrintToString(DialogText(box));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Ended()) << "the program ends after the message";
}

TEST_F(ProgramRunTest, FailedStartUpIsReportedAndEnds)
{
    fake_->SetSwitch(fesCreateFails, TRUE);  // no device enumerator: the form cannot be built
    program_ = std::make_unique<ChildProcess>(Quote(folder_ / L"BrimloPeakMeter.exe"), folder_.Path());
    HWND box = nullptr;
    ASSERT_TRUE(Pump([&] { return (box = FindWindowW(L"#32770", nullptr)) != nullptr; }, 20s)) << "no message";
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_NE(program_->Wait(10s), STILL_ACTIVE) << "no hidden process is left holding the instance";
    const auto log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Error FormCreate: "), std::string::npos);
}

}  // namespace
