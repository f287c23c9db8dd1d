#pragma once
// The files the start could not read because another program (a sync or backup tool, an
// editor, the companion writing) held them past the start's wait, and what the program runs on
// meanwhile: the settings file (the meter's settings, the companion's options and with them the
// language file's name) gives way to the defaults, the colour schemes to the built-in ones, the
// stored skin to another skin that stands in for it.
//
// One owner of that state. Every path that reads the settings, shows them, saves them or quits
// asks it; the late read, which reads what has become free, is its only way out. While the
// settings file is unread nothing is written to it, and the settings the meter started with are
// kept as the base of a three-way merge: what the user changed since then is kept over what the
// file holds. While a skin stands in for the stored one, a save writes the stored skin's name
// unless the user has chosen a skin since.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/MeterSettings.h"

namespace IniFiles {
class TMemIniFile;
}

// How long the start waits for a file another program holds, all its files together; and how
// long a quit waits for the settings file once more.
inline constexpr std::chrono::milliseconds StartFilesWait{3000};
inline constexpr std::chrono::milliseconds QuitSettingsFileWait{1000};

// An INI file of the companion's (the settings file, the colour schemes) read whole, waiting up
// to Wait for another program to let go of it: none while it still holds the file then. A missing
// file reads as empty; any other failure raises.
std::unique_ptr<IniFiles::TMemIniFile> ReadHeldIniFile(const std::wstring& FileName, std::chrono::milliseconds Wait);

class TUnreadSettings {
public:
    // What the start found: the settings file held (Base: the settings the meter starts with,
    // the defaults or those read before the file was held again), the schemes held, the stored
    // skin's files held while StandIn shows.
    void SettingsFileHeld(const TMeterSettingsValues& Base);
    void SchemesHeld() { FSchemes = true; }
    void StoredSkinHeld(std::wstring Stored, std::wstring StandIn);

    bool Any() const { return FSettingsFile || FSchemes || !FStoredSkin.empty(); }
    // Nothing may be written to the settings file.
    bool SettingsFile() const { return FSettingsFile; }
    bool Schemes() const { return FSchemes; }
    // The stored skin whose files were held, empty when none.
    const std::wstring& StoredSkin() const { return FStoredSkin; }
    // Whether the skin of that name is only a stand-in: the user has not chosen one since.
    bool StandsIn(const std::wstring& SkinName) const { return !FStoredSkin.empty() && SkinName == FStandIn; }

    // What a save writes for the settings as they are: the stored skin's name while its stand-in shows.
    TMeterSettingsValues ToSave(TMeterSettingsValues Current) const;
    // The settings file has been read and holds Stored: the settings to take, with what the user
    // changed since the base kept over them.
    TMeterSettingsValues SettingsFileRead(const TMeterSettingsValues& Current, const TMeterSettingsValues& Stored);
    void SchemesRead() { FSchemes = false; }
    // The stored skin is shown, or is not to be any more (the user chose another one, or it cannot be shown).
    void StoredSkinSettled();
    // The keys of the settings the user changed since the base: what a quit that cannot read the
    // settings file leaves unsaved.
    std::vector<std::wstring> UnsavedKeys(const TMeterSettingsValues& Current) const;
    // Everything read, as at a start that met no held file.
    void Reset() { *this = TUnreadSettings(); }

private:
    bool FSettingsFile = false;
    bool FSchemes = false;
    std::wstring FStoredSkin;
    std::wstring FStandIn;
    TMeterSettingsValues FBase;
};

// The one owner, for the start and the main form.
TUnreadSettings& UnreadSettings();
