// The settings window from outside the program, as a user and a screen reader meet it: a copy
// of the program in a folder of its own with two fixture skins and its settings file, the
// window shown with command 1225, its controls found by class and order and driven with
// messages and synthesised mouse input, and the results read from "Config.ini" and the screen.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "base/TextConversion.h"
#include "meter/MeterPicture.h"
#include "support/RunningProgram.h"
#include "support/SkinFixture.h"
#include "support/TestSupport.h"
#include "support/uIniFiles.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

constexpr Gdiplus::ARGB BetaGreen = 0xFF00C000;

bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s)
{
    return WaitUntil(done, timeout);
}

class SettingsWindowRunTest : public testing::Test {
protected:
    static void SetUpTestSuite() { gdiplus_ = std::make_unique<TGdiplusSession>(); }
    static void TearDownTestSuite() { gdiplus_.reset(); }

    void SetUp() override
    {
        // The program's windows come up where the last test's clicks went: no press of that test
        // may land in them.
        ASSERT_TRUE(ParkPointer()) << "the pointer does not move";
        WriteSkin(program_ / L"Meter Skins\\Alpha\\");
        SkinFixture green;
        green.Background = BetaGreen;
        WriteSkin(program_ / L"Meter Skins\\Beta\\", green);
        WriteSettings("SkinName=Alpha\r\nInScreenCenter=0\r\nMovable=1\r\nSnapToEdge=0\r\nPositionX=12.3\r\n"
                      "PositionY=45.6\r\nMeterTransparent=30\r\nMonitorIndex=0\r\n");
    }
    void TearDown() override { program_.Stop(); }

    void WriteSettings(const std::string& peakMeter)
    {
        WriteFileBytes(ConfigFile(), "[Main]\r\nKeep=me\r\n[PeakMeter]\r\n" + peakMeter);
    }
    std::wstring ConfigFile() const { return program_.ConfigFile(); }
    std::wstring Setting(const wchar_t* key) const { return program_.Setting(key); }

    void Start() { ASSERT_TRUE(program_.Start()) << "no meter taking input"; }
    void ShowSettings() { ASSERT_TRUE(ShowSettingsWindow()); }
    bool Ended() { return program_.Ended(); }
    // The meter shows Beta's green background.
    static bool MeterShowsBeta()
    {
        const COLORREF pixel = MeterCorner();
        return GetGValue(pixel) > 100 && GetRValue(pixel) < 60 && GetBValue(pixel) < 60;
    }

    ProgramCopy program_;
    static inline std::unique_ptr<TGdiplusSession> gdiplus_;
};

