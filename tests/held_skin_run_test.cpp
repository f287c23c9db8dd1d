// Skin files held by another program (a sync or backup tool, an editor) at the start, from
// outside the program, with the settings file the companion owns:
// - the settings file and the default skin's description held together: the meter runs on the
//   defaults, and another skin stands in for the defaults' held one; once both are free, the
//   file and the meter end with the skin the settings name, or with the stand-in when the user
//   chose it meanwhile;
// - the stored skin's description held at the start while its preview, which the meter never
//   reads, is held for good: the meter takes the stored skin once the description is free, and
//   the program's looks for it never stop the main thread to wait;
// - the settings file held past the start's wait where the stored skin is not installed: the
//   late read writes what a start with the file free writes, in the same way.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/GdiplusSession.h"
#include "base/TextConversion.h"
#include "base/Win32Helpers.h"
#include "support/RunningProgram.h"
#include "support/SettingsOnScreen.h"
#include "support/SkinFixture.h"
#include "support/TestSupport.h"
#include "support/uIniFiles.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// The skins, each of its own size, which tells which one the meter shows wherever it stands.
constexpr wchar_t DefaultSkin[] = L"Divud Erav";
struct Skin {
    const wchar_t* Name;
    SIZE Size;
    Gdiplus::ARGB Background;
};
const Skin Skins[] = {{DefaultSkin, {120, 40}, SkinBlue}, {L"Zeta", {160, 48}, 0xFF00FF00}, {L"Eta", {140, 56}, 0xFFFF00FF}};

SIZE SkinSize(const std::wstring& name)
{
    for (const Skin& skin : Skins)
        if (name == skin.Name) return skin.Size;
    return {};
}

bool MeterShowsSkin(const std::wstring& name)
{
    const RECT rect = MeterRect();
    const SIZE size = SkinSize(name);
    return rect.right - rect.left == size.cx && rect.bottom - rect.top == size.cy;
}

// The meter's centre where the defaults (85 %, 85 %) and the stored settings (20 %, 25 %) put it
// on the 1280 x 1024 display.
constexpr POINT DefaultsCentre{1088, 870};
constexpr POINT StoredCentre{256, 256};

// The settings file as the companion keeps it: its own sections around the meter's, blank lines
// and a comment, the meter's keys in an order of their own and one it does not know, every
// stored value unlike the default.
std::vector<std::wstring> SettingsLines(const std::wstring& skinName)
{
    return {L"[Languages]",
            L"LangFileName=English.lng",
            L"",
            L"; the companion's",
            L"[Main]",
            L"DeviceId={0.0.0.00000000}.{fixture}",
            L"",
            L"[PeakMeter]",
            L"PositionY=25",
            L"PositionX=20",
            L"SkinName=" + skinName,
            L"InScreenCenter=0",
            L"MonitorIndex=0",
            L"MeterTransparent=30",
            L"StayOnTop=0",
            L"SnapToEdge=0",
            L"Movable=0",
            L"Layout=2",
            L"",
            L"[Other]",
            L"Key=Value"};
}

// The lines of one settings file that the other does not hold, for the messages of failed checks.
std::string LinesOnlyIn(const std::string& bytes, const std::string& other)
{
    const std::vector<std::wstring> otherLines = IniFiles::SplitLines(IniFiles::DecodeText(other));
    std::vector<std::wstring> only;
    for (const std::wstring& line : IniFiles::SplitLines(IniFiles::DecodeText(bytes)))
        if (std::find(otherLines.begin(), otherLines.end(), line) == otherLines.end()) only.push_back(line);
    return testing::PrintToString(only);
}

// The folder names in the order the folder search gives them, as the start meets them.
std::vector<std::wstring> SearchOrder(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const FindFileHandle search(FindFirstFileW((folder + L"*").c_str(), &found));
    if (!search) return names;
    do {
        if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
    } while (FindNextFileW(search.get(), &found));
    return names;
}

// The longest time that a message sent to the main form waited for its answer while the test
// sent one after another for a while: the longest the main thread stopped serving its windows.
std::chrono::milliseconds LongestAnswer(std::chrono::milliseconds over)
{
    std::chrono::milliseconds longest{0};
    for (const auto until = Clock::now() + over; Clock::now() < until;) {
        const auto sent = Clock::now();
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(MainFormWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer);
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent));
        Sleep(5);
    }
    return longest;
}

// Whatever the main form was doing when this returns is done: a sent message is taken once the
// handler under way has returned.
void AfterTheMainFormsWork()
{
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(MainFormWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer);
}

