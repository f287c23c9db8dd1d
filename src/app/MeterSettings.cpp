/*
 * Holds the live meter settings as globals and converts them to and from the "PeakMeter" section.
 * A single table, MeterSettingKeys, pairs each key name with a member pointer. Reading, writing,
 * merging and change detection all walk that table, and std::visit picks the overload that matches
 * each member's type. Take and Restore copy between the globals and a TMeterSettingsValues. Floats
 * are written with the user's decimal separator, read back with either separator, and compared in
 * a fixed format.
 */
#include "app/MeterSettings.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

#include "meter/SkinValues.h"
#include "support/uCustomInfo.h"
#include "support/uIniFiles.h"
#include "support/uOptions.h"
#include "support/uThemeManager.h"
#include "support/uTools.h"

bool InScreenCenter = false;
std::atomic<bool> StayOnTop{false};
bool SnapToEdge = false;
bool Movable = false;
double PositionX = 0.0;
double PositionY = 0.0;
std::uint8_t MeterTransparent = 100;
int MonitorIndex = -1;
std::unique_ptr<TOSDSkinInfo> CurrentSkinInfo;
bool SkinImagesLoaded = false;
bool ExitRequested = false;
bool ApplyInProgress = false;

using V = TMeterSettingsValues;

// This order is the order keys are written and listed. A new key needs a member, an entry here and
// a larger count in both declarations.
const TMeterSettingKey MeterSettingKeys[9] = {
    {L"SkinName", &V::SkinName},     {L"InScreenCenter", &V::InScreenCenter},
    {L"StayOnTop", &V::StayOnTop},   {L"SnapToEdge", &V::SnapToEdge},
    {L"Movable", &V::Movable},       {L"PositionX", &V::PositionX},
    {L"PositionY", &V::PositionY},   {L"MeterTransparent", &V::MeterTransparent},
    {L"MonitorIndex", &V::MonitorIndex}};

// The values follow member order: SkinName, centred false, StayOnTop, SnapToEdge and Movable true,
// positions 85/85, transparency 0, no monitor chosen.
const TMeterSettingsValues DefaultMeterSettings{DefaultSkinName, false, true, true, true, 85.0, 85.0, 0, -1};

namespace {

// One key's value read from the INI, brought within what the settings window offers, so that
// what is read is what the window shows and what a save writes reads back as itself; a value
// that does not read gives the default.
void ReadKey(const IniFiles::TMemIniFile& ini, const wchar_t* key, std::wstring& value, const std::wstring& fallback)
{
    value = ini.ReadString(PeakMeterSection, key, fallback);
}
void ReadKey(const IniFiles::TMemIniFile& ini, const wchar_t* key, bool& value, bool fallback)
{
    value = ini.ReadBool(PeakMeterSection, key, fallback);
}
void ReadKey(const IniFiles::TMemIniFile& ini, const wchar_t* key, double& value, double fallback)
{
    // Text that fails to parse with either separator takes the default, and the result is then
    // clamped: "250" becomes 100, and "-7,5" becomes -7.5.
    if (!TryParseSettingFloat(ini.ReadString(PeakMeterSection, key, L""), value)) value = fallback;
    value = std::clamp(value, -MaxMeterPosition, MaxMeterPosition);
}
void ReadKey(const IniFiles::TMemIniFile& ini, const wchar_t* key, std::uint8_t& value, std::uint8_t fallback)
{
    // The value is clamped before narrowing, so 300 becomes 90 rather than a wrapped byte.
    value = static_cast<std::uint8_t>(std::clamp(ini.ReadInteger(PeakMeterSection, key, fallback), 0, MaxMeterTransparent));
}
void ReadKey(const IniFiles::TMemIniFile& ini, const wchar_t* key, int& value, int fallback)
{
    value = ini.ReadInteger(PeakMeterSection, key, fallback);
}

// One key's value as the file holds it.
std::wstring KeyText(const std::wstring& value) { return value; }
std::wstring KeyText(bool value) { return value ? L"1" : L"0"; }
// The user's separator is used: 85.5 under a comma locale is written as "85,5", which
// TryParseSettingFloat reads back.
std::wstring KeyText(double value) { return FormatSettingFloat(value, UserDecimalSeparator()); }
std::wstring KeyText(std::uint8_t value) { return std::to_wstring(value); }
std::wstring KeyText(int value) { return std::to_wstring(value); }

// Whether two values of a key are written alike (a place to the digits the file keeps).
template <typename T>
bool SameKey(const T& a, const T& b)
{
    return a == b;
}
// Doubles are compared by their 15-digit text with a fixed ".". Noise beyond that precision is
// ignored, and so is the separator: 0.1+0.2 and 0.3 both format as "0.3".
bool SameKey(double a, double b) { return FormatSettingFloat(a, L".") == FormatSettingFloat(b, L"."); }

bool SameKey(const TMeterSettingKey& key, const V& a, const V& b)
{
    // The visit hands over the typed member pointer, so positions reach the non-template double
    // overload, which is preferred over the template.
    return std::visit([&](auto member) { return SameKey(a.*member, b.*member); }, key.Member);
}

}  // namespace

