#include "app/UnreadSettings.h"

#include <windows.h>

#include <utility>

#include "support/uIniFiles.h"
#include "base/Win32Helpers.h"

std::unique_ptr<IniFiles::TMemIniFile> ReadHeldIniFile(const std::wstring& FileName, std::chrono::milliseconds Wait)
{
    // Shared for reading only, as every read of a file that may be written back whole.
    std::optional<std::string> bytes;
    try {
        bytes = ReadFileBytesIfExists(FileName, FILE_SHARE_READ, 0x7FFFFFFF, static_cast<DWORD>(Wait.count()));
    } catch (const EFileHeld&) {
        // Null means held and nothing else; the caller then runs on the defaults or the built-in
        // schemes.
        return nullptr;
    }
    // No bytes (a missing file) become an empty text, so a missing file never looks held.
    return std::make_unique<IniFiles::TMemIniFile>(FileName, bytes.value_or(std::string()));
}

void TUnreadSettings::SettingsFileHeld(const TMeterSettingsValues& Base)
{
    FSettingsFile = true;
    FBase = Base;
}

void TUnreadSettings::StoredSkinHeld(std::wstring Stored, std::wstring StandIn)
{
    FStoredSkin = std::move(Stored);
    FStandIn = std::move(StandIn);
}

TMeterSettingsValues TUnreadSettings::ToSave(TMeterSettingsValues Current) const
{
    if (StandsIn(Current.SkinName)) Current.SkinName = FStoredSkin;
    return Current;
}

TMeterSettingsValues TUnreadSettings::SettingsFileRead(const TMeterSettingsValues& Current,
                                                       const TMeterSettingsValues& Stored)
{
    FSettingsFile = false;
    // The merge uses FBase, which stays as it is here.
    return MergeMeterSettings(FBase, Current, Stored);
}

void TUnreadSettings::StoredSkinSettled()
{
    FStoredSkin.clear();
    FStandIn.clear();
}

std::vector<std::wstring> TUnreadSettings::UnsavedKeys(const TMeterSettingsValues& Current) const
{
    return ChangedSettingKeys(FBase, Current);
}

TUnreadSettings& UnreadSettings()
{
    static TUnreadSettings unread;
    return unread;
}
