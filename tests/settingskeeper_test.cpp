// The keeper of the settings file, against the file as another program holds and writes it: the
// bounded read of a held INI file; every read and save as one merge, key by key, with what the
// companion wrote, also in the moment between a save's read and its rename; nothing written while
// the file is unread, and the late read that keeps what the user changed meanwhile; a read or a
// save that meets the file held, owed until a look once it is free; the quit that cannot save; a
// stand-in skin as a fact that follows the skin the settings name; what a late read writes; a
// drag's place.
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
#include "support/CompanionWriter.h"
#include "support/TestSupport.h"
#include "support/uCustomInfo.h"
#include "support/uIniFiles.h"
#include "support/uOptions.h"
#include "support/uThemeManager.h"

namespace {

using namespace std::chrono_literals;
using testing_support::CapturedLog;
using testing_support::CompanionWriter;
using testing_support::FileHolder;
using testing_support::ReadFileBytes;
using testing_support::TempFilesIn;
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
        keeper->StartSkinSettled(Defaults.SkinName, !standIn.empty());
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
    keeper->SaveLateRead(L"Save");
    EXPECT_FALSE(keeper->SettingsUnsaved());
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
    keeper.StartSkinSettled(L"Zeta", true);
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
        keeper->SaveLateRead(L"Save");
        EXPECT_FALSE(keeper->SettingsUnsaved());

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

// A drag under way keeps its whole place over a read of the file, the start's late read as a later
// one, also the part of the place the drag has not changed (here Y) where the file holds another.
// Once the drag has ended and its place is saved, a read takes the companion's next place.
TEST_F(SettingsKeeperTest, ADragUnderWayKeepsItsPlaceOverARead)
{
    for (const bool late : {true, false}) {
        SCOPED_TRACE(late ? "the start's late read" : "a later read");
        Defaults.Restore();
        WriteStored(Stored);
        auto holder = std::make_unique<FileHolder>(File());
        ASSERT_TRUE(holder->Holding());
        std::unique_ptr<TSettingsKeeper> keeper;
        if (late) {
            keeper = StartHeld();
        } else {
            holder.reset();
            keeper = std::make_unique<TSettingsKeeper>(File());
            ASSERT_TRUE(keeper->ReadAtStart(0ms));
        }
        const TMeterSettingsValues before = TMeterSettingsValues::Take();
        keeper->DragMoved();
        ::PositionX = 51.5;  // along X alone, on the monitor it started on
        holder.reset();
        TMeterSettingsValues moved = Stored;
        moved.PositionY = 40.0;
        moved.MonitorIndex = 1;
        moved.InScreenCenter = !before.InScreenCenter;
        WriteStored(moved);
        ASSERT_EQ(keeper->Load(L"Reload"), late ? TSettingsRead::Late : TSettingsRead::Read);
        EXPECT_EQ(::PositionX, 51.5);
        EXPECT_EQ(::PositionY, before.PositionY) << "the place the drag holds, though the drag left Y";
        EXPECT_EQ(::MonitorIndex, before.MonitorIndex);
        EXPECT_EQ(::InScreenCenter, before.InScreenCenter);
        EXPECT_EQ(::MeterTransparent, Stored.MeterTransparent) << "the rest is the file's";

        keeper->DragEnded();
        ASSERT_EQ(keeper->Save(L"AudioMeterMove"), std::nullopt);
        EXPECT_EQ(FileHolds().PositionX, 51.5);
        EXPECT_EQ(FileHolds().PositionY, before.PositionY);
        moved.PositionX = 12.0;
        WriteStored(moved);
        ASSERT_EQ(keeper->Load(L"Reload"), TSettingsRead::Read);
        EXPECT_EQ(::PositionX, 12.0) << "the companion's place once the dragged one is saved";
    }
}

// The merge of one key, by a save and by a read, against the file as the companion left it: the
// meter's value where the meter changed it since the keeper read the file, the file's everywhere
// else; a save writes the meter's value of a key the file lacks. A key the companion changed
// alongside (PositionX) keeps the companion's value in every case.
TEST_F(SettingsKeeperTest, EveryReadAndSaveMergesKeyByKey)
{
    const struct {
        const char* name;
        std::optional<std::uint8_t> meter;  // the meter's transparency, when it changed it
        std::optional<std::uint8_t> file;   // the companion's, when it changed it
        bool fileLacksKey;                  // the companion's file has no "MeterTransparent"
        std::uint8_t saved;                 // what the file holds after a save, and the meter then
        std::uint8_t read;                  // what the meter holds after a read
    } rows[] = {
        {"neither changed it", std::nullopt, std::nullopt, false, 30, 30},
        {"the meter changed it", 55, std::nullopt, false, 55, 55},
        {"the file changed it", std::nullopt, 70, false, 70, 70},
        {"both changed it", 55, 70, false, 55, 55},
        {"the file lacks it", std::nullopt, std::nullopt, true, 30, 0},
    };
    for (const auto& row : rows) {
        for (const bool save : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (save ? ", a save" : ", a read"));
            WriteStored(Stored);
            TSettingsKeeper keeper(File());
            ASSERT_TRUE(keeper.ReadAtStart(0ms));
            if (row.meter) ::MeterTransparent = *row.meter;

            TMeterSettingsValues companion = Stored;
            companion.PositionX = 50.0;
            if (row.file) companion.MeterTransparent = *row.file;
            std::string bytes = WriteStored(companion);
            if (row.fileLacksKey) {
                const std::string line = IniFiles::EncodeUtf16LeLines({L"MeterTransparent=30"}).substr(2);
                bytes.erase(bytes.find(line), line.size());
                WriteFileBytes(File(), bytes);
            }

            if (save) {
                ASSERT_EQ(keeper.Save(L"Save"), std::nullopt);
                EXPECT_EQ(FileHolds().MeterTransparent, row.saved);
                EXPECT_EQ(::MeterTransparent, row.saved);
                EXPECT_EQ(FileHolds().PositionX, 50.0) << "the companion's other change stays";
            } else {
                ASSERT_EQ(keeper.Load(L"Reload"), TSettingsRead::Read);
                EXPECT_EQ(::MeterTransparent, row.read);
                EXPECT_EQ(ReadFileBytes(File()), bytes) << "a read writes nothing";
            }
            EXPECT_EQ(::PositionX, 50.0) << "the meter takes the companion's other change";
        }
    }
}