// A double-click on a skin's entry of the settings window, known to have reached the program:
// the arrow keys sent after it move the list's selection away and back (input is taken in order).
void DoubleClickSkin(const std::wstring& name)
{
    const LRESULT count = SendMessageW(SkinList(), LB_GETCOUNT, 0, 0);
    ASSERT_GE(count, 2) << "the list has another entry for the keys to move to";
    ASSERT_NO_FATAL_FAILURE(ClickSkin(name.c_str(), 2));
    const LRESULT entry = SkinEntry(name.c_str());
    const bool last = entry == count - 1;
    auto selected = [] { return SendMessageW(SkinList(), LB_GETCURSEL, 0, 0); };
    SendKey(last ? VK_UP : VK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return selected() == entry + (last ? -1 : 1); }, 5s))
        << "the list takes the keys after the double-click: entry " << selected();
    SendKey(last ? VK_DOWN : VK_UP);
    ASSERT_TRUE(WaitUntil([&] { return selected() == entry; }, 5s)) << "back on the skin: entry " << selected();
}

class HeldSkinRunTest : public testing::Test {
protected:
    static void SetUpTestSuite() { gdiplus_ = std::make_unique<TGdiplusSession>(); }
    static void TearDownTestSuite() { gdiplus_.reset(); }
    void TearDown() override { program_.Stop(); }

    void InstallSkins(std::initializer_list<const wchar_t*> names)
    {
        for (const Skin& skin : Skins) {
            if (std::find_if(names.begin(), names.end(), [&](const wchar_t* n) { return std::wstring(n) == skin.Name; }) ==
                names.end())
                continue;
            SkinFixture fixture;
            fixture.Width = skin.Size.cx;
            fixture.Height = skin.Size.cy;
            fixture.Background = skin.Background;
            WriteSkin(SkinFolder(skin.Name), fixture);
        }
    }
    std::wstring SkinFolder(const std::wstring& name) const { return program_ / (L"Meter Skins\\" + name + L"\\"); }
    std::string WriteSettings(const std::wstring& skinName)
    {
        const std::string bytes = IniFiles::EncodeUtf16LeLines(SettingsLines(skinName));
        WriteFileBytes(program_.ConfigFile(), bytes);
        DeleteFileW((program_ / L"Errors.log").c_str());
        return bytes;
    }
    // The file holds the stored settings with that skin's name, and the companion's sections.
    void ExpectStoredSettingsWith(const std::wstring& skinName)
    {
        EXPECT_EQ(ToUtf8(program_.Setting(L"SkinName")), ToUtf8(skinName));
        const std::pair<const wchar_t*, const wchar_t*> values[] = {
            {L"PositionX", L"20"},        {L"PositionY", L"25"}, {L"InScreenCenter", L"0"}, {L"MonitorIndex", L"0"},
            {L"MeterTransparent", L"30"}, {L"StayOnTop", L"0"},  {L"SnapToEdge", L"0"},     {L"Movable", L"0"}};
        for (const auto& [key, value] : values) EXPECT_EQ(ToUtf8(program_.Setting(key)), ToUtf8(value)) << ToUtf8(key);
        EXPECT_EQ(program_.Setting(L"DeviceId", L"Main"), L"{0.0.0.00000000}.{fixture}");
        EXPECT_EQ(program_.Setting(L"LangFileName", L"Languages"), L"English.lng");
    }
    HWND MessageBoxShown() { return MessageBoxOf(program_.Process().Id()); }
    // The quit from the meter's menu, as the companion posts it; the program ends and tells the companion.
    void QuitAndExpectTheEnd(const Companion& companion)
    {
        ASSERT_TRUE(PostMessageW(MainFormWindow(), WM_COMMAND, CommandQuitFromMenu, 0));
        EXPECT_TRUE(program_.Ended()) << "the program ends with exit code 0";
        EXPECT_TRUE(WaitUntil([&] { return companion.Commands() == std::vector<WPARAM>{CommandQuit}; }, 2s))
            << "the companion is told: " << testing::PrintToString(companion.Commands());
    }

    ProgramCopy program_;
    static inline std::unique_ptr<TGdiplusSession> gdiplus_;
};

