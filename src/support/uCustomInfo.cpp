/*
 * Loads, copies and clears PNG pictures and copies the descriptors of skins, languages and colour
 * schemes. GDI+ receives only PngForDecoder's cleaned copy of a file, through a memory stream.
 * Each kept bitmap is an ARGB copy made by CopyPixels, so it does not depend on the stream, the
 * file or another picture. The descriptors' Assign methods copy the base fields first, then their
 * own fields when the source is of the same type.
 */
#include "support/uCustomInfo.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <wrl/client.h>

#include <cstring>
#include <vector>

#include "support/PngStructure.h"
#include "support/uOptions.h"
#include "base/Exception.h"
#include "base/Handles.h"
#include "base/Win32Helpers.h"

namespace {

// A 32-bit ARGB copy of the source's pixels that shares nothing with it.
std::unique_ptr<Gdiplus::Bitmap> CopyPixels(Gdiplus::Bitmap& source)
{
    const int width = static_cast<int>(source.GetWidth());
    const int height = static_cast<int>(source.GetHeight());
    // A picture with no width or height is refused before an empty bitmap is made.
    if (width <= 0 || height <= 0) throw Exception(L"The picture is empty");
    auto copy = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
    // GDI+ reports a failed construction through its status, not through an exception.
    if (copy->GetLastStatus() != Gdiplus::Ok) throw Exception(L"Out of memory");

    Gdiplus::Rect whole(0, 0, width, height);
    Gdiplus::BitmapData from{};
    if (source.LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &from) != Gdiplus::Ok)
        throw Exception(L"Cannot copy the picture");
    Gdiplus::BitmapData to{};
    // If the copy cannot be locked, the source's lock is released before the exception is raised.
    if (copy->LockBits(&whole, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &to) != Gdiplus::Ok) {
        source.UnlockBits(&from);
        throw Exception(L"Cannot copy the picture");
    }
    // Each 32-bit pixel takes four bytes. Rows are copied one at a time because the two strides
    // may differ, while only width × 4 bytes of each row are pixels.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<unsigned char*>(to.Scan0) + static_cast<std::ptrdiff_t>(y) * to.Stride,
                    static_cast<const unsigned char*>(from.Scan0) + static_cast<std::ptrdiff_t>(y) * from.Stride,
                    rowBytes);
    copy->UnlockBits(&to);
    source.UnlockBits(&from);
    return copy;
}

}  // namespace

TPngPicture::TPngPicture() = default;
TPngPicture::~TPngPicture() = default;

void TPngPicture::LoadFromFile(const std::wstring& fileName)
{
    // The read is capped at 256 MB and shares all access, so a file held open by others can still
    // be read.
    const TPngDecoderInput input = PngForDecoder(
        ReadFileBytes(fileName, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 256 * 1024 * 1024));
    // A refused file raises before any decoding, and FBitmap is left as it was.
    if (!input.Fault.empty()) throw Exception(PngRefusalText(fileName, input.Fault));
    Microsoft::WRL::ComPtr<IStream> stream = MemoryStream(input.Bytes);
    Gdiplus::Bitmap decoded(stream.Get());
    if (decoded.GetLastStatus() != Gdiplus::Ok) throw Exception(L"Cannot decode the PNG picture \"" + fileName + L"\"");
    // FBitmap changes only once the copy has succeeded, so any exception keeps the previous
    // picture.
    FBitmap = CopyPixels(decoded);
}

void TPngPicture::Assign(const TPngPicture& source)
{
    // Assigning a picture to itself changes nothing.
    if (&source == this) return;
    if (source.Empty()) {
        Clear();
        return;
    }
    FBitmap = CopyPixels(*source.FBitmap);
}

void TPngPicture::Clear() { FBitmap.reset(); }

int TPngPicture::Width() const { return FBitmap ? static_cast<int>(FBitmap->GetWidth()) : 0; }

int TPngPicture::Height() const { return FBitmap ? static_cast<int>(FBitmap->GetHeight()) : 0; }

TCustomInfo::TCustomInfo() = default;

TCustomInfo::TCustomInfo(const std::wstring& AName) : FName(AName) {}

TCustomInfo::~TCustomInfo() = default;

void TCustomInfo::Assign(TCustomInfo* AAssign)
{
    if (!AAssign) return;
    FName = AAssign->FName;
    FFullPath = AAssign->FFullPath;
    FAuthor = AAssign->FAuthor;
}

TOSDSkinInfo::TOSDSkinInfo() = default;

TOSDSkinInfo::TOSDSkinInfo(const std::wstring& AName) : TCustomInfo(AName) {}

TOSDSkinInfo::~TOSDSkinInfo() = default;

const std::wstring& TOSDSkinInfo::UserSettingsPath()
{
    // The path is built once from Name and kept, so renaming the skin later does not change it.
    if (FUserSettingsPath.empty()) FUserSettingsPath = GetOptionsFolder() + L"Osd Skins\\" + Name() + L"\\";
    return FUserSettingsPath;
}

TLangInfo::TLangInfo() = default;

TLangInfo::TLangInfo(const std::wstring& AName) : TCustomInfo(AName) {}

TLangInfo::~TLangInfo() = default;

void TLangInfo::Assign(TCustomInfo* AAssign)
{
    if (!AAssign) return;
    TCustomInfo::Assign(AAssign);
    auto* lang = dynamic_cast<TLangInfo*>(AAssign);
    // A source that is not a language descriptor, or the object itself, gets no further copying.
    if (!lang || lang == this) return;
    FLangFlagIcon.Assign(lang->FLangFlagIcon);
    FLangId = lang->FLangId;
}

std::wstring TLangInfo::FileName() const
{
    // For example, "C:\Lang\de.lng" and "C:de.lng" both give "de.lng", and a path without a
    // separator is returned whole.
    const size_t separator = FullPath().find_last_of(L"\\:");
    return separator == std::wstring::npos ? FullPath() : FullPath().substr(separator + 1);
}

void TOSDSkinInfo::Assign(TCustomInfo* AAssign)
{
    if (!AAssign) return;
    TCustomInfo::Assign(AAssign);
    auto* skin = dynamic_cast<TOSDSkinInfo*>(AAssign);
    if (!skin || skin == this) return;
    // This reads the source's UserSettingsPath, which may compute and store it on the source; that
    // is why the source is not const.
    FUserSettingsPath = skin->UserSettingsPath();
    FWebSite = skin->FWebSite;
    FStyles = skin->FStyles;
    FSkinPreviewIcon.Assign(skin->FSkinPreviewIcon);
}

void TColorScheme::Assign(const TPersistent* Source)
{
    const auto* scheme = dynamic_cast<const TColorScheme*>(Source);
    // Unlike TOSDSettings, a foreign source is not passed on to a base Assign: the scheme simply
    // stays unchanged.
    if (!scheme || scheme == this) return;
    FName = scheme->FName;
    FIsDefault = scheme->FIsDefault;
    FBackground = scheme->FBackground;
    FSelectedItem = scheme->FSelectedItem;
    FFont = scheme->FFont;
    FSelectedFont = scheme->FSelectedFont;
    FTraySkinName = scheme->FTraySkinName;
    FAltTraySkinName = scheme->FAltTraySkinName;
    FOsdSkinName = scheme->FOsdSkinName;
    FDarkTraySkinName = scheme->FDarkTraySkinName;
    FDarkAltTraySkinName = scheme->FDarkAltTraySkinName;
    FDarkOsdSkinName = scheme->FDarkOsdSkinName;
}
