#pragma once
// The catalogue of installed meter skins: every sub-folder of "Meter Skins"
// that holds "skin.xml" and "preview.png" is one skin, named after its folder,
// when the meter can show it.
// Loading it also settles which skin is current.
//
// The load runs to its end without letting other messages in, so that a
// command or a timer tick never meets a half-built list.
#include <memory>
#include <string>
#include <vector>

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

// Raises, saying what is wrong, unless Folder (ending in a backslash) holds a
// skin the meter can show: a description that reads, and the pictures the
// meter draws from present and decodable. The list holds only such skins;
// a skin is checked again before it is taken, as its files may have changed.
void CheckMeterSkin(const std::wstring& Folder);

// The text of the first element in document order, from Elem down, that is
// named AName, has a parent named "Info" and has non-empty text; names
// compare without regard to ASCII case. Empty when there is none.
std::wstring FindSkinInfoValue(const XmlElement* Elem, const std::wstring& AName);

inline constexpr wchar_t NoMeterSkinsMessage[] = L"You don't have Meter skins, download it and restart program";