// The companion writes its key while a save waits to rename its new content onto the file (the
// companion holds the file for reading, so the rename is refused until it lets go): the content
// made again from the companion's file carries only what the meter changed, so the companion's
// value of a key of the meter's own section stays.
TEST_F(SettingsKeeperTest, ASaveMadeAgainAtItsLastLookCarriesOnlyTheMetersChanges)
{
    WriteStored(Stored);
    TSettingsKeeper keeper(File());
    ASSERT_TRUE(keeper.ReadAtStart(0ms));
    ::StayOnTop = !Stored.StayOnTop;

    CompanionWriter companion(File(), L"PeakMeter", L"MeterTransparent", L"70", CompanionWriter::THold::ForReading);
    ASSERT_TRUE(companion.Holding());
    std::optional<std::wstring> failure;
    std::thread save([&] { failure = keeper.Save(L"actnStayOnTopExecute"); });
    std::vector<std::wstring> firstTemp;
    const bool tempMade = testing_support::WaitUntil([&] { return !(firstTemp = TempFilesIn(folder_)).empty(); }, 10s);
    const bool written = companion.Write();
    // The hold ends once the save has made its content again from the companion's file.
    const bool remade = testing_support::WaitUntil([&] {
        const std::vector<std::wstring> temp = TempFilesIn(folder_);
        return !temp.empty() && temp != firstTemp;
    }, 10s);
    EXPECT_TRUE(companion.Release());
    save.join();
    ASSERT_TRUE(tempMade) << "the save made no temporary file";
    ASSERT_TRUE(written) << "the companion did not write";
    EXPECT_TRUE(remade) << "the save made its content again";
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(FileHolds().MeterTransparent, 70) << "the companion's write stays";
    EXPECT_EQ(FileHolds().StayOnTop, !Stored.StayOnTop) << "beside the meter's change";
    EXPECT_EQ(::MeterTransparent, 70) << "which the meter takes";
}