TEST_F(SettingsWindowRunTest, CommandShowsTheStoredSettingsWithApplyOffAndASecondOneKeepsTheEdits)
{
    Start();
    ShowSettings();
    const std::vector<HWND> fields = SettingsFields();
    EXPECT_EQ(WindowText(fields[0]), L"30");
    EXPECT_EQ(WindowText(fields[1]), LocalDecimal(L"12", L"3"));
    EXPECT_EQ(WindowText(fields[2]), LocalDecimal(L"45", L"6"));
    EXPECT_EQ(SendMessageW(MonitorList(), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageW(SkinList(), LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(SkinList(), LB_GETCURSEL, 0, 0),
              SendMessageW(SkinList(), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"Alpha")));
    ASSERT_TRUE(ApplyButton());
    EXPECT_TRUE(Pump([] { return !IsWindowEnabled(ApplyButton()); }, 3s)) << "nothing changed";

    // While the window is shown, Apply follows the edits both ways.
    SendMessageW(fields[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"40"));
    EXPECT_TRUE(Pump([] { return IsWindowEnabled(ApplyButton()) != FALSE; }, 3s)) << "a change";
    SendMessageW(fields[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"30"));
    EXPECT_TRUE(Pump([] { return !IsWindowEnabled(ApplyButton()); }, 3s)) << "changed back";

    // With the window open, the command (the popup's first item too) only brings it to the front.
    SendMessageW(fields[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"50"));
    SendMessageW(fields[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(LocalDecimal(L"40", L"0").c_str()));
    ASSERT_TRUE(Pump([] { return IsWindowEnabled(ApplyButton()) != FALSE; }, 3s));
    DWORD_PTR handled = 0;  // sent, so the command has run when the call returns
    ASSERT_TRUE(SendMessageTimeoutW(MainFormWindow(), WM_COMMAND, CommandShowSettings, 0, SMTO_ABORTIFHUNG, 10000, &handled));
    EXPECT_EQ(WindowText(fields[0]), L"50");
    EXPECT_EQ(WindowText(fields[1]), LocalDecimal(L"40", L"0"));
}

// The program loads the common controls itself once its settings window is made, and still gets
// the version 6 ones that its manifest asks for: the library comes from their side-by-side folder.
// (Under Wine a window of another process does not tell its class's window procedure; the test
// of the library itself checks that the controls' procedures lie in it.)
TEST_F(SettingsWindowRunTest, ItsControlsAreTheVersionSixCommonControls)
{
    Start();
    ShowSettings();
    HMODULE modules[1024] = {};
    DWORD size = 0;
    ASSERT_TRUE(EnumProcessModules(program_.Process().Handle(), modules, sizeof modules, &size));
    std::wstring library;
    for (DWORD i = 0; i < size / sizeof(HMODULE) && i < std::size(modules); ++i) {
        wchar_t path[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameExW(program_.Process().Handle(), modules[i], path, MAX_PATH);
        const std::wstring file(path, length);
        if (CompareStringOrdinal(file.substr(file.find_last_of(L'\\') + 1).c_str(), -1, L"comctl32.dll", -1, TRUE) !=
            CSTR_EQUAL)
            continue;
        library = file;
    }
    ASSERT_FALSE(library.empty()) << "the program has no comctl32 loaded";
    EXPECT_TRUE(InCommonControlsVersionSixFolder(library)) << ToUtf8(library);
}

TEST_F(SettingsWindowRunTest, AStoredSkinWithoutPicturesIsNotListedAndGivesWayAtStart)
{
    const std::wstring bare = program_ / L"Meter Skins\\Bare\\";
    WriteSkin(bare);
    for (const wchar_t* picture : {L"back.png", L"meter_left.png", L"meter_right.png"})
        ASSERT_TRUE(DeleteFileW((bare + picture).c_str()));
    WriteSettings("SkinName=Bare\r\nInScreenCenter=1\r\n");
    Start();
    EXPECT_TRUE(Pump([] { return MeterRect().right - MeterRect().left == 120 && MeterRect().bottom - MeterRect().top == 40; }))
        << "a meter of a listed skin to right-click";
    ShowSettings();
    EXPECT_EQ(SendMessageW(SkinList(), LB_GETCOUNT, 0, 0), 2);
    const std::wstring stored = Setting(L"SkinName");
    EXPECT_TRUE(stored == L"Alpha" || stored == L"Beta") << std::string(stored.begin(), stored.end());
    EXPECT_EQ(SendMessageW(SkinList(), LB_GETCURSEL, 0, 0),
              SendMessageW(SkinList(), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(stored.c_str())))
        << "the skin that took its place is stored and selected";
}

TEST_F(SettingsWindowRunTest, ApplyStoresTheFieldsAndMovesTheMeter)
{
    Start();
    ShowSettings();
    SendMessageW(SettingsFields()[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(LocalDecimal(L"20", L"5").c_str()));
    ASSERT_TRUE(Pump([] { return IsWindowEnabled(ApplyButton()) != FALSE; }, 3s)) << "the change enables Apply";
    PostMessageW(ApplyButton(), BM_CLICK, 0, 0);

    EXPECT_TRUE(Pump([&] { return Setting(L"PositionX") == LocalDecimal(L"20", L"5"); }));
    EXPECT_EQ(Setting(L"PositionY"), LocalDecimal(L"45", L"6"));
    EXPECT_EQ(IniFiles::TMemIniFile(ConfigFile()).ReadString(L"Main", L"Keep", L""), L"me");
    // The 120 x 40 meter's centre at 20.5 % and 45.6 % of the 1280 x 1024 display.
    EXPECT_TRUE(Pump([] { return MeterRect().left == 262 - 60 && MeterRect().top == 467 - 20; }, 5s))
        << MeterRect().left << "," << MeterRect().top;
    EXPECT_TRUE(Pump([] { return !IsWindowEnabled(ApplyButton()); }, 3s));
}

TEST_F(SettingsWindowRunTest, CloseWithChangesAnsweredYesNoAndCancel)
{
    Start();
    const struct {
        const char* name;
        int answer;
        bool saved;
        bool visible;
    } cases[] = {{"Cancel", IDCANCEL, false, true}, {"No", IDNO, false, false}, {"Yes", IDYES, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShowSettings();
        SendMessageW(SettingsFields()[2], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(LocalDecimal(L"77", L"7").c_str()));
        ASSERT_TRUE(Pump([] { return IsWindowEnabled(ApplyButton()) != FALSE; }, 3s));
        PostMessageW(CloseButton(), BM_CLICK, 0, 0);
        EXPECT_EQ(AnswerBox(L"Brimlo Peak Meter", c.answer), L"The settings have been changed. Apply them before closing?");
        EXPECT_TRUE(Pump([&] { return (IsWindowVisible(MainFormWindow()) != FALSE) == c.visible; }, 3s));
        Pump([] { return false; }, 300ms);
        EXPECT_EQ(Setting(L"PositionY") == LocalDecimal(L"77", L"7"), c.saved) << std::string(c.name);
        if (c.visible) {
            EXPECT_EQ(WindowText(SettingsFields()[2]), LocalDecimal(L"77", L"7")) << "the edits stay";
            PostMessageW(MainFormWindow(), WM_CLOSE, 0, 0);  // the title bar's close hides without a question
            ASSERT_TRUE(Pump([] { return !IsWindowVisible(MainFormWindow()); }, 3s));
        }
    }
}

// The settings file held open without sharing by another program while the user closes with
// "Yes" or double-clicks a skin: the window stays with the edits and the meter shows the choice,
// the failure is told at once, and Apply stays on until the save is made once the file is free.
TEST_F(SettingsWindowRunTest, ASaveThatAnotherProgramBlocksKeepsTheWindowTheMeterAndApply)
{
    Start();
    ShowSettings();
    const std::wstring close = L"The settings have been changed. Apply them before closing?";
    const struct {
        const char* name;
        std::function<void()> choose;
        bool asked;  // the close question comes first
        std::function<bool()> shown;
        const wchar_t* key;
        const wchar_t* value;
    } rows[] = {
        {"Close, Yes",
         [] {
             SendMessageW(SettingsFields()[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"40"));
             ASSERT_TRUE(Pump([] { return IsWindowEnabled(ApplyButton()) != FALSE; }, 3s));
             PostMessageW(CloseButton(), BM_CLICK, 0, 0);
         },
         true, [] { return WindowText(SettingsFields()[0]) == L"40"; }, L"MeterTransparent", L"40"},
        {"double-click", [] { ClickSkin(L"Beta", 2); }, false, MeterShowsBeta, L"SkinName", L"Beta"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        {
            const FileHandle held(CreateFileW(ConfigFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(held);
            ASSERT_NO_FATAL_FAILURE(row.choose());
            if (row.asked) {
                EXPECT_EQ(AnswerBox(L"Brimlo Peak Meter", IDYES), close);
            }
            const std::wstring told = AnswerBox(L"Brimlo Peak Meter", IDOK, close);
            EXPECT_NE(told.find(L"Press Apply to try again."), std::wstring::npos) << std::string(told.begin(), told.end());
            EXPECT_TRUE(IsWindowVisible(MainFormWindow())) << "the window stays";
            EXPECT_TRUE(Pump(row.shown, 5s)) << "the choice is on screen";
            EXPECT_TRUE(Pump([] { return IsWindowEnabled(ApplyButton()) != FALSE; }, 3s)) << "Apply stays on";
        }
        // Let go of: the save is made by itself, without another Apply, and Apply goes off.
        EXPECT_TRUE(Pump([&] { return Setting(row.key) == row.value; })) << "the save is made once the file is free";
        EXPECT_TRUE(Pump([] { return !IsWindowEnabled(ApplyButton()); }, 3s));
    }
}

TEST_F(SettingsWindowRunTest, DraggingTheMeterFillsTheFieldsAndTheDraggedPlaceIsKept)
{
    Start();
    ShowSettings();
    // The 120 x 40 meter placed and painted at its stored place, 12.3 % and 45.6 % of the display.
    ASSERT_TRUE(Pump([] { return MeterRect().left == 157 - 60 && MeterRect().top == 467 - 20 && MeterRect().right == 157 + 60; }))
        << MeterRect().left << "," << MeterRect().top << "," << MeterRect().right;
    const RECT before = MeterRect();
    const POINT grip{before.left + 5, before.top + 5};
    ASSERT_TRUE(PressOnMeter(grip)) << "the press starts a drag";
    ASSERT_TRUE(DragInSteps(MeterWindow(), grip, POINT{before.left, before.top}, POINT{40, 20}, 1, 10))
        << "the meter follows each move: " << MeterRect().left << "," << MeterRect().top;
    SendMouse(MOUSEEVENTF_LEFTUP, grip.x + 400, grip.y + 200);
    ASSERT_TRUE(Pump([&] { return MeterRect().left == before.left + 400; }, 5s)) << MeterRect().left;

    // The fields show the new centre in percent of the display, to one decimal.
    const RECT after = MeterRect();
    const std::wstring x = PositionFieldText(after.left + 60, 1280), y = PositionFieldText(after.top + 20, 1024);
    EXPECT_TRUE(Pump([&] { return WindowText(SettingsFields()[1]) == x && WindowText(SettingsFields()[2]) == y; }, 5s))
        << std::string(WindowText(SettingsFields()[1]).begin(), WindowText(SettingsFields()[1]).end());
    EXPECT_TRUE(Pump([] { return !IsWindowEnabled(ApplyButton()); }, 3s)) << "the stored position follows the drag";

    // Shown again, the window reads the file: the dragged place is there.
    PostMessageW(MainFormWindow(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Pump([] { return !IsWindowVisible(MainFormWindow()); }, 3s));
    ShowSettings();
    EXPECT_EQ(WindowText(SettingsFields()[1]), x);
    EXPECT_EQ(MeterRect().left, after.left) << "the meter stays where it was dragged";

    PostMessageW(MainFormWindow(), WM_COMMAND, CommandQuit, 0);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Setting(L"PositionX"), x);
    EXPECT_EQ(Setting(L"PositionY"), y);
}

// The settings read from the file again while the meter is still held after a drag: the
// window shown again, or the companion's reload command. The dragged place stays in the window
// and reaches the file when the drag ends.
TEST_F(SettingsWindowRunTest, ADragStillHeldKeepsItsPlaceOverAReadOfTheFile)
{
    const struct {
        const char* name;
        bool shownAgain;
    } rows[] = {{"window shown again", true}, {"reload command", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteSettings("SkinName=Alpha\r\nInScreenCenter=0\r\nMovable=1\r\nSnapToEdge=0\r\nPositionX=12.3\r\n"
                      "PositionY=45.6\r\nMeterTransparent=30\r\nMonitorIndex=0\r\n");
        Start();
        ShowSettings();
        ASSERT_TRUE(Pump([] { return MeterRect().left == 157 - 60 && MeterRect().top == 467 - 20; }));
        const POINT grip{MeterRect().left + 5, MeterRect().top + 5};
        ASSERT_TRUE(PressOnMeter(grip)) << "the press starts a drag";
        ASSERT_TRUE(DragInSteps(MeterWindow(), grip, POINT{157 - 60, 467 - 20}, POINT{40, 20}, 1, 5))
            << "the meter follows each move: " << MeterRect().left << "," << MeterRect().top;
        ASSERT_TRUE(Pump([] { return MeterRect().left == 157 - 60 + 200; }, 5s)) << MeterRect().left;
        const std::wstring x = PositionFieldText(MeterRect().left + 60, 1280), y = PositionFieldText(MeterRect().top + 20, 1024);
        ASSERT_TRUE(Pump([&] { return WindowText(SettingsFields()[1]) == x; }, 5s)) << "the fields follow the drag";

        if (row.shownAgain) {
            PostMessageW(MainFormWindow(), WM_CLOSE, 0, 0);
            ASSERT_TRUE(Pump([] { return !IsWindowVisible(MainFormWindow()); }, 5s));
            ShowSettings();
            EXPECT_EQ(WindowText(SettingsFields()[1]), x) << "the window shows the dragged place";
            EXPECT_EQ(WindowText(SettingsFields()[2]), y);
        } else {
            DWORD_PTR handled = 0;  // sent, so the command has run when the call returns
            ASSERT_TRUE(SendMessageTimeoutW(MainFormWindow(), WM_COMMAND, 1132, 0, SMTO_ABORTIFHUNG, 10000, &handled));
        }
        // Only now the button comes up: the file was read during the drag.
        EXPECT_TRUE(ReleaseMeter(POINT{grip.x + 200, grip.y + 100}, [&] {
            return Setting(L"PositionX") == x && Setting(L"PositionY") == y;
        })) << "the file gets the dragged place at the drag's end: " << ToUtf8(Setting(L"PositionX"));
        EXPECT_EQ(MeterRect().left, 157 - 60 + 200) << "the meter stays where it was dragged";
        PostMessageW(MainFormWindow(), WM_COMMAND, CommandQuit, 0);
        ASSERT_TRUE(Ended());
        EXPECT_EQ(Setting(L"PositionX"), x) << "the quit keeps it";
    }
}

TEST_F(SettingsWindowRunTest, DoubleClickSwitchesTheMeterAndStoresOnlyTheSkinName)
{
    Start();
    ShowSettings();
    const std::wstring before = SettingsText(ConfigFile());
    ASSERT_NO_FATAL_FAILURE(ClickSkin(L"Beta", 2));

    EXPECT_TRUE(Pump([&] { return Setting(L"SkinName") == L"Beta"; }));
    std::wstring expected = before;
    expected.replace(expected.find(L"SkinName=Alpha"), 14, L"SkinName=Beta");
    EXPECT_EQ(SettingsText(ConfigFile()), expected) << "nothing else is written";
    EXPECT_TRUE(Pump(MeterShowsBeta, 5s));
}

TEST_F(SettingsWindowRunTest, DeleteFromTheListsMenuAnsweredYesRemovesOneFolder)
{
    Start();
    ShowSettings();
    const HWND list = SkinList();
    const LRESULT beta = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"Beta"));
    RECT item{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(beta), reinterpret_cast<LPARAM>(&item));
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&item), 2);
    const int x = item.left + 150, y = (item.top + item.bottom) / 2;
    SendMouse(MOUSEEVENTF_MOVE, x, y);
    SendMouse(MOUSEEVENTF_RIGHTDOWN, x, y);
    SendMouse(MOUSEEVENTF_RIGHTUP, x, y);
    // The list's menu has one entry: choose it, once the menu is on screen and the program's thread
    // tracks it (keys that come before go to the list).
    ASSERT_TRUE(Pump([] {
        const HWND menu = FindWindowW(L"#32768", nullptr);
        return menu && IsWindowVisible(menu) && WindowThreadIn(MainFormWindow(), GUI_INMENUMODE);
    })) << "no menu";
    SendKey(VK_DOWN);
    SendKey(VK_RETURN);

    // The English message ends in a no-break space.
    EXPECT_EQ(AnswerBox(L"Brimlo", IDYES), L"Delete the meter skin\u00A0Beta?");
    EXPECT_TRUE(Pump([&] { return !PathExists(program_ / L"Meter Skins\\Beta"); }));
    EXPECT_TRUE(PathExists(program_ / L"Meter Skins\\Alpha\\skin.xml"));
    EXPECT_TRUE(Pump([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 1; }));
}

}  // namespace
