#pragma once
// Options folder and the companion's options.
//
// The options folder holds the settings file "Config.ini" that this program
// shares with the companion application, and beside it "ColorSchemes.ini"
// and "Errors.log". TOptions holds the part of the companion's options that
// this program uses; one instance is made at start-up by CreateOptions and
// reached through Options.
#include <memory>
#include <string>
#include <vector>

#include "support/OptionsGlobals.h"
#include "support/uCommonClasses.h"


// The options folder, resolved anew on every call: the program folder when
// "Config.ini" lies there or the companion's "SaveOptions" registry value asks
// for it (and the folder is writable), the companion's folder under the
// user's application data otherwise; empty text for a mode this program does
// not know. When the settings file of the folder last answered has disappeared
// and the answer moves to another folder, the log says so once.
std::wstring GetOptionsFolder();
// The same for a program that lives in ProgramFolder (ending in a backslash).
std::wstring GetOptionsFolderFor(const std::wstring& ProgramFolder);

// The language file taken when the settings name none.
inline constexpr wchar_t DefaultLangFileName[] = L"English.lng";

// The file-name part of a language file path: whatever follows the last "\",
// "/" or ":"; "." and ".." give empty text.
std::wstring ExtractLangFileName(const std::wstring& Path);

class TOptions {
public:
    // Without ReadFile nothing of the file is read or written: the options are the defaults, and
    // the language file is the default one (another program holds the settings file).
    explicit TOptions(const std::wstring& AFileName, bool ReadFile = true);
    ~TOptions();
    TOptions(const TOptions&) = delete;
    TOptions& operator=(const TOptions&) = delete;

    // Full path of the language file; when no name is held yet it is taken
    // from the settings file, and "English.lng" is chosen (and saved) when
    // the file names none.
    std::wstring LangFileName();
    // Holds and saves a new language file name; empty text only clears the
    // held name so that the next read takes it from the file again.
    void SetLangFileName(const std::wstring& Value);
    void SaveLangFileName(const std::wstring& Value, bool Force);
    std::wstring LangFilePath() const;
    std::wstring PluginsPath() const;
    int ActiveMonitorIndex();

    void SetOSDMovable(bool Value);
    void SetOSDScreenSnap(bool Value);
    void SetOSDStayOnTop(bool Value);
    void SetShowPeakMeter(bool Value);
    void SetBrimloKeyboardDisabled(bool Value);
    void SetBrimloMouseDisabled(bool Value);

    const std::wstring& IniFileName() const { return FIniFileName; }
    const std::wstring& LangName() const { return FLangName; }
    bool UseSystemLanguage() const { return FUseSystemLanguage; }
    bool OSDMovable() const { return FOSDMovable; }
    bool OSDScreenSnap() const { return FOSDScreenSnap; }
    bool OSDStayOnTop() const { return FOSDStayOnTop; }
    bool ShowPeakMeter() const { return FShowPeakMeter; }
    bool BrimloKeyboardDisabled() const { return FBrimloKeyboardDisabled; }
    bool BrimloMouseDisabled() const { return FBrimloMouseDisabled; }
    const std::wstring& DeviceId() const { return FDeviceId; }
    const std::wstring& AltDeviceId() const { return FAltDeviceId; }
    int ChangeVolumeOption() const { return FChangeVolumeOption; }
    int AltChangeVolumeOption() const { return FAltChangeVolumeOption; }
    const std::wstring& ChangeVolumeFileName() const { return FChangeVolumeFileName; }
    const std::wstring& AltChangeVolumeFileName() const { return FAltChangeVolumeFileName; }
    const TAppSettings& ChangeVolumeForApp() const { return *FChangeVolumeForApp; }
    const TAppSettings& ChangeVolumeForAltApp() const { return *FChangeVolumeForAltApp; }
    const std::vector<std::unique_ptr<TOSDSettings>>& OSDScreenSettings() const { return FOSDScreenSettings; }
    int DetectActiveMonitorMethod() const { return FDetectActiveMonitorMethod; }
    void SetDetectActiveMonitorMethod(int Value) { FDetectActiveMonitorMethod = Value; }
    int OSDMonitorIndex() const { return FOSDMonitorIndex; }
    void SetOSDMonitorIndex(int Value) { FOSDMonitorIndex = Value; }
    const std::wstring& OSDSkinName() const { return FOSDSkinName; }
    const std::wstring& TraySkinName() const { return FTraySkinName; }
    const std::wstring& AltTraySkinName() const { return FAltTraySkinName; }
    int DeviceIndex() const { return FDeviceIndex; }
    int DefaultDeviceRole() const { return FDefaultDeviceRole; }
    TSortDirection DevicesSort() const { return FDevicesSort; }
    int PixelsPerInch() const { return FPixelsPerInch; }

private:
    void LoadOptions();
    // The flags of the setters above, in the order of their rows.
    enum TFlag { fOSDMovable, fOSDScreenSnap, fOSDStayOnTop, fShowPeakMeter, fBrimloKeyboardDisabled, fBrimloMouseDisabled };
    void SetFlag(TFlag Flag, bool Value);

