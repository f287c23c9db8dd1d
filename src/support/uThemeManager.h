#pragma once
// The settings window's interface colours: background, border, text, selected
// item and text on a selected item. They follow the current colour scheme
// (from "ColorSchemes.ini" or the built-in ones), the Windows light/dark app
// setting and the Desktop Window Manager's colours.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/uCustomInfo.h"
#include "base/Persistent.h"

namespace IniFiles {
class TMemIniFile;
}

// The colour schemes' file in the options folder.
inline constexpr wchar_t ColorSchemesFileName[] = L"ColorSchemes.ini";

class TThemeManager;
using TThemeNotifyEvent = std::function<void(TThemeManager* Sender)>;

class TThemeManager : public TPersistent {
public:
    TThemeManager();
    ~TThemeManager() override;
    TThemeManager(const TThemeManager&) = delete;
    TThemeManager& operator=(const TThemeManager&) = delete;

    std::wstring ClassName() const override { return L"TThemeManager"; }

    // Reads the schemes from "ColorSchemes.ini" in the options folder, or
    // adds the built-in ones when it holds none. The scheme last asked for by
    // name (SetSchemeName) is selected again, or else the one that was current.
    void LoadSchemes();
    // The same from the file's content as read by the caller; an empty one
    // gives the built-in schemes (the file cannot be read yet).
    void LoadSchemesFrom(const IniFiles::TMemIniFile& Ini);
    // Refreshes ColorizationColor and AccentColor, then fires OnUpdateColors.
    void UpdateColors();

    // Windows apps light setting (always light before Windows 10).
    bool IsLightMode() const;
    // Windows system light setting (always light before Windows 10).
    bool IsSystemLightMode() const;
    int IndexOf(const std::wstring& name) const;
    bool FindScheme(const std::wstring& name) const { return IndexOf(name) > -1; }

    std::wstring SchemeName() const;
    // Selects the scheme of that name, else "System", else keeps the current
    // one (or takes the first when none is current); then UpdateColors.
    void SetSchemeName(const std::wstring& value);

    TColor ColorizationColor() const { return FColorizationColor; }
    TColor AccentColor() const { return FAccentColor; }
    const std::vector<std::unique_ptr<TColorScheme>>& Schemes() const { return FSchemes; }
    TColorScheme* Scheme() const { return FCurrentScheme; }

    const TThemeNotifyEvent& OnUpdateColors() const { return FOnUpdateColors; }
    void SetOnUpdateColors(TThemeNotifyEvent handler) { FOnUpdateColors = std::move(handler); }
    const TThemeNotifyEvent& OnApplySystemScheme() const { return FOnApplySystemScheme; }
    void SetOnApplySystemScheme(TThemeNotifyEvent handler) { FOnApplySystemScheme = std::move(handler); }

    TColor SelectedColor() const;
    TColor ItemBackLightColor() const;
    TColor BorderColor() const;
    TColor BackgroundColor() const;
    TColor FontColor() const;
    TColor SelectedFontColor() const;
    std::wstring TraySkinName() const;
    std::wstring AltTraySkinName() const;
    std::wstring OsdSkinName() const;

    // The DWM colorization colour as $00BBGGRR, or $FDBA59 when unavailable.
    TColor GetDwmColorizationColor() const;
    // An integer under HKCU "Software\Microsoft\Windows\DWM", -1 when missing.
    int ReadDwmValue(const std::wstring& name) const;

private:
    // The scheme the getters read: the current one, or plain defaults while none is.
    const TColorScheme& ActiveScheme() const;
    bool ActiveIsSystem() const { return FCurrentScheme && FCurrentScheme->IsSystem(); }
    // Name, else "System", else the current scheme, else the first one.
    TColorScheme* SchemeToSelect(const std::wstring& name) const;
    void AddDefaultSchemes();
    // Colours of the system scheme from Windows, as a load sets them.
    void SetSystemSchemeColors(TColorScheme& scheme) const;

    TColor FColorizationColor = 0;
    TColor FAccentColor = 0;
    TThemeNotifyEvent FOnUpdateColors;
    TColorScheme* FCurrentScheme = nullptr;
    std::vector<std::unique_ptr<TColorScheme>> FSchemes;
    TThemeNotifyEvent FOnApplySystemScheme;
    bool FInProgress = false;
    // The name SetSchemeName was last given: a later load of the schemes may hold it.
    std::wstring FWantedScheme;
};

// The one theme manager, created on first use.
TThemeManager& ThemeManager();

// DWM composition is on: Vista or later, the entry point found, the call
// succeeding and reporting it enabled.
bool DwmCompositionEnabled();
