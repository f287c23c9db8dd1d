// The companion's writes to the settings file against the program's own reads and saves, from
// outside the program. The companion sets keys of the section "PeakMeter" in place (the test
// kit's "rewrite", a process of its own, as the companion writes) and then posts its reload
// (1132). Meanwhile another program holds the file through the reload or through a save, or
// the program saves for its own reason before the reload comes, or the settings window is open
// with an edit not applied. Whatever comes between, the file ends with what the companion wrote
// and exactly the program's own change: a reload or a save that met a held file is made once
// the file is free, and a save is told to the user only when it is still not made 3 s after it
// failed. And while the file owes the meter such a read or save, every path that reads, shows,
// saves or quits: what is owed is made once the file is free, or logged by the quit.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/GdiplusSession.h"
#include "base/TextConversion.h"
#include "support/RunningProgram.h"
#include "support/SettingsOnScreen.h"
#include "support/SkinFixture.h"
#include "support/TestSupport.h"
#include "support/uIniFiles.h"

using namespace testing_support;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

using Settings = FileSettings;

// What the file holds when the program starts: each value the companion writes differs from it,
// and the toggles land on values it does not hold.
const Settings Stored{L"Fixture", false, 20, 25, 0, 40, false, false, true};

// The fixture skin's 120 x 40 meter.
constexpr LONG MeterWidth = 120, MeterHeight = 40;
// A second skin to choose, told apart by its size.
constexpr SIZE WideSize{160, 48};

// The companion's sections around the program's own.
constexpr wchar_t DeviceId[] = L"{0.0.0.00000000}.{fixture}";
constexpr wchar_t LangFileName[] = L"English.lng";
// A language the companion switches to, told by the settings window's caption.
constexpr wchar_t CompanionLanguage[] = L"Begleiter.lng";
constexpr wchar_t CompanionCaption[] = L"Brimlo Peak Meter - Einstellungen";

constexpr wchar_t ProgramCaption[] = L"Brimlo Peak Meter";
// A command sent rather than posted, as a menu gives it: it has run, and what it saves is in the
// file, when the call returns.
bool SendCommand(WPARAM command)
{
    DWORD_PTR handled = 0;
    return SendMessageTimeoutW(MainFormWindow(), WM_COMMAND, command, 0, SMTO_ABORTIFHUNG, 10000, &handled) != 0;
}

