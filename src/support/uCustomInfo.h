#pragma once
// Descriptors of things the user picks from a folder (meter skins, language
// files), the PNG picture they carry, and the interface colour scheme record.
#include <cstdint>
#include <memory>
#include <string>

#include "support/Colors.h"
#include "base/Persistent.h"

namespace Gdiplus {
class Bitmap;
}

// A decoded PNG picture held in memory of its own: the file it came from is
// closed once loaded. Requires GDI+ to be started.
class TPngPicture {
public:
    TPngPicture();
    ~TPngPicture();
    TPngPicture(const TPngPicture&) = delete;
    TPngPicture& operator=(const TPngPicture&) = delete;

    // Raises Exception when the file cannot be read or decoded; the picture
    // keeps its previous content then.
    void LoadFromFile(const std::wstring& fileName);
    // Takes a private copy of the source's pixels.
    void Assign(const TPngPicture& source);
    void Clear();

    bool Empty() const { return !FBitmap; }
    int Width() const;
    int Height() const;
    // 32-bit ARGB pixels; nullptr while empty.
    Gdiplus::Bitmap* Bitmap() const { return FBitmap.get(); }

private:
    std::unique_ptr<Gdiplus::Bitmap> FBitmap;
};

// Name, full path and author of an item.
class TCustomInfo {
public:
    TCustomInfo();
    explicit TCustomInfo(const std::wstring& AName);
    virtual ~TCustomInfo();
    TCustomInfo(const TCustomInfo&) = delete;
    TCustomInfo& operator=(const TCustomInfo&) = delete;

    // Copies Name, FullPath and Author; nullptr changes nothing. The source is
    // not const: a descendant may compute a lazily kept value on it.
    virtual void Assign(TCustomInfo* AAssign);

    const std::wstring& Author() const { return FAuthor; }
    void SetAuthor(const std::wstring& value) { FAuthor = value; }
    const std::wstring& Name() const { return FName; }
    void SetName(const std::wstring& value) { FName = value; }
    // For a skin: its folder, ending in a backslash.
    const std::wstring& FullPath() const { return FFullPath; }
    void SetFullPath(const std::wstring& value) { FFullPath = value; }

private:
    std::wstring FAuthor;
    std::wstring FName;
    std::wstring FFullPath;
};

// The kinds of on-screen display a skin serves.
enum TSkinStyle : std::uint8_t { ssVolume, ssEject, ssUsb, ssBattery, ssBright, ssPeakMeter };

// A set of TSkinStyle, bit n for the member of ordinal n.
class TSkinStyles {
public:
    constexpr TSkinStyles() = default;
    constexpr explicit TSkinStyles(std::uint8_t bits) : FBits(bits) {}
    constexpr bool Contains(TSkinStyle style) const { return (FBits >> style) & 1u; }
    constexpr void Include(TSkinStyle style) { FBits = static_cast<std::uint8_t>(FBits | (1u << style)); }
    constexpr void Exclude(TSkinStyle style) { FBits = static_cast<std::uint8_t>(FBits & ~(1u << style)); }
    constexpr std::uint8_t Bits() const { return FBits; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    friend constexpr bool operator==(TSkinStyles a, TSkinStyles b) { return a.FBits == b.FBits; }

private:
    std::uint8_t FBits = 0;
};

// Icon sizes a skin can provide.
enum TSkinSize : std::uint8_t { ss16, ss20, ss24, ss32 };

// A meter skin: its folder, author, web site, preview picture and per-user settings folder.
class TOSDSkinInfo : public TCustomInfo {
public:
    TOSDSkinInfo();
    explicit TOSDSkinInfo(const std::wstring& AName);
    ~TOSDSkinInfo() override;

    // Copies the base fields, the source's UserSettingsPath (computing it on
    // the source first when needed), WebSite, Styles and a copy of the
    // preview. A source that is not a skin descriptor gives the base fields only.
    void Assign(TCustomInfo* AAssign) override;

