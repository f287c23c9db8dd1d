/*
 * Holds the colour schemes and works out the settings window's colours from the current scheme,
 * Windows' light/dark settings and the DWM colours. LoadSchemes fills FSchemes from the schemes
 * file, or with the three built-in schemes, and then selects a scheme again by name. SetSchemeName
 * picks a scheme and calls UpdateColors, which stores the colorization and accent colours and then
 * fires OnUpdateColors. The colour getters read the current scheme, except for the system scheme,
 * whose colours are asked of Windows on every call. Skin names fall back to the options, so
 * Options must exist before they are read.
 */
#include "support/uThemeManager.h"

#include <windows.h>

#include <array>
#include <cwchar>

#include "support/DwmApiEx.h"
#include "support/uIniFiles.h"
#include "support/uLogger.h"
#include "support/uOptions.h"
#include "support/uTools.h"
#include "support/uWinVersions.h"

namespace {

const wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const wchar_t kDwmKey[] = L"Software\\Microsoft\\Windows\\DWM";
const wchar_t kSystemSchemeName[] = L"System";

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kBlack = 0x000000;
constexpr TColor kDarkText = 0x333333;
constexpr TColor kSystemDarkBackground = 0x2B2B2B;
constexpr TColor kPlainSelected = 0xE8E8E8;
constexpr TColor kDefaultColorization = 0xFDBA59;  // RGB(89, 186, 253)
constexpr TColor kDefaultAccent = 0x707070;


// Names that count as built-in schemes when the file lists them. SameText folds only ASCII
// letters, so "default (light)" matches too.
bool IsDefaultSchemeName(const std::wstring& name)
{
    return SameText(name, L"Default (Light)") || SameText(name, L"Default (Dark)") ||
           SameText(name, kSystemSchemeName);
}

// Gives eight upper-case hex digits, padded with zeros: 0x00FF8800 gives "00FF8800", the text form
// that HexABGRToColor reads.
std::wstring HexDigits8(std::uint32_t value)
{
    wchar_t text[9]{};
    std::swprintf(text, 9, L"%08X", value);
    return text;
}

// The colorization call writes a record of seven words; the buffer is kept
// well larger in case a Windows build writes more.
struct TColorizationBuffer {
    std::array<DWORD, 16> Words{};
};
static_assert(sizeof(TColorizationBuffer) > DwmApiEx::kColorizationRecordSize);

// Plain defaults for the getters while no scheme is current.
const TColorScheme& NoScheme()
{
    // A single default-constructed scheme, built on the first call and shared by every getter
    // while FCurrentScheme is null.
    static const TColorScheme scheme;
    return scheme;
}

}  // namespace

bool DwmCompositionEnabled()
{
    // The DWM entry point is a pointer that stays null when it was not found, so it is tested
    // before the call.
    if (!IsWinVistaOrLater || !DwmApiEx::DwmIsCompositionEnabled) return false;
    BOOL enabled = FALSE;
    return DwmApiEx::DwmIsCompositionEnabled(&enabled) == S_OK && enabled != FALSE;
}

TThemeManager::TThemeManager() = default;

TThemeManager::~TThemeManager() = default;

