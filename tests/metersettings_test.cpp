// The meter's settings in the section "PeakMeter" of the shared settings file:
// values and their defaults, the float format under either decimal separator,
// and saves that keep the companion's sections.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/MeterSettings.h"
#include "app/SettingsKeeper.h"
#include "meter/SkinValues.h"
#include "support/TestSupport.h"
#include "support/uCustomInfo.h"
#include "support/uIniFiles.h"
#include "support/uThemeManager.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

// Decodes the file, splits it into lines and drops the empty ones, so comparisons ignore blank
// separator lines.
std::vector<std::wstring> FileLines(const std::wstring& path)
{
    std::vector<std::wstring> lines;
    for (const auto& line : IniFiles::SplitLines(IniFiles::DecodeText(ReadFileBytes(path))))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The settings file is written as UTF-16 LE lines, the encoding the program reads.
void WriteUtf16File(const std::wstring& path, const std::vector<std::wstring>& lines)
{
    WriteFileBytes(path, IniFiles::EncodeUtf16LeLines(lines));
}

// The settings read from and written to a file through a keeper of it, as the program reads and
// writes them.
void LoadPeakMeterSettingsFrom(const std::wstring& file)
{
    // A Load that succeeds reports Read.
    EXPECT_EQ(TSettingsKeeper(file).Load(L"Load"), TSettingsRead::Read);
}
void SavePeakMeterSettingsTo(const std::wstring& file)
{
    // Save answers nullopt when it succeeds, and something else when it fails.
    EXPECT_EQ(TSettingsKeeper(file).Save(L"Save"), std::nullopt);
}

// The settings as they stand before any load.
void SetStartingValues()
{
    // Most of these differ from the defaults (positions 0 rather than 85, transparency 100 rather
    // than 0), so a value the load leaves alone shows up as wrong.
    CurrentSkinInfo = std::make_unique<TOSDSkinInfo>();
    InScreenCenter = false;
    StayOnTop = false;
    SnapToEdge = false;
    Movable = false;
    PositionX = 0.0;
    PositionY = 0.0;
    MeterTransparent = 100;
    MonitorIndex = -1;
}

// The user's decimal separator, set the way the Control Panel sets it, for the life of the object.
class UserDecimalSeparatorOverride {
public:
    // The old separator is saved before the change so that the destructor can put it back.
    explicit UserDecimalSeparatorOverride(const std::wstring& separator) : old_(UserDecimalSeparator())
    {
        EXPECT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator.c_str()));
    }
    ~UserDecimalSeparatorOverride() { SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, old_.c_str()); }

private:
    std::wstring old_;
};

class MeterSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The schemes are loaded first so that a scheme name read from the file can be applied.
        ThemeManager().LoadSchemes();
        SetStartingValues();
    }
    void TearDown() override { CurrentSkinInfo.reset(); }

    std::wstring ConfigFile() const { return folder_ / L"Config.ini"; }

    // Writes a file with only the [PeakMeter] section holding the given lines, then loads it.
    void LoadSection(const std::vector<std::wstring>& peakMeterLines)
    {
        std::vector<std::wstring> lines{L"[PeakMeter]"};
        lines.insert(lines.end(), peakMeterLines.begin(), peakMeterLines.end());
        WriteUtf16File(ConfigFile(), lines);
        LoadPeakMeterSettingsFrom(ConfigFile());
    }

    TempFolder folder_;
};

TEST_F(MeterSettingsTest, MissingOrEmptyFileGivesTheDefaults)
{
    // The defaults come back both when the file is missing and when it is empty, and a missing
    // file is not created by the load.
    for (const bool fileExists : {false, true}) {
        SCOPED_TRACE(fileExists ? "empty file" : "no file");
        SetStartingValues();
        if (fileExists) WriteFileBytes(ConfigFile(), "");
        LoadPeakMeterSettingsFrom(ConfigFile());
        EXPECT_EQ(CurrentSkinInfo->Name(), L"Divud Erav");
        EXPECT_FALSE(InScreenCenter);
        EXPECT_TRUE(StayOnTop);
        EXPECT_TRUE(SnapToEdge);
        EXPECT_TRUE(Movable);
        EXPECT_EQ(PositionX, 85.0);
        EXPECT_EQ(PositionY, 85.0);
        EXPECT_EQ(MeterTransparent, 0);
        EXPECT_EQ(MonitorIndex, -1);
        EXPECT_EQ(ThemeManager().SchemeName(), L"System");
        EXPECT_EQ(testing_support::PathExists(ConfigFile()), fileExists) << "the load never writes";
    }
}

