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
    const TMeterSettingsValues read = ReadPeakMeterSettings(ini ? *ini : none);
    read.Restore();
    ThemeManager().SetSchemeName(ReadSchemeName(ini ? *ini : none));
    if (!ini) {
        BecameUnread();
        return false;
    }
    FBase = read;
    return true;
}

void TSettingsKeeper::StartSkinSettled(const std::wstring& Named, bool StandsIn)
{
    if (StandsIn) StandInPut(Named);
    if (FUnread) {
        FBase = SettingsValues();  // the skin the settings name, not a stand-in's
        return;
    }
    const std::wstring shown = CurrentSkinInfo->Name();
    if (StandsIn || shown == Named) return;
    try {
        WriteIniString(FFileName, PeakMeterSection, L"SkinName", shown);
        if (FBase) FBase->SkinName = shown;
    } catch (const std::exception& e) {
        if (FileHeld(FFileName, FILE_SHARE_READ)) {
            // Held since it was read: the name goes with the rest once the file is read again.
            Logger().Error(L"Error StartPeakMeter: the file \"" + FFileName +
                           L"\" is held by another program; the name of the skin shown is written to it until it "
                           L"is free");
            BecameUnread();
            FBase->SkinName = Named;
            return;
        }
        Failed(L"SettleStartSkin", ExceptionMessage(e));
    }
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

void TSettingsKeeper::Merge(const IniFiles::TMemIniFile& File, bool Written)
{
    // Written, the file holds the meter's changes already: it is what the meter takes.
    const TMeterSettingsValues mine = SettingsValues();
    const TMeterSettingsValues file = ReadPeakMeterSettings(File);
    TMeterSettingsValues settled = Written || !FBase ? file : MergeMeterSettings(*FBase, mine, file);
    if (FDrag) settled.TakePlace(mine);  // where the drag ends is the place
    FBase = file;
    FReadOwed = false;
    if (FStandIn) {
        if (settled.SkinName == FNamedSkin)
            settled.SkinName = CurrentSkinInfo ? CurrentSkinInfo->Name() : std::wstring();  // the stand-in shows on
        else
            StandInEnded();  // the settings name another skin now
    }
    settled.Restore();
}

TSettingsRead TSettingsKeeper::Load(const wchar_t* Operation)
{
    if (FUnreadable) return TSettingsRead::Unread;
    if (FUnread) return ReadLate(std::chrono::milliseconds(0), Operation) ? TSettingsRead::Late : TSettingsRead::Unread;
    // A file still held is one open, and waits for the next look.
    if (FileHeld(FFileName, FILE_SHARE_READ)) {
        FReadOwed = true;
        return TSettingsRead::Unread;
    }
    try {
        const TMemIniFile ini(FFileName);
        if (FSaveOwed) {
            // The read is the save's: the file as it is now, the meter's changes written to it.
            if (Write(Operation, TScope::Everything)) return TSettingsRead::Unread;
        } else {
            Merge(ini, false);
        }
        ThemeManager().SetSchemeName(ReadSchemeName(ini));
    } catch (const EFileHeld&) {
        FReadOwed = true;  // held again since the look
        return TSettingsRead::Unread;
    } catch (const std::exception& e) {
        Logger().Error(L"Error " + std::wstring(Operation) + L": " + ExceptionMessage(e));
        return TSettingsRead::Unread;
    }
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
    const TMeterSettingsValues file = ReadPeakMeterSettings(*ini);
    TMeterSettingsValues settled = MergeMeterSettings(*FBase, shown, file);
    if (FDrag) settled.TakePlace(shown);
    FBase = file;
    FUnread = false;
    FReadOwed = false;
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
    return Write(Operation, Scope);
}

void TSettingsKeeper::SaveLateRead(const wchar_t* Operation)
{
    const std::vector<std::wstring> changed = ChangedSettingKeys(*FBase, SettingsValues());
    if (changed.empty()) return;
    const bool nameOnly = changed == std::vector<std::wstring>{L"SkinName"};
    Write(Operation, nameOnly ? TScope::SkinName : TScope::Everything);
}

void TSettingsKeeper::SaveAtQuit(const wchar_t* Operation)
{
    const std::wstring file = L"the settings file \"" + FFileName + L"\" ";
    std::wstring reason;
    if (FUnread && !ReadLate(QuitSettingsFileWait, Operation)) {
        reason = file + (FUnreadable ? L"cannot be read; not saved: " : L"is held by another program; not saved: ");
    } else {
        // A save the file owed is made with this one; a failure is told here, with what it loses.
        const std::optional<std::wstring> failure = Write(Operation, TScope::Everything, false);
        if (!failure) return;
        reason = FileHeld(FFileName, FILE_SHARE_READ) ? file + L"is held by another program; not saved: "
                                                      : *failure + L" Not saved: ";
    }
    const std::vector<std::wstring> keys = UnsavedKeys();
    if (keys.empty()) return;
    Logger().Error(L"Error " + std::wstring(Operation) + L": " + reason + KeyList(keys));
}

std::vector<std::wstring> TSettingsKeeper::UnsavedKeys() const
{
    if (FBase) return ChangedSettingKeys(*FBase, SettingsValues());
    std::vector<std::wstring> keys;
    for (const TMeterSettingKey& key : MeterSettingKeys) keys.emplace_back(key.Key);
    return keys;
}

std::optional<std::wstring> TSettingsKeeper::Write(const wchar_t* Operation, TScope Scope, bool LogFailure)
{
    try {
        const TMeterSettingsValues values = SettingsValues();
        if (Scope == TScope::SkinName && !FSaveOwed) {
            WriteIniString(FFileName, PeakMeterSection, L"SkinName", values.SkinName);
            if (FBase) FBase->SkinName = values.SkinName;
        } else {
            TMemIniFile ini(FFileName);
            WritePeakMeterSettings(ini, values, FBase);
            ini.UpdateFile();
            Merge(ini, true);
        }
    } catch (const std::exception& e) {
        const std::wstring reason = ExceptionMessage(e);
        Failed(LogFailure ? Operation : nullptr, reason);
        return reason;
    }
    FSaveOwed = false;
    FFailure.clear();
    FFailureTold = false;
    return std::nullopt;
}

void TSettingsKeeper::Failed(const wchar_t* Operation, const std::wstring& Reason)
{
    if (!FSaveOwed) {
        // A save owed is tried again at every look: one line for it, not one a look.
        if (Operation) Logger().Error(L"Error " + std::wstring(Operation) + L": " + Reason);
        FSaveOwed = true;
        FFailedSince = std::chrono::steady_clock::now();
        FFailureTold = false;
    }
    FFailure = Reason;
}

std::optional<std::wstring> TSettingsKeeper::SaveFailureToTell(std::chrono::milliseconds After)
{
    if (!FSaveOwed || FFailureTold || std::chrono::steady_clock::now() - FFailedSince < After) return std::nullopt;
    FFailureTold = true;
    return FFailure;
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
