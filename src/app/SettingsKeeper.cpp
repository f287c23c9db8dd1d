#include "app/SettingsKeeper.h"

#include <windows.h>

#include <utility>

#include "support/uCustomInfo.h"
#include "support/uIniFiles.h"
#include "support/uLogger.h"
#include "support/uOptions.h"
#include "support/uThemeManager.h"
#include "support/uTools.h"
#include "base/Exception.h"
#include "base/Win32Helpers.h"

std::unique_ptr<IniFiles::TMemIniFile> ReadHeldIniFile(const std::wstring& FileName, std::chrono::milliseconds Wait)
{
    // Shared for reading only, as every read of a file that may be written back whole. A look at
    // a file that is still held is one open, answered without an exception.
    if (Wait.count() <= 0 && FileHeld(FileName, FILE_SHARE_READ)) return nullptr;
    std::optional<std::string> bytes;
    try {
        bytes = ReadFileBytesIfExists(FileName, FILE_SHARE_READ, 0x7FFFFFFF, static_cast<DWORD>(Wait.count()));
    } catch (const EFileHeld&) {
        return nullptr;
    }
    return std::make_unique<IniFiles::TMemIniFile>(FileName, bytes.value_or(std::string()));
}

namespace {

std::wstring KeyList(const std::vector<std::wstring>& keys)
{
    std::wstring list;
    for (const std::wstring& key : keys) list += (list.empty() ? L"" : L", ") + key;
    return list;
}

// The language file's name taken from the settings file into the options now, so that nothing
// later reads the file for it. A held file raises EFileHeld; a failed save of the default name
// (a file that names none) is logged, and the name is held all the same.
void ReadLanguageFileName()
{
    try {
        Options().LangFileName();
    } catch (const EFileHeld&) {
        throw;
    } catch (const std::exception& e) {
        Logger().Error(L"Error CreateOptions: " + ExceptionMessage(e));
    }
}

}  // namespace

TSettingsKeeper::TSettingsKeeper(std::wstring FileName) : FFileName(std::move(FileName)) {}

TMeterSettingsValues TSettingsKeeper::SettingsValues() const
{
    TMeterSettingsValues values = TMeterSettingsValues::Take();
    if (FStandIn) values.SkinName = FNamedSkin;
    return values;
}

bool TSettingsKeeper::ReadAtStart(std::chrono::milliseconds Wait)
{
    const std::unique_ptr<IniFiles::TMemIniFile> ini = ReadHeldIniFile(FFileName, Wait);
    const IniFiles::TMemIniFile none(L"", std::string());
    ReadPeakMeterSettings(ini ? *ini : none).Restore();
    ThemeManager().SetSchemeName(ReadSchemeName(ini ? *ini : none));
    if (!ini) BecameUnread();
    return ini != nullptr;
}

std::optional<std::wstring> TSettingsKeeper::StartSkinSettled(const std::wstring& Named, bool StandsIn)
{
    if (StandsIn) StandInPut(Named);
    if (FUnread) {
        FBase = SettingsValues();  // the skin the settings name, not a stand-in's
        return std::nullopt;
    }
    const std::wstring shown = CurrentSkinInfo->Name();
    if (StandsIn || shown == Named) return std::nullopt;
    try {
        WriteIniString(FFileName, PeakMeterSection, L"SkinName", shown);
    } catch (const std::exception& e) {
        if (FileHeld(FFileName, FILE_SHARE_READ)) {
            // Held since it was read: the name goes with the rest once the file is read again.
            Logger().Error(L"Error StartPeakMeter: the file \"" + FFileName +
                           L"\" is held by another program; the name of the skin shown is written to it until it "
                           L"is free");
            BecameUnread();
            FBase.SkinName = Named;
            return std::nullopt;
        }
        FUnsaved = true;
        const std::wstring reason = ExceptionMessage(e);
        Logger().Error(L"Error SettleStartSkin: " + reason);
        return reason;
    }
    return std::nullopt;
}

void TSettingsKeeper::ReadCompanionOptions()
{
    if (!FUnread) {
        try {
            CreateOptions(FFileName);
            ReadLanguageFileName();
            return;
        } catch (const EFileHeld& e) {
            // Held since the meter's settings were read: both are read once the file is free.
            Logger().Error(L"Error CreateOptions: " + ExceptionMessage(e) +
                           L" The default options are used until the file is free");
            BecameUnread();
        }
    }
    CreateOptions(FFileName, false);
}

void TSettingsKeeper::BecameUnread()
{
    FUnread = true;
    FBase = SettingsValues();
}

