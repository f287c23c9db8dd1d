// A read of the settings file against what the user and the companion changed before it, from
// outside the program. Another program (a sync or backup tool, the companion writing) holds
// "Config.ini" through the start's wait, so the meter starts with the defaults; meanwhile the
// user toggles, applies, double-clicks, closes the settings window or drags the meter, or the
// companion asks for a reload; then the file is let go of and the program quits, or the program
// quits while the file is still held. The file must end with the stored settings and exactly
// the user's change, or as it was when the quit came first (the lost change logged); a settings
// window open across the read shows what the read settled. A read that comes during a drag
// leaves the place where the meter is dropped. The end of the Windows session does what a quit
// does. And the companion's reload during a drag: only the dragged place is kept over the file.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/TextConversion.h"
#include "meter/MeterPicture.h"
#include "support/RunningProgram.h"
#include "support/SettingsOnScreen.h"
#include "support/SkinFixture.h"
#include "support/TestSupport.h"
#include "support/uIniFiles.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

using Settings = FileSettings;

// The defaults the meter starts with while the file is held; and the stored settings, each of
// which differs from its default, so that a key a read gets wrong shows.
const Settings Defaults{L"Divud Erav", false, 85, 85, -1, 0, true, true, true};
const Settings Stored{L"Zeta", false, 20, 25, 0, 30, false, false, false};

// The skins: the default one, the stored one and a third to choose, each of its own size and
// colour. The size tells which one the meter shows wherever it stands.
struct Skin {
    const wchar_t* Name;
    SIZE Size;
    Gdiplus::ARGB Background;
};
const Skin Skins[] = {{L"Divud Erav", {120, 40}, SkinBlue}, {L"Zeta", {160, 48}, 0xFF00FF00}, {L"Eta", {140, 56}, 0xFFFF00FF}};

SIZE SkinSize(const std::wstring& name)
{
    for (const Skin& skin : Skins)
        if (name == skin.Name) return skin.Size;
    return {};
}

// The companion's sections around the program's own.
constexpr wchar_t DeviceId[] = L"{0.0.0.00000000}.{fixture}";
constexpr wchar_t LangFileName[] = L"English.lng";

bool MeterShowsSkin(const std::wstring& name)
{
    const RECT rect = MeterRect();
    const SIZE size = SkinSize(name);
    return rect.right - rect.left == size.cx && rect.bottom - rect.top == size.cy;
}
// The meter shows those settings' skin at their place: what a read that settles them shows.
bool MeterShows(const Settings& s) { return MeterShowsSkin(s.SkinName) && MeterStandsAt(PlaceCentre(s)); }
// The meter's popup menu on the screen.
HWND MeterMenu()
{
    for (HWND menu = nullptr; (menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) != nullptr;)
        if (IsWindowVisible(menu)) return menu;
    return nullptr;
}

