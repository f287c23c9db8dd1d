// Files that the program reads at its start, held by another program (a sync or backup tool, the
// companion writing) at any moment of it: the settings file from the launch through the meter's
// show and the main form's creation, the colour schemes, the stored skin's description and its
// shared level picture, and the settings file while the language is chosen. The program starts
// and runs on without a message, takes each file once it is free, and writes nothing that it used
// meanwhile over what the user chose: the stored settings, the skin's name, the language file.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/GdiplusSession.h"
#include "support/ProgramWindows.h"
#include "support/SettingsOnScreen.h"
#include "support/SkinFixture.h"
#include "support/TestSupport.h"
#include "support/uIniFiles.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr WPARAM cmdShowSettings = 1225;
constexpr WPARAM cmdCloseFromMenu = 1230;
constexpr WPARAM cmdQuit = 1131;  // the companion's quit, and the word the program leaves it

// How long the start waits for the settings file before it goes on with the defaults; a file
// held shorter than this is waited for.
constexpr auto StartsWait = 3s;

// The stored skin is green, the default one ("Divud Erav") blue; at the stored 30 % transparency
// the meter's 255 comes to the screen as 179 over the black display.
constexpr Gdiplus::ARGB StoredSkinGreen = 0xFF00FF00;
constexpr int StoredAlpha = 179;
// The meter's centre at the stored 20 % and 30 % of the 1280 x 1024 display.
constexpr POINT StoredPlace{256, 307};
// The colour scheme the settings name, and its background ($00BBGGRR, written in decimal).
constexpr COLORREF SchemeBackground = 0x809020;
// A point of the settings window's client area (at 96 DPI) that no control covers.
constexpr POINT PlainFormPoint{400, 292};

// One value of "Config.ini".
struct Entry {
    std::wstring Section, Key, Value;
};

// What the user and the companion stored: every setting of the meter unlike the defaults that
// the start takes while the file is held, the colour scheme, the language, and the companion's
// own section.
std::vector<Entry> StoredSettings(const std::wstring& language = L"English")
{
    return {{L"Languages", L"LangFileName", language + L".lng"},
            {L"Languages", L"LangName", language},
            {L"Main", L"DeviceId", L"{0.0.0.00000000}.{fixture}"},
            {L"InterfaceColors", L"SCHEME_NAME", L"Teal"},
            {L"PeakMeter", L"SkinName", L"Zeta"},
            {L"PeakMeter", L"InScreenCenter", L"0"},
            {L"PeakMeter", L"PositionX", L"20"},
            {L"PeakMeter", L"PositionY", L"30"},
            {L"PeakMeter", L"MonitorIndex", L"0"},
            {L"PeakMeter", L"MeterTransparent", L"30"},
            {L"PeakMeter", L"StayOnTop", L"0"},
            {L"PeakMeter", L"SnapToEdge", L"0"},
            {L"PeakMeter", L"Movable", L"0"}};
}

long long Milliseconds(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

std::chrono::milliseconds Until(Clock::time_point moment)
{
    return std::chrono::milliseconds(std::max(0ll, Milliseconds(moment - Clock::now())));
}

// A message to a window of the program, given up on when the program does not answer.
LRESULT Ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &answer)) return -1;
    return static_cast<LRESULT>(answer);
}

RECT MeterRect()
{
    RECT rect{};
    GetWindowRect(MeterWindow(), &rect);
    return rect;
}

COLORREF MeterCorner() { return ScreenPixel(MeterRect().left + 2, MeterRect().top + 2); }

bool MeterShown() { return MeterWindow() && IsWindowVisible(MeterWindow()); }

// The stored skin in the stored transparency, at the stored place.
bool StoredSettingsShow()
{
    const RECT rect = MeterRect();
    const COLORREF corner = MeterCorner();
    return MeterShown() && std::abs((rect.left + rect.right) / 2 - StoredPlace.x) <= 2 &&
           std::abs((rect.top + rect.bottom) / 2 - StoredPlace.y) <= 2 && std::abs(GetGValue(corner) - StoredAlpha) <= 12 &&
           GetRValue(corner) < 40 && GetBValue(corner) < 40;
}

// The blue default skin, in whatever transparency.
bool OtherSkinShows()
{
    const COLORREF corner = MeterCorner();
    return MeterShown() && GetBValue(corner) > 100 && GetRValue(corner) < 40 && GetGValue(corner) < 40;
}

