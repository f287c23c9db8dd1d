#pragma once
// The keeper of the settings file. Every read and write of the meter's settings in "Config.ini"
// (the section "PeakMeter", the colour scheme's name read with it, and the companion's options
// read from the same file) goes through the one keeper that the start makes and hands to the main
// form. The settings themselves stay the main form's module state (MeterSettings.h): the keeper
// decides what a read takes into them and what a save writes of them.
//
// The companion writes "PeakMeter" too, and tells the meter with its reload command. So every read
// and every save is one merge, key by key, of what the file held when the keeper last read or
// wrote it (the base), what the meter holds now and what the file holds now: the meter's value
// where the meter changed it since the base, the file's everywhere else. A save writes only the
// meter's changes (and keys the file lacks) and the meter takes the file's values for the rest,
// so a save never undoes the companion's write, whenever it came.
//
// What it keeps between calls, because other programs share the file and the skins:
// - the file, worked out once at the start, and the base;
// - what the file still owes the meter: a read (the start's wait or a later read met another
//   program holding it: a sync or backup tool, the companion writing) or a save (one failed). A
//   look once the file is free settles it; nothing is written while the start's read is owed, and
//   a quit meanwhile looks once more and logs what it could not save;
// - that a skin stands in for the skin the settings name, whose files another program holds: a
//   fact recorded when the stand-in is put in. A save writes the named skin, until the named skin
//   is shown, turns out not to be showable, or the user chooses a skin;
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
    Read,    // the file merged into the settings (and a save it owed made)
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
    // A failed write is logged and owed, as a save the user did not ask for.
    void StartSkinSettled(const std::wstring& Named, bool StandsIn);
    // The companion's options and the language file's name, from the same file: the defaults,
    // without reading or writing it, while it is unread or has been held since the settings were
    // read (then it is unread from now on).
    void ReadCompanionOptions();

    // ---- state
    // The file has not been read since the start: the settings are the defaults and what the user
    // changed since.
    bool SettingsFileUnread() const { return FUnread; }
    // The file owes the meter a read or a save, and a look at it is due (it is not unreadable for
    // another reason than a hold).
    bool SettingsFileAwaited() const { return (FUnread || FReadOwed || FSaveOwed) && !FUnreadable; }
    // A save failed, and the file lacks what the meter shows until one is made.
    bool SettingsUnsaved() const { return FSaveOwed; }
    // A skin stands in for NamedSkin (or nothing shows, without another skin the meter can show):
    // its files are held, or a late read has just named it and the caller is to take it.
    bool StandIn() const { return FStandIn; }
    const std::wstring& NamedSkin() const { return FNamedSkin; }
    bool DragUnderWay() const { return FDrag; }
    // The settings as a save writes them: the named skin while a stand-in shows.
    TMeterSettingsValues SettingsValues() const;

    // ---- reads
    // The file merged into the settings (the settings window's show, the companion's reload, the
    // look at a file that owes the meter something); CurrentSkinInfo takes the skin's name. A file
    // that another program holds is not waited for: the read is owed, and a look reads it once it
    // is free. A save the file owes is made with the read. While the start's read is owed this is
    // the late read (Late): then the skin shown stands in for the one the settings name (when they
    // name another) until the caller takes it. A failure other than a hold is logged with Operation.
    TSettingsRead Load(const wchar_t* Operation);

    // ---- saves
    enum class TScope { Everything, SkinName };
    // Writes the meter's changes merged with the file (or the skin's name alone, unless a save is
    // owed), waiting a while for another program to let go of the file. Nothing while the start's
    // read is owed: what changed is kept for the read. A failure is answered with its text and the
    // save is owed; the first failure while one is owed is logged with Operation.
    std::optional<std::wstring> Save(const wchar_t* Operation, TScope Scope = TScope::Everything);
    // After a Late read, once the caller has taken the skin: what a start with the file free would
    // have written in the same case, the same way: nothing when the settings are the file's, the
    // skin's name alone when only that changed (the named skin is not installed), else the changes.
    void SaveLateRead(const wchar_t* Operation);
    // The quit's save, and the session's end's, waiting up to QuitSettingsFileWait; a file whose
    // start's read is owed is read and merged first. When it cannot be made, nothing is written
    // and the log names the settings not saved.
    void SaveAtQuit(const wchar_t* Operation);

    // ---- telling the user
    // The failure of an owed save that nobody has told the user of, once it has been owed for
    // After; from then on it counts as told until a save is made.
    std::optional<std::wstring> SaveFailureToTell(std::chrono::milliseconds After);
    // The caller has told the user of the last failure.
    void SaveFailureTold() { FFailureTold = true; }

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
    // The file as it is now merged into the settings, having written the meter's changes to it
    // first with Write; the base becomes the file's content.
    void Merge(const IniFiles::TMemIniFile& File, bool Written);
    // A save, or the failure it met (logged with Operation, the first while the save is owed).
    std::optional<std::wstring> Write(const wchar_t* Operation, TScope Scope, bool LogFailure = true);
    // The save is owed, for Reason; a line in the log with Operation unless it is null.
    void Failed(const wchar_t* Operation, const std::wstring& Reason);
    // The keys whose settings the file lacks, in the file's order.
    std::vector<std::wstring> UnsavedKeys() const;

    std::wstring FFileName;
    // What the file held when it was last read or written (the defaults while the start's read is
    // owed); none before the first read, when a read takes the file's values and a save writes all.
    std::optional<TMeterSettingsValues> FBase;
    bool FUnread = false;      // the start's read is owed
    bool FUnreadable = false;  // unread, and failed for another reason than a hold: never written
    bool FReadOwed = false;    // a later read met a hold
    bool FSaveOwed = false;    // a save failed
    std::wstring FFailure;     // and why, the last time
    std::chrono::steady_clock::time_point FFailedSince;
    bool FFailureTold = false;
    bool FStandIn = false;
    std::wstring FNamedSkin;
    bool FDrag = false;
};