// A transparency typed into the settings window's field, not applied: Apply comes on.
void TypeTransparency(const wchar_t* percent)
{
    SendMessageW(SettingsFields()[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(percent));
    ASSERT_TRUE(WaitUntil(ApplyOn, 5s)) << "the change enables Apply";
}

// The log's lines after the start's: one that names the settings file and the keys of a change
// that could not be saved, and no other setting; none when nothing changed.
void ExpectTheLostChangeTold(const std::vector<std::string>& told, const std::vector<std::string>& keys)
{
    if (keys.empty()) {
        EXPECT_TRUE(told.empty()) << "nothing to tell: " << testing::PrintToString(told);
        return;
    }
    ASSERT_EQ(told.size(), 1u) << "one line for the change not saved: " << testing::PrintToString(told);
    EXPECT_NE(told[0].find("Config.ini"), std::string::npos) << told[0];
    for (const std::string& key : keys) EXPECT_NE(told[0].find(key), std::string::npos) << key << ": " << told[0];
    for (const std::string key : {"SkinName", "MeterTransparent", "StayOnTop", "SnapToEdge", "Movable"}) {
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        EXPECT_EQ(told[0].find(key), std::string::npos) << "unchanged " << key << ": " << told[0];
    }
}

class SettingsReadRunTest : public testing::Test {
protected:
    static void SetUpTestSuite() { gdiplus_ = std::make_unique<TGdiplusSession>(); }
    static void TearDownTestSuite() { gdiplus_.reset(); }

    void SetUp() override
    {
        for (const Skin& skin : Skins) {
            SkinFixture fixture;
            fixture.Width = skin.Size.cx;
            fixture.Height = skin.Size.cy;
            fixture.Background = skin.Background;
            WriteSkin(program_ / (L"Meter Skins\\" + std::wstring(skin.Name) + L"\\"), fixture);
        }
    }
    void TearDown() override
    {
        program_.Stop();
        holder_.reset();
    }

    // The settings file as the companion keeps it: its own sections around the meter's.
    std::string WriteSettingsFile(const Settings& s, const std::wstring& language = LangFileName)
    {
        std::vector<std::wstring> lines{L"[Languages]", L"LangFileName=" + language, L"[Main]",
                                        L"DeviceId=" + std::wstring(DeviceId), L"[PeakMeter]"};
        for (const auto& [key, value] : KeyValues(s)) lines.push_back(key + L"=" + value);
        const std::string bytes = IniFiles::EncodeUtf16LeLines(lines);
        WriteFileBytes(program_.ConfigFile(), bytes);
        return bytes;
    }
    void ExpectFileHolds(const Settings& expected, const std::wstring& language = LangFileName)
    {
        for (const auto& [key, value] : KeyValues(expected))
            EXPECT_EQ(ToUtf8(program_.Setting(key.c_str())), ToUtf8(value)) << ToUtf8(key);
        EXPECT_EQ(program_.Setting(L"DeviceId", L"Main"), DeviceId);
        EXPECT_EQ(program_.Setting(L"LangFileName", L"Languages"), language);
    }

    // The stored settings written, the file held by another program, and the program started
    // past the start's wait: the meter shows the defaults, and the log says why.
    void StartHeld(const Settings& stored)
    {
        ASSERT_TRUE(ParkPointer()) << "the pointer does not move";
        storedBytes_ = WriteSettingsFile(stored);
        DeleteFileW((program_ / L"Errors.log").c_str());
        holder_ = std::make_unique<FileHolder>(program_.ConfigFile());
        ASSERT_TRUE(holder_->Holding()) << "the other program holds the file";
        ASSERT_TRUE(program_.Start()) << "the start goes on with the file held";
        ASSERT_TRUE(WaitUntil([] { return MeterShowsSkin(Defaults.SkinName) && MeterStandsAt(PlaceCentre(Defaults)); }, 10s))
            << "the defaults while the file is held: " << MeterState();
        const std::vector<std::string> log = program_.LogLines();
        ASSERT_EQ(log.size(), 1u) << testing::PrintToString(log);
        ASSERT_NE(log[0].find("Config.ini"), std::string::npos) << log[0];
    }
    HWND MessageBoxShown() { return MessageBoxOf(program_.Process().Id()); }
    // The quit from the meter's menu, as the companion posts it; the program ends and tells the
    // companion. `meanwhile` runs once the quit is posted, and `watch` until the program has ended.
    void QuitAndExpectTheEnd(const Companion& companion, const std::function<void()>& meanwhile = nullptr,
                             const std::function<void()>& watch = nullptr)
    {
        ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, CommandQuitFromMenu, 0));
        if (meanwhile) meanwhile();
        if (watch) WaitUntil([&] {
            watch();
            return !program_.Running();
        }, 20s);
        EXPECT_TRUE(program_.Ended()) << "the program ends with exit code 0";
        EXPECT_TRUE(WaitUntil([&] { return companion.Commands() == std::vector<WPARAM>{CommandQuit}; }, 2s))
            << "the companion is told: " << testing::PrintToString(companion.Commands());
    }

    ProgramCopy program_;
    std::unique_ptr<FileHolder> holder_;
    std::string storedBytes_;
    static inline std::unique_ptr<TGdiplusSession> gdiplus_;
};