std::string MeterState()
{
    const RECT rect = MeterRect();
    return testing::PrintToString(std::vector<long>{rect.left, rect.top, rect.right, rect.bottom}) + ", corner colour " +
           testing::PrintToString(std::vector<int>{GetRValue(MeterCorner()), GetGValue(MeterCorner()), GetBValue(MeterCorner())});
}

// What the screen shows at the plain point of the settings window.
COLORREF FormBackground()
{
    POINT at = PlainFormPoint;
    const HWND form = MainFormWindow();
    if (!form || !IsWindowVisible(form) || !ClientToScreen(form, &at)) return CLR_INVALID;
    return ScreenPixel(at.x, at.y);
}

// Whether the settings window's skin list holds the skin and has it selected.
bool SkinSelected(const std::wstring& name)
{
    const HWND list = FindWindowExW(MainFormWindow(), nullptr, L"ListBox", nullptr);
    if (!list) return false;
    const LRESULT entry = Ask(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
    return entry >= 0 && Ask(list, LB_GETCURSEL) == entry;
}

class HeldStartRunTest : public testing::Test {
protected:
    static void SetUpTestSuite() { gdiplus_ = std::make_unique<TGdiplusSession>(); }
    static void TearDownTestSuite() { gdiplus_.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(CopyFileW(ProgramPath().c_str(), (folder_ / L"BrimloPeakMeter.exe").c_str(), FALSE));
        CreateDirectoryW((folder_ / L"Meter Skins").c_str(), nullptr);
        CreateDirectoryW((folder_ / L"Languages").c_str(), nullptr);
        WriteSkin(folder_ / L"Meter Skins\\Divud Erav\\");
        // The stored skin's two channels share one level picture.
        SkinFixture green;
        green.Background = StoredSkinGreen;
        WriteSkin(SkinFile(L""), green);
        DeleteFileW(SkinFile(L"meter_left.png").c_str());
        DeleteFileW(SkinFile(L"meter_right.png").c_str());
        WriteSolidPng(SkinFile(L"meter_all.png"), green.MeterWidth, green.MeterHeight, green.Level);
        WriteFileBytes(folder_ / L"ColorSchemes.ini",
                       "[Teal]\r\nBackground=" + std::to_string(SchemeBackground) + "\r\nSelectedItem=15790320\r\n");
    }
    void TearDown() override { EndProgram(); }

    std::wstring ConfigFile() const { return folder_ / L"Config.ini"; }
    std::wstring SkinFile(const std::wstring& name) const { return folder_ / (L"Meter Skins\\Zeta\\" + name); }
    void WriteSettings(const std::vector<Entry>& entries)
    {
        std::vector<std::wstring> lines;
        std::wstring section;
        for (const Entry& entry : entries) {
            if (entry.Section != section) lines.push_back(L"[" + (section = entry.Section) + L"]");
            lines.push_back(entry.Key + L"=" + entry.Value);
        }
        WriteFileBytes(ConfigFile(), IniFiles::EncodeUtf16LeLines(lines));
        DeleteFileW((folder_ / L"Errors.log").c_str());
    }
    // Read as the companion reads it; "?" while the file cannot be read.
    std::wstring Setting(const std::wstring& section, const std::wstring& key) const
    {
        const std::string bytes = ReadFileBytes(ConfigFile());
        return bytes.empty() ? L"?" : IniFiles::TMemIniFile(ConfigFile(), bytes).ReadString(section, key, L"(none)");
    }
    // The stored values that the file no longer holds, with what it holds instead.
    std::vector<std::wstring> LostSettings(const std::vector<Entry>& stored) const
    {
        std::vector<std::wstring> lost;
        for (const Entry& entry : stored) {
            const std::wstring value = Setting(entry.Section, entry.Key);
            if (value != entry.Value) lost.push_back(entry.Section + L"." + entry.Key + L"=" + value);
        }
        return lost;
    }

    void Launch()
    {
        box_ = nullptr;
        program_ = std::make_unique<ChildProcess>(Quote(folder_ / L"BrimloPeakMeter.exe"), folder_.Path());
        launched_ = Clock::now();
    }
    bool Running() const { return program_ && program_->Wait(0ms) == STILL_ACTIVE; }
    // The process, its main window and its meter window.
    bool Up() const { return Running() && MainFormWindow() && MeterWindow(); }

    // Pumps this thread's messages (the companion's) until the check holds or the time is over,
    // looking out all the while for a message box of the program and for what the test watches.
    // A program that shows a message goes no further: the wait ends.
    bool Watch(const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        WaitUntil([&] {
            LookOut();
            return box_ || done();
        }, timeout);
        return done();
    }
    void WatchUntil(Clock::time_point moment) { Watch([] { return false; }, Until(moment)); }
    void LookOut()
    {
        if (!box_ && program_) box_ = DialogOfProcess(program_->Id());
        if (watching_) watching_();
    }
    // A message of the program is a failure; it is reported with its text and answered.
    void ExpectNoMessageBox()
    {
        LookOut();
        if (!box_) return;
        const HWND box = std::exchange(box_, nullptr);
        WaitUntil([&] { return !MessageText(box).empty(); }, 2s);
        ADD_FAILURE() << "the program shows a message: " << testing::PrintToString(MessageText(box));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        WaitUntil([&] { return !IsWindow(box); }, 5s);
    }
    void ExpectNoLogLine(const std::string& text) const
    {
        for (const std::string& line : ReadTextLines(folder_ / L"Errors.log"))
            EXPECT_TRUE(line.find(text) == std::string::npos) << "logged: " << line;
    }

    // The quit as the menu gives it: the program ends at once with exit code 0, tells the
    // companion, and leaves every stored value in the file.
    void ExpectQuit(const Companion& companion, const std::vector<Entry>& stored)
    {
        ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, cmdCloseFromMenu, 0));
        EXPECT_TRUE(Watch([&] { return !Running(); }, 10s)) << "the quit ends the program";
        EXPECT_EQ(program_->Wait(0ms), 0u) << "exit code";
        EXPECT_TRUE(Watch([&] { return companion.Commands() == std::vector<WPARAM>{cmdQuit}; }, 2s))
            << "the companion is told: " << testing::PrintToString(companion.Commands());
        const std::vector<std::wstring> lost = LostSettings(stored);
        EXPECT_TRUE(lost.empty()) << "the file holds the stored values: " << testing::PrintToString(lost);
    }
    // After a row: a message of the program is reported and answered (a start that failed shows
    // one on its way out), and a program still running is asked to quit, and ended when it does not.
    void EndProgram()
    {
        watching_ = nullptr;
        if (Running() && !Up()) Watch([&] { return !Running(); }, 10s);
        ExpectNoMessageBox();
        if (Running()) {
            PostMessageW(MainFormWindow(), WM_COMMAND, cmdQuit, 0);
            Watch([&] { return !Running(); }, 10s);
            ExpectNoMessageBox();
        }
        program_.reset();
    }

    TempFolder folder_;
    std::unique_ptr<ChildProcess> program_;
    Clock::time_point launched_;
    HWND box_ = nullptr;
    std::function<void()> watching_;
    static inline std::unique_ptr<TGdiplusSession> gdiplus_;
};

