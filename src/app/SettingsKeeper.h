#pragma once
// The keeper of the settings file. Every read and write of the meter's settings in "Config.ini"
// (the section "PeakMeter", the colour scheme's name read with it, and the companion's options
// read from the same file) goes through the one keeper that the start makes and hands to the main
// form. The settings themselves stay the main form's module state (MeterSettings.h): the keeper
// decides what a read takes into them and what a save writes of them.
//
// What it keeps between calls, because other programs share the file and the skins:
// - the file, worked out once at the start;
// - that the file is not read yet: another program (a sync or backup tool, the companion writing)
//   held it past the start's wait. Nothing is written to it meanwhile. The settings the meter
//   started with are the base of a three-way merge once it is read, so that what the user changed
//   meanwhile is kept over what the file holds; a quit that still cannot read it logs what it
//   could not save;
// - that a skin stands in for the skin the settings name, whose files another program holds: a
//   fact recorded when the stand-in is put in. A save writes the named skin, until the named skin
//   is shown, turns out not to be showable, or the user chooses a skin;
// - that the file lacks the settings the meter shows (a save failed): a read keeps them;
// - that a drag is moving the meter: a read keeps its place, and where it ends is the place.
#include <chrono>
#include <memory>
#include <optional>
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
// to Wait for another program to let go of it: none while it still holds the file then. A look
// (no wait) costs one open. A missing file reads as empty; any other failure raises.
std::unique_ptr<IniFiles::TMemIniFile> ReadHeldIniFile(const std::wstring& FileName, std::chrono::milliseconds Wait);

// What a read of the file brought.
enum class TSettingsRead {
    Unread,  // nothing: the file is still held (or could not be read), the settings stay as they are
    Read,    // the settings as the file holds them, but for what the keeper keeps over it
    Late,    // the file the start could not read, read now and merged: the caller shows what it settled
};

class TSettingsKeeper {
public:
    explicit TSettingsKeeper(std::wstring FileName);
    const std::wstring& FileName() const { return FFileName; }

    // ---- the start
    // The settings and the colour scheme's name from the file, waiting up to Wait while another
    // program holds it; still held, the defaults, and the file stays unread. Answers whether it
    // was read.
    bool ReadAtStart(std::chrono::milliseconds Wait);
    // The skin the start shows is settled (CurrentSkinInfo; `Named` is the skin the settings named).
    // With `StandsIn` it stands in for the named skin, whose files another program holds. Otherwise
    // a skin other than the named one replaced it (none installed of that name, or it cannot be
    // shown), and the file follows at once with the name alone, so that it never names a skin the
    // meter does not show; while the file is unread it gets the name with the rest once read.
    // Answers why that write failed, for the user, when it did (the settings then wait for the
    // next save).
    std::optional<std::wstring> StartSkinSettled(const std::wstring& Named, bool StandsIn);
    // The companion's options and the language file's name, from the same file: the defaults,
    // without reading or writing it, while it is unread or has been held since the settings were
    // read (then it is unread from now on).
    void ReadCompanionOptions();

    // ---- state
    bool SettingsFileUnread() const { return FUnread; }
    // Unread, and worth a look: held, not unreadable for another reason.
    bool SettingsFileAwaited() const { return FUnread && !FUnreadable; }
    // A skin stands in for NamedSkin (or nothing shows, without another skin the meter can show):
    // its files are held, or a late read has just named it and the caller is to take it.
    bool StandIn() const { return FStandIn; }
    const std::wstring& NamedSkin() const { return FNamedSkin; }
    // The file lacks the settings the meter shows: Apply stays on until a save of them succeeds.
    bool SettingsUnsaved() const { return FUnsaved; }
    bool DragUnderWay() const { return FDrag; }
    // The settings as a save writes them: the named skin while a stand-in shows.
    TMeterSettingsValues SettingsValues() const;

    // ---- reads
    // The settings from the file again (the settings window's show, the companion's reload), but
    // for what the file lacks of them (a failed save) and a drag's place; CurrentSkinInfo takes
    // the skin's name. While the file is unread this is a look that reads it late if it is free
    // now (Late), waiting up to Wait: then the skin shown stands in for the one the settings name
    // (when they name another) until the caller takes it. A failure to read is logged with
    // Operation.
    TSettingsRead Load(const wchar_t* Operation, std::chrono::milliseconds Wait = std::chrono::milliseconds(0));

    // ---- saves
    enum class TScope { Everything, SkinName };
    // Writes the settings (or the skin's name alone, unless the file lacks more of them). Nothing
    // while the file is unread: what changed is kept for the read. A failure is logged with
    // Operation and answered with its text; SettingsUnsaved then says the file lacks them.
    std::optional<std::wstring> Save(const wchar_t* Operation, TScope Scope = TScope::Everything);
    // After a Late read, once the caller has taken the skin: what a start with the file free would
    // have written in the same case, the same way: nothing when the settings are the file's, the
    // skin's name alone when only that changed (the named skin is not installed), else everything.
    std::optional<std::wstring> SaveLateRead(const wchar_t* Operation);
    // The quit's save, and the session's end's: while the file is unread it is looked at once
    // more (up to QuitSettingsFileWait), and read, merged and saved when free; still held,
    // nothing is written and the log names the settings not saved.
    void SaveAtQuit(const wchar_t* Operation);

    // ---- what changes the state
    // The skin shown now stands in for Named, whose files another program holds.
    void StandInPut(std::wstring Named);
    // The named skin is shown, or cannot be; or the user chose a skin.
    void StandInEnded();
    // A drag moved the meter (its place is in the settings); and the drag ended.
    void DragMoved() { FDrag = true; }
    void DragEnded() { FDrag = false; }

private:
    // The late read: the settings merged, the scheme's name, the companion's options. Answers
    // whether the file was read.
    bool ReadLate(std::chrono::milliseconds Wait, const wchar_t* Operation);
    void BecameUnread();
    std::optional<std::wstring> Write(const wchar_t* Operation, const TMeterSettingsValues& Values, TScope Scope);

    std::wstring FFileName;
    bool FUnread = false;
    bool FUnreadable = false;  // unread, and failed for another reason than a hold: never written
    TMeterSettingsValues FBase;       // while unread: the settings the meter started with
    TMeterSettingsValues FLateStored;  // after a Late read, until it is saved: what the file held
    bool FStandIn = false;
    std::wstring FNamedSkin;
    bool FUnsaved = false;
    bool FDrag = false;
};