TMeterSettingsValues ReadPeakMeterSettings(const IniFiles::TMemIniFile& ini)
{
    TMeterSettingsValues values;
    for (const TMeterSettingKey& key : MeterSettingKeys)
        std::visit([&](auto member) { ReadKey(ini, key.Key, values.*member, DefaultMeterSettings.*member); }, key.Member);
    return values;
}

std::wstring ReadSchemeName(const IniFiles::TMemIniFile& ini)
{
    return ini.ReadString(L"InterfaceColors", L"SCHEME_NAME", L"System");
}

std::wstring FormatSettingFloat(double Value, const std::wstring& DecimalSeparator)
{
    wchar_t buffer[64] = {};
    // Example outputs: 85 gives "85", 12.5 gives "12.5", and very large or small values use an
    // exponent such as "1E+20".
    std::swprintf(buffer, std::size(buffer), L"%.15G", Value);
    std::wstring text = buffer;
    const size_t point = text.find(L'.');
    // Only the first '.' is replaced; %G output has at most one.
    if (point != std::wstring::npos) text.replace(point, 1, DecimalSeparator);
    return text;
}

bool TryParseSettingFloat(const std::wstring& Text, double& Value)
{
    // A reading with "." wins, and only then is "," tried, so "12,5" gives 12.5.
    std::optional<double> number = ReadDecimal(Text, L".");
    if (!number) number = ReadDecimal(Text, L",");
    // On failure, Value is left untouched.
    if (!number) return false;
    Value = *number;
    return true;
}

void WritePeakMeterSettings(IniFiles::TCustomIniFile& ini, const TMeterSettingsValues& values,
                            const std::optional<TMeterSettingsValues>& base)
{
    for (const TMeterSettingKey& key : MeterSettingKeys) {
        // A key is skipped only when all three hold: a base was given, the key is unchanged from
        // it, and the INI already has the key. A key the INI lacks is always written.
        if (base && SameKey(key, values, *base) && ini.ValueExists(PeakMeterSection, key.Key)) continue;
        std::visit([&](auto member) { ini.WriteString(PeakMeterSection, key.Key, KeyText(values.*member)); }, key.Member);
    }
}

TMeterSettingsValues TMeterSettingsValues::Take()
{
    // Without a chosen skin, the skin name is empty.
    return {CurrentSkinInfo ? CurrentSkinInfo->Name() : std::wstring(),
            ::InScreenCenter, ::StayOnTop.load(), ::SnapToEdge, ::Movable, ::PositionX, ::PositionY,
            ::MeterTransparent, ::MonitorIndex};
}

void TMeterSettingsValues::Restore() const
{
    // Without CurrentSkinInfo the skin name is dropped; every other field still reaches the
    // globals.
    if (CurrentSkinInfo) CurrentSkinInfo->SetName(SkinName);
    ::InScreenCenter = InScreenCenter;
    ::StayOnTop = StayOnTop;
    ::SnapToEdge = SnapToEdge;
    ::Movable = Movable;
    ::PositionX = PositionX;
    ::PositionY = PositionY;
    ::MeterTransparent = MeterTransparent;
    ::MonitorIndex = MonitorIndex;
}

void TMeterSettingsValues::TakePlace(const TMeterSettingsValues& Other)
{
    InScreenCenter = Other.InScreenCenter;
    PositionX = Other.PositionX;
    PositionY = Other.PositionY;
    MonitorIndex = Other.MonitorIndex;
}

TMeterSettingsValues MergeMeterSettings(const TMeterSettingsValues& Base, const TMeterSettingsValues& Mine,
                                        const TMeterSettingsValues& Theirs)
{
    // Worked case for PositionX: with Base 85, Mine 40 and Theirs 85, the result is 40; with Base
    // 85, Mine 85 and Theirs 60, the result is 60.
    TMeterSettingsValues merged = Theirs;
    for (const TMeterSettingKey& key : MeterSettingKeys)
        if (!SameKey(key, Mine, Base)) std::visit([&](auto member) { merged.*member = Mine.*member; }, key.Member);
    return merged;
}

std::vector<std::wstring> ChangedSettingKeys(const TMeterSettingsValues& A, const TMeterSettingsValues& B)
{
    std::vector<std::wstring> keys;
    for (const TMeterSettingKey& key : MeterSettingKeys)
        if (!SameKey(key, A, B)) keys.emplace_back(key.Key);
    return keys;
}