// The end of a drag of the meter, the move loop played from outside: its start, the meter moved
// step by step, its end (which the program saves). Notes the dropped place in the settings.
void PlayDrag(Settings& expected)
{
    const HWND meter = MeterWindow();
    const RECT before = MeterRect();
    DWORD_PTR handled = 0;
    ASSERT_TRUE(SendMessageTimeoutW(meter, WM_ENTERSIZEMOVE, 0, 0, SMTO_ABORTIFHUNG, 10000, &handled));
    for (int step = 1; step <= 4; ++step)
        SetWindowPos(meter, nullptr, before.left + 16 * step, before.top + 13 * step, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(SendMessageTimeoutW(meter, WM_EXITSIZEMOVE, 0, 0, SMTO_ABORTIFHUNG, 10000, &handled));
    expected.PositionX = PlacePercent(before.left + 64 + MeterWidth / 2, ScreenWidth);
    expected.PositionY = PlacePercent(before.top + 52 + MeterHeight / 2, ScreenHeight);
}

// The keys a log line lists after "not saved: ", in alphabetical order.
std::vector<std::string> NotSavedKeys(const std::string& line)
{
    std::vector<std::string> keys;
    const size_t list = line.find("saved: ");
    if (list == std::string::npos) return keys;
    for (size_t at = list + 7; at < line.size();) {
        size_t end = line.find(", ", at);
        if (end == std::string::npos) end = line.size();
        keys.push_back(line.substr(at, end - at));
        at = end + 2;
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

class CompanionReloadRunTest : public testing::Test {
protected:
    static void SetUpTestSuite() { gdiplus_ = std::make_unique<TGdiplusSession>(); }
    static void TearDownTestSuite() { gdiplus_.reset(); }

    void SetUp() override
    {
        WriteSkin(program_ / L"Meter Skins\\Fixture\\");
        SkinFixture wide;
        wide.Width = WideSize.cx;
        wide.Height = WideSize.cy;
        WriteSkin(program_ / L"Meter Skins\\Wide\\", wide);
        WriteFileBytes(program_ / (L"Languages\\" + std::wstring(CompanionLanguage)),
                       IniFiles::EncodeUtf16LeLines({L"[Info]", L"Name=Deutsch", L"[FmMainKs]",
                                                     L"FmMainKs_Caption=" + std::wstring(CompanionCaption)}));
    }
    void TearDown() override { program_.Stop(); }

    // The settings written as the companion keeps the file: its own sections around the meter's.
    void WriteSettingsFile(const Settings& s, const wchar_t* language = LangFileName)
    {
        std::vector<std::wstring> lines{L"[Languages]", L"LangFileName=" + std::wstring(language), L"[Main]",
                                        L"DeviceId=" + std::wstring(DeviceId), L"[PeakMeter]"};
        for (const auto& [key, value] : KeyValues(s)) lines.push_back(key + L"=" + value);
        WriteFileBytes(program_.ConfigFile(), IniFiles::EncodeUtf16LeLines(lines));
    }
    // The stored settings written, the program started, and the meter at the stored place: the
    // program has read them.
    void Start()
    {
        ASSERT_TRUE(ParkPointer()) << "the pointer does not move";
        WriteSettingsFile(Stored);
        DeleteFileW((program_ / L"Errors.log").c_str());
        told_.clear();
        ASSERT_TRUE(program_.Start()) << "no meter taking input";
        ASSERT_TRUE(WaitUntil([] { return MeterStandsAt(PlaceCentre(Stored)); }, 10s)) << "the stored place: " << MeterState();
    }

    // The companion sets one key of the program's section in place, from a process of its own.
    void CompanionSets(const wchar_t* key, const std::wstring& value)
    {
        ChildProcess writer(Quote(TestKitPath()) + L" rewrite " + Quote(program_.ConfigFile()) + L" PeakMeter " + key +
                            L" " + value);
        ASSERT_EQ(writer.Wait(30s), 0u) << "the companion's write of " << ToUtf8(key);
        ASSERT_EQ(program_.Setting(key), value) << "the companion's write of " << ToUtf8(key) << " is in the file";
    }
    static void CompanionReloads() { ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, CommandReload, 0)); }

    void ExpectFileHolds(const Settings& expected, const char* when, const wchar_t* language = LangFileName)
    {
        SCOPED_TRACE(when);
        for (const auto& [key, value] : KeyValues(expected))
            EXPECT_EQ(ToUtf8(program_.Setting(key.c_str())), ToUtf8(value)) << ToUtf8(key);
        EXPECT_EQ(program_.Setting(L"DeviceId", L"Main"), DeviceId);
        EXPECT_EQ(program_.Setting(L"LangFileName", L"Languages"), language);
    }
    // The same as one look at the file.
    bool FileHolds(const Settings& expected, const wchar_t* language) const
    {
        try {
            const IniFiles::TMemIniFile file(program_.ConfigFile(), ReadFileBytes(program_.ConfigFile()));
            for (const auto& [key, value] : KeyValues(expected))
                if (file.ReadString(L"PeakMeter", key, L"?") != value) return false;
            return file.ReadString(L"Main", L"DeviceId", L"") == DeviceId &&
                   file.ReadString(L"Languages", L"LangFileName", L"") == language;
        } catch (const std::exception&) {
            return false;
        }
    }

    // WaitUntil that answers each message box of the program that comes meanwhile with OK (the
    // close question with No: the window holds nothing the user changed), and keeps what it said
    // and when it came.
    bool WaitTelling(const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        return WaitUntil([&] {
            if (const HWND box = MessageBoxOf(program_.Process().Id())) {
                const Clock::time_point at = Clock::now();
                WaitUntil([&] { return !MessageText(box).empty() || !IsWindow(box); }, 5s);
                // A box the program still shows as it ends may be gone before it is answered.
                const std::wstring seen = MessageText(box);
                const std::wstring answered =
                    IsWindow(box) ? AnswerBox(ProgramCaption, seen == CloseQuestion ? IDNO : IDOK) : std::wstring();
                told_.push_back({answered.empty() ? seen : answered, at});
            }
            return done();
        }, timeout);
    }
    // Lets the time pass up to that moment (a file held for a while, the time the program has to
    // act), answering boxes meanwhile.
    void PassUntil(Clock::time_point end)
    {
        WaitTelling([] { return false; }, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
    }
    std::string ToldTexts() const
    {
        std::string texts;
        for (const Told& box : told_) texts += "\n  \"" + ToUtf8(box.Text) + "\"";
        return texts;
    }
    // The quit, as the companion posts it: the program ends, and the quit's save is in the file.
    // A box that comes meanwhile is answered and kept.
    void QuitAndExpectTheEnd()
    {
        ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, CommandQuit, 0));
        WaitTelling([&] { return !program_.Running(); }, 20s);
        EXPECT_TRUE(program_.Ended(0ms)) << "the program ends with exit code 0";
    }

    struct Told {
        std::wstring Text;
        Clock::time_point At;
    };
    ProgramCopy program_;
    std::vector<Told> told_;
    static inline std::unique_ptr<TGdiplusSession> gdiplus_;
};

