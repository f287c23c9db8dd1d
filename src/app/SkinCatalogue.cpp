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

// A skin folder's descriptor; raises when its description, preview or meter pictures cannot be read.
std::unique_ptr<TOSDSkinInfo> ReadSkin(const std::wstring& name, const std::wstring& folder)
{
    const XmlDocument description = XmlDocument::LoadFromFile(folder + DescriptionFile);
    auto skin = std::make_unique<TOSDSkinInfo>();
    skin->SetName(name);
    skin->SetFullPath(folder);
    skin->SetAuthor(FindSkinInfoValue(&description.Root(), L"Author"));
    skin->SetWebSite(FindSkinInfoValue(&description.Root(), L"WebSite"));
    skin->SkinPreviewIcon().LoadFromFile(folder + L"preview.png");
    CheckMeterPictures(folder);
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

void AddSkins(const std::wstring& skinsFolder, TOSDSkinInfo& current, TMeterSkinList& list)
{
    WIN32_FIND_DATAW found{};
    const FindHandle search(FindFirstFileW((skinsFolder + L"*.*").c_str(), &found));
    if (!search) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring folder = skinsFolder + name + L"\\";
        if (!FileExists(folder + DescriptionFile) || !FileExists(folder + L"preview.png")) continue;
        try {
            std::unique_ptr<TOSDSkinInfo> skin = ReadSkin(name, folder);
            if (name == current.Name()) current.Assign(skin.get());
            list.Skins.push_back(std::move(skin));
        } catch (const std::exception& e) {
            Logger().Error(L"Error LoadMeterSkinsList: Meter Skin Name = " + name + L", " + ExceptionMessage(e));
            if (DebugMode) throw;
        }
    } while (FindNextFileW(search.get(), &found));
}

}  // namespace

std::wstring MeterSkinsFolder() { return GetProgramFolder() + L"Meter Skins\\"; }

void LoadMeterSkinsList(const std::wstring& SkinsFolder, TOSDSkinInfo& Current, TMeterSkinList& List)
{
    List = TMeterSkinList{};
    try {
        AddSkins(SkinsFolder, Current, List);
    } catch (...) {
        SettleSelection(Current, List);
        throw;
    }
    SettleSelection(Current, List);
}

void CheckMeterSkin(const std::wstring& Folder)
{
    XmlDocument::LoadFromFile(Folder + DescriptionFile);
    CheckMeterPictures(Folder);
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