// Every path that reads, shows, saves or quits while the file is held and unread, each ending
// three ways, each of which reads the file on a path of its own: the quit posted while the file
// is held and the file let go of at once (a posted message comes before any timer's, and the
// quit's look waits a while for the file: the quit's look reads it, and the meter never shows
// what the 250 ms look would show), the file let go of and the quit once the meter shows what
// the 250 ms look settled, and the quit while the file is still held (let go of after the end).
// The first two leave the stored settings with exactly the row's change and nothing in the log
// but the start's line; the last leaves the file as it was, byte for byte, and one more line in
// the log that names the file and the change it could not save.
TEST_F(SettingsReadRunTest, WhatTheUserChangesWhileTheFileIsHeldIsKeptOverTheStoredSettingsOrLogged)
{
    const struct {
        const char* name;
        // What the row stores apart from Stored: a key a toggle flips keeps its default, so the
        // toggle lands on a value the file does not hold.
        std::function<void(Settings&)> store;
        // What the user or the companion does meanwhile; notes the change in the expected settings.
        std::function<void(Settings&)> act;
        // The keys the change touches, which the log names when it cannot be saved.
        std::vector<std::string> keys;
    } rows[] = {
        {"the companion toggles stay on top (1227)", [](Settings& s) { s.StayOnTop = true; },
         [](Settings& expected) {
             ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, CommandToggleStayOnTop, 0));
             ASSERT_TRUE(WaitUntil([] { return !MeterTopmost(); }, 5s)) << "the meter leaves the top";
             expected.StayOnTop = false;
         },
         {"StayOnTop"}},
        {"a transparency typed and applied", [](Settings&) {},
         [](Settings& expected) {
             ASSERT_TRUE(ShowSettingsWindow());
             ASSERT_NO_FATAL_FAILURE(TypeTransparency(L"55"));
             PostMessageW(ApplyButton(), BM_CLICK, 0, 0);
             // The blue meter over the black screen, 45 % opaque.
             ASSERT_TRUE(WaitUntil([] { return GetBValue(MeterCorner()) < 150; }, 5s))
                 << "the meter takes the transparency: blue " << int{GetBValue(MeterCorner())};
             expected.MeterTransparent = 55;
         },
         {"MeterTransparent"}},
        {"another skin chosen and applied", [](Settings&) {},
         [](Settings& expected) {
             ASSERT_TRUE(ShowSettingsWindow());
             auto chosen = [] { return SendMessageW(SkinList(), LB_GETCURSEL, 0, 0) == SkinEntry(L"Eta") && ApplyOn(); };
             ASSERT_NO_FATAL_FAILURE(ClickSkin(L"Eta", 1, chosen));
             ASSERT_TRUE(chosen()) << "the choice enables Apply";
             PostMessageW(ApplyButton(), BM_CLICK, 0, 0);
             ASSERT_TRUE(WaitUntil([] { return MeterShowsSkin(L"Eta"); }, 5s)) << "the meter takes it: " << MeterState();
             expected.SkinName = L"Eta";
         },
         {"SkinName"}},
        {"a double-click on another skin", [](Settings&) {},
         [](Settings& expected) {
             ASSERT_TRUE(ShowSettingsWindow());
             ASSERT_NO_FATAL_FAILURE(ClickSkin(L"Eta", 2, [] { return MeterShowsSkin(L"Eta"); }));
             ASSERT_TRUE(MeterShowsSkin(L"Eta")) << "the meter takes it: " << MeterState();
             expected.SkinName = L"Eta";
         },
         {"SkinName"}},
        {"a transparency typed, then Close and Yes", [](Settings&) {},
         [](Settings& expected) {
             ASSERT_TRUE(ShowSettingsWindow());
             ASSERT_NO_FATAL_FAILURE(TypeTransparency(L"65"));
             PostMessageW(CloseButton(), BM_CLICK, 0, 0);
             EXPECT_EQ(AnswerBox(L"Brimlo Peak Meter", IDYES), CloseQuestion);
             EXPECT_TRUE(WaitUntil([] { return !IsWindowVisible(MainFormWindow()); }, 5s)) << "the window closes";
             expected.MeterTransparent = 65;
         },
         {"MeterTransparent"}},
        {"a drag of the meter", [](Settings& s) { s.Movable = true; },
         [](Settings& expected) {
             // Up and to the left, from the meter's bottom right corner: each step stays over the
             // meter, which takes the pointer's moves only while it is under the pointer.
             const RECT before = MeterRect();
             const POINT grip{before.right - 5, before.bottom - 5};
             ASSERT_TRUE(PressOnMeter(grip)) << "the press starts a drag";
             ASSERT_TRUE(DragInSteps(MeterWindow(), grip, POINT{before.left, before.top}, POINT{-40, -20}, 1, 10))
                 << "the meter follows each move: " << MeterState();
             ASSERT_TRUE(WaitUntil([&] { return MeterRect().left == before.left - 400 && MeterRect().top == before.top - 200; }, 5s))
                 << "the meter follows the pointer: " << MeterState();
             // The release is not confirmed: the file is not written while it is held. Should it
             // not reach the program, the quit or the read comes during the drag, which keeps the
             // dragged place all the same.
             SendMouse(MOUSEEVENTF_LEFTUP, grip.x - 400, grip.y - 200);
             const RECT after = MeterRect();
             expected.PositionX = PlacePercent(after.left + (after.right - after.left) / 2, ScreenWidth);
             expected.PositionY = PlacePercent(after.top + (after.bottom - after.top) / 2, ScreenHeight);
             expected.MonitorIndex = 0;
             expected.InScreenCenter = false;
         },
         {"PositionX", "PositionY"}},
        {"the companion's reload (1132)", [](Settings&) {},
         [](Settings&) {
             DWORD_PTR handled = 0;  // sent, so the command has run when the call returns
             ASSERT_TRUE(SendMessageTimeoutW(MainFormWindow(), WM_COMMAND, CommandReload, 0, SMTO_ABORTIFHUNG, 10000, &handled));
         },
         {}},
    };
    enum class Ending { QuitThenLetGoAtOnce, LetGoThenQuitOnceShown, QuitWhileHeld };
    const struct {
        const char* name;
        Ending ending;
    } endings[] = {{"the quit, then let go at once: the quit's look reads the file", Ending::QuitThenLetGoAtOnce},
                   {"let go, then the quit once the meter shows what the read settled", Ending::LetGoThenQuitOnceShown},
                   {"the quit while the file is held", Ending::QuitWhileHeld}};

    for (const auto& row : rows) {
        for (const auto& e : endings) {
            SCOPED_TRACE(testing::Message() << row.name << "; " << e.name);
            Settings stored = Stored;
            row.store(stored);
            Settings expected = stored;
            // A look of the program's own that had begun just before the quit came may read the
            // file in place of the quit's look: that run did not take the path it names, and is
            // made again, a few times at most.
            for (int attempt = 1;; ++attempt) {
                Companion companion;
                bool lookRead = false;
                // Each run ends at its first fatal failure; the program ends and the file is let go of either way.
                [&] {
                    ASSERT_NO_FATAL_FAILURE(StartHeld(stored));
                    ASSERT_NO_FATAL_FAILURE(row.act(expected));
                    EXPECT_EQ(MessageBoxShown(), nullptr) << "no message box";
                    switch (e.ending) {
                    case Ending::QuitThenLetGoAtOnce: {
                        ASSERT_FALSE(MeterShows(expected)) << "before the read the meter shows what it settles: " << MeterState();
                        bool lookShown = false;
                        ASSERT_NO_FATAL_FAILURE(QuitAndExpectTheEnd(
                            companion, [&] { EXPECT_TRUE(holder_->LetGo()); },
                            [&] { lookShown = lookShown || MeterShows(expected); }));
                        if (lookShown && attempt < 3) {
                            lookRead = true;
                            return;
                        }
                        EXPECT_FALSE(lookShown) << "the 250 ms look read the file before the quit's look, " << attempt
                                                << " times";
                        break;
                    }
                    case Ending::LetGoThenQuitOnceShown:
                        ASSERT_TRUE(holder_->Release());
                        EXPECT_TRUE(WaitUntil([&] {
                            return MeterShowsSkin(expected.SkinName) && MeterStandsAt(PlaceCentre(expected));
                        }, 10s)) << "the meter shows " << ToUtf8(expected.SkinName) << " at its place: " << MeterState();
                        EXPECT_EQ(MessageBoxShown(), nullptr) << "no message box";
                        ASSERT_NO_FATAL_FAILURE(QuitAndExpectTheEnd(companion));
                        break;
                    case Ending::QuitWhileHeld:
                        ASSERT_NO_FATAL_FAILURE(QuitAndExpectTheEnd(companion));
                        EXPECT_TRUE(holder_->Release());
                        break;
                    }
                    const std::vector<std::string> log = program_.LogLines();
                    ASSERT_FALSE(log.empty()) << "the start's line stays";
                    const std::vector<std::string> told(log.begin() + 1, log.end());
                    if (e.ending != Ending::QuitWhileHeld) {
                        ExpectFileHolds(expected);
                        EXPECT_TRUE(told.empty()) << "nothing logged after the start: " << testing::PrintToString(told);
                    } else {
                        EXPECT_EQ(ReadFileBytes(program_.ConfigFile()), storedBytes_) << "the file as it was";
                        ExpectTheLostChangeTold(told, row.keys);
                    }
                }();
                program_.Stop();
                holder_.reset();
                if (!lookRead) break;
            }
        }
    }
}