// The companion writes, another program takes the file, and the reload comes while it is held,
// for longer than a reload could wait. Once the file is free the program reads it by itself (a
// look every 250 ms); a toggle's save in the meantime keeps the companion's values too, whenever
// it comes: while the file is still held (the save waits for the file and is made once it is
// free), at the moment of the release, or once the read has shown in the open settings window.
// The quit keeps them as well, and nothing is told to the user: the reload was not theirs.
TEST_F(CompanionReloadRunTest, AReloadThatMeetsAHeldFileIsMadeOnceTheFileIsFree)
{
    enum class Toggle { WhileHeld, AtTheRelease, OnceTheWindowShowsTheRead };
    const struct {
        const char* name;
        Toggle toggle;
    } rows[] = {{"the toggle while the file is held", Toggle::WhileHeld},
                {"the toggle at the release", Toggle::AtTheRelease},
                {"the toggle once the open settings window shows the read", Toggle::OnceTheWindowShowsTheRead}};
    Settings expected = Stored;
    expected.MeterTransparent = 70;
    expected.PositionX = 50;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        [&] {
            ASSERT_NO_FATAL_FAILURE(Start());
            if (row.toggle == Toggle::OnceTheWindowShowsTheRead) {
                ASSERT_TRUE(ShowSettingsWindow());
                ASSERT_TRUE(WaitUntil([] { return WindowShows() == WindowFor(Stored); }, 5s))
                    << "the window shows the stored settings: " << WindowShows();
            }
            FileHolder holder(program_.ConfigFile(), FileHolder::Later);
            ASSERT_TRUE(holder.Ready()) << "the other program is ready to take the file";
            ASSERT_NO_FATAL_FAILURE(CompanionSets(L"MeterTransparent", L"70"));
            ASSERT_NO_FATAL_FAILURE(CompanionSets(L"PositionX", L"50"));
            ASSERT_TRUE(holder.Hold()) << "the other program holds the file";
            const Clock::time_point held = Clock::now();
            ASSERT_NO_FATAL_FAILURE(CompanionReloads());
            if (row.toggle == Toggle::WhileHeld) {
                PassUntil(held + 1000ms);
                ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, CommandToggleStayOnTop, 0));
            }
            PassUntil(held + 2500ms);
            ASSERT_TRUE(holder.LetGo());
            if (row.toggle == Toggle::OnceTheWindowShowsTheRead) {
                EXPECT_TRUE(WaitTelling([&] { return WindowShows() == WindowFor(expected); }, 5s))
                    << "the window shows the companion's values once the file is read: " << WindowShows();
            }
            if (row.toggle != Toggle::WhileHeld) {
                ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, CommandToggleStayOnTop, 0));
            }
            EXPECT_TRUE(WaitTelling([&] { return program_.Setting(L"StayOnTop") == L"1"; }, 5s))
                << "the toggle is saved: StayOnTop=" << ToUtf8(program_.Setting(L"StayOnTop"));

            Settings toggled = expected;
            toggled.StayOnTop = true;
            ExpectFileHolds(toggled, "after the toggle");
            ASSERT_NO_FATAL_FAILURE(QuitAndExpectTheEnd());
            ExpectFileHolds(toggled, "after the quit");
            EXPECT_TRUE(told_.empty()) << "no message box:" << ToldTexts();
        }();
        program_.Stop();
    }
}

