#pragma once
// The meter's own settings: which skin, where on which monitor, how
// transparent, and the three toggles of the popup menu. They live here as
// module state of the main form, and in the section "PeakMeter" of the
// settings file that the program shares with the companion.
//
// The main thread owns them. StayOnTop is also read by the keep-on-top
// worker, so it is atomic.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class TOSDSkinInfo;

// The settings; each holds its starting value until the first load.
extern bool InScreenCenter;
extern std::atomic<bool> StayOnTop;
extern bool SnapToEdge;
extern bool Movable;
extern double PositionX;  // the meter's centre, percent of its monitor
extern double PositionY;
extern std::uint8_t MeterTransparent;  // percent, 0 to 90
extern int MonitorIndex;               // -1: none chosen

// The chosen skin; only its name is a setting ("SkinName"), the skin list
// fills in the rest. Made and freed by the main form.
extern std::unique_ptr<TOSDSkinInfo> CurrentSkinInfo;

// The chosen skin's images and description are in the meter object already.
extern bool SkinImagesLoaded;
// The next close of the main form quits the program.
extern bool ExitRequested;
// An Apply of the settings window is under way.
extern bool ApplyInProgress;

inline constexpr wchar_t PeakMeterSection[] = L"PeakMeter";
inline constexpr wchar_t DefaultSkinName[] = L"Divud Erav";
// The transparencies and positions (percent either way from the monitor's left or top edge)
// the settings window offers; a stored value outside is brought within, so that what is
// loaded is what the window shows and what a save writes reads back as itself.
inline constexpr int MaxMeterTransparent = 90;
inline constexpr double MaxMeterPosition = 100.0;

// The settings the meter shows, as one value: what the file held, what the meter holds, and
// what a merge of the two with the file as it is now settles on.
struct TMeterSettingsValues {
    std::wstring SkinName;
    bool InScreenCenter = false;
    bool StayOnTop = false;
    bool SnapToEdge = false;
    bool Movable = false;
    double PositionX = 0;
    double PositionY = 0;
    std::uint8_t MeterTransparent = 0;
    int MonitorIndex = -1;

    bool operator==(const TMeterSettingsValues&) const = default;
    // The settings as they are now.
    static TMeterSettingsValues Take();
    // Makes these the settings.
    void Restore() const;
    // The place (centred or not, both coordinates, the monitor) taken from Other.
    void TakePlace(const TMeterSettingsValues& Other);
};

namespace IniFiles {
class TCustomIniFile;
class TMemIniFile;
}

// The settings as an INI file's content holds them ("PeakMeter"; a file without the section gives
// the defaults), and the colour scheme's name it holds. None of these reaches a file: the settings
// file's keeper (SettingsKeeper.h) reads and writes it.
TMeterSettingsValues ReadPeakMeterSettings(const IniFiles::TMemIniFile& Ini);
std::wstring ReadSchemeName(const IniFiles::TMemIniFile& Ini);
// The settings written into an INI object in their order and the file's formats: without Base
// every key; with it, the keys whose values differ from Base (as the file writes them) and those
// the INI lacks, so that the other keys keep what the INI holds.
void WritePeakMeterSettings(IniFiles::TCustomIniFile& Ini, const TMeterSettingsValues& Values,
                            const std::optional<TMeterSettingsValues>& Base = std::nullopt);

// Floating settings as the file holds them: the general format (up to 15
// significant digits, no trailing zeros) with the given decimal separator.
std::wstring FormatSettingFloat(double Value, const std::wstring& DecimalSeparator);
// Reads either separator, "." or ",", so that a file written under another
// locale keeps its values. Fails on anything but one decimal number.
bool TryParseSettingFloat(const std::wstring& Text, double& Value);

// The keys of "PeakMeter", in the file's order, each with the value it holds; the value's type
// says how the file writes it (text, a flag "1" or "0", a place in the general floating format, a
// whole number). Reading, writing, merging and comparing go by this one table.
struct TMeterSettingKey {
    const wchar_t* Key;
    std::variant<std::wstring TMeterSettingsValues::*, bool TMeterSettingsValues::*, double TMeterSettingsValues::*,
                 std::uint8_t TMeterSettingsValues::*, int TMeterSettingsValues::*>
        Member;
};
extern const TMeterSettingKey MeterSettingKeys[9];

// The settings when the file holds none of them.
extern const TMeterSettingsValues DefaultMeterSettings;

// The three-way merge of one key after another: Mine where it differs from Base (what the file
// held when it was last read or written), the file's value (Theirs) everywhere else. Keys are
// compared as the file writes them.
TMeterSettingsValues MergeMeterSettings(const TMeterSettingsValues& Base, const TMeterSettingsValues& Mine,
                                        const TMeterSettingsValues& Theirs);
// The keys of "PeakMeter" whose settings differ between the two as the file writes them, in the
// file's order.
std::vector<std::wstring> ChangedSettingKeys(const TMeterSettingsValues& A, const TMeterSettingsValues& B);