// The settings file held for 6 s from a moment of the start on: the launch itself, the settings'
// and the start skin's read, the meter's show, the main form's creation just after it (which reads
// the language file's name), and the program at rest. The program keeps its windows and runs on
// without a message, shows the stored settings once the file is free, and a quit then keeps them
// all and the companion's sections.
TEST_F(HeldStartRunTest, ASettingsFileHeldFromAnyMomentOfTheStartCostsNeitherTheStartNorTheStoredSettings)
{
    // Milliseconds after the launch, and after the meter shows (the moment found as closely as
    // the system lets, as the form's creation follows it within a few tens of milliseconds).
    enum class From { Launch, MeterShows };
    const struct {
        From from;
        int milliseconds;
    } moments[] = {{From::Launch, 0},     {From::Launch, 150},    {From::Launch, 300},    {From::Launch, 450},
                   {From::Launch, 600},   {From::Launch, 800},    {From::Launch, 1000},   {From::Launch, 1250},
                   {From::Launch, 1500},  {From::Launch, 2000},   {From::Launch, 2500},   {From::MeterShows, 0},
                   {From::MeterShows, 25}, {From::MeterShows, 50}, {From::MeterShows, 100}};
    const std::vector<Entry> stored = StoredSettings();
    for (const auto& moment : moments) {
        SCOPED_TRACE(testing::Message() << "held from " << moment.milliseconds << " ms after "
                                        << (moment.from == From::Launch ? "the launch" : "the meter shows"));
        WriteSettings(stored);
        Companion companion;
        FileHolder holder(ConfigFile(), FileHolder::Later);
        ASSERT_TRUE(holder.Ready()) << "the other program is ready";
        [&] {
            Launch();
            if (moment.from == From::Launch) {
                WatchUntil(launched_ + std::chrono::milliseconds(moment.milliseconds));
            } else {
                while (Running() && !MeterShown() && Clock::now() < launched_ + 20s) Sleep(1);
                ASSERT_TRUE(MeterShown()) << "no meter";
                const Clock::time_point at = Clock::now() + std::chrono::milliseconds(moment.milliseconds);
                while (Clock::now() < at) Sleep(1);
            }
            ASSERT_TRUE(holder.Hold()) << "the other program holds the file";
            const Clock::time_point heldAt = Clock::now();
            SCOPED_TRACE(testing::Message() << "held at " << Milliseconds(heldAt - launched_) << " ms after the launch");
            const Clock::time_point releaseAt = heldAt + 6s;
            EXPECT_TRUE(Watch([&] { return Up(); }, Until(releaseAt))) << "the main window and the meter while held";
            const bool lost = Watch([&] { return !Up(); }, Until(releaseAt));
            EXPECT_FALSE(lost) << "the program ended, or its main window or meter went, while the file was held: "
                               << "exit code " << program_->Wait(0ms) << ", main window " << MainFormWindow()
                               << ", meter " << MeterWindow() << " at " << Milliseconds(Clock::now() - launched_)
                               << " ms; log " << testing::PrintToString(ReadTextLines(folder_ / L"Errors.log"));
            EXPECT_TRUE(holder.Release());
            ExpectNoLogLine("Error FormCreate");
            if (lost) return;
            EXPECT_TRUE(Watch(StoredSettingsShow, 5s)) << "the stored skin at the stored place: " << MeterState();
            EXPECT_TRUE(Watch([] { return !MeterTopmost(); }, 2s)) << "not on top, as stored";
            ExpectQuit(companion, stored);
        }();
        holder.Release();
        EndProgram();
    }
}