// The settings window shown while the file is held shows the defaults; once the file is read it
// shows what the read settled, and Apply says whether that differs from what the user typed.
// Applied anyway (with Enter) or closed, nothing but the user's own change reaches the file.
TEST_F(SettingsReadRunTest, ASettingsWindowOpenAcrossTheReadShowsWhatTheReadSettled)
{
    const struct {
        const char* name;
        const wchar_t* typed;  // into the transparency field while the file is held, not applied
    } rows[] = {{"nothing typed: Enter, then Close", nullptr}, {"a transparency typed: Close, Yes", L"55"}};
    // A centred meter: the read must turn the place buttons over too.
    Settings stored = Stored;
    stored.InScreenCenter = true;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Settings settled = stored;
        if (row.typed) settled.MeterTransparent = 55;
        Companion companion;
        [&] {
            ASSERT_NO_FATAL_FAILURE(StartHeld(stored));
            ASSERT_TRUE(ShowSettingsWindow());
            WaitUntil([] { return WindowShows() == WindowFor(Defaults); }, 5s);
            EXPECT_EQ(WindowShows(), WindowFor(Defaults)) << "the defaults while the file is held";
            if (row.typed) {
                ASSERT_NO_FATAL_FAILURE(TypeTransparency(row.typed));
            }

            ASSERT_TRUE(holder_->Release());
            EXPECT_TRUE(WaitUntil([&] { return MeterShowsSkin(L"Zeta") && MeterStandsAt(PlaceCentre(stored)); }, 10s))
                << "the meter shows the stored skin, centred: " << MeterState();
            WaitUntil([&] { return WindowShows() == WindowFor(settled); }, 5s);
            EXPECT_EQ(WindowShows(), WindowFor(settled)) << "the window shows the settled settings";
            EXPECT_TRUE(WaitUntil([&] { return ApplyOn() == (row.typed != nullptr); }, 5s))
                << "Apply is " << (row.typed ? "on: the typed value differs" : "off: nothing changed");

            if (row.typed) {
                PostMessageW(CloseButton(), BM_CLICK, 0, 0);
                EXPECT_EQ(AnswerBox(L"Brimlo Peak Meter", IDYES), CloseQuestion);
            } else {
                // Enter and the click on Close come as input, in this order.
                ASSERT_TRUE(WaitUntil([] { return GetForegroundWindow() == MainFormWindow(); }, 5s)) << "the window has the keys";
                SendKey(VK_RETURN);
                RECT close{};
                GetWindowRect(CloseButton(), &close);
                const POINT at{(close.left + close.right) / 2, (close.top + close.bottom) / 2};
                const RECT meter = MeterRect();
                ASSERT_FALSE(PtInRect(&meter, at)) << "the meter covers Close: " << MeterState();
                SendMouse(MOUSEEVENTF_MOVE, at.x, at.y);
                ASSERT_TRUE(PointerAt(at));
                SendMouse(MOUSEEVENTF_LEFTDOWN, at.x, at.y);
                SendMouse(MOUSEEVENTF_LEFTUP, at.x, at.y);
                ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(MainFormWindow()) || MessageBoxShown(); }, 5s));
                if (MessageBoxShown()) {
                    ADD_FAILURE() << "a question where nothing changed";
                    AnswerBox(L"Brimlo Peak Meter", IDYES);
                }
            }
            EXPECT_TRUE(WaitUntil([] { return !IsWindowVisible(MainFormWindow()); }, 5s)) << "the window closes";
            ExpectFileHolds(settled);
            EXPECT_TRUE(MeterShowsSkin(L"Zeta")) << "the meter keeps the stored skin: " << MeterState();
            EXPECT_EQ(MessageBoxShown(), nullptr) << "no message box";
            ASSERT_NO_FATAL_FAILURE(QuitAndExpectTheEnd(companion));
            ExpectFileHolds(settled);
        }();
        program_.Stop();
        holder_.reset();
    }
}