    // Options folder + "Osd Skins\" + Name + "\", computed on first read and kept.
    const std::wstring& UserSettingsPath();
    void SetUserSettingsPath(const std::wstring& value) { FUserSettingsPath = value; }
    const std::wstring& WebSite() const { return FWebSite; }
    void SetWebSite(const std::wstring& value) { FWebSite = value; }
    TSkinStyles Styles() const { return FStyles; }
    void SetStyles(TSkinStyles value) { FStyles = value; }
    TPngPicture& SkinPreviewIcon() { return FSkinPreviewIcon; }
    const TPngPicture& SkinPreviewIcon() const { return FSkinPreviewIcon; }

private:
    std::wstring FWebSite;
    TSkinStyles FStyles;
    TPngPicture FSkinPreviewIcon;
    std::wstring FUserSettingsPath;
};

// A language file: its name, full path, flag picture and the Windows language
// identifier (LCID) it is meant for.
class TLangInfo : public TCustomInfo {
public:
    TLangInfo();
    explicit TLangInfo(const std::wstring& AName);
    ~TLangInfo() override;

    // Copies the base fields and, from another language descriptor, the flag
    // and the identifier; any other descriptor gives the base fields only.
    void Assign(TCustomInfo* AAssign) override;

    // The file-name part of FullPath (after the last backslash or colon).
    std::wstring FileName() const;
    int LangId() const { return FLangId; }
    void SetLangId(int value) { FLangId = value; }
    TPngPicture& LangFlagIcon() { return FLangFlagIcon; }
    const TPngPicture& LangFlagIcon() const { return FLangFlagIcon; }

private:
    TPngPicture FLangFlagIcon;
    int FLangId = 0;
};

// One interface colour scheme, as "ColorSchemes.ini" or the built-in list gives it.
class TColorScheme : public TPersistent {
public:
    TColorScheme() = default;

    // Copies every field from another scheme; any other source (nullptr
    // included) leaves the scheme unchanged.
    void Assign(const TPersistent* Source) override;
    std::wstring ClassName() const override { return L"TColorScheme"; }

    // A built-in name ("System" exactly, with case) marked as default.
    bool IsSystem() const { return FIsDefault && FName == L"System"; }

    bool IsDefault() const { return FIsDefault; }
    void SetIsDefault(bool value) { FIsDefault = value; }
    TColor SelectedItem() const { return FSelectedItem; }
    void SetSelectedItem(TColor value) { FSelectedItem = value; }
    TColor Background() const { return FBackground; }
    void SetBackground(TColor value) { FBackground = value; }
    const std::wstring& Name() const { return FName; }
    void SetName(const std::wstring& value) { FName = value; }
    TColor SelectedFont() const { return FSelectedFont; }
    void SetSelectedFont(TColor value) { FSelectedFont = value; }
    const std::wstring& DarkTraySkinName() const { return FDarkTraySkinName; }
    void SetDarkTraySkinName(const std::wstring& value) { FDarkTraySkinName = value; }
    const std::wstring& DarkAltTraySkinName() const { return FDarkAltTraySkinName; }
    void SetDarkAltTraySkinName(const std::wstring& value) { FDarkAltTraySkinName = value; }
    const std::wstring& DarkOsdSkinName() const { return FDarkOsdSkinName; }
    void SetDarkOsdSkinName(const std::wstring& value) { FDarkOsdSkinName = value; }
    TColor Font() const { return FFont; }
    void SetFont(TColor value) { FFont = value; }
    const std::wstring& OsdSkinName() const { return FOsdSkinName; }
    void SetOsdSkinName(const std::wstring& value) { FOsdSkinName = value; }
    const std::wstring& TraySkinName() const { return FTraySkinName; }
    void SetTraySkinName(const std::wstring& value) { FTraySkinName = value; }
    const std::wstring& AltTraySkinName() const { return FAltTraySkinName; }
    void SetAltTraySkinName(const std::wstring& value) { FAltTraySkinName = value; }

private:
    bool FIsDefault = false;
    TColor FSelectedItem = 0xE8E8E8;
    TColor FBackground = 0xFFFFFF;
    std::wstring FName;
    TColor FSelectedFont = 0;
    std::wstring FDarkTraySkinName;
    std::wstring FDarkAltTraySkinName;
    std::wstring FDarkOsdSkinName;
    TColor FFont = 0;
    std::wstring FOsdSkinName;
    std::wstring FTraySkinName;
    std::wstring FAltTraySkinName;
};