TSettingsRead TSettingsKeeper::Load(const wchar_t* Operation, std::chrono::milliseconds Wait)
{
    if (FUnread) return ReadLate(Wait, Operation) ? TSettingsRead::Late : TSettingsRead::Unread;
    const TMeterSettingsValues before = TMeterSettingsValues::Take();
    TMeterSettingsValues read;
    try {
        const TMemIniFile ini(FFileName);
        read = ReadPeakMeterSettings(ini);
        ThemeManager().SetSchemeName(ReadSchemeName(ini));
    } catch (const std::exception& e) {
        Logger().Error(L"Error " + std::wstring(Operation) + L": " + ExceptionMessage(e));
        return TSettingsRead::Unread;
    }
    if (FUnsaved) return TSettingsRead::Read;  // the file lacks what the meter shows: it stays
    if (FDrag) read.TakePlace(before);         // where the drag ends is the place
    if (FStandIn) {
        if (read.SkinName == FNamedSkin)
            read.SkinName = before.SkinName;  // the stand-in shows until the named skin's files are free
        else
            StandInEnded();  // the settings name another skin now
    }
    read.Restore();
    return TSettingsRead::Read;
}

bool TSettingsKeeper::ReadLate(std::chrono::milliseconds Wait, const wchar_t* Operation)
{
    if (FUnreadable) return false;
    std::unique_ptr<IniFiles::TMemIniFile> ini;
    try {
        ini = ReadHeldIniFile(FFileName, Wait);
        if (!ini) return false;
        CreateOptions(FFileName);
        ReadLanguageFileName();
    } catch (const EFileHeld&) {
        CreateOptions(FFileName, false);  // held again since: the next look
        return false;
    } catch (const std::exception& e) {
        // A file that cannot be read for another reason is not looked at again, and never written.
        CreateOptions(FFileName, false);
        FUnreadable = true;
        Logger().Error(L"Error " + std::wstring(Operation) + L": " + ExceptionMessage(e));
        return false;
    }
    // What the user changed since the start is kept over the file, and a drag under way keeps its
    // place. The skin shown stands in for the one the settings name until the caller takes it.
    const TMeterSettingsValues shown = SettingsValues();
    FLateStored = ReadPeakMeterSettings(*ini);
    TMeterSettingsValues settled = MergeMeterSettings(FBase, shown, FLateStored);
    if (FDrag) settled.TakePlace(shown);
    FUnread = false;
    const std::wstring shownSkin = CurrentSkinInfo ? CurrentSkinInfo->Name() : std::wstring();
    if (FStandIn || settled.SkinName != shownSkin) StandInPut(settled.SkinName);
    settled.SkinName = shownSkin;
    settled.Restore();
    ThemeManager().SetSchemeName(ReadSchemeName(*ini));
    return true;
}

std::optional<std::wstring> TSettingsKeeper::Save(const wchar_t* Operation, TScope Scope)
{
    if (FUnread) return std::nullopt;  // what changed is kept for the read
    return Write(Operation, SettingsValues(), Scope);
}

std::optional<std::wstring> TSettingsKeeper::SaveLateRead(const wchar_t* Operation)
{
    const TMeterSettingsValues values = SettingsValues();
    const std::vector<std::wstring> changed = ChangedSettingKeys(FLateStored, values);
    if (changed.empty()) return std::nullopt;
    const bool nameOnly = changed == std::vector<std::wstring>{L"SkinName"};
    return Write(Operation, values, nameOnly ? TScope::SkinName : TScope::Everything);
}

void TSettingsKeeper::SaveAtQuit(const wchar_t* Operation)
{
    if (!FUnread) {
        Write(Operation, SettingsValues(), TScope::Everything);
        return;
    }
    if (ReadLate(QuitSettingsFileWait, Operation)) {
        Write(Operation, SettingsValues(), TScope::Everything);
        return;
    }
    const std::vector<std::wstring> keys = ChangedSettingKeys(FBase, SettingsValues());
    if (keys.empty()) return;
    Logger().Error(L"Error " + std::wstring(Operation) + L": the settings file \"" + FFileName + L"\" " +
                   (FUnreadable ? L"cannot be read" : L"is held by another program") + L"; not saved: " +
                   KeyList(keys));
}

std::optional<std::wstring> TSettingsKeeper::Write(const wchar_t* Operation, const TMeterSettingsValues& Values,
                                                   TScope Scope)
{
    try {
        if (Scope == TScope::SkinName && !FUnsaved) {
            WriteIniString(FFileName, PeakMeterSection, L"SkinName", Values.SkinName);
        } else {
            TMemIniFile ini(FFileName);
            WritePeakMeterSettings(ini, Values);
            ini.UpdateFile();
            FUnsaved = false;
        }
    } catch (const std::exception& e) {
        const std::wstring reason = ExceptionMessage(e);
        Logger().Error(L"Error " + std::wstring(Operation) + L": " + reason);
        FUnsaved = true;
        return reason;
    }
    return std::nullopt;
}

void TSettingsKeeper::StandInPut(std::wstring Named)
{
    FStandIn = true;
    FNamedSkin = std::move(Named);
}

void TSettingsKeeper::StandInEnded()
{
    FStandIn = false;
    FNamedSkin.clear();
}