// A drag under way when the file is read (at the 250 ms look, or at the companion's reload
// posted the moment the file is free) ends as a drag: where the meter is dropped is the user's
// place, shown, saved and in the settings window's fields, whatever Movable the file holds. That
// Movable applies from the next drag: a press, moves and a release leave the meter where it was
// dropped when the file held Movable=0, and drag it when it held Movable=1.
TEST_F(SettingsReadRunTest, ADragUnderWayWhenTheFileIsReadEndsWhereTheMeterIsDropped)
{
    const struct {
        const char* name;
        bool movable;  // what the file holds
        bool reload;   // the companion's reload posted the moment the file is let go of
    } rows[] = {{"Movable=0 stored, read at the look", false, false},
                {"Movable=0 stored, the companion's reload (1132)", false, true},
                {"Movable=1 stored, read at the look", true, false},
                {"Movable=1 stored, the companion's reload (1132)", true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Settings stored = Stored;
        stored.Movable = row.movable;
        [&] {
            ASSERT_NO_FATAL_FAILURE(StartHeld(stored));
            ASSERT_TRUE(ShowSettingsWindow());
            // To the left along the bottom of the screen, clear of the settings window, from the
            // meter's bottom right corner: each step stays over the meter, which takes the
            // pointer's moves only while it is under the pointer, also once the read has given it
            // the stored skin (larger, about the same centre).
            const RECT before = MeterRect();
            RECT form{};
            GetWindowRect(MainFormWindow(), &form);
            ASSERT_LT(form.bottom, before.top - 40) << "the settings window stands in the drag's way";
            const POINT grip{before.right - 5, before.bottom - 5}, corner{before.left, before.top};
            auto pointerAt = [&](int step) { return POINT{grip.x - 30 * step, grip.y - 5 * step}; };
            auto meterFollows = [&](int step) {
                return MeterRect().left == before.left - 30 * step && MeterRect().top == before.top - 5 * step;
            };
            ASSERT_TRUE(PressOnMeter(grip)) << "the press starts a drag";
            ASSERT_TRUE(DragInSteps(MeterWindow(), grip, corner, POINT{-30, -5}, 1, 6)) << "the meter follows each move: " << MeterState();
            ASSERT_TRUE(WaitUntil([&] { return meterFollows(6); }, 5s)) << "the meter follows the pointer: " << MeterState();

            ASSERT_TRUE(holder_->LetGo());
            if (row.reload) {
                ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, CommandReload, 0));
            }
            ASSERT_TRUE(WaitUntil([&] { return MeterShowsSkin(stored.SkinName); }, 5s))
                << "the file is read during the drag: the meter takes the stored skin: " << MeterState();
            ASSERT_TRUE(DragInSteps(MeterWindow(), grip, corner, POINT{-30, -5}, 7, 12))
                << "the meter follows each move after the read: " << MeterState();
            ASSERT_TRUE(WaitUntil([&] { return meterFollows(12); }, 5s)) << "the meter follows the pointer after the read: " << MeterState();

            // Dropped there: the stored settings with the dropped place.
            const SIZE size = SkinSize(stored.SkinName);
            Settings expected = stored;
            expected.PositionX = PlacePercent(before.left - 30 * 12 + size.cx / 2, ScreenWidth);
            expected.PositionY = PlacePercent(before.top - 5 * 12 + size.cy / 2, ScreenHeight);
            expected.MonitorIndex = 0;
            EXPECT_TRUE(ReleaseMeter(pointerAt(12), [&] {
                return program_.Setting(L"PositionX") == PlaceText(expected.PositionX) &&
                       program_.Setting(L"PositionY") == PlaceText(expected.PositionY);
            })) << "the dropped place " << ToUtf8(PlaceText(expected.PositionX)) << " / " << ToUtf8(PlaceText(expected.PositionY))
                << " is saved; the file holds "
                << ToUtf8(program_.Setting(L"PositionX")) << " / " << ToUtf8(program_.Setting(L"PositionY"));
            ExpectFileHolds(expected);
            EXPECT_TRUE(MeterShows(expected)) << "the meter stays where it was dropped: " << MeterState();
            WaitUntil([&] { return WindowShows() == WindowFor(expected); }, 5s);
            EXPECT_EQ(WindowShows(), WindowFor(expected)) << "the settings window shows the dropped place";

            // The next drag. The right click after it opens the menu once the meter has taken
            // the press, the moves and the release before it.
            const RECT dropped = MeterRect();
            const POINT again{dropped.right - 5, dropped.bottom - 5};
            SendMouse(MOUSEEVENTF_MOVE, again.x, again.y);
            ASSERT_TRUE(PointerAt(again));
            SendMouse(MOUSEEVENTF_LEFTDOWN, again.x, again.y);
            if (row.movable) {
                EXPECT_TRUE(DragInSteps(MeterWindow(), again, POINT{dropped.left, dropped.top}, POINT{-30, -5}, 1, 3))
                    << "Movable=1 from the file: the meter follows each move: " << MeterState();
            } else {
                // Nothing to follow: the moves go on as the hand makes them.
                for (int step = 1; step <= 3; ++step) SendMouse(MOUSEEVENTF_MOVE, again.x - 30 * step, again.y - 5 * step);
            }
            SendMouse(MOUSEEVENTF_LEFTUP, again.x - 90, again.y - 15);
            if (row.movable) {
                EXPECT_TRUE(WaitUntil([&] { return MeterRect().left == dropped.left - 90 && MeterRect().top == dropped.top - 15; }, 5s))
                    << "Movable=1 from the file: the meter follows the next drag: " << MeterState();
            }
            SendMouse(MOUSEEVENTF_RIGHTDOWN, again.x - 90, again.y - 15);
            SendMouse(MOUSEEVENTF_RIGHTUP, again.x - 90, again.y - 15);
            ASSERT_TRUE(WaitUntil([] { return MeterMenu() != nullptr; }, 5s)) << "the meter's menu opens";
            const RECT after = MeterRect();
            SendKey(VK_ESCAPE);
            EXPECT_TRUE(WaitUntil([] { return MeterMenu() == nullptr; }, 5s)) << "Esc closes the menu";
            if (!row.movable) {
                EXPECT_TRUE(EqualRect(&after, &dropped)) << "Movable=0 from the file: the next drag leaves the meter: " << MeterState();
                ExpectFileHolds(expected);
            }
            EXPECT_EQ(MessageBoxShown(), nullptr) << "no message box";
            const std::vector<std::string> log = program_.LogLines();
            EXPECT_EQ(log.size(), 1u) << "nothing logged after the start: " << testing::PrintToString(log);
        }();
        program_.Stop();
        holder_.reset();
    }
}