// A toggle while another program holds the file: the save fails, and is made by itself once the
// file is free. The user did not ask for this save, so a failure made good within 3 s is not
// told; one still not made good 3 s after it failed is told once (the box comes no sooner than
// 3 s after the toggle). From then on the program still takes the companion's writes: a reload
// and another toggle leave the companion's value with both toggles.
TEST_F(CompanionReloadRunTest, ASaveThatMeetsAHeldFileIsMadeOnceTheFileIsFreeAndToldOnlyWhenLate)
{
    const struct {
        const char* name;
        std::chrono::milliseconds held;  // from the toggle's post to the release
        bool told;
    } rows[] = {{"the file let go of 2.5 s after the toggle: not told", 2500ms, false},
                {"the file held 6 s after the toggle: told once", 6000ms, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        [&] {
            ASSERT_NO_FATAL_FAILURE(Start());
            FileHolder holder(program_.ConfigFile());
            ASSERT_TRUE(holder.Holding()) << "the other program holds the file";
            const Clock::time_point toggled = Clock::now();
            ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, CommandToggleStayOnTop, 0));
            PassUntil(toggled + row.held);
            ASSERT_TRUE(holder.LetGo());
            EXPECT_TRUE(WaitTelling([&] { return program_.Setting(L"StayOnTop") == L"1"; }, 5s))
                << "the toggle reaches the file once it is free: StayOnTop=" << ToUtf8(program_.Setting(L"StayOnTop"));
            // A box for a failure before the release would have come by 3 s after it.
            PassUntil(toggled + row.held + 4s);
            if (row.told) {
                EXPECT_EQ(told_.size(), 1u) << "the failure is told once:" << ToldTexts();
                if (!told_.empty()) {
                    const std::wstring& text = told_[0].Text;
                    EXPECT_EQ(text.rfind(L"The settings could not be saved", 0), 0u) << ToUtf8(text);
                    EXPECT_NE(text.find(L"Press Apply to try again."), std::wstring::npos) << ToUtf8(text);
                    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(told_[0].At - toggled);
                    EXPECT_GE(after.count(), 3000) << "told only once the save is 3 s late: after " << after.count() << " ms";
                }
            } else {
                EXPECT_TRUE(told_.empty()) << "a failure made good within 3 s is not told:" << ToldTexts();
            }

            told_.clear();
            ASSERT_NO_FATAL_FAILURE(CompanionSets(L"MeterTransparent", L"70"));
            ASSERT_NO_FATAL_FAILURE(CompanionReloads());
            ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, CommandToggleSnapToEdges, 0));
            EXPECT_TRUE(WaitTelling([&] { return program_.Setting(L"SnapToEdge") == L"1"; }, 5s))
                << "the second toggle is saved: SnapToEdge=" << ToUtf8(program_.Setting(L"SnapToEdge"));
            Settings expected = Stored;
            expected.MeterTransparent = 70;
            expected.StayOnTop = expected.SnapToEdge = true;
            ExpectFileHolds(expected, "after the reload and the second toggle");
            EXPECT_TRUE(told_.empty()) << "no message box:" << ToldTexts();
        }();
        program_.Stop();
    }
}

