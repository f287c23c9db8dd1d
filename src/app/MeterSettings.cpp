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

namespace {

constexpr double DefaultPosition = 85.0;

double ReadPosition(const IniFiles::TMemIniFile& ini, const wchar_t* key)
{
    double value = 0.0;
    if (!TryParseSettingFloat(ini.ReadString(PeakMeterSection, key, L""), value)) return DefaultPosition;
    return std::clamp(value, -MaxMeterPosition, MaxMeterPosition);
}

}  // namespace

TMeterSettingsValues ReadPeakMeterSettings(const IniFiles::TMemIniFile& ini)
{
    TMeterSettingsValues values;
    values.SkinName = ini.ReadString(PeakMeterSection, L"SkinName", DefaultSkinName);
    values.InScreenCenter = ini.ReadBool(PeakMeterSection, L"InScreenCenter", false);
    values.StayOnTop = ini.ReadBool(PeakMeterSection, L"StayOnTop", true);
    values.SnapToEdge = ini.ReadBool(PeakMeterSection, L"SnapToEdge", true);
    values.Movable = ini.ReadBool(PeakMeterSection, L"Movable", true);
    values.PositionX = ReadPosition(ini, L"PositionX");
    values.PositionY = ReadPosition(ini, L"PositionY");
    values.MeterTransparent = static_cast<std::uint8_t>(
        std::clamp(ini.ReadInteger(PeakMeterSection, L"MeterTransparent", 0), 0, MaxMeterTransparent));
    values.MonitorIndex = ini.ReadInteger(PeakMeterSection, L"MonitorIndex", -1);
    return values;
}

std::wstring ReadSchemeName(const IniFiles::TMemIniFile& ini)
{
    return ini.ReadString(L"InterfaceColors", L"SCHEME_NAME", L"System");
}

std::wstring FormatSettingFloat(double Value, const std::wstring& DecimalSeparator)
{
    wchar_t buffer[64] = {};
    std::swprintf(buffer, std::size(buffer), L"%.15G", Value);
    std::wstring text = buffer;
    const size_t point = text.find(L'.');
    if (point != std::wstring::npos) text.replace(point, 1, DecimalSeparator);
    return text;
}

bool TryParseSettingFloat(const std::wstring& Text, double& Value)
{
    std::optional<double> number = ReadDecimal(Text, L".");
    if (!number) number = ReadDecimal(Text, L",");
    if (!number) return false;
    Value = *number;
    return true;
}

void WritePeakMeterSettings(IniFiles::TCustomIniFile& ini, const TMeterSettingsValues& values)
{
    const std::wstring separator = UserDecimalSeparator();
    ini.WriteString(PeakMeterSection, L"SkinName", values.SkinName);
    ini.WriteBool(PeakMeterSection, L"InScreenCenter", values.InScreenCenter);
    ini.WriteBool(PeakMeterSection, L"StayOnTop", values.StayOnTop);
    ini.WriteBool(PeakMeterSection, L"SnapToEdge", values.SnapToEdge);
    ini.WriteBool(PeakMeterSection, L"Movable", values.Movable);
    ini.WriteString(PeakMeterSection, L"PositionX", FormatSettingFloat(values.PositionX, separator));
    ini.WriteString(PeakMeterSection, L"PositionY", FormatSettingFloat(values.PositionY, separator));
    ini.WriteInteger(PeakMeterSection, L"MeterTransparent", values.MeterTransparent);
    ini.WriteInteger(PeakMeterSection, L"MonitorIndex", values.MonitorIndex);
}

TMeterSettingsValues TMeterSettingsValues::Take()
{
    return {CurrentSkinInfo ? CurrentSkinInfo->Name() : std::wstring(),
            ::InScreenCenter, ::StayOnTop.load(), ::SnapToEdge, ::Movable, ::PositionX, ::PositionY,
            ::MeterTransparent, ::MonitorIndex};
}

void TMeterSettingsValues::Restore() const
{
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

TMeterSettingsValues MergeMeterSettings(const TMeterSettingsValues& Base, const TMeterSettingsValues& Shown,
                                        const TMeterSettingsValues& Stored)
{
    TMeterSettingsValues merged = Stored;
    auto keep = [&](auto TMeterSettingsValues::*... members) {
        if (((Shown.*members != Base.*members) || ...)) ((merged.*members = Shown.*members), ...);
    };
    keep(&TMeterSettingsValues::SkinName);
    keep(&TMeterSettingsValues::InScreenCenter, &TMeterSettingsValues::PositionX, &TMeterSettingsValues::PositionY,
         &TMeterSettingsValues::MonitorIndex);
    keep(&TMeterSettingsValues::MeterTransparent);
    keep(&TMeterSettingsValues::StayOnTop);
    keep(&TMeterSettingsValues::SnapToEdge);
    keep(&TMeterSettingsValues::Movable);
    return merged;
}

std::vector<std::wstring> ChangedSettingKeys(const TMeterSettingsValues& A, const TMeterSettingsValues& B)
{
    std::vector<std::wstring> keys;
    auto differs = [&keys](bool changed, const wchar_t* key) {
        if (changed) keys.emplace_back(key);
    };
    differs(A.SkinName != B.SkinName, L"SkinName");
    differs(A.InScreenCenter != B.InScreenCenter, L"InScreenCenter");
    differs(A.StayOnTop != B.StayOnTop, L"StayOnTop");
    differs(A.SnapToEdge != B.SnapToEdge, L"SnapToEdge");
    differs(A.Movable != B.Movable, L"Movable");
    differs(A.PositionX != B.PositionX, L"PositionX");
    differs(A.PositionY != B.PositionY, L"PositionY");
    differs(A.MeterTransparent != B.MeterTransparent, L"MeterTransparent");
    differs(A.MonitorIndex != B.MonitorIndex, L"MonitorIndex");
    return keys;
}
