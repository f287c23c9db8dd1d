#include "app/SkinCatalogue.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <exception>

#include "support/uLogger.h"
#include "support/uOptions.h"
#include "support/uTools.h"
#include "base/Exception.h"
#include "base/Win32Helpers.h"
#include "base/Handles.h"
#include "meter/MeterPicture.h"
#include "meter/SkinReader.h"
#include "support/PngStructure.h"
#include "xml/XmlDocument.h"

namespace {

constexpr wchar_t DescriptionFile[] = L"skin.xml";
// What the start's read of a skin's description shares: not deleting, so that the description
// is not renamed or removed under the read.
constexpr DWORD DescriptionShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

void CheckMeterPictures(const std::wstring& folder)
{
    if (const std::wstring fault = SkinPictureFault(folder); !fault.empty()) throw Exception(fault);
}

// Whether a picture file is there and a sound PNG file by its structure.
bool SoundPicture(const std::wstring& path)
{
    try {
        const std::optional<std::string> bytes =
            ReadFileBytesIfExists(path, PictureFileShare);
        return bytes && PngStructureFault(*bytes).empty();
    } catch (const std::exception&) {
        return false;
    }
}

// Why the list leaves a skin out for its meter pictures, judged by their PNG structure alone
// (the decode waits until the skin is taken); empty when every picture is there and sound.
std::wstring PictureStructureFault(const std::wstring& folder)
{
    const std::wstring name = UnsoundSkinPicture(folder);
    if (name.empty()) return {};
    const std::wstring prefix = L"the meter picture \"" + name + L"\" ";
    try {
        const std::optional<std::string> bytes =
            ReadFileBytesIfExists(folder + name, PictureFileShare);
        const std::wstring fault = bytes ? PngStructureFault(*bytes) : std::wstring();
        return prefix + (fault.empty() ? L"is missing" : L"is refused: " + fault);
    } catch (const std::exception& e) {
        return prefix + L"cannot be read: " + ExceptionMessage(e);
    }
}

bool IsSkinFolder(const std::wstring& folder)
{
    return FileExists(folder + DescriptionFile) && FileExists(folder + L"preview.png");
}

// A skin folder's descriptor; raises when its description or preview cannot be read or its
// meter pictures are missing or unsound.
std::unique_ptr<TOSDSkinInfo> ReadSkin(const std::wstring& name, const std::wstring& folder)
{
    const XmlDocument description = XmlDocument::LoadFromFile(folder + DescriptionFile);
    auto skin = std::make_unique<TOSDSkinInfo>();
    skin->SetName(name);
    skin->SetFullPath(folder);
    skin->SetAuthor(FindSkinInfoValue(&description.Root(), L"Author"));
    skin->SetWebSite(FindSkinInfoValue(&description.Root(), L"WebSite"));
    skin->SkinPreviewIcon().LoadFromFile(folder + L"preview.png");
    if (const std::wstring fault = PictureStructureFault(folder); !fault.empty()) throw Exception(fault);
    return skin;
}

void SettleSelection(TOSDSkinInfo& current, TMeterSkinList& list)
{
    list.Selected = -1;
    if (!current.Name().empty() && DirectoryExists(current.FullPath())) {
        for (size_t i = 0; i < list.Skins.size(); ++i) {
            if (SameTextIgnoringCase(list.Skins[i]->Name(), current.Name())) {
                list.Selected = static_cast<int>(i);
                break;
            }
        }
    } else if (list.Skins.empty()) {
        list.NoSkins = true;
    } else {
        list.Selected = 0;
        current.Assign(list.Skins.front().get());
    }
}

void AdoptCurrent(const std::vector<std::unique_ptr<TOSDSkinInfo>>& skins, TOSDSkinInfo& current)
{
    for (const auto& skin : skins)
        if (skin->Name() == current.Name()) {
            current.Assign(skin.get());
            return;
        }
}

// A folder name the search could give: no path, no pattern.
bool PlainFolderName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/:*?\"<>|") == std::wstring::npos;
}

// Whether the folder search gives exactly that name (case counts) in the skins folder.
bool SearchGivesName(const std::wstring& skinsFolder, const std::wstring& name)
{
    if (!PlainFolderName(name)) return false;
    WIN32_FIND_DATAW found{};
    const FindFileHandle search(FindFirstFileW((skinsFolder + name).c_str(), &found));
    return search && name == found.cFileName;
}