// The settings file and the default skin's description held together past the start's wait:
// the meter runs on the defaults, and the first other skin the folder search gives stands in
// for the defaults' held skin. That stand-in belongs to the skin the settings name: once the
// file is read, the meter and the file end with the stored skin, whichever file is let go of
// first; the default skin, let go of, never shows. A double-click on the stand-in meanwhile is
// the user's choice, which the file then names. Rows with the stored skin as the stand-in (as
// with two skins installed) and with the stored skin another one.
TEST_F(HeldSkinRunTest, TheDefaultSkinHeldWithTheSettingsFileLosesNeitherTheStoredSkinNorTheUsersChoice)
{
    InstallSkins({DefaultSkin, L"Zeta", L"Eta"});
    std::vector<std::wstring> others = SearchOrder(program_ / L"Meter Skins\\");
    others.erase(std::find(others.begin(), others.end(), DefaultSkin));
    ASSERT_EQ(others.size(), 2u);
    const std::wstring standIn = others[0], other = others[1];

    enum class Stored { StandIn, Other };
    const struct {
        const char* name;
        Stored stored;
        bool settingsFileFirst;  // let go of before the skin
        bool doubleClick;        // on the stand-in while both are held
    } rows[] = {
        {"the stored skin stands in; the settings file let go of first", Stored::StandIn, true, false},
        {"the stored skin stands in; the skin let go of first", Stored::StandIn, false, false},
        {"the stored skin stands in and is double-clicked", Stored::StandIn, true, true},
        {"another skin stands in; the settings file let go of first", Stored::Other, true, false},
        {"another skin stands in and is double-clicked", Stored::Other, true, true},
    };
    for (const auto& row : rows) {
        const std::wstring stored = row.stored == Stored::StandIn ? standIn : other;
        const std::wstring expected = row.doubleClick ? standIn : stored;
        SCOPED_TRACE(testing::Message() << row.name << " (stored " << ToUtf8(stored) << ", stand-in " << ToUtf8(standIn)
                                        << ")");
        WriteSettings(stored);
        Companion companion;
        [&] {
            ASSERT_TRUE(ParkPointer()) << "the pointer does not move";
            FileHolder settingsHolder(program_.ConfigFile());
            FileHolder skinHolder(SkinFolder(DefaultSkin) + L"skin.xml");
            ASSERT_TRUE(settingsHolder.Holding() && skinHolder.Holding()) << "the other program holds both files";
            program_.Launch();
            ASSERT_TRUE(WaitUntil([&] { return MeterReady() && MeterShowsSkin(standIn) && MeterStandsAt(DefaultsCentre); }, 20s))
                << "the stand-in at the defaults' place while both are held: " << MeterState();
            if (row.doubleClick) {
                ASSERT_TRUE(ShowSettingsWindow());
                ASSERT_NO_FATAL_FAILURE(DoubleClickSkin(standIn));
            }

            auto letGoOfTheSettingsFile = [&] {
                ASSERT_TRUE(settingsHolder.LetGo());
                ASSERT_TRUE(WaitUntil([] { return MeterStandsAt(StoredCentre); }, 10s))
                    << "the meter takes the stored place once the file is read: " << MeterState();
                AfterTheMainFormsWork();
                EXPECT_EQ(ToUtf8(program_.Setting(L"SkinName")), ToUtf8(expected)) << "the file after its read";
            };
            if (row.settingsFileFirst) {
                ASSERT_NO_FATAL_FAILURE(letGoOfTheSettingsFile());
            }
            ASSERT_TRUE(skinHolder.LetGo());
            if (!row.settingsFileFirst) {
                ASSERT_NO_FATAL_FAILURE(letGoOfTheSettingsFile());
            }

            // The program looks for the files it could not read every 250 ms: some looks.
            bool defaultShown = false;
            WaitUntil([&] {
                defaultShown = defaultShown || MeterShowsSkin(DefaultSkin);
                return false;
            }, 2s);
            EXPECT_FALSE(defaultShown) << "the default skin showed once free";
            EXPECT_TRUE(WaitUntil([&] { return MeterShowsSkin(expected); }, 5s))
                << "the meter shows " << ToUtf8(expected) << ": " << MeterState();
            EXPECT_EQ(MessageBoxShown(), nullptr) << "no message box";
            ASSERT_NO_FATAL_FAILURE(QuitAndExpectTheEnd(companion));
            ExpectStoredSettingsWith(expected);
        }();
        program_.Stop();
    }
}

