/*
 * Decides which folder holds the shared settings file and keeps the program's options that are
 * read from it. GetOptionsFolderFor picks the program folder or the profile folder using three
 * inputs: whether the settings file sits beside the program, the companion's registry value, and
 * write access. It records the mode in SaveOptionsMode. TOptions reads its values at construction
 * when ReadFile is set. Each flag change is saved at once, either as a single in-place key or as a
 * whole-file rewrite. CreateOptions must run before Options, and GetActiveMonitorNum calls
 * Options, so it needs CreateOptions first too.
 */
#include "support/uOptions.h"

#include <windows.h>
#include <shlobj.h>

#include <map>
#include <mutex>
#include <utility>

#include "support/uIniFiles.h"
#include "support/uLogger.h"
#include "support/uTools.h"
#include "support/uWinVersions.h"
#include "base/Exception.h"
#include "base/Handles.h"
#include "base/Win32Helpers.h"

namespace {

// Set by CreateOptions and cleared by FreeOptions; Options raises while it is empty.
std::unique_ptr<TOptions> OptionsInstance;

const wchar_t CompanionKey[] = L"SOFTWARE\\Brimlo\\Brimlo\\";
const wchar_t SaveOptionsValue[] = L"SaveOptions";
const wchar_t LanguagesSection[] = L"Languages";
const wchar_t DefaultLangName[] = L"English (US)";

std::wstring ProfileOptionsFolder()
{
    return GetSpecialFolderPath(CSIDL_APPDATA) + L"\\Brimlo\\";
}

// A "SaveOptions" value that is no whole number counts as a missing one: the
// profile folder. Text that ReadRegString could not read comes back empty and
// has been logged there already.
int UnreadableSaveOptions(const std::wstring& text)
{
    if (!text.empty()) Logger().Error(L"Error GetOptionsFolder: '" + text + L"' is not a valid integer value");
    return 1;
}

int SaveOptionsFromRegistry()
{
    int mode = 0;
    // The default "-1" lets a missing value be told apart from a present one. A negative result
    // means the value is absent or negative, and mode 1, the profile folder, is used.
    const std::wstring text = ReadRegString(HKEY_LOCAL_MACHINE, CompanionKey, SaveOptionsValue, L"-1");
    if (!IniFiles::TryStrToInt(text, mode)) return UnreadableSaveOptions(text);
    if (mode < 0) return 1;
    // Reads the same value again; its default "1" applies only if the value is gone by then.
    const std::wstring again = ReadRegString(HKEY_LOCAL_MACHINE, CompanionKey, SaveOptionsValue, L"1");
    if (!IniFiles::TryStrToInt(again, mode)) return UnreadableSaveOptions(again);
    // Values other than 0 and 1 pass through, and GetOptionsFolderFor then returns an empty
    // folder.
    return mode;
}

std::vector<HMONITOR> MonitorList()
{
    std::vector<HMONITOR> monitors;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            // The vector arrives through the LPARAM. Monitors are appended in enumeration order,
            // and that order gives the numbers that GetActiveMonitorNum returns.
            reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

int ScreenPixelsPerInch()
{
    const WindowDC screen(nullptr);
    // Without a screen DC, 96 pixels per inch is assumed.
    return screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
}

// The options folder last answered for each program folder. When the settings file there
// disappears (deleted behind the program's back, or lost to a write cut short) the settings
// move to another folder, and a user looking for them must be told where: once, at the move.
void NoteOptionsFolder(const std::wstring& programFolder, const std::wstring& folder)
{
    // The map is shared by every caller, so the lookup and the swap run under the mutex. The file
    // check and the log run outside it.
    static std::mutex guard;
    static std::map<std::wstring, std::wstring> lastFolders;
    std::wstring previous;
    {
        const std::lock_guard<std::mutex> lock(guard);
        // Keyed by the case-folded program folder, so "C:\App\" and "c:\app\" share one entry. A
        // first call finds an empty entry.
        std::wstring& last = lastFolders[CaseFolded(programFolder)];
        // The same folder as last time, ignoring case, gives nothing to report, so repeated calls
        // stay quiet.
        if (SameTextIgnoringCase(last, folder)) return;
        previous = std::exchange(last, folder);
    }
    // Logs only a move away from a folder whose settings file is now gone. The first answer, where
    // previous is empty, is not logged, and neither is a move while the old file still exists.
    if (!previous.empty() && !FileExists(previous + ConfigFileName)) {
        Logger().Error(L"The settings file " + previous + ConfigFileName + L" is missing; the settings are taken from " +
                       (folder.empty() ? std::wstring(L"nowhere") : folder + ConfigFileName) + L" from now on");
    }
}
}  // namespace

std::wstring GetOptionsFolder()
{
    return GetOptionsFolderFor(GetProgramFolder());
}

std::wstring GetOptionsFolderFor(const std::wstring& ProgramFolder)
{
    // A settings file beside the program means mode 0 without reading the registry.
    int mode = FileExists(ProgramFolder + ConfigFileName) ? 0 : SaveOptionsFromRegistry();
    const std::wstring profileFolder = ProfileOptionsFolder();
    // Mode 0 needs write access to the program folder. When CheckFileAccess reports none, the
    // settings fall back to the profile folder and the fallback is logged.
    if (mode == 0 && CheckFileAccess(ProgramFolder, FILE_WRITE_DATA) == 0) {
        mode = 1;
        Logger().Error(L"You dont't have write permission to folder: " + ProgramFolder +
                       L". Your Profile folder is: " + profileFolder);
    }
    SaveOptionsMode = mode;
    std::wstring folder;
    if (mode == 0) {
        folder = ProgramFolder;
    } else if (mode == 1) {
        // Makes the profile folder on first use.
        if (!DirectoryExists(profileFolder)) CreateDirectoryW(profileFolder.c_str(), nullptr);
        folder = profileFolder;
    }
    // Any mode other than 0 or 1 leaves the folder empty; that empty text is noted and returned.
    NoteOptionsFolder(ProgramFolder, folder);
    return folder;
}

std::wstring ExtractLangFileName(const std::wstring& Path)
{
    // Keeps only the text after the last backslash, slash or drive colon: "C:\x\German.lng" gives
    // "German.lng".
    const size_t separator = Path.find_last_of(L"\\/:");
    std::wstring name = separator == std::wstring::npos ? Path : Path.substr(separator + 1);
    // A bare "." or ".." names a folder, not a file, so it counts as no name.
    if (name == L"." || name == L"..") name.clear();
    return name;
}

// ---- TOptions ----

TOptions::TOptions(const std::wstring& AFileName, bool ReadFile)
    : FFileRead(ReadFile),
      FIniFileName(AFileName),
      FPixelsPerInch(ScreenPixelsPerInch()),
      FChangeVolumeForApp(std::make_unique<TAppSettings>()),
      FChangeVolumeForAltApp(std::make_unique<TAppSettings>())
{
    FDeviceIndex = IsWinVistaOrLater ? -1 : 0;
    const size_t monitorCount = MonitorList().size();
    // FOSDMonitorIndex 0 means follow the active monitor, and monitors are numbered from 1, so the
    // loop runs to monitorCount inclusive and makes monitorCount+1 entries.
    for (size_t i = 0; i <= monitorCount; ++i) FOSDScreenSettings.push_back(std::make_unique<TOSDSettings>());
    if (FFileRead) LoadOptions();
}

TOptions::~TOptions() = default;

void TOptions::LoadOptions()
{
    {
        // The block ends this direct INI before the memory INIs of LoadAppSettings read the file.
        TIniFile ini(FIniFileName);
        FLangName = ini.ReadString(LanguagesSection, L"LangName", DefaultLangName);
        // The name "System", in any case, means the language follows the system; SaveLangFileName
        // then skips unforced writes.
        FUseSystemLanguage = SameTextIgnoringCase(FLangName, L"System");
        FDeviceId = ini.ReadString(L"Main", L"DeviceId", L"");
        FAltDeviceId = ini.ReadString(L"Main", L"AltDeviceId", L"");
        FChangeVolumeOption = ini.ReadInteger(L"Main", L"ChangeVolumeOption", 0);
        FChangeVolumeFileName = ini.ReadString(L"Main", L"ChangeVolumeFileName", L"");
        FAltChangeVolumeOption = ini.ReadInteger(L"Main", L"AltChangeVolumeOption", 0);
        FAltChangeVolumeFileName = ini.ReadString(L"Main", L"AltChangeVolumeFileName", L"");
    }
    // These lists come from OptionsFolder + ConfigFileName, which LoadAppSettings builds itself,
    // not from FIniFileName.
    LoadAppSettings(*FChangeVolumeForApp, L"ChangeVolumeForAppList");
    LoadAppSettings(*FChangeVolumeForAltApp, L"ChangeVolumeForAltAppList");
}

std::wstring TOptions::LangFileName()
{
    // Without a read file nothing is read or saved; the default name is used until one is set.
    if (!FFileRead) return LangFilePath() + (FLangFileName.empty() ? DefaultLangFileName : FLangFileName);
    // The name is read from the file once and then kept in FLangFileName.
    if (FLangFileName.empty()) {
        {
            TMemIniFile ini(FIniFileName);
            FLangFileName = ExtractLangFileName(ini.ReadString(LanguagesSection, L"LangFileName", L""));
        }
        if (FLangFileName.empty()) {
            FLangFileName = DefaultLangFileName;
            FLangName = DefaultLangName;
            // Saves the default, unless the language follows the system, in which case
            // SaveLangFileName skips this unforced write.
            SetLangFileName(DefaultLangFileName);
        }
    }
    return LangFilePath() + FLangFileName;
}

void TOptions::SetLangFileName(const std::wstring& Value)
{
    SaveLangFileName(Value, false);
}

void TOptions::SaveLangFileName(const std::wstring& Value, bool Force)
{
    FLangFileName = ExtractLangFileName(Value);
    // FLangFileName changes in every case. An unforced save skips an empty name and the "System"
    // language, while Force writes regardless.
    if (!FFileRead || (!Force && (FLangFileName.empty() || FUseSystemLanguage))) return;
    // Both keys reach the file in one UpdateFile, merged with what the companion wrote since the
    // read.
    TMemIniFile ini(FIniFileName);
    ini.WriteString(LanguagesSection, L"LangFileName", FLangFileName);
    ini.WriteString(LanguagesSection, L"LangName", FLangName);
    ini.UpdateFile();
}

std::wstring TOptions::LangFilePath() const
{
    return GetProgramFolder() + L"Languages\\";
}

std::wstring TOptions::PluginsPath() const
{
    return GetProgramFolder() + L"Plugins\\";
}

int TOptions::ActiveMonitorIndex()
{
    // Turns the 0-based monitor number into the 1-based numbering used for the settings entries.
    const int active = GetActiveMonitorNum() + 1;
    const int result = FOSDMonitorIndex == 0 ? active : FOSDMonitorIndex;
    // A monitor attached after construction can give an index past the list; one entry is then
    // added at the end.
    if (result >= static_cast<int>(FOSDScreenSettings.size())) {
        FOSDScreenSettings.push_back(std::make_unique<TOSDSettings>());
    }
    return result;
}

// The flags the setters hold and save, one row each: the companion keeps the
// "OSD" flags by single in-place writes and rewrites "Main" whole.
void TOptions::SetFlag(TFlag Flag, bool Value)
{
    enum class TWrite { InPlace, WholeFile };
    struct TRow {
        bool TOptions::*Member;
        const wchar_t* Section;
        const wchar_t* Key;
        TWrite Write;
    };
    // Rows[Flag] picks a row by the flag's value, so the rows must stay in the order of TFlag's
    // values.
    static const TRow Rows[] = {
        {&TOptions::FOSDMovable, L"OSD", L"OSDMovable", TWrite::InPlace},
        {&TOptions::FOSDScreenSnap, L"OSD", L"OSDScreenSnap", TWrite::InPlace},
        {&TOptions::FOSDStayOnTop, L"OSD", L"OSDStayOnTop", TWrite::InPlace},
        {&TOptions::FShowPeakMeter, L"Main", L"ShowPeakMeter", TWrite::WholeFile},
        {&TOptions::FBrimloKeyboardDisabled, L"Main", L"DisableBrimloKeyboard", TWrite::WholeFile},
        {&TOptions::FBrimloMouseDisabled, L"Main", L"DisableBrimloMouse", TWrite::WholeFile},
    };
    const TRow& row = Rows[Flag];
    // The member changes even when no file is read, so the getters see the new value.
    this->*row.Member = Value;
    if (!FFileRead) return;
    if (row.Write == TWrite::InPlace) {
        // Changes only this key's line and leaves the companion's other bytes as they were.
        IniFiles::TInPlaceIniFile(FIniFileName).WriteBool(row.Section, row.Key, Value);
        return;
    }
    // "Main" is rewritten whole, after merging with what the file holds now.
    TMemIniFile ini(FIniFileName);
    ini.WriteBool(row.Section, row.Key, Value);
    ini.UpdateFile();
}

void TOptions::SetOSDMovable(bool Value) { SetFlag(fOSDMovable, Value); }
void TOptions::SetOSDScreenSnap(bool Value) { SetFlag(fOSDScreenSnap, Value); }
void TOptions::SetOSDStayOnTop(bool Value) { SetFlag(fOSDStayOnTop, Value); }
void TOptions::SetShowPeakMeter(bool Value) { SetFlag(fShowPeakMeter, Value); }
void TOptions::SetBrimloKeyboardDisabled(bool Value) { SetFlag(fBrimloKeyboardDisabled, Value); }
void TOptions::SetBrimloMouseDisabled(bool Value) { SetFlag(fBrimloMouseDisabled, Value); }

// ---- module operations ----

void CreateOptions(const std::wstring& AFileName, bool ReadFile)
{
    OptionsInstance = std::make_unique<TOptions>(AFileName, ReadFile);
}

TOptions& Options()
{
    if (!OptionsInstance) throw Exception(L"Need execute CreateOptions method");
    return *OptionsInstance;
}

void FreeOptions()
{
    OptionsInstance.reset();
}

int GetActiveMonitorNum()
{
    HMONITOR monitor = nullptr;
    // Method 1 follows the mouse cursor; any other value follows the foreground window. Either
    // way, the nearest monitor is chosen when nothing lies on a screen.
    if (Options().DetectActiveMonitorMethod() == 1) {
        POINT cursor{};
        GetCursorPos(&cursor);
        monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
    } else {
        monitor = MonitorFromWindow(GetForegroundWindow(), MONITOR_DEFAULTTONEAREST);
    }
    const std::vector<HMONITOR> monitors = MonitorList();
    // The monitor's position in MonitorList is its number; a monitor that is not found gives 0.
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i] == monitor) return static_cast<int>(i);
    }
    return 0;
}

void LoadAppSettings(TAppSettings& AAppSettings, const std::wstring& ASection)
{
    AAppSettings.Clear();
    TMemIniFile ini(OptionsFolder + ConfigFileName);
    // Each application takes two keys, App<i> and Setting<i>, so the count is half the keys. For
    // example, 5 keys give 2 applications, read as App0/Setting0 and App1/Setting1.
    const size_t count = ini.ReadSection(ASection).size() / 2;
    for (size_t i = 0; i < count; ++i) {
        const std::wstring index = std::to_wstring(i);
        AAppSettings.AppName.push_back(ini.ReadString(ASection, L"App" + index, L""));
        AAppSettings.AppSettings.push_back(ini.ReadString(ASection, L"Setting" + index, L"0"));
    }
}