constexpr wchar_t NoSkinFilesText[] = L"the folder holds no \"skin.xml\" and \"preview.png\"";

// A skin folder that the catalogue would list by its files and that the meter can show, read
// whole for the meter as ReadShowableSkin says; a file that another program holds is waited for
// about heldWaitMilliseconds.
TMeterSkin ShowableSkin(const std::wstring& name, const std::wstring& folder, TOSDSkinInfo& Info,
                        DWORD heldWaitMilliseconds)
{
    if (!IsSkinFolder(folder)) throw Exception(NoSkinFilesText);
    const std::optional<std::string> bytes =
        ReadFileBytesIfExists(folder + DescriptionFile, DescriptionShare, XmlDocument::MaxFileSize, heldWaitMilliseconds);
    if (!bytes) throw Exception(NoSkinFilesText);
    const XmlDocument description = XmlDocument::LoadFromBytes(*bytes);
    TMeterSkin skin;
    skin.Pictures = LoadDrawableSkinPictures(folder, heldWaitMilliseconds);
    skin.Options = std::make_unique<TOSDImagesOptions>();
    ReadSkinDescription(description.Root(), *skin.Options, SkinReadMeter);
    Info.SetName(name);
    Info.SetFullPath(folder);
    Info.SetAuthor(FindSkinInfoValue(&description.Root(), L"Author"));
    Info.SetWebSite(FindSkinInfoValue(&description.Root(), L"WebSite"));
    return skin;
}

// Milliseconds from now to a point in time, none when it has passed, at most `most`.
DWORD MillisecondsUntil(std::chrono::steady_clock::time_point until, DWORD most)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, most));
}

// How long the start pauses between two reads of a stored skin whose files are held.
constexpr DWORD HeldSkinRetryMilliseconds = 50;

}  // namespace

std::wstring MeterSkinsFolder() { return GetProgramFolder() + L"Meter Skins\\"; }

struct TSkinCatalogueBuild::TSearch {
    FindFileHandle Handle;
    WIN32_FIND_DATAW Found{};
};

TSkinCatalogueBuild::TSkinCatalogueBuild(std::wstring SkinsFolder) : skinsFolder_(std::move(SkinsFolder)) {}

TSkinCatalogueBuild::~TSkinCatalogueBuild() = default;

bool TSkinCatalogueBuild::Step()
{
    if (done_) return false;
    WIN32_FIND_DATAW* found = nullptr;
    if (!started_) {
        started_ = true;
        search_ = std::make_unique<TSearch>();
        search_->Handle.reset(FindFirstFileW((skinsFolder_ + L"*.*").c_str(), &search_->Found));
        if (search_->Handle) found = &search_->Found;
    } else if (search_ && FindNextFileW(search_->Handle.get(), &search_->Found)) {
        found = &search_->Found;
    }
    if (!found) {
        search_.reset();
        done_ = true;
        return false;
    }
    const std::wstring name = found->cFileName;
    if (name == L"." || name == L"..") return true;
    const std::wstring folder = skinsFolder_ + name + L"\\";
    if (!IsSkinFolder(folder)) return true;  // files in the skins folder fail this too
    try {
        skins_.push_back(ReadSkin(name, folder));
    } catch (const std::exception& e) {
        Logger().Error(L"Error LoadMeterSkinsList: Meter Skin Name = " + name + L", " + ExceptionMessage(e));
        if (DebugMode) {
            search_.reset();
            done_ = true;
            throw;
        }
    }
    return true;
}

TMeterSkinList TSkinCatalogueBuild::Finish(TOSDSkinInfo& Current)
{
    TMeterSkinList list;
    list.Skins = std::move(skins_);
    AdoptCurrent(list.Skins, Current);
    SettleSelection(Current, list);
    return list;
}

void LoadMeterSkinsList(const std::wstring& SkinsFolder, TOSDSkinInfo& Current, TMeterSkinList& List)
{
    TSkinCatalogueBuild build(SkinsFolder);
    try {
        while (build.Step()) {
        }
    } catch (...) {
        List = build.Finish(Current);
        throw;
    }
    List = build.Finish(Current);
}