bool TThemeManager::IsLightMode() const
{
    if (!IsWin10OrLater) return true;
    return ReadRegInteger(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", 0) == 1;
}

bool TThemeManager::IsSystemLightMode() const
{
    if (!IsWin10OrLater) return true;
    return ReadRegInteger(HKEY_CURRENT_USER, kPersonalizeKey, L"SystemUsesLightTheme", 0) == 1;
}

int TThemeManager::ReadDwmValue(const std::wstring& name) const
{
    return ReadRegInteger(HKEY_CURRENT_USER, kDwmKey, name, -1);
}

TColor TThemeManager::GetDwmColorizationColor() const
{
    // Without composition the colorization colour is not asked for, and the fixed default is
    // returned.
    if (!DwmCompositionEnabled()) {
        Logger().Debug(L"DwmCompositionEnabled = False");
        return kDefaultColorization;
    }
    TColorizationBuffer buffer;
    if (!DwmApiEx::DwmGetColorizationParameters || FAILED(DwmApiEx::DwmGetColorizationParameters(&buffer))) {
        Logger().Debug(L"DwmGetColorizationParameters = False");
        return kDefaultColorization;
    }
    // Only the record's first word is used. SwapRedBlue exchanges its red and blue bytes to give
    // the $00BBGGRR order of TColor.
    const std::uint32_t argb = buffer.Words[0];
    return static_cast<TColor>(SwapRedBlue(argb));
}

void TThemeManager::UpdateColors()
{
    FColorizationColor = GetDwmColorizationColor();
    // The accent is reset to the fixed default on every call. It is replaced only when
    // ColorPrevalence reads nonzero and AccentColor exists. A missing ColorPrevalence reads as -1,
    // which is nonzero, so AccentColor is still tried.
    FAccentColor = kDefaultAccent;
    if (ReadDwmValue(L"ColorPrevalence") != 0) {
        const int accent = ReadDwmValue(L"AccentColor");
        // The registry DWORD came back as an int, and the cast to uint32 restores its bits. So
        // 0xFF112233, read as a negative int, is formatted as "FF112233" again.
        if (accent != -1) FAccentColor = HexABGRToColor(HexDigits8(static_cast<std::uint32_t>(accent)));
    }
    // Handlers run after both colours are stored, so they can read ColorizationColor and
    // AccentColor.
    if (FOnUpdateColors) FOnUpdateColors(this);
}

void TThemeManager::SetSystemSchemeColors(TColorScheme& scheme) const
{
    // Uses FColorizationColor as last stored by UpdateColors, which is still 0 before the first
    // UpdateColors. On Windows 10 the apps light setting then overrides the background and the
    // selected text; earlier Windows keep white and black.
    scheme.SetSelectedItem(LightenColor(FColorizationColor, 55));
    scheme.SetBackground(kWhite);
    scheme.SetSelectedFont(kBlack);
    if (IsWin10OrLater) {
        const bool light = IsLightMode();
        scheme.SetBackground(light ? kWhite : LightenColor(kBlack, 20));
        scheme.SetSelectedFont(light ? kDarkText : kWhite);
    }
}

void TThemeManager::LoadSchemes() { LoadSchemesFrom(IniFiles::TMemIniFile(OptionsFolder + ColorSchemesFileName)); }

void TThemeManager::LoadSchemesFrom(const IniFiles::TMemIniFile& ini)
{
    const std::vector<std::wstring> sections = ini.ReadSections();
    // The name is taken before the old schemes are freed. A wanted name from SetSchemeName wins
    // over the current scheme, because that scheme may only now appear in the file.
    const std::wstring previousName =
        !FWantedScheme.empty() ? FWantedScheme : FCurrentScheme ? FCurrentScheme->Name() : std::wstring();
    // FCurrentScheme points into FSchemes, so it is cleared first and is never left pointing at a
    // freed scheme.
    FCurrentScheme = nullptr;
    FSchemes.clear();

    for (const std::wstring& section : sections) {
        auto scheme = std::make_unique<TColorScheme>();
        scheme->SetName(section);
        // FindScheme searches only the schemes added so far, so of two sections whose names differ
        // only in case, just the first is marked default.
        scheme->SetIsDefault(IsDefaultSchemeName(section) && !FindScheme(section));
        if (scheme->IsSystem()) {
            SetSystemSchemeColors(*scheme);
        } else {
            // Stored schemes take their two colours from the file, 0 when absent. Their
            // selected-item text colour is always 0.
            scheme->SetSelectedItem(ini.ReadInteger(section, L"SelectedItem", 0));
            scheme->SetBackground(ini.ReadInteger(section, L"Background", 0));
            scheme->SetSelectedFont(0);
        }
        // An empty skin name here makes the skin getters fall back to the options' skin.
        scheme->SetTraySkinName(ini.ReadString(section, L"TraySkinDefault", L""));
        scheme->SetAltTraySkinName(ini.ReadString(section, L"AltTraySkinDefault", L""));
        scheme->SetOsdSkinName(ini.ReadString(section, L"OsdSkinDefault", L""));
        scheme->SetDarkTraySkinName(ini.ReadString(section, L"TraySkinDark", L""));
        scheme->SetDarkAltTraySkinName(ini.ReadString(section, L"AltTraySkinDark", L""));
        scheme->SetDarkOsdSkinName(ini.ReadString(section, L"OsdSkinDark", L""));
        FSchemes.push_back(std::move(scheme));
    }
    AddDefaultSchemes();

    // The old schemes are gone: the scheme asked for, or the one that was current, is taken again by name.
    if (!previousName.empty()) FCurrentScheme = SchemeToSelect(previousName);
}

void TThemeManager::AddDefaultSchemes()
{
    // Runs only on an empty list, so the built-in schemes never mix with those of the file.
    if (!FSchemes.empty()) return;
    auto add = [this](const wchar_t* name, TColor background, TColor selectedItem) -> TColorScheme& {
        auto scheme = std::make_unique<TColorScheme>();
        scheme->SetName(name);
        scheme->SetIsDefault(true);
        scheme->SetBackground(background);
        scheme->SetSelectedItem(selectedItem);
        scheme->SetSelectedFont(0);
        scheme->SetFont(0);
        FSchemes.push_back(std::move(scheme));
        return *FSchemes.back();
    };
    add(L"Default (Light)", 0xFFFFFF, 0xF2F2F2);
    add(L"Default (Dark)", 0x3A3A3B, 0x515152);
    // The system scheme's plain colours are replaced at once by those taken from Windows.
    SetSystemSchemeColors(add(kSystemSchemeName, kWhite, kPlainSelected));
}

int TThemeManager::IndexOf(const std::wstring& name) const
{
    // A linear, case-insensitive search in which the first match wins.
    for (std::size_t i = 0; i < FSchemes.size(); ++i)
        if (SameText(FSchemes[i]->Name(), name)) return static_cast<int>(i);
    return -1;
}

std::wstring TThemeManager::SchemeName() const
{
    return FCurrentScheme ? FCurrentScheme->Name() : std::wstring();
}

TColorScheme* TThemeManager::SchemeToSelect(const std::wstring& name) const
{
    // Example: a missing "Ocean" gives "System" when it is listed. During a load FCurrentScheme is
    // null, so the last fall-back is the first scheme, or null when the list is empty.
    int index = IndexOf(name);
    if (index == -1) index = IndexOf(kSystemSchemeName);
    if (index != -1) return FSchemes[static_cast<std::size_t>(index)].get();
    if (FCurrentScheme) return FCurrentScheme;
    return FSchemes.empty() ? nullptr : FSchemes.front().get();
}

void TThemeManager::SetSchemeName(const std::wstring& value)
{
    // The wanted name is stored even when no scheme has it, so a later load can select it.
    FWantedScheme = value;
    // A name equal to the current one, ignoring case, keeps the current object.
    if (!FCurrentScheme || !SameText(FCurrentScheme->Name(), value)) FCurrentScheme = SchemeToSelect(value);
    UpdateColors();
}

const TColorScheme& TThemeManager::ActiveScheme() const
{
    return FCurrentScheme ? *FCurrentScheme : NoScheme();
}

TColor TThemeManager::BackgroundColor() const
{
    // Non-system schemes use their stored background. The system scheme asks Windows on every
    // call, so a light/dark switch shows without a reload.
    if (!ActiveIsSystem()) return ActiveScheme().Background();
    if (!IsWin10OrLater) return kWhite;
    return IsLightMode() ? kWhite : kSystemDarkBackground;
}

// Backlight and border are the background darkened by 2 and by 15, so they follow every change of
// background.
TColor TThemeManager::ItemBackLightColor() const { return DarkenColor(BackgroundColor(), 2); }

TColor TThemeManager::BorderColor() const { return DarkenColor(BackgroundColor(), 15); }

// Text is black or white depending on whether the background is light, whatever font colour the
// scheme stores. SelectedFontColor does the same with the selected colour.
TColor TThemeManager::FontColor() const { return IsLightColor(BackgroundColor()) ? kBlack : kWhite; }

TColor TThemeManager::SelectedColor() const
{
    if (!ActiveIsSystem()) return ActiveScheme().SelectedItem();
    // Before Vista there is no DWM colour, so the fixed kPlainSelected is used.
    return IsWinVistaOrLater ? LightenColor(FColorizationColor, 55) : kPlainSelected;
}

TColor TThemeManager::SelectedFontColor() const { return IsLightColor(SelectedColor()) ? kBlack : kWhite; }

std::wstring TThemeManager::TraySkinName() const
{
    const TColorScheme& s = ActiveScheme();
    // The skin is chosen by the system light setting, not the apps one. An empty scheme entry
    // falls back to Options, which raises an error if CreateOptions has not run.
    const std::wstring& name = IsSystemLightMode() ? s.TraySkinName() : s.DarkTraySkinName();
    return name.empty() ? Options().TraySkinName() : name;
}

std::wstring TThemeManager::AltTraySkinName() const
{
    const TColorScheme& s = ActiveScheme();
    const std::wstring& name = IsSystemLightMode() ? s.AltTraySkinName() : s.DarkAltTraySkinName();
    return name.empty() ? Options().AltTraySkinName() : name;
}

std::wstring TThemeManager::OsdSkinName() const
{
    const TColorScheme& s = ActiveScheme();
    const std::wstring& name = IsSystemLightMode() ? s.OsdSkinName() : s.DarkOsdSkinName();
    return name.empty() ? Options().OSDSkinName() : name;
}

TThemeManager& ThemeManager()
{
    // Built on the first call, with construction done once even under concurrent first calls, as
    // C++11 guarantees for local statics, and destroyed at program exit.
    static TThemeManager manager;
    return manager;
}