// The stored skin's description held from before the launch past the start's wait, and its
// preview held all along, or not: the meter starts with another skin, and takes the stored one
// within 3 s of the description's release; the file keeps the stored name. The holder of the
// description shares nothing, or shares reading and writing but keeps delete access (which the
// start's read of the description does not share). Meanwhile the program's looks for the held
// skin never stop the main thread to wait for it: a message sent to the main form is answered
// well within the wait a read makes for a held file.
TEST_F(HeldSkinRunTest, AStoredSkinIsTakenOnceTheFilesTheMeterReadsAreFreeAndTheMainThreadNeverWaitsForThem)
{
    InstallSkins({DefaultSkin, L"Zeta"});
    const std::wstring stored = L"Zeta";
    const FileHolder::Mode exclusive{}, keepsDelete{GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    const struct {
        const char* name;
        FileHolder::Mode description;
        bool previewHeld;
    } rows[] = {
        {"the description held without sharing, the preview held all along", exclusive, true},
        {"the description held with delete access, the preview held all along", keepsDelete, true},
        {"the description held with delete access", keepsDelete, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteSettings(stored);
        Companion companion;
        [&] {
            ASSERT_TRUE(ParkPointer()) << "the pointer does not move";
            std::unique_ptr<FileHolder> previewHolder;
            if (row.previewHeld) {
                previewHolder = std::make_unique<FileHolder>(SkinFolder(stored) + L"preview.png");
                ASSERT_TRUE(previewHolder->Holding()) << "the other program holds the preview";
            }
            FileHolder descriptionHolder(SkinFolder(stored) + L"skin.xml", row.description);
            ASSERT_TRUE(descriptionHolder.Holding()) << "the other program holds the description";
            program_.Launch();
            ASSERT_TRUE(WaitUntil([] { return MeterReady() && MeterShowsSkin(DefaultSkin) && MeterStandsAt(StoredCentre); }, 20s))
                << "another skin at the stored place while the description is held: " << MeterState();

            // The settings window shows the whole catalogue: its build, which reads every skin on
            // the main thread, is over before the main thread is timed.
            ASSERT_TRUE(ShowSettingsWindow());
            AfterTheMainFormsWork();
            const std::chrono::milliseconds longest = LongestAnswer(3s);
            EXPECT_LT(longest.count(), HeldFileWaitMilliseconds / 2)
                << "the main thread stopped for " << longest.count() << " ms while the description was held";

            ASSERT_TRUE(descriptionHolder.LetGo());
            EXPECT_TRUE(WaitUntil([&] { return MeterShowsSkin(stored); }, 3s))
                << "3 s after the description is free: " << MeterState();
            EXPECT_TRUE(MeterStandsAt(StoredCentre)) << MeterState();
            EXPECT_EQ(MessageBoxShown(), nullptr) << "no message box";
            ASSERT_NO_FATAL_FAILURE(QuitAndExpectTheEnd(companion));
            ExpectStoredSettingsWith(stored);
        }();
        program_.Stop();
    }
}

// The stored skin is not installed. A start with the settings file free writes the name of the
// skin shown in place: that one key, the rest of the file byte for byte as it was. A start that
// could not read the file (held past the start's wait) and reads it once it is free, before any
// quit, leaves the same bytes.
TEST_F(HeldSkinRunTest, TheLateReadWritesWhatAStartWithTheFileFreeWrites)
{
    InstallSkins({DefaultSkin});
    const std::string stored = IniFiles::EncodeUtf16LeLines(SettingsLines(L"Gone"));
    const std::string freeExpected = IniFiles::EncodeUtf16LeLines(SettingsLines(DefaultSkin));

    std::string freeStart;
    [&] {
        SCOPED_TRACE("the settings file free");
        WriteFileBytes(program_.ConfigFile(), stored);
        ASSERT_TRUE(ParkPointer()) << "the pointer does not move";
        ASSERT_TRUE(program_.Start()) << "no meter";
        ASSERT_TRUE(WaitUntil([&] { return program_.Setting(L"SkinName") == DefaultSkin; }, 10s))
            << "the file names the skin shown: " << ToUtf8(program_.Setting(L"SkinName"));
        AfterTheMainFormsWork();
        freeStart = ReadFileBytes(program_.ConfigFile());
        EXPECT_TRUE(freeStart == freeExpected) << "the one key written in place; lines besides: "
                                               << LinesOnlyIn(freeStart, freeExpected) << ", lines lost: "
                                               << LinesOnlyIn(freeExpected, freeStart);
    }();
    program_.Stop();

    SCOPED_TRACE("the settings file held past the start's wait, then let go of");
    WriteFileBytes(program_.ConfigFile(), stored);
    DeleteFileW((program_ / L"Errors.log").c_str());
    ASSERT_TRUE(ParkPointer()) << "the pointer does not move";
    FileHolder holder(program_.ConfigFile());
    ASSERT_TRUE(holder.Holding()) << "the other program holds the file";
    ASSERT_TRUE(program_.Start()) << "no meter";
    ASSERT_TRUE(WaitUntil([] { return MeterShowsSkin(DefaultSkin) && MeterStandsAt(DefaultsCentre); }, 10s))
        << "the defaults while the file is held: " << MeterState();
    ASSERT_TRUE(holder.LetGo());
    ASSERT_TRUE(WaitUntil([] { return MeterStandsAt(StoredCentre); }, 10s))
        << "the meter takes the stored place once the file is read: " << MeterState();
    AfterTheMainFormsWork();
    const std::string late = ReadFileBytes(program_.ConfigFile());
    EXPECT_TRUE(late == freeStart) << "the file after the late read as after the free start; lines besides: "
                                   << LinesOnlyIn(late, freeStart) << ", lines lost: " << LinesOnlyIn(freeStart, late);
    EXPECT_EQ(MessageBoxShown(), nullptr) << "no message box";
}

}  // namespace