// The end of the Windows session while the user's change waits for the settings file does what
// a quit does, before its handlers return (Windows may end the process at any moment after):
// the file is looked at once more, and the change is saved when the file was let go of as the
// session ends, or one line in the log names the file and exactly the keys not saved when it is
// still held (the file as it was, byte for byte). With the file free all along, the change is
// in the file after the session's end as before it.
TEST_F(SettingsReadRunTest, TheEndOfTheSessionSavesTheChangeOrTellsOfItAsAQuitDoes)
{
    enum class File { HeldThrough, LetGoAsTheSessionEnds, FreeAllAlong };
    const struct {
        const char* name;
        File file;
    } rows[] = {{"the file held through the session's end", File::HeldThrough},
                {"the file let go of once the session's end is on its way", File::LetGoAsTheSessionEnds},
                {"the file free all along", File::FreeAllAlong}};
    // The companion toggles snapping and staying on top, each onto a value the file does not hold.
    Settings stored = Stored;
    stored.StayOnTop = stored.SnapToEdge = true;
    Settings expected = stored;
    expected.StayOnTop = expected.SnapToEdge = false;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        [&] {
            size_t startLines = 1;
            if (row.file == File::FreeAllAlong) {
                ASSERT_TRUE(ParkPointer()) << "the pointer does not move";
                storedBytes_ = WriteSettingsFile(stored);
                DeleteFileW((program_ / L"Errors.log").c_str());
                ASSERT_TRUE(program_.Start()) << "no meter taking input";
                ASSERT_TRUE(WaitUntil([&] { return MeterShows(stored) && MeterTopmost(); }, 10s)) << "the stored settings: " << MeterState();
                startLines = 0;
            } else {
                ASSERT_NO_FATAL_FAILURE(StartHeld(stored));
            }
            ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, CommandToggleSnapToEdges, 0));
            ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, CommandToggleStayOnTop, 0));
            ASSERT_TRUE(WaitUntil([] { return !MeterTopmost(); }, 5s)) << "the meter leaves the top";
            if (row.file == File::FreeAllAlong) {
                ASSERT_TRUE(WaitUntil([&] { return program_.Setting(L"StayOnTop") == L"0"; }, 5s)) << "the toggles are saved at once";
            }

            const HWND form = MainFormWindow(), meter = MeterWindow();
            const TSessionEnd end = EndTheSession(program_, [&] {
                if (row.file == File::LetGoAsTheSessionEnds) {
                    EXPECT_TRUE(holder_->LetGo());
                }
            });
            for (const HWND window : {form, meter})
                EXPECT_NE(std::find(end.Windows.begin(), end.Windows.end(), window), end.Windows.end())
                    << (window == form ? "the main form" : "the meter") << " among the program's windows";
            for (size_t i = 0; i < end.QueryAnswers.size(); ++i)
                EXPECT_EQ(end.QueryAnswers[i], TRUE) << "the program lets the session end: window " << i << " of "
                                                     << end.Windows.size() << (end.Windows[i] == form ? " (the main form)" : "")
                                                     << (end.Windows[i] == meter ? " (the meter)" : "");
            EXPECT_TRUE(end.Returned) << "the handlers return within the 5 s Windows gives; ended after " << end.Took.count() << " ms";
            if (holder_) {
                EXPECT_TRUE(holder_->Release());
            }

            const std::vector<std::string> log = program_.LogLines();
            ASSERT_GE(log.size(), startLines) << "the start's line stays";
            const std::vector<std::string> told(log.begin() + static_cast<std::ptrdiff_t>(startLines), log.end());
            if (row.file == File::HeldThrough) {
                EXPECT_EQ(ReadFileBytes(program_.ConfigFile()), storedBytes_) << "the file as it was";
                ExpectTheLostChangeTold(told, {"StayOnTop", "SnapToEdge"});
            } else {
                ExpectFileHolds(expected);
                EXPECT_TRUE(told.empty()) << "nothing logged after the start: " << testing::PrintToString(told);
            }
        }();
        program_.Stop();
        holder_.reset();
    }
}