TMeterSkin ReadShowableSkin(const std::wstring& SkinsFolder, const std::wstring& Name, TOSDSkinInfo& Info,
                            DWORD HeldWaitMilliseconds)
{
    if (!SearchGivesName(SkinsFolder, Name)) throw Exception(L"no skin folder is named exactly \"" + Name + L"\"");
    return ShowableSkin(Name, SkinsFolder + Name + L"\\", Info, HeldWaitMilliseconds);
}

TSettledStartSkin SettleStartSkin(const std::wstring& SkinsFolder, TOSDSkinInfo& Current,
                                  std::chrono::steady_clock::time_point HeldUntil)
{
    TSettledStartSkin settled;
    auto take = [&](const std::wstring& name, DWORD heldWaitMilliseconds) {
        TOSDSkinInfo found;
        settled.Skin = ShowableSkin(name, SkinsFolder + name + L"\\", found, heldWaitMilliseconds);
        Current.Assign(&found);
    };
    // The stored skin, when a folder of exactly its name holds it; why it cannot be shown is
    // logged, as the user chose it. The catalogue logs the others' faults when it is built. Its
    // files held by another program (a sync tool, an editor) are waited for until HeldUntil.
    const std::wstring stored = Current.Name();
    if (SearchGivesName(SkinsFolder, stored)) {
        for (;;) {
            try {
                take(stored, MillisecondsUntil(HeldUntil, HeldFileWaitMilliseconds));
                return settled;
            } catch (const EFileHeld& e) {
                // Read again once its files are free, not before: each read decodes the pictures
                // that come before the held one.
                const std::wstring folder = SkinsFolder + stored + L"\\";
                while (std::chrono::steady_clock::now() < HeldUntil && SkinFilesHeld(folder))
                    Sleep(std::max<DWORD>(1, MillisecondsUntil(HeldUntil, HeldSkinRetryMilliseconds)));
                if (std::chrono::steady_clock::now() < HeldUntil) continue;
                settled.StoredHeld = true;
                Logger().Error(L"Error SettleStartSkin: Meter Skin Name = " + stored + L", " + ExceptionMessage(e) +
                               L"; another skin is shown until it is free");
            } catch (const std::exception& e) {
                Logger().Error(L"Error SettleStartSkin: Meter Skin Name = " + stored + L", " + ExceptionMessage(e));
            }
            break;
        }
    }
    // Another skin stands in; one whose files are held is passed over at once.
    WIN32_FIND_DATAW found{};
    const FindFileHandle search(FindFirstFileW((SkinsFolder + L"*.*").c_str(), &found));
    if (!search) return settled;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L".." || name == stored) continue;
        try {
            take(name, 0);
            return settled;
        } catch (const std::exception&) {
        }
    } while (FindNextFileW(search.get(), &found));
    return settled;
}

bool SkinFilesHeld(const std::wstring& Folder)
{
    if (FileHeld(Folder + DescriptionFile, DescriptionShare)) return true;
    const std::vector<std::wstring> pictures = DrawableSkinPictureFiles(Folder);
    return std::any_of(pictures.begin(), pictures.end(),
                       [&](const std::wstring& name) { return FileHeld(Folder + name, PictureFileShare); });
}

void CheckMeterSkin(const std::wstring& Folder)
{
    XmlDocument::LoadFromFile(Folder + DescriptionFile);
    CheckMeterPictures(Folder);
}

std::wstring UnsoundSkinPicture(const std::wstring& Folder)
{
    if (!SoundPicture(Folder + L"back.png")) return L"back.png";
    // A level without its own picture takes the shared one.
    for (const wchar_t* own : {L"meter_left.png", L"meter_right.png"}) {
        const std::wstring name = FileExists(Folder + own) ? own : L"meter_all.png";
        if (!FileExists(Folder + name)) return own;
        if (!SoundPicture(Folder + name)) return name;
    }
    return {};
}

std::wstring FindSkinInfoValue(const XmlElement* Elem, const std::wstring& AName)
{
    if (!Elem) return {};
    if (Elem->HasParentNamed(L"Info") && Elem->HasName(AName) && !Elem->Text().empty()) return Elem->Text();
    for (const auto& child : Elem->Children()) {
        std::wstring value = FindSkinInfoValue(child.get(), AName);
        if (!value.empty()) return value;
    }
    return {};
}
