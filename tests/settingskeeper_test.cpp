// The keeper of the settings file, against the file as another program holds and writes it: the
// bounded read of a held INI file; nothing written while the file is unread, and the late read
// that keeps what the user changed meanwhile; the quit that cannot read it; a stand-in skin as a
// fact that follows the skin the settings name; what a late read writes; a drag's place.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MeterSettings.h"
#include "app/SettingsKeeper.h"
#include "support/CapturedLog.h"
#include "support/TestSupport.h"
#include "support/uCustomInfo.h"
#include "support/uIniFiles.h"
#include "support/uOptions.h"
#include "support/uThemeManager.h"

namespace {

using namespace std::chrono_literals;
using testing_support::CapturedLog;
using testing_support::FileHolder;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

// Another program holds the file without sharing: the read waits the time it is given and
// answers none; let go of within that time, the file is read; a missing file reads as empty.
TEST(ReadHeldIniFile, WaitsItsTimeForAHeldFileAndReadsItOnceFree)
{
    const TempFolder folder;
    const std::wstring file = folder / L"Config.ini";
    WriteFileBytes(file, "[PeakMeter]\r\nMeterTransparent=30\r\n");

    {
        FileHolder holder(file);
        ASSERT_TRUE(holder.Holding());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadHeldIniFile(file, 600ms), nullptr);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 550ms) << "the read waited for the file";
        EXPECT_EQ(ReadHeldIniFile(file, 0ms), nullptr) << "a look answers at once";

        std::thread release([&holder] {
            std::this_thread::sleep_for(300ms);
            holder.Release();
        });
        const auto ini = ReadHeldIniFile(file, 10s);
        release.join();
        ASSERT_NE(ini, nullptr) << "let go of during the wait";
        EXPECT_EQ(ini->ReadString(L"PeakMeter", L"MeterTransparent", L"?"), L"30");
    }

    const auto missing = ReadHeldIniFile(folder / L"None.ini", 0ms);
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->ReadSections().empty());
}

// Fields: skin, centred, stay on top, snap, movable, X, Y, transparency, monitor. Each stored
// value differs from its default.
const TMeterSettingsValues Defaults{L"Divud Erav", false, true, true, true, 85.0, 85.0, 0, -1};
const TMeterSettingsValues Stored{L"Zeta", true, false, false, false, 20.0, 30.0, 30, 0};

class SettingsKeeperTest : public testing::Test {
protected:
    void SetUp() override
    {
        ThemeManager().LoadSchemes();
        CurrentSkinInfo = std::make_unique<TOSDSkinInfo>();
        Defaults.Restore();
    }
    void TearDown() override
    {
        FreeOptions();
        CurrentSkinInfo.reset();
    }

    std::wstring File() const { return folder_ / L"Config.ini"; }
    // The file as the companion keeps it: its language choice and its own section around the
    // meter's (with a comment and blank lines that only a rewrite of the whole file drops).
    std::string WriteStored(const TMeterSettingsValues& s)
    {
        auto flag = [](bool on) { return std::wstring(on ? L"1" : L"0"); };
        const std::string bytes = IniFiles::EncodeUtf16LeLines(
            {L"[Languages]", L"LangFileName=English.lng", L"", L"; the companion's own", L"[Main]",
             L"DeviceId={fixture}", L"", L"[PeakMeter]", L"SkinName=" + s.SkinName,
             L"InScreenCenter=" + flag(s.InScreenCenter), L"StayOnTop=" + flag(s.StayOnTop),
             L"SnapToEdge=" + flag(s.SnapToEdge), L"Movable=" + flag(s.Movable),
             L"PositionX=" + std::to_wstring(static_cast<int>(s.PositionX)),
             L"PositionY=" + std::to_wstring(static_cast<int>(s.PositionY)),
             L"MeterTransparent=" + std::to_wstring(s.MeterTransparent),
             L"MonitorIndex=" + std::to_wstring(s.MonitorIndex)});
        WriteFileBytes(File(), bytes);
        return bytes;
    }
    TMeterSettingsValues FileHolds() const
    {
        return ReadPeakMeterSettings(IniFiles::TMemIniFile(File(), ReadFileBytes(File())));
    }
    // A start that meets the file held: the defaults, the skin the defaults name shown (or
    // `standIn` standing in for it), the file unread.
    std::unique_ptr<TSettingsKeeper> StartHeld(const std::wstring& standIn = {})
    {
        auto keeper = std::make_unique<TSettingsKeeper>(File());
        EXPECT_FALSE(keeper->ReadAtStart(0ms));
        EXPECT_EQ(TMeterSettingsValues::Take(), Defaults) << "the defaults while held";
        if (!standIn.empty()) CurrentSkinInfo->SetName(standIn);
        EXPECT_EQ(keeper->StartSkinSettled(Defaults.SkinName, !standIn.empty()), std::nullopt);
        keeper->ReadCompanionOptions();
        EXPECT_TRUE(keeper->SettingsFileUnread());
        return keeper;
    }

