// What the start could not read because another program held it: the bounded read of a held
// INI file, and the owner's answers to the paths that save and quit meanwhile.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/UnreadSettings.h"
#include "support/TestSupport.h"
#include "support/uIniFiles.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FileHolder;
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

// Fields: skin, centred, stay on top, snap, movable, X, Y, transparency, monitor.
const TMeterSettingsValues Defaults{L"Divud Erav", false, true, true, true, 85.0, 85.0, 0, -1};
const TMeterSettingsValues Stored{L"Zeta", true, false, false, false, 20.0, 30.0, 30, 0};

// The settings file unread: what the user changed since the start is what a quit that cannot read
// the file leaves unsaved, named by its keys in the file's order; the read keeps those changes
// over the file's values and ends the state.
TEST(UnreadSettings, TheUsersChangesAreNamedWhileUnreadAndKeptByTheRead)
{
    TUnreadSettings unread;
    unread.SettingsFileHeld(Defaults);
    ASSERT_TRUE(unread.SettingsFile());
    TMeterSettingsValues shown = Defaults;
    EXPECT_TRUE(unread.UnsavedKeys(shown).empty()) << "nothing changed, nothing lost";
    shown.StayOnTop = false;
    shown.MeterTransparent = 50;
    EXPECT_EQ(unread.UnsavedKeys(shown), (std::vector<std::wstring>{L"StayOnTop", L"MeterTransparent"}));

    TMeterSettingsValues expected = Stored;
    expected.MeterTransparent = 50;  // StayOnTop off is the file's value too
    EXPECT_EQ(unread.SettingsFileRead(shown, Stored), expected);
    EXPECT_FALSE(unread.SettingsFile());
    EXPECT_FALSE(unread.Any());
}

// A skin that stands in for the stored one, whose files are held: saves write the stored name
// until the user chooses a skin, whose name is written from then on.
TEST(UnreadSettings, AStandInSkinIsSavedUnderTheStoredName)
{
    TUnreadSettings unread;
    unread.StoredSkinHeld(L"Zeta", L"Alpha");
    TMeterSettingsValues current = Stored;
    current.SkinName = L"Alpha";
    EXPECT_TRUE(unread.StandsIn(L"Alpha"));
    EXPECT_EQ(unread.ToSave(current).SkinName, L"Zeta");
    EXPECT_EQ(unread.ToSave(current).MeterTransparent, 30) << "the rest as it is";

    current.SkinName = L"Beta";
    EXPECT_FALSE(unread.StandsIn(L"Beta"));
    EXPECT_EQ(unread.ToSave(current).SkinName, L"Beta");

    unread.StoredSkinSettled();
    EXPECT_FALSE(unread.Any());
    current.SkinName = L"Alpha";
    EXPECT_EQ(unread.ToSave(current).SkinName, L"Alpha") << "settled, the skin shown is the skin saved";
}

}  // namespace