// The colour schemes held at the start: held shortly, the start waits and takes them; held
// longer, the program runs with the built-in colours and the stored meter settings, and takes
// the named scheme once the file is free (the settings window paints its background in it).
TEST_F(HeldStartRunTest, AColourSchemesFileHeldAtTheStartIsWaitedForOrTakenOnceFree)
{
    const std::vector<Entry> stored = StoredSettings();
    for (const auto hold : {1500ms, 10000ms}) {
        SCOPED_TRACE(testing::Message() << "held for " << hold.count() << " ms from before the launch");
        WriteSettings(stored);
        Companion companion;
        FileHolder holder(folder_ / L"ColorSchemes.ini");
        ASSERT_TRUE(holder.Holding()) << "the other program holds the file";
        [&] {
            Launch();
            const Clock::time_point releaseAt = launched_ + hold;
            if (hold > StartsWait) {
                EXPECT_TRUE(Watch(StoredSettingsShow, Until(releaseAt))) << "the stored meter settings meanwhile: " << MeterState();
            }
            WatchUntil(releaseAt);
            EXPECT_TRUE(holder.Release());
            ASSERT_TRUE(Watch(StoredSettingsShow, 10s)) << "the stored meter settings: " << MeterState();
            ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, cmdShowSettings, 0));
            EXPECT_TRUE(Watch([] { return FormBackground() == SchemeBackground; }, 5s))
                << "the scheme's background, not " << std::hex << FormBackground();
            ExpectQuit(companion, stored);
        }();
        holder.Release();
        EndProgram();
    }
}

// The stored skin's description, or its shared level picture, held at the start: held shortly,
// the start waits and shows it; held longer, the meter shows another skin meanwhile and the stored
// one once the file is free. "Config.ini" names the stored skin at every moment, and the settings
// window lists it and selects it.
TEST_F(HeldStartRunTest, AStoredSkinFileHeldAtTheStartCostsNeitherTheSkinNorItsName)
{
    const std::vector<Entry> stored = StoredSettings();
    const struct {
        const wchar_t* file;
        std::chrono::milliseconds hold;
    } rows[] = {{L"skin.xml", 1500ms}, {L"skin.xml", 10000ms}, {L"meter_all.png", 1500ms}, {L"meter_all.png", 10000ms}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.file << " held for " << row.hold.count() << " ms from before the launch");
        WriteSettings(stored);
        Companion companion;
        FileHolder holder(SkinFile(row.file));
        ASSERT_TRUE(holder.Holding()) << "the other program holds the file";
        // The file is read again whenever it changes; a look at its attributes opens no handle
        // that a save of the program could meet.
        std::wstring namedOther;
        bool otherShown = false;
        WIN32_FILE_ATTRIBUTE_DATA seen{};
        watching_ = [&] {
            WIN32_FILE_ATTRIBUTE_DATA now{};
            if (GetFileAttributesExW(ConfigFile().c_str(), GetFileExInfoStandard, &now) &&
                (CompareFileTime(&now.ftLastWriteTime, &seen.ftLastWriteTime) != 0 || now.nFileSizeLow != seen.nFileSizeLow)) {
                seen = now;
                const std::wstring name = Setting(L"PeakMeter", L"SkinName");
                if (name != L"Zeta" && name != L"?" && namedOther.empty()) namedOther = name;
            }
            otherShown = otherShown || OtherSkinShows();
        };
        [&] {
            Launch();
            const Clock::time_point releaseAt = launched_ + row.hold;
            if (row.hold > StartsWait) {
                EXPECT_TRUE(Watch(OtherSkinShows, Until(releaseAt))) << "another skin meanwhile: " << MeterState();
            }
            WatchUntil(releaseAt);
            EXPECT_TRUE(holder.Release());
            EXPECT_TRUE(Watch(StoredSettingsShow, 5s)) << "the stored skin once the file is free: " << MeterState();
            if (row.hold < StartsWait) {
                EXPECT_FALSE(otherShown) << "the start waits for the stored skin";
            }
            ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, cmdShowSettings, 0));
            EXPECT_TRUE(Watch([] { return SkinSelected(L"Zeta"); }, 5s)) << "the settings window selects the stored skin";
            ExpectQuit(companion, stored);
        }();
        watching_ = nullptr;
        EXPECT_EQ(namedOther, L"") << "the file named another skin while the program ran";
        holder.Release();
        EndProgram();
    }
}