// The companion rewrites the file with another transparency and language and posts its reload
// while the user holds the meter in a drag (the file is not held here): the reload comes after
// the moves the meter handed over, and the settings window's caption in the new language tells
// that it ran before the button comes up. The drag's place and the file's transparency both stay.
TEST_F(SettingsReadRunTest, TheCompanionsReloadDuringADragKeepsOnlyThePlaceOverTheFile)
{
    const std::wstring companionLanguage = L"Begleiter.lng", companionCaption = L"Brimlo Peak Meter - Einstellungen";
    WriteFileBytes(program_ / (L"Languages\\" + companionLanguage),
                   IniFiles::EncodeUtf16LeLines({L"[Info]", L"Name=Deutsch", L"[FmMainKs]", L"FmMainKs_Caption=" + companionCaption}));
    Settings stored = Stored;
    stored.Movable = true;
    WriteSettingsFile(stored);
    ASSERT_TRUE(ParkPointer()) << "the pointer does not move";
    ASSERT_TRUE(program_.Start()) << "no meter taking input";
    ASSERT_TRUE(WaitUntil([&] { return MeterShowsSkin(stored.SkinName) && MeterStandsAt(PlaceCentre(stored)); }, 10s))
        << "the stored skin at the stored place: " << MeterState();

    const RECT before = MeterRect();
    const POINT grip{before.left + 5, before.top + 5};
    ASSERT_TRUE(PressOnMeter(grip)) << "the press starts a drag";
    ASSERT_TRUE(DragInSteps(MeterWindow(), grip, POINT{before.left, before.top}, POINT{40, 20}, 1, 5))
        << "the meter follows each move: " << MeterState();
    ASSERT_TRUE(WaitUntil([&] { return MeterRect().left == before.left + 200 && MeterRect().top == before.top + 100; }, 5s))
        << "the meter follows the pointer: " << MeterState();
    Settings expected = stored;
    const RECT dragged = MeterRect();
    expected.PositionX = PlacePercent(dragged.left + (dragged.right - dragged.left) / 2, ScreenWidth);
    expected.PositionY = PlacePercent(dragged.top + (dragged.bottom - dragged.top) / 2, ScreenHeight);

    Settings rewritten = stored;
    rewritten.MeterTransparent = expected.MeterTransparent = 60;
    WriteSettingsFile(rewritten, companionLanguage);
    ASSERT_NE(WindowText(MainFormWindow()), companionCaption);
    ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, CommandReload, 0));
    ASSERT_TRUE(WaitUntil([&] { return WindowText(MainFormWindow()) == companionCaption; }, 10s))
        << "the reload takes the companion's language: " << ToUtf8(WindowText(MainFormWindow()));
    // Only now the button comes up; the drag's end is saved.
    EXPECT_TRUE(ReleaseMeter(POINT{grip.x + 200, grip.y + 100}, [&] {
        return program_.Setting(L"PositionX") == PlaceText(expected.PositionX);
    })) << "the drag's end is saved: " << ToUtf8(program_.Setting(L"PositionX"));
    ExpectFileHolds(expected, companionLanguage);
    EXPECT_TRUE(MeterStandsAt(PlaceCentre(expected))) << "the meter stays where it was dragged: " << MeterState();
    EXPECT_EQ(MessageBoxShown(), nullptr) << "no message box";
    Companion companion;
    ASSERT_NO_FATAL_FAILURE(QuitAndExpectTheEnd(companion));
    ExpectFileHolds(expected, companionLanguage);
}

