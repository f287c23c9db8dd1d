#include "app/SkinCatalogue.h"

#include <windows.h>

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

struct FindTraits {
    using Type = HANDLE;
    static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) noexcept { FindClose(h); }
};
using FindHandle = UniqueHandle<FindTraits>;

constexpr wchar_t DescriptionFile[] = L"skin.xml";

void CheckMeterPictures(const std::wstring& folder)
{
    if (const std::wstring fault = SkinPictureFault(folder); !fault.empty()) throw Exception(fault);
}

// Whether a picture file is there and a sound PNG file by its structure.
bool SoundPicture(const std::wstring& path)
{
    try {
        const std::optional<std::string> bytes =
            ReadFileBytesIfExists(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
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
            ReadFileBytesIfExists(folder + name, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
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

// A skin folder that the catalogue would list by its files and that the meter can show, read
// whole for the meter: its description once (Info takes the name, folder, author and web site)
// and its pictures, each decoded once. The preview is left to the catalogue. Raises saying why
// the folder is no such skin.
TMeterSkin ShowableSkin(const std::wstring& name, const std::wstring& folder, TOSDSkinInfo& Info)
{
    if (!IsSkinFolder(folder)) throw Exception(L"the folder holds no \"skin.xml\" and \"preview.png\"");
    const XmlDocument description = XmlDocument::LoadFromFile(folder + DescriptionFile);
    TMeterSkin skin;
    skin.Pictures = LoadDrawableSkinPictures(folder);
    skin.Options = std::make_unique<TOSDImagesOptions>();
    ReadSkinDescription(description.Root(), *skin.Options, SkinReadMeter);
    Info.SetName(name);
    Info.SetFullPath(folder);
    Info.SetAuthor(FindSkinInfoValue(&description.Root(), L"Author"));
    Info.SetWebSite(FindSkinInfoValue(&description.Root(), L"WebSite"));
    return skin;
}

}  // namespace

std::optional<TMeterSkin> SettleStartSkinOld(const std::wstring& SkinsFolder, TOSDSkinInfo& Current);
std::wstring MeterSkinsFolder() { return GetProgramFolder() + L"Meter Skins\\"; }

struct TSkinCatalogueBuild::TSearch {
    FindHandle Handle;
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

TMeterSkin ReadShowableSkin(const std::wstring& SkinsFolder, const std::wstring& Name, TOSDSkinInfo& Info)
{
    return ShowableSkin(Name, SkinsFolder + Name + L"\\", Info);
}

TSettledStartSkin SettleStartSkin(const std::wstring& SkinsFolder, TOSDSkinInfo& Current,
                                  std::chrono::steady_clock::time_point)
{
    return TSettledStartSkin{SettleStartSkinOld(SkinsFolder, Current)};
}

std::optional<TMeterSkin> SettleStartSkinOld(const std::wstring& SkinsFolder, TOSDSkinInfo& Current)
{
    auto take = [&](const std::wstring& name) {
        TOSDSkinInfo found;
        TMeterSkin skin = ShowableSkin(name, SkinsFolder + name + L"\\", found);
        Current.Assign(&found);
        return std::optional<TMeterSkin>(std::move(skin));
    };
    // The stored skin, when a folder of exactly its name holds it; why it cannot be shown is
    // logged, as the user chose it. The catalogue logs the others' faults when it is built.
    const std::wstring stored = Current.Name();
    if (PlainFolderName(stored)) {
        WIN32_FIND_DATAW found{};
        const FindHandle search(FindFirstFileW((SkinsFolder + stored).c_str(), &found));
        if (search && stored == found.cFileName) {
            try {
                return take(stored);
            } catch (const std::exception& e) {
                Logger().Error(L"Error SettleStartSkin: Meter Skin Name = " + stored + L", " + ExceptionMessage(e));
            }
        }
    }
    WIN32_FIND_DATAW found{};
    const FindHandle search(FindFirstFileW((SkinsFolder + L"*.*").c_str(), &found));
    if (!search) return std::nullopt;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L".." || name == stored) continue;
        try {
            return take(name);
        } catch (const std::exception&) {
        }
    } while (FindNextFileW(search.get(), &found));
    return std::nullopt;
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