// The companion writes, and before its reload comes the program saves for its own reason: a
// toggle, or the end of a drag. The save leaves what the companion wrote (a drag's end writes the
// dropped place over the companion's), and so do the reload and the quit after it.
TEST_F(CompanionReloadRunTest, ASaveBetweenTheCompanionsWriteAndItsReloadKeepsWhatTheCompanionWrote)
{
    const struct {
        const char* name;
        // The program's own save; notes its change in the expected settings.
        std::function<void(Settings&)> save;
    } rows[] = {
        {"a toggle (1227)",
         [](Settings& expected) {
             ASSERT_TRUE(SendCommand(CommandToggleStayOnTop)) << "the toggle runs";
             expected.StayOnTop = true;
         }},
        {"the end of a drag",
         [this](Settings& expected) {
             ASSERT_NO_FATAL_FAILURE(PlayDrag(expected));
             ASSERT_TRUE(WaitUntil([&] {
                 return program_.Setting(L"PositionX") == PlaceText(expected.PositionX) &&
                        program_.Setting(L"PositionY") == PlaceText(expected.PositionY);
             }, 5s)) << "the dropped place " << ToUtf8(PlaceText(expected.PositionX)) << " / "
                     << ToUtf8(PlaceText(expected.PositionY)) << " is saved; the file holds "
                     << ToUtf8(program_.Setting(L"PositionX")) << " / " << ToUtf8(program_.Setting(L"PositionY"));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        [&] {
            ASSERT_NO_FATAL_FAILURE(Start());
            ASSERT_NO_FATAL_FAILURE(CompanionSets(L"MeterTransparent", L"70"));
            ASSERT_NO_FATAL_FAILURE(CompanionSets(L"PositionX", L"50"));
            Settings expected = Stored;
            expected.MeterTransparent = 70;
            expected.PositionX = 50;
            ASSERT_NO_FATAL_FAILURE(row.save(expected));
            ExpectFileHolds(expected, "after the program's save");
            ASSERT_TRUE(SendCommand(CommandReload)) << "the companion's reload runs";
            ExpectFileHolds(expected, "after the reload");
            ASSERT_NO_FATAL_FAILURE(QuitAndExpectTheEnd());
            ExpectFileHolds(expected, "after the quit");
        }();
        program_.Stop();
    }
}

// The settings window is open with a transparency typed and not applied when the companion
// writes another Y and reloads. The window shows what the file holds but keeps the user's edit;
// Apply then saves the edit with the companion's Y.
TEST_F(CompanionReloadRunTest, TheSettingsWindowOpenAcrossAReloadShowsTheFileAndKeepsTheUsersEdit)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(ShowSettingsWindow());
    ASSERT_TRUE(WaitUntil([] { return WindowShows() == WindowFor(Stored); }, 5s))
        << "the window shows the stored settings: " << WindowShows();
    SendMessageW(SettingsFields()[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"77"));
    ASSERT_TRUE(WaitUntil(ApplyOn, 5s)) << "the edit enables Apply";

    ASSERT_NO_FATAL_FAILURE(CompanionSets(L"PositionY", L"61"));
    ASSERT_NO_FATAL_FAILURE(CompanionReloads());
    Settings expected = Stored;
    expected.MeterTransparent = 77;
    expected.PositionY = 61;
    EXPECT_TRUE(WaitUntil([&] { return WindowShows() == WindowFor(expected); }, 5s))
        << "the window shows the companion's Y and keeps the edit: " << WindowShows() << "; expected "
        << WindowFor(expected);

    PostMessageW(ApplyButton(), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return program_.Setting(L"MeterTransparent") == L"77"; }, 5s))
        << "Apply saves the edit: MeterTransparent=" << ToUtf8(program_.Setting(L"MeterTransparent"));
    ExpectFileHolds(expected, "after Apply");
    EXPECT_EQ(MessageBoxOf(program_.Process().Id()), nullptr) << "no message box";
}