// A save and a read that meet the file held by another program: the save fails, is logged once
// however often it is tried again, and is owed, told once after the time given; a read is owed too
// and does not wait. Once the file is free, one read makes the owed save, merged with what the
// companion wrote meanwhile; nothing is owed any more. A quit that finds the file held again logs
// the keys it could not save and leaves the file as it was.
TEST_F(SettingsKeeperTest, ASaveOrReadThatMeetsTheFileHeldIsOwedUntilTheFileIsFree)
{
    WriteStored(Stored);
    TSettingsKeeper keeper(File());
    ASSERT_TRUE(keeper.ReadAtStart(0ms));
    ::StayOnTop = !Stored.StayOnTop;
    {
        FileHolder holder(File());
        ASSERT_TRUE(holder.Holding());
        const std::optional<std::wstring> failure = keeper.Save(L"actnStayOnTopExecute");
        ASSERT_NE(failure, std::nullopt);
        EXPECT_NE(failure->find(File()), std::wstring::npos) << *failure;
        EXPECT_TRUE(keeper.SettingsUnsaved());
        EXPECT_TRUE(keeper.SettingsFileAwaited());
        EXPECT_NE(keeper.Save(L"actnStayOnTopExecute"), std::nullopt);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(keeper.Load(L"Reload"), TSettingsRead::Unread);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "a read does not wait for the file";
        ASSERT_EQ(log_.Messages().size(), 1u) << "one line for the failed save";
        EXPECT_NE(log_.Messages()[0].find(L"Error actnStayOnTopExecute: "), std::wstring::npos) << log_.Messages()[0];

        EXPECT_EQ(keeper.SaveFailureToTell(1h), std::nullopt) << "not yet";
        EXPECT_EQ(keeper.SaveFailureToTell(0ms), failure) << "owed long enough";
        EXPECT_EQ(keeper.SaveFailureToTell(0ms), std::nullopt) << "told once";
    }
    TMeterSettingsValues companion = Stored;
    companion.MeterTransparent = 70;
    WriteStored(companion);

    ASSERT_EQ(keeper.Load(L"ReadSettingsFileLate"), TSettingsRead::Read);
    EXPECT_FALSE(keeper.SettingsUnsaved());
    EXPECT_FALSE(keeper.SettingsFileAwaited());
    TMeterSettingsValues expected = companion;
    expected.StayOnTop = !Stored.StayOnTop;
    EXPECT_EQ(FileHolds(), expected) << "the owed save, merged with the companion's write";
    EXPECT_EQ(TMeterSettingsValues::Take(), expected);
    EXPECT_EQ(log_.Messages().size(), 1u);

    ::SnapToEdge = !Stored.SnapToEdge;
    const std::string before = ReadFileBytes(File());
    FileHolder holder(File());
    ASSERT_TRUE(holder.Holding());
    keeper.SaveAtQuit(L"FormClose");
    ASSERT_TRUE(holder.LetGo());
    EXPECT_EQ(ReadFileBytes(File()), before) << "nothing written";
    const std::vector<std::wstring> log = log_.Messages();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[1].find(L"Error FormClose: the settings file \"" + File() + L"\" is held"), std::wstring::npos) << log[1];
    EXPECT_NE(log[1].find(L"not saved: SnapToEdge"), std::wstring::npos) << log[1];
    EXPECT_EQ(log[1].find(L"StayOnTop"), std::wstring::npos) << "saved before: " << log[1];
}

}  // namespace