    TempFolder folder_;
    CapturedLog log_;
};

// While the file is unread nothing is written to it, a quit that still finds it held logs the
// keys of what the user changed and nothing else, and the read once it is free keeps those
// changes over the file's values; the save after it writes exactly them.
TEST_F(SettingsKeeperTest, WhileTheFileIsHeldNothingIsWrittenAndTheReadKeepsTheUsersChanges)
{
    const std::string stored = WriteStored(Stored);
    auto holder = std::make_unique<FileHolder>(File());
    ASSERT_TRUE(holder->Holding());
    const auto keeper = StartHeld();
    ::StayOnTop = false;
    ::MeterTransparent = 50;

    EXPECT_EQ(keeper->Save(L"Save"), std::nullopt);
    keeper->SaveAtQuit(L"FormClose");
    ASSERT_TRUE(holder->LetGo());
    EXPECT_EQ(ReadFileBytes(File()), stored) << "nothing written while held";
    const std::vector<std::wstring> log = log_.Messages();
    ASSERT_EQ(log.size(), 1u) << "the quit's line";
    EXPECT_NE(log[0].find(L"Error FormClose: the settings file \"" + File() + L"\" is held"), std::wstring::npos) << log[0];
    EXPECT_NE(log[0].find(L"not saved: StayOnTop, MeterTransparent"), std::wstring::npos) << log[0];

    ASSERT_EQ(keeper->Load(L"Look"), TSettingsRead::Late);
    EXPECT_FALSE(keeper->SettingsFileUnread());
    TMeterSettingsValues expected = Stored;
    expected.MeterTransparent = 50;  // StayOnTop off is the file's value too
    EXPECT_EQ(CurrentSkinInfo->Name(), L"Divud Erav") << "the skin shown stays until it is taken";
    EXPECT_TRUE(keeper->StandIn());
    EXPECT_EQ(keeper->NamedSkin(), L"Zeta") << "the skin the file names, for the form to take";
    EXPECT_EQ(keeper->SettingsValues(), expected);
    CurrentSkinInfo->SetName(L"Zeta");  // the form takes it
    keeper->StandInEnded();
    EXPECT_EQ(TMeterSettingsValues::Take(), expected);
    EXPECT_EQ(keeper->SaveLateRead(L"Save"), std::nullopt);
    EXPECT_EQ(FileHolds(), expected);
}