    bool FFileRead = true;
    int FLastTreeIndex = 0;
    std::wstring FLangName;
    std::wstring FLangFileName;
    bool FBrimloMouseDisabled = false;
    bool FBrimloKeyboardDisabled = false;
    bool FShowPeakMeter = false;
    std::wstring FIniFileName;
    int FLangIndex = 0;
    std::vector<std::wstring> FExKatMouseClasses;
    std::vector<std::wstring> FExKatMouseExcludeClasses;
    int FScrollKeyIndex = 0;
    bool FImmediateHideVolumeControl = false;
    int FTimeToAutoHideVolumeControl = 500;
    bool FOSDMovable = false;
    bool FOSDStayOnTop = false;
    bool FOSDScreenSnap = false;
    std::vector<std::wstring> FLowLevelShortKeys;
    std::vector<std::wstring> FExScrollObjects;
    std::wstring FOSDSkinName;
    std::wstring FTraySkinName;
    bool FUnMuteOnVolumeChange = true;
    bool FMuteOnZeroVolume = true;
    int FDefaultDeviceRole = -1;
    bool FUseAltDevice = false;
    std::vector<std::unique_ptr<TOSDSettings>> FOSDScreenSettings;
    int FDetectActiveMonitorMethod = 0;
    int FOSDMonitorIndex = 0;
    bool FUseLockDevicesVolume = false;
    std::wstring FAltDeviceId;
    std::wstring FDeviceId;
    int FAltDeviceIndex = 0;
    int FDeviceIndex = 0;
    TSortDirection FDevicesSort = sdNone;
    int FPixelsPerInch = 96;
    std::vector<std::wstring> FWindowCaptionExcludeAppList;
    std::wstring FAltTraySkinName;
    int FChangeVolumeOption = 0;
    int FAltChangeVolumeOption = 0;
    std::vector<std::wstring> FDeviceControlMethods;
    bool FUseSystemLanguage = false;
    std::wstring FChangeVolumeFileName;
    std::wstring FAltChangeVolumeFileName;
    std::unique_ptr<TAppSettings> FChangeVolumeForApp;
    std::unique_ptr<TAppSettings> FChangeVolumeForAltApp;
};

// Makes the one options instance from the settings file AFileName (see TOptions for ReadFile).
void CreateOptions(const std::wstring& AFileName, bool ReadFile = true);
// The options instance; raises "Need execute CreateOptions method" before CreateOptions.
TOptions& Options();
// Releases the options instance; the program's shut-down calls it after the forms are gone.
void FreeOptions();

// Zero-based number of the active monitor: the one under the mouse cursor when
// the options ask for it (method 1), else the one of the foreground window.
int GetActiveMonitorNum();

// Fills AAppSettings from the list section ASection of the settings file in
// the options folder: entries "App<i>" and "Setting<i>" for i below half the
// section's key count.
void LoadAppSettings(TAppSettings& AAppSettings, const std::wstring& ASection);