// The file, free at the start, is taken by another program, and then it owes the meter a read
// (the companion writes a Y and its reload meets the file held: the read does not wait) or a
// save (a toggle meets the file held: the save waits a while, fails and is logged). Still held,
// the companion or the user then toggles, applies a transparency, double-clicks another skin,
// drags the meter, reloads again, or shows the settings window and closes it unchanged. Then
// either the file is let go of, and the look makes what is owed by itself: the file holds the
// stored settings with exactly the companion's Y or the toggle and the act's change, and the
// log one line for the saves that met the hold; or the quit, or the end of the Windows session,
// comes while the file is still held: the file stays as it was, byte for byte, and the log's
// last line names the file and exactly the keys it lacks (no line when it lacks none). Apply and a double-click tell their failure
// at once; a save the user did not ask for is told only when still not made 3 s after it failed,
// and then once.
TEST_F(CompanionReloadRunTest, WhatIsDoneWhileTheFileOwesAReadOrASaveIsMadeOnceItIsFreeOrLogged)
{
    enum class Saves { Nothing, Unasked, Asked };
    const struct {
        const char* name;
        Saves saves;
        std::vector<std::string> keys;  // the act's change
        // The act; notes its change in the expected settings.
        std::function<void(Settings&)> act;
    } acts[] = {
        {"the companion toggles stay on top (1227)", Saves::Unasked, {"StayOnTop"},
         [](Settings& expected) {
             ASSERT_TRUE(SendCommand(CommandToggleStayOnTop)) << "the toggle runs";
             EXPECT_TRUE(MeterTopmost()) << "the meter goes on top";
             expected.StayOnTop = true;
         }},
        {"a transparency typed and applied", Saves::Asked, {"MeterTransparent"},
         [this](Settings& expected) {
             ASSERT_TRUE(ShowSettingsWindow());
             ASSERT_TRUE(WaitUntil([] { return WindowShows() == WindowFor(Stored); }, 5s))
                 << "the window shows the meter's settings: " << WindowShows();
             SendMessageW(SettingsFields()[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"55"));
             ASSERT_TRUE(WaitUntil(ApplyOn, 5s)) << "the edit enables Apply";
             const size_t before = told_.size();
             const Clock::time_point clicked = Clock::now();
             PostMessageW(ApplyButton(), BM_CLICK, 0, 0);
             ASSERT_TRUE(WaitTelling([&] { return told_.size() > before; }, 5s)) << "Apply tells its failure";
             EXPECT_LT(told_[before].At - clicked, 2500ms) << "Apply tells its failure at once";
             EXPECT_TRUE(ApplyOn()) << "Apply stays on while the save is not made";
             expected.MeterTransparent = 55;
         }},
        {"a double-click on another skin", Saves::Asked, {"SkinName"},
         [this](Settings& expected) {
             ASSERT_TRUE(ShowSettingsWindow());
             const size_t before = told_.size();
             const Clock::time_point clicked = Clock::now();
             ASSERT_NO_FATAL_FAILURE(ClickSkin(L"Wide", 2, [&] { return MessageBoxOf(program_.Process().Id()) != nullptr; }));
             ASSERT_TRUE(WaitTelling([&] { return told_.size() > before; }, 5s)) << "the double-click tells its failure";
             EXPECT_LT(told_[before].At - clicked, 2500ms) << "the double-click tells its failure at once";
             const RECT meter = MeterRect();
             EXPECT_TRUE(meter.right - meter.left == WideSize.cx && meter.bottom - meter.top == WideSize.cy)
                 << "the meter takes the skin: " << MeterState();
             expected.SkinName = L"Wide";
         }},
        {"the end of a drag", Saves::Unasked, {"PositionX", "PositionY"},
         [](Settings& expected) { ASSERT_NO_FATAL_FAILURE(PlayDrag(expected)); }},
        {"the companion's reload (1132)", Saves::Nothing, {},
         [](Settings&) { ASSERT_TRUE(SendCommand(CommandReload)) << "the reload runs"; }},
        {"the settings window shown (1225) and closed unchanged", Saves::Nothing, {},
         [this](Settings&) {
             ASSERT_TRUE(ShowSettingsWindow());
             ASSERT_TRUE(WaitUntil([] { return WindowShows() == WindowFor(Stored); }, 5s))
                 << "the window shows the meter's settings: " << WindowShows();
             PostMessageW(CloseButton(), BM_CLICK, 0, 0);
             ASSERT_TRUE(WaitTelling([] { return !IsWindowVisible(MainFormWindow()); }, 5s)) << "the window closes";
         }},
    };
    enum class Owed { Read, Save };
    const struct {
        const char* name;
        Owed owed;
    } entries[] = {{"a read owed: the companion's Y and its reload (1132) while held", Owed::Read},
                   {"a save owed: a toggle of snapping (1228) while held", Owed::Save}};
    enum class Ending { LetGoThenQuit, QuitWhileHeld, SessionEndWhileHeld };
    const struct {
        const char* name;
        Ending ending;
    } endings[] = {{"let go, then the quit once the file holds what was owed", Ending::LetGoThenQuit},
                   {"the quit while the file is held", Ending::QuitWhileHeld},
                   {"the end of the Windows session while the file is held", Ending::SessionEndWhileHeld}};

    for (const auto& act : acts) {
        for (const auto& entry : entries) {
            for (const auto& ending : endings) {
                SCOPED_TRACE(testing::Message() << entry.name << "; " << act.name << "; " << ending.name);
                [&] {
                    ASSERT_NO_FATAL_FAILURE(Start());
                    ASSERT_EQ(program_.LogLines(), std::vector<std::string>{}) << "nothing logged at the start";
                    FileHolder holder(program_.ConfigFile(), FileHolder::Later);
                    ASSERT_TRUE(holder.Ready()) << "the other program is ready to take the file";
                    Settings expected = Stored;
                    std::vector<std::string> lost = act.keys;  // what the file lacks while it is held
                    const wchar_t* language = LangFileName;
                    if (entry.owed == Owed::Read) {
                        // The companion rewrites its file in place: another Y, another language.
                        expected.PositionY = 61;
                        language = CompanionLanguage;
                        WriteSettingsFile(expected, language);
                    }
                    const std::string heldBytes = ReadFileBytes(program_.ConfigFile());
                    ASSERT_TRUE(holder.Hold()) << "the other program holds the file";

                    // The first save the user did not ask for; the lines the log holds for the saves
                    // that met the hold (one: a save owed is not logged again).
                    std::optional<Clock::time_point> unasked;
                    const size_t failures = entry.owed == Owed::Save || act.saves != Saves::Nothing ? 1 : 0;
                    if (entry.owed == Owed::Read) {
                        const Clock::time_point sent = Clock::now();
                        ASSERT_TRUE(SendCommand(CommandReload)) << "the reload runs";
                        EXPECT_LT(Clock::now() - sent, 900ms) << "a read that meets the file held does not wait";
                        EXPECT_NE(WindowText(MainFormWindow()), CompanionCaption) << "the file is not read while held";
                    } else {
                        unasked = Clock::now();
                        ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, CommandToggleSnapToEdges, 0));
                        ASSERT_TRUE(WaitTelling([&] { return !program_.LogLines().empty(); }, 5s)) << "the save's failure is logged";
                        expected.SnapToEdge = true;
                        lost.push_back("SnapToEdge");
                    }
                    if (act.saves == Saves::Unasked && !unasked) unasked = Clock::now();
                    ASSERT_NO_FATAL_FAILURE(act.act(expected));
                    // The act's save has met the hold (and not the release).
                    ASSERT_TRUE(WaitTelling([&] { return program_.LogLines().size() >= failures; }, 5s))
                        << "the save's failure is logged";
                    EXPECT_NE(WindowText(MainFormWindow()), CompanionCaption) << "the file is not read while held";

                    std::optional<Clock::time_point> made;
                    if (ending.ending == Ending::LetGoThenQuit) {
                        ASSERT_TRUE(holder.LetGo());
                        if (WaitTelling([&] { return FileHolds(expected, language); }, 5s)) made = Clock::now();
                        ExpectFileHolds(expected, "once the file is free", language);
                        if (entry.owed == Owed::Read) {
                            EXPECT_TRUE(WaitTelling([] { return WindowText(MainFormWindow()) == CompanionCaption; }, 5s))
                                << "the owed read takes the reload's language: " << ToUtf8(WindowText(MainFormWindow()));
                        }
                        if (IsWindowVisible(MainFormWindow())) {
                            EXPECT_TRUE(WaitTelling([&] { return WindowShows() == WindowFor(expected); }, 5s))
                                << "the open window shows what was settled: " << WindowShows();
                            EXPECT_TRUE(WaitTelling([] { return !ApplyOn(); }, 5s)) << "Apply goes off once the save is made";
                        }
                        ASSERT_NO_FATAL_FAILURE(QuitAndExpectTheEnd());
                        ExpectFileHolds(expected, "after the quit", language);
                    } else if (ending.ending == Ending::QuitWhileHeld) {
                        ASSERT_NO_FATAL_FAILURE(QuitAndExpectTheEnd());
                        EXPECT_TRUE(holder.LetGo());
                        EXPECT_EQ(ReadFileBytes(program_.ConfigFile()), heldBytes) << "the file as it was when the hold began";
                    } else {
                        // Windows may end the process at any moment after the handlers return.
                        const TSessionEnd end = EndTheSession(program_);
                        EXPECT_TRUE(end.Returned) << "the handlers return within the 5 s Windows gives; ended after "
                                                  << end.Took.count() << " ms";
                        for (size_t i = 0; i < end.QueryAnswers.size(); ++i)
                            EXPECT_EQ(end.QueryAnswers[i], TRUE) << "the program lets the session end: window " << i;
                        EXPECT_TRUE(holder.LetGo());
                        EXPECT_EQ(ReadFileBytes(program_.ConfigFile()), heldBytes) << "the file as it was when the hold began";
                    }

                    const std::vector<std::string> log = program_.LogLines();
                    const bool lostLine = ending.ending != Ending::LetGoThenQuit && !lost.empty();
                    ASSERT_EQ(log.size(), failures + (lostLine ? 1 : 0)) << testing::PrintToString(log);
                    for (size_t i = 0; i < failures; ++i) {
                        EXPECT_NE(log[i].find("Error "), std::string::npos) << log[i];
                        EXPECT_EQ(log[i].find("saved: "), std::string::npos) << "a failure, not what the quit lost: " << log[i];
                    }
                    if (lostLine) {
                        EXPECT_NE(log.back().find("Config.ini"), std::string::npos) << log.back();
                        std::sort(lost.begin(), lost.end());
                        EXPECT_EQ(NotSavedKeys(log.back()), lost) << log.back();
                    }

                    // Boxes: the failure, Apply's or the double-click's at once; and once more, only
                    // for a save the user did not ask for that was still not made 3 s after it failed.
                    const size_t atOnce = act.saves == Saves::Asked ? 1 : 0;
                    const bool lateAllowed = unasked && (!made || *made >= *unasked + 3s);
                    const auto early = static_cast<size_t>(std::count_if(told_.begin(), told_.end(), [&](const Told& box) {
                        return !unasked || box.At < *unasked + 3s;
                    }));
                    EXPECT_LE(early, atOnce) << "boxes:" << ToldTexts();
                    EXPECT_LE(told_.size() - early, lateAllowed ? 1u : 0u) << "boxes:" << ToldTexts();
                    for (const Told& box : told_) {
                        EXPECT_EQ(box.Text.rfind(L"The settings could not be saved", 0), 0u) << ToUtf8(box.Text);
                        EXPECT_NE(box.Text.find(L"Press Apply to try again."), std::wstring::npos) << ToUtf8(box.Text);
                    }
                }();
                program_.Stop();
            }
        }
    }
}

}  // namespace