TEST_F(MeterSettingsTest, ValuesReadAsTheFileHoldsThem)
{
    // Hex forms are read as integers, so 0x1 gives 1 and $20 gives 32. A nonzero integer such as 2
    // counts as true, "yes" is no integer and falls back to the default, and an empty PositionY
    // also falls back to 85.
    LoadSection({L"StayOnTop=0", L"SnapToEdge=yes", L"Movable=2", L"InScreenCenter=1", L"MonitorIndex=0x1",
                 L"SkinName=", L"PositionX=12.25", L"PositionY=", L"MeterTransparent=$20"});
    EXPECT_FALSE(StayOnTop);
    EXPECT_TRUE(SnapToEdge) << "a value that is no integer gives the default";
    EXPECT_TRUE(Movable);
    EXPECT_TRUE(InScreenCenter);
    EXPECT_EQ(MonitorIndex, 1);
    EXPECT_EQ(CurrentSkinInfo->Name(), L"") << "an empty skin name is kept, not replaced by the default";
    EXPECT_EQ(PositionX, 12.25);
    EXPECT_EQ(PositionY, 85.0);
    EXPECT_EQ(MeterTransparent, 32);
}

TEST_F(MeterSettingsTest, StoredValuesAreBroughtWithinWhatTheWindowOffersAndReadBackAsThemselves)
{
    // Transparency is kept within 0 to 90 and positions within -100 to 100. For example 256
    // becomes 90, -1 becomes 0 and -1e10 becomes -100, while -99.9 stays as it is.
    const struct {
        const wchar_t* key;
        const wchar_t* stored;
        double loaded;
    } cases[] = {
        {L"MeterTransparent", L"90", 90},    {L"MeterTransparent", L"91", 90},
        {L"MeterTransparent", L"300", 90},   {L"MeterTransparent", L"256", 90},
        {L"MeterTransparent", L"-1", 0},     {L"MeterTransparent", L"0", 0},
        {L"MeterTransparent", L"45", 45},    {L"PositionX", L"5000", 100},
        {L"PositionY", L"-100.5", -100},     {L"PositionX", L"-1e10", -100},
        {L"PositionY", L"3.4028234663852886e38", 100}, {L"PositionX", L"-99.9", -99.9},
    };
    // Returns the global that matches the key as a double, so one table can hold every kind of
    // value.
    auto loaded = [](const std::wstring& key) {
        return key == L"PositionX" ? PositionX : key == L"PositionY" ? PositionY : MeterTransparent;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.key) + L"=" + c.stored);
        LoadSection({std::wstring(c.key) + L"=" + c.stored});
        EXPECT_EQ(loaded(c.key), c.loaded);
        // Saving and loading again must give the same value, so the limits hold for values the
        // program writes too.
        SavePeakMeterSettingsTo(ConfigFile());
        LoadPeakMeterSettingsFrom(ConfigFile());
        EXPECT_EQ(loaded(c.key), c.loaded) << "saved and loaded again";
    }
}

TEST_F(MeterSettingsTest, SchemeNameGoesToTheThemeManager)
{
    // The scheme name lives in [InterfaceColors], not in [PeakMeter].
    WriteUtf16File(ConfigFile(), {L"[InterfaceColors]", L"SCHEME_NAME=Default (Dark)"});
    LoadPeakMeterSettingsFrom(ConfigFile());
    EXPECT_EQ(ThemeManager().SchemeName(), L"Default (Dark)");
    SavePeakMeterSettingsTo(ConfigFile());
    const auto lines = FileLines(ConfigFile());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), L"SCHEME_NAME=Default (Dark)"), 1) << "never written twice";
    // The theme manager outlives the test, so its scheme is put back for the tests that follow.
    ThemeManager().SetSchemeName(L"System");
}