// The file held through the start and read-only: the late read reads it once it is let go of,
// but cannot write the toggle the companion made meanwhile. That failure is a save the user did
// not ask for: it is told once, a while after the read, with one line in the log; the quit that
// still cannot save logs what it loses.
TEST_F(SettingsReadRunTest, AFailedSaveAfterTheLateReadIsToldOnce)
{
    Settings stored = Stored;
    stored.StayOnTop = true;
    [&] {
        ASSERT_TRUE(ParkPointer()) << "the pointer does not move";
        storedBytes_ = WriteSettingsFile(stored);
        ASSERT_TRUE(SetFileAttributesW(program_.ConfigFile().c_str(), FILE_ATTRIBUTE_READONLY));
        DeleteFileW((program_ / L"Errors.log").c_str());
        holder_ = std::make_unique<FileHolder>(program_.ConfigFile(), FileHolder::Mode{GENERIC_READ, 0});
        ASSERT_TRUE(holder_->Holding()) << "the other program holds the file";
        ASSERT_TRUE(program_.Start()) << "the start goes on with the file held";
        ASSERT_TRUE(WaitUntil([] { return MeterShowsSkin(Defaults.SkinName); }, 10s)) << "the defaults: " << MeterState();
        ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, CommandToggleStayOnTop, 0));
        ASSERT_TRUE(WaitUntil([] { return !MeterTopmost(); }, 5s)) << "the meter leaves the top";

        ASSERT_TRUE(holder_->Release());
        ASSERT_TRUE(WaitUntil([&] { return MeterShowsSkin(stored.SkinName); }, 10s)) << "the file is read: " << MeterState();
        const std::wstring told = AnswerBox(L"Brimlo Peak Meter", IDOK);
        EXPECT_NE(told.find(L"could not be saved"), std::wstring::npos) << ToUtf8(told);
        EXPECT_NE(told.find(L"Config.ini"), std::wstring::npos) << ToUtf8(told);
        EXPECT_FALSE(WaitUntil([&] { return MessageBoxShown() != nullptr; }, 4s)) << "told once";
        const std::vector<std::string> log = program_.LogLines();
        ASSERT_EQ(log.size(), 2u) << "the start's line and the failed save's: " << testing::PrintToString(log);
        EXPECT_NE(log[1].find("Error ReadSettingsFileLate: "), std::string::npos) << log[1];

        Companion companion;
        ASSERT_NO_FATAL_FAILURE(QuitAndExpectTheEnd(companion));
        EXPECT_EQ(ReadFileBytes(program_.ConfigFile()), storedBytes_) << "the file as it was";
        const std::vector<std::string> atEnd = program_.LogLines();
        ASSERT_FALSE(atEnd.empty());
        ExpectTheLostChangeTold({atEnd.back()}, {"StayOnTop"});
    }();
    SetFileAttributesW(program_.ConfigFile().c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