// A skin that stands in for the one the settings name, whose files are held, is a fact recorded
// when it is put in, whatever the names: the start on the defaults, with the default skin held
// and the stored skin standing in, reads the stored name late and saves it; the user's choice of
// the stand-in itself (which ends the record) is kept over the file.
TEST_F(SettingsKeeperTest, AStandInIsARecordedFactThatFollowsTheSkinTheSettingsName)
{
    const struct {
        const char* name;
        bool userChoosesTheStandIn;
        const wchar_t* fileNames;  // the skin the file names
        const wchar_t* saved;
    } rows[] = {{"the stored skin stands in for the held default", false, L"Zeta", L"Zeta"},
                {"the user chose the stand-in", true, L"Eta", L"Zeta"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Defaults.Restore();
        TMeterSettingsValues stored = Stored;
        stored.SkinName = row.fileNames;
        WriteStored(stored);
        auto holder = std::make_unique<FileHolder>(File());
        ASSERT_TRUE(holder->Holding());
        const auto keeper = StartHeld(L"Zeta");
        ASSERT_TRUE(keeper->StandIn());
        EXPECT_EQ(keeper->SettingsValues().SkinName, L"Divud Erav") << "the settings name the held skin";
        if (row.userChoosesTheStandIn) keeper->StandInEnded();
        ASSERT_TRUE(holder->LetGo());

        ASSERT_EQ(keeper->Load(L"Look"), TSettingsRead::Late);
        EXPECT_EQ(keeper->SettingsValues().SkinName, row.saved);
        keeper->SaveAtQuit(L"FormClose");  // quitting before the form takes the skin
        EXPECT_EQ(FileHolds().SkinName, row.saved);
    }
}

// A read of the file while a stand-in shows: the file naming the held skin keeps the stand-in
// shown and saves write the named skin; the file naming another skin ends the record.
TEST_F(SettingsKeeperTest, AReloadKeepsTheStandInOnlyForTheSkinItStandsInFor)
{
    WriteStored(Stored);
    TSettingsKeeper keeper(File());
    ASSERT_TRUE(keeper.ReadAtStart(0ms));
    CurrentSkinInfo->SetName(L"Alpha");
    EXPECT_EQ(keeper.StartSkinSettled(L"Zeta", true), std::nullopt);
    EXPECT_EQ(FileHolds().SkinName, L"Zeta") << "a stand-in's name is never written";

    ASSERT_EQ(keeper.Load(L"Reload"), TSettingsRead::Read);
    EXPECT_EQ(CurrentSkinInfo->Name(), L"Alpha");
    EXPECT_TRUE(keeper.StandIn());
    ::MeterTransparent = 60;
    EXPECT_EQ(keeper.Save(L"Save"), std::nullopt);
    EXPECT_EQ(FileHolds().SkinName, L"Zeta");
    EXPECT_EQ(FileHolds().MeterTransparent, 60);

    TMeterSettingsValues other = Stored;
    other.SkinName = L"Eta";
    WriteStored(other);
    ASSERT_EQ(keeper.Load(L"Reload"), TSettingsRead::Read);
    EXPECT_FALSE(keeper.StandIn());
    EXPECT_EQ(CurrentSkinInfo->Name(), L"Eta");
}

// What a late read writes is what a start with the file free writes in the same case: nothing
// when the settings are the file's; the skin's name alone, in place, when the named skin is not
// there and another one shows; everything when the user changed a setting meanwhile.
TEST_F(SettingsKeeperTest, ALateReadWritesWhatAFreeStartWouldWrite)
{
    const struct {
        const char* name;
        bool changed;          // the user applied a transparency while the file was held
        const wchar_t* shown;  // the skin that shows once the form has taken (or not) the named one
    } rows[] = {{"nothing changed", false, L"Zeta"}, {"the named skin is not there", false, L"Alpha"},
                {"a transparency applied meanwhile", true, L"Zeta"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Defaults.Restore();
        const std::string stored = WriteStored(Stored);
        auto holder = std::make_unique<FileHolder>(File());
        ASSERT_TRUE(holder->Holding());
        const auto keeper = StartHeld();
        if (row.changed) ::MeterTransparent = 55;
        ASSERT_TRUE(holder->LetGo());
        ASSERT_EQ(keeper->Load(L"Look"), TSettingsRead::Late);
        CurrentSkinInfo->SetName(row.shown);  // the form took the named skin, or could not
        keeper->StandInEnded();
        EXPECT_EQ(keeper->SaveLateRead(L"Save"), std::nullopt);

        std::string expected = stored;
        if (std::wstring(row.shown) != L"Zeta") {
            const std::string from = IniFiles::EncodeUtf16LeLines({L"SkinName=Zeta"});
            const std::string to = IniFiles::EncodeUtf16LeLines({L"SkinName=Alpha"});
            expected.replace(expected.find(from.substr(2)), from.size() - 2, to.substr(2));
        }
        if (row.changed) {
            TMeterSettingsValues settled = Stored;
            settled.MeterTransparent = 55;
            EXPECT_EQ(FileHolds(), settled);
        } else {
            EXPECT_EQ(ReadFileBytes(File()), expected) << "byte for byte";
        }
    }
}

// A drag under way keeps its place over a read of the file; once it ends, a read takes the file's.
TEST_F(SettingsKeeperTest, ADragUnderWayKeepsItsPlaceOverARead)
{
    WriteStored(Stored);
    TSettingsKeeper keeper(File());
    ASSERT_TRUE(keeper.ReadAtStart(0ms));
    keeper.DragMoved();
    ::PositionX = 51.5;
    ::PositionY = 62.5;
    ::MonitorIndex = 1;
    ASSERT_EQ(keeper.Load(L"Reload"), TSettingsRead::Read);
    EXPECT_EQ(::PositionX, 51.5);
    EXPECT_EQ(::PositionY, 62.5);
    EXPECT_EQ(::MonitorIndex, 1);
    EXPECT_EQ(::MeterTransparent, Stored.MeterTransparent) << "the rest is the file's";
    keeper.DragEnded();
    ASSERT_EQ(keeper.Load(L"Reload"), TSettingsRead::Read);
    EXPECT_EQ(::PositionX, Stored.PositionX);
}

}  // namespace