TEST(SettingFloatTest, EitherSeparatorReadsAsTheValue)
{
    const struct {
        const wchar_t* text;
        bool ok;
        double value;
    } cases[] = {
        {L"42.5", true, 42.5},   {L"42,5", true, 42.5},    {L" -7,25 ", true, -7.25}, {L"85", true, 85.0},
        {L"1E2", true, 100.0},   {L"1,2.5", false, 0},     {L"", false, 0},           {L"abc", false, 0},
        {L"inf", false, 0},      {L"nan", false, 0},       {L"0x10", false, 0},       {L"1e999", false, 0},
        {L"12.5%", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // -1 marks a value that was never written, so a failed parse can be shown to leave the
        // output alone.
        double value = -1.0;
        EXPECT_EQ(TryParseSettingFloat(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -1.0) << "a failed read leaves the value";
    }
}

TEST(SettingFloatTest, WrittenInTheGeneralFormatWithTheGivenSeparator)
{
    // The general format drops a zero fraction, so 85.0 is written as 85.
    EXPECT_EQ(FormatSettingFloat(85.0, L","), L"85");
    EXPECT_EQ(FormatSettingFloat(42.5, L","), L"42,5");
    EXPECT_EQ(FormatSettingFloat(42.5, L"."), L"42.5");
    EXPECT_EQ(FormatSettingFloat(-0.1, L"."), L"-0.1");
    // At most 15 significant digits are kept, so 33.333333333333336 is written as
    // 33.3333333333333.
    EXPECT_EQ(FormatSettingFloat(33.333333333333336, L"."), L"33.3333333333333");
}

TEST_F(MeterSettingsTest, SaveWritesEveryKeyInTheFileFormat)
{
    CurrentSkinInfo->SetName(L"Mono Bar");
    InScreenCenter = true;
    StayOnTop = false;
    SnapToEdge = true;
    Movable = false;
    PositionX = 85.0;
    PositionY = 12.5;
    MeterTransparent = 25;
    MonitorIndex = 1;
    {
        // The separator is forced to a point for the save only, so the expected lines do not
        // depend on the machine's locale.
        UserDecimalSeparatorOverride point(L".");
        SavePeakMeterSettingsTo(ConfigFile());
    }
    // The warning line comes first, then the section with every key in a fixed order, with
    // booleans written as 1 or 0.
    const std::vector<std::wstring> expected{
        L";Warning! Editing this file, can cause Brimlo to stop work",
        L"[PeakMeter]",
        L"SkinName=Mono Bar",
        L"InScreenCenter=1",
        L"StayOnTop=0",
        L"SnapToEdge=1",
        L"Movable=0",
        L"PositionX=85",
        L"PositionY=12.5",
        L"MeterTransparent=25",
        L"MonitorIndex=1",
    };
    EXPECT_EQ(FileLines(ConfigFile()), expected);
}

TEST_F(MeterSettingsTest, DecimalCommaRoundTripsAndReadsUnderAPointLocale)
{
    PositionX = 42.5;
    PositionY = 7.75;
    {
        UserDecimalSeparatorOverride comma(L",");
        ASSERT_EQ(UserDecimalSeparator(), L",");
        // Under a comma locale the save writes 42,5, and the load in the same locale reads it
        // back.
        SavePeakMeterSettingsTo(ConfigFile());
        const auto lines = FileLines(ConfigFile());
        EXPECT_NE(std::find(lines.begin(), lines.end(), L"PositionX=42,5"), lines.end());
        PositionX = PositionY = 0.0;
        LoadPeakMeterSettingsFrom(ConfigFile());
        EXPECT_EQ(PositionX, 42.5);
        EXPECT_EQ(PositionY, 7.75);
    }
    UserDecimalSeparatorOverride point(L".");
    PositionX = PositionY = 0.0;
    // The same file then loads under a point locale, because either separator is accepted on
    // reading.
    LoadPeakMeterSettingsFrom(ConfigFile());
    EXPECT_EQ(PositionX, 42.5) << "a file moved from a comma locale keeps its values";
    EXPECT_EQ(PositionY, 7.75);
}

TEST_F(MeterSettingsTest, SaveKeepsTheCompanionsSectionsAndTheKeysPlaces)
{
    // Only MonitorIndex is a known key already in [PeakMeter]; Extra is unknown to the program,
    // and the other sections belong to the companion.
    WriteUtf16File(ConfigFile(), {L"[Main]", L"OSDMovable=1", L"[PeakMeter]", L"MonitorIndex=0", L"Extra=kept",
                                  L"[Languages]", L"LangFileName=Deutsch.lng", L"[InterfaceColors]",
                                  L"SCHEME_NAME=System"});
    LoadPeakMeterSettingsFrom(ConfigFile());
    MonitorIndex = 2;
    SavePeakMeterSettingsTo(ConfigFile());

    const auto lines = FileLines(ConfigFile());
    auto at = [&](const std::wstring& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), L";Warning! Editing this file, can cause Brimlo to stop work");
    for (const wchar_t* kept : {L"[Main]", L"OSDMovable=1", L"[Languages]", L"LangFileName=Deutsch.lng",
                                L"[InterfaceColors]", L"SCHEME_NAME=System", L"Extra=kept"})
        EXPECT_LT(at(kept), static_cast<long>(lines.size())) << testing::PrintToString(std::wstring(kept));
    EXPECT_LT(at(L"MonitorIndex=2"), at(L"Extra=kept")) << "a key already present keeps its place";
    // The new keys come after the existing ones but still before the next section. The load filled
    // in the default skin name, because the file had none.
    EXPECT_LT(at(L"Extra=kept"), at(L"SkinName=Divud Erav")) << "new keys follow";
    EXPECT_LT(at(L"SkinName=Divud Erav"), at(L"[Languages]"));
}

}  // namespace

