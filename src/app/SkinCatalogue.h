#pragma once
// The catalogue of installed meter skins: every sub-folder of "Meter Skins"
// that holds "skin.xml" and "preview.png" is one skin, named after its folder,
// when the meter can show it.
// Loading it also settles which skin is current.
//
// The catalogue reads every skin's description and preview, which takes
// seconds with many skins: the program starts with the one skin it shows
// (SettleStartSkin) and builds the catalogue afterwards, one folder a step
// (TSkinCatalogueBuild), so that the meter and the companion's commands never
// wait for it. A skin's meter pictures are only walked for their PNG
// structure here; they are decoded when the skin is taken (CheckMeterSkin, or
// SettleStartSkin, which hands what it decoded to the meter).
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Win32Helpers.h"
#include "meter/MeterPicture.h"
#include "support/uCustomInfo.h"

class XmlElement;

struct TMeterSkinList {
    // In the order the folder search gives them; each with name, folder,
    // author, web site and preview.
    std::vector<std::unique_ptr<TOSDSkinInfo>> Skins;
    // The entry to select, -1 for none.
    int Selected = -1;
    // No skin at all and no current skin folder: the user is told and the program ends.
    bool NoSkins = false;
};

// The program's "Meter Skins" folder, ending in a backslash.
std::wstring MeterSkinsFolder();

// Fills List from SkinsFolder (ending in a backslash) and settles Current:
// - a skin whose folder name equals Current's name exactly (case counts)
//   gives Current its folder, author, web site and preview;
// - when Current then names an existing folder, the entry of that name
//   (case ignored) is selected, or none;
// - otherwise the first skin is selected and becomes Current, or, without
//   any, NoSkins is set and Current keeps an empty folder.
// A skin that cannot be read is left out with one line in the error log; in
// debug mode the failure is passed on after the selection is settled.
void LoadMeterSkinsList(const std::wstring& SkinsFolder, TOSDSkinInfo& Current, TMeterSkinList& List);

// The same load in steps: each Step reads one name of the folder search.
// Finish settles Current and the selection as LoadMeterSkinsList does, with
// Current as it is then.
class TSkinCatalogueBuild {
public:
    explicit TSkinCatalogueBuild(std::wstring SkinsFolder);
    ~TSkinCatalogueBuild();
    TSkinCatalogueBuild(const TSkinCatalogueBuild&) = delete;
    TSkinCatalogueBuild& operator=(const TSkinCatalogueBuild&) = delete;

    // Reads the next folder; false once the search has ended. In debug mode a
    // skin that cannot be read raises after its log line.
    bool Step();
    bool Done() const { return done_; }
    // The skins read so far, in order, with the selection settled.
    TMeterSkinList Finish(TOSDSkinInfo& Current);

private:
    struct TSearch;
    std::wstring skinsFolder_;
    std::unique_ptr<TSearch> search_;  // none before the first step and after the last
    bool started_ = false;
    bool done_ = false;
    std::vector<std::unique_ptr<TOSDSkinInfo>> skins_;
};

// The skin of that folder name read whole for the meter, as the start reads it: its description
// once (Info takes name, folder, author and web site) and its pictures, each decoded once; the
// preview is the catalogue's. Raises EFileHeld when another program still holds its description
// or a picture the meter draws after about HeldWaitMilliseconds (0: one attempt, as a thread
// that must not wait, the main thread, asks), Exception when the folder is no skin the meter can
// show. The name is a plain folder name that the folder search gives exactly (case counts), or
// Exception.
TMeterSkin ReadShowableSkin(const std::wstring& SkinsFolder, const std::wstring& Name, TOSDSkinInfo& Info,
                            DWORD HeldWaitMilliseconds = HeldFileWaitMilliseconds);

struct TSettledStartSkin {
    std::optional<TMeterSkin> Skin;  // the skin the meter starts with; none without any it can show
    bool StoredHeld = false;         // the stored skin's files were still held at HeldUntil: Skin (if any) stands in for it
};

// The skin the meter starts with, found without building the catalogue: the skin named by
// Current when ReadShowableSkin reads it; otherwise the first folder in the search's order that
// it reads. Current takes that skin's name, folder, author and web site (its preview is the
// catalogue's to read, after the meter shows); it is unchanged when there is no such skin.
// - The stored skin's files held by another program are read again, 50 ms apart, until
//   HeldUntil (a time that has passed gives one read that does not wait); still held then, one
//   line goes to the error log, StoredHeld is set and another skin stands in. The caller keeps
//   the stored name: the stand-in's is not the user's choice.
// - A stored skin that cannot be shown for another reason is logged; a missing one is not.
// - Another skin whose files are held is passed over without waiting.
TSettledStartSkin SettleStartSkin(const std::wstring& SkinsFolder, TOSDSkinInfo& Current,
                                  std::chrono::steady_clock::time_point HeldUntil);

// Whether another program holds a file that ReadShowableSkin opens in the skin folder (ending
// in a backslash) so that the read fails now: the description or a picture the meter draws
// (DrawableSkinPictureFiles), each asked with the sharing that read uses. The preview and any
// other file of the folder do not count: the meter never reads them. Answers at once.
bool SkinFilesHeld(const std::wstring& Folder);

// Raises, saying what is wrong, unless Folder (ending in a backslash) holds a
// skin the meter can show: a description that reads, and the pictures the
// meter draws from present and decodable. The list holds skins whose
// pictures are present and sound PNG files; a skin is checked in full before
// it is taken, as its pictures may not decode or its files may have changed.
void CheckMeterSkin(const std::wstring& Folder);

// The first of the pictures the meter cannot do without (as MissingSkinPicture
// names them) that is missing or not a sound PNG file by its structure,
// without decoding any; empty when all of them are there.
std::wstring UnsoundSkinPicture(const std::wstring& Folder);

// The text of the first element in document order, from Elem down, that is
// named AName, has a parent named "Info" and has non-empty text; names
// compare without regard to ASCII case. Empty when there is none.
std::wstring FindSkinInfoValue(const XmlElement* Elem, const std::wstring& AName);

inline constexpr wchar_t NoMeterSkinsMessage[] = L"You don't have Meter skins, download it and restart program";