// The language file that "Config.ini" names, after a start that read the settings file late: the
// start used no language file of its own meanwhile, so the chosen one ends as a start with the
// settings file free leaves it, and the language folder holds the same files.
TEST_F(HeldStartRunTest, TheLanguageFileAfterALateReadEndsAsAfterAStartWithTheFileFree)
{
    const std::vector<Entry> stored = StoredSettings(L"Deutsch");
    const std::wstring languages = folder_ / L"Languages\\";
    // Messages of its own, and some of the form's texts missing.
    const std::string german = IniFiles::EncodeUtf16LeLines(
        {L"[Info]", L"Name=Deutsch", L"[FmMainKs]", L"FmMainKs_Caption=Brimlo Peak Meter - Einstellungen",
         L"XiPanel4_Caption=Position auf dem Bildschirm", L"[AdvancedStrings]",
         L"Msg19=Die Einstellungen wurden geändert. Vor dem Schließen übernehmen?", L"Msg47=Den Skin löschen "});
    struct Outcome {
        std::string language;
        std::vector<std::wstring> files;
    };
    auto run = [&](bool held) {
        SCOPED_TRACE(held ? "the settings file held for 5 s from before the launch" : "the settings file free");
        RemoveTree(languages);
        CreateDirectoryW(languages.c_str(), nullptr);
        WriteFileBytes(languages + L"Deutsch.lng", german);
        WriteSettings(stored);
        Companion companion;
        std::unique_ptr<FileHolder> holder;
        if (held) {
            holder = std::make_unique<FileHolder>(ConfigFile());
            EXPECT_TRUE(holder->Holding()) << "the other program holds the file";
        }
        Launch();
        if (holder) {
            WatchUntil(launched_ + 5s);
            EXPECT_TRUE(holder->Release());
        }
        EXPECT_TRUE(Watch([] {
            wchar_t caption[128] = {};
            GetWindowTextW(MainFormWindow(), caption, 128);
            return StoredSettingsShow() && std::wstring(caption) == L"Brimlo Peak Meter - Einstellungen";
        }, 10s)) << "the stored settings and the chosen language: " << MeterState();
        ExpectQuit(companion, stored);
        EndProgram();
        Outcome outcome{ReadFileBytes(languages + L"Deutsch.lng"), {}};
        for (const auto& file : std::filesystem::directory_iterator(languages))
            outcome.files.push_back(file.path().filename().wstring());
        std::sort(outcome.files.begin(), outcome.files.end());
        return outcome;
    };

    const Outcome freeRun = run(false);
    const Outcome late = run(true);
    EXPECT_EQ(late.files, freeRun.files) << "the language folder";
    const std::vector<std::wstring> freeLines = IniFiles::SplitLines(IniFiles::DecodeText(freeRun.language));
    std::vector<std::wstring> added;
    for (const std::wstring& line : IniFiles::SplitLines(IniFiles::DecodeText(late.language)))
        if (std::find(freeLines.begin(), freeLines.end(), line) == freeLines.end()) added.push_back(line);
    EXPECT_TRUE(late.language == freeRun.language) << "the chosen language file, byte for byte; lines it has besides: "
                                                 << testing::PrintToString(added);
}

}  // namespace