namespace {

// The merge of what the file held (base), what the meter holds and what the file holds now, key
// by key: the meter's value where it changed one since the base (whether or not the file changed
// it too), the file's everywhere else, each key of the place on its own. A place counts as
// changed only where the file would write it otherwise.
TEST(MergeMeterSettings, KeepsWhatTheMeterChangedAndTakesTheRestFromTheFile)
{
    // Fields: skin, centred, stay on top, snap, movable, X, Y, transparency, monitor.
    const TMeterSettingsValues base{L"Alpha", false, true, true, true, 85.0, 85.0, 0, -1};
    // Stored differs from base in the skin, snap, X, Y, transparency and monitor, so "nothing
    // changed" must give stored exactly.
    const TMeterSettingsValues stored{L"Beta", false, true, false, true, 10.0, 20.0, 40, 1};
    struct Case {
        const char* name;
        void (*change)(TMeterSettingsValues&);
        TMeterSettingsValues expected;
    };
    // In "dragged", X and the monitor come from the meter while Y comes from the file, because the
    // meter left Y at its base value. 85 + 1e-14 is written with 15 significant digits, exactly
    // like 85, so that X counts as unchanged and the file's 10 stays.
    const Case cases[] = {
        {"nothing changed", [](TMeterSettingsValues&) {}, stored},
        {"another skin", [](TMeterSettingsValues& v) { v.SkinName = L"Gamma"; },
         {L"Gamma", false, true, false, true, 10.0, 20.0, 40, 1}},
        {"stay on top and movable turned off", [](TMeterSettingsValues& v) {
             v.StayOnTop = false;
             v.Movable = false;
         },
         {L"Beta", false, false, false, false, 10.0, 20.0, 40, 1}},
        {"another transparency, which the file changed too", [](TMeterSettingsValues& v) { v.MeterTransparent = 50; },
         {L"Beta", false, true, false, true, 10.0, 20.0, 50, 1}},
        {"dragged along one axis", [](TMeterSettingsValues& v) {
             v.PositionX = 30.0;
             v.MonitorIndex = 0;
         },
         {L"Beta", false, true, false, true, 30.0, 20.0, 40, 0}},
        {"centred", [](TMeterSettingsValues& v) { v.InScreenCenter = true; },
         {L"Beta", true, true, false, true, 10.0, 20.0, 40, 1}},
        {"a place that the file writes alike", [](TMeterSettingsValues& v) { v.PositionX = 85.0 + 1e-14; }, stored},
    };
    for (const auto& c : cases) {
        // Each case starts from base, so only the case's own change separates what the meter holds
        // from what the file held.
        TMeterSettingsValues shown = base;
        c.change(shown);
        EXPECT_EQ(MergeMeterSettings(base, shown, stored), c.expected) << c.name;
    }
}

}  // namespace
