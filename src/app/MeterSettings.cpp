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
bool SettingsFileUnread = false;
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

void LoadFrom(const IniFiles::TMemIniFile& ini)
{
    if (CurrentSkinInfo) CurrentSkinInfo->SetName(ini.ReadString(PeakMeterSection, L"SkinName", DefaultSkinName));
    InScreenCenter = ini.ReadBool(PeakMeterSection, L"InScreenCenter", false);
    StayOnTop = ini.ReadBool(PeakMeterSection, L"StayOnTop", true);
    SnapToEdge = ini.ReadBool(PeakMeterSection, L"SnapToEdge", true);
    Movable = ini.ReadBool(PeakMeterSection, L"Movable", true);
    PositionX = ReadPosition(ini, L"PositionX");
    PositionY = ReadPosition(ini, L"PositionY");
    MeterTransparent = static_cast<std::uint8_t>(
        std::clamp(ini.ReadInteger(PeakMeterSection, L"MeterTransparent", 0), 0, MaxMeterTransparent));
    MonitorIndex = ini.ReadInteger(PeakMeterSection, L"MonitorIndex", -1);
    ThemeManager().SetSchemeName(ini.ReadString(L"InterfaceColors", L"SCHEME_NAME", L"System"));
}

}  // namespace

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

void LoadPeakMeterSettings() { LoadPeakMeterSettingsFrom(GetOptionsFolder() + ConfigFileName); }

void SavePeakMeterSettings() { SavePeakMeterSettingsTo(GetOptionsFolder() + ConfigFileName); }

void SaveSkinName()
{
    WriteIniString(GetOptionsFolder() + ConfigFileName, PeakMeterSection, L"SkinName",
                   CurrentSkinInfo ? CurrentSkinInfo->Name() : std::wstring());
}

void LoadPeakMeterDefaults() { LoadFrom(IniFiles::TMemIniFile(L"", std::string())); }

void LoadPeakMeterSettingsFrom(const std::wstring& FileName) { LoadFrom(TMemIniFile(FileName)); }

void SavePeakMeterSettingsTo(const std::wstring& FileName)
{
    TMemIniFile ini(FileName);
    const std::wstring separator = UserDecimalSeparator();
    ini.WriteString(PeakMeterSection, L"SkinName", CurrentSkinInfo ? CurrentSkinInfo->Name() : std::wstring());
    ini.WriteBool(PeakMeterSection, L"InScreenCenter", InScreenCenter);
    ini.WriteBool(PeakMeterSection, L"StayOnTop", StayOnTop);
    ini.WriteBool(PeakMeterSection, L"SnapToEdge", SnapToEdge);
    ini.WriteBool(PeakMeterSection, L"Movable", Movable);
    ini.WriteString(PeakMeterSection, L"PositionX", FormatSettingFloat(PositionX, separator));
    ini.WriteString(PeakMeterSection, L"PositionY", FormatSettingFloat(PositionY, separator));
    ini.WriteInteger(PeakMeterSection, L"MeterTransparent", MeterTransparent);
    ini.WriteInteger(PeakMeterSection, L"MonitorIndex", MonitorIndex);
    ini.UpdateFile();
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
