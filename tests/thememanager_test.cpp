// Interface colours: colour schemes, the Windows light/dark setting, the DWM colours.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/Colors.h"
#include "support/DwmApiEx.h"
#include "support/TestSupport.h"
#include "support/uOptions.h"
#include "support/uThemeManager.h"
#include "support/uWinVersions.h"

namespace {

// Holds the per-user light settings: AppsUseLightTheme, which drives the System scheme's colours,
// and SystemUsesLightTheme, which picks the light or dark skin names.
const wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
// Holds ColorPrevalence and AccentColor, which AccentColor() reads on UpdateColors.
const wchar_t kDwm[] = L"Software\\Microsoft\\Windows\\DWM";

// Sets (or removes) a DWORD under HKEY_CURRENT_USER and puts the old state back afterwards.
class ScopedUserDword {
public:
    // Reads the old value before writing. A value that is missing or not a REG_DWORD leaves old_
    // empty, so the destructor deletes the value instead of writing one back.
    ScopedUserDword(const wchar_t* key, const wchar_t* name, std::optional<DWORD> value) : key_(key), name_(name)
    {
        DWORD old = 0;
        // RegGetValueW takes the buffer size in and writes back the bytes it stored.
        DWORD size = sizeof old;
        if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &old, &size) == ERROR_SUCCESS)
            old_ = old;
        Set(value);
    }
    // Puts back exactly the state found: the old number, or no value at all when there was none.
    ~ScopedUserDword() { Set(old_); }
    // Copies are barred: two objects would each restore on destruction, and the later restore
    // would undo the earlier one.
    ScopedUserDword(const ScopedUserDword&) = delete;
    ScopedUserDword& operator=(const ScopedUserDword&) = delete;

private:
    // ASSERT_EQ in a void helper returns from Set only, so the test goes on after a failed write
    // but is marked failed. The result of a delete is ignored, so removing a value that is already
    // absent is not an error.
    void Set(std::optional<DWORD> value)
    {
        if (value) {
            const DWORD data = *value;
            ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, key_, name_, REG_DWORD, &data, sizeof data), ERROR_SUCCESS);
        } else {
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key_, name_);
        }
    }
    // Only the pointers are kept, so the caller's strings must outlive the object; every caller
    // here passes literals or the constant keys above.
    const wchar_t* key_;
    const wchar_t* name_;
    // Empty when the value did not exist before the constructor ran.
    std::optional<DWORD> old_;
};

// The releases the tables pick from; their version flags are set by ScopedWindows.
enum class Windows { XP, Seven, Ten };

// Makes the version flags those of the given release for the life of the object.
class ScopedWindows {
public:
    // Saves the process-wide CurrentWinVersion so code under test sees the chosen release until
    // the destructor puts it back.
    explicit ScopedWindows(Windows version) : saved_(CurrentWinVersion)
    {
        switch (version) {
        // Major, minor and build number are handed to WinVersionFlagsFor, which derives the flags.
        case Windows::XP: CurrentWinVersion = WinVersionFlagsFor(5, 1, 2600); break;
        case Windows::Seven: CurrentWinVersion = WinVersionFlagsFor(6, 1, 7601); break;
        case Windows::Ten: CurrentWinVersion = WinVersionFlagsFor(10, 0, 19045); break;
        }
    }
    // Objects made in one loop pass are destroyed at its end, so each case starts from the version
    // saved before it.
    ~ScopedWindows() { CurrentWinVersion = saved_; }

private:
    TWinVersionFlags saved_;
};

// Stand-ins for the DWM entry points.
struct FakeDwm {
    // Static members: at most one ScopedDwm should be alive at a time, since each one resets these
    // on construction.
    static inline HRESULT compositionResult = S_OK;
    static inline BOOL compositionEnabled = TRUE;
    static inline HRESULT colorizationResult = S_OK;
    static inline DWORD colorization = 0xC40078D7;
    // Counts queries, so tests can check whether the manager asked for the colour at all.
    static inline int colorizationCalls = 0;
    // Starts true and turns false for good once any call finds a non-zero word in the caller's
    // buffer. This shows whether the manager clears its buffer before each query.
    static inline bool bufferWasZeroed = true;

    // Writes the flag even when it returns a failure code, so a caller that ignores the HRESULT
    // would see the flag.
    static HRESULT WINAPI IsCompositionEnabled(BOOL* enabled)
    {
        *enabled = compositionEnabled;
        return compositionResult;
    }
    // Fills seven DWORDs and then puts the configured colour in the first. The caller's buffer
    // must therefore hold at least seven words, and only the first carries a value the tests set.
    static HRESULT WINAPI GetColorizationParameters(void* parameters)
    {
        ++colorizationCalls;
        auto* words = static_cast<DWORD*>(parameters);
        // The check runs before the writes; otherwise the marker bytes would fail the check on the
        // next call.
        for (int i = 0; i < 7; ++i) bufferWasZeroed = bufferWasZeroed && words[i] == 0;
        for (int i = 0; i < 7; ++i) words[i] = 0xEEEEEEEE;
        words[0] = colorization;
        return colorizationResult;
    }
};

// Swaps the two DwmApiEx function pointers for the FakeDwm functions and restores the saved
// pointers on destruction, so nothing here calls the system DWM.
class ScopedDwm {
public:
    // Composition reported on or off, the colorization call answering as given.
    ScopedDwm(bool composition, HRESULT colorizationResult = S_OK, DWORD colorization = 0xC40078D7)
        : composition_(DwmApiEx::DwmIsCompositionEnabled), colorization_(DwmApiEx::DwmGetColorizationParameters)
    {
        // Every construction resets compositionResult to S_OK. A test that wants a failing
        // composition call sets it after making the object.
        FakeDwm::compositionResult = S_OK;
        FakeDwm::compositionEnabled = composition;
        FakeDwm::colorizationResult = colorizationResult;
        FakeDwm::colorization = colorization;
        // The counters are reset so each case counts only its own queries.
        FakeDwm::colorizationCalls = 0;
        FakeDwm::bufferWasZeroed = true;
        DwmApiEx::DwmIsCompositionEnabled = &FakeDwm::IsCompositionEnabled;
        DwmApiEx::DwmGetColorizationParameters = &FakeDwm::GetColorizationParameters;
    }
    ~ScopedDwm()
    {
        DwmApiEx::DwmIsCompositionEnabled = composition_;
        DwmApiEx::DwmGetColorizationParameters = colorization_;
    }

private:
    DwmApiEx::TDwmIsCompositionEnabled composition_;
    DwmApiEx::TDwmGetColorizationParameters colorization_;
};

// The trailing backslash lets the manager append file names to OptionsFolder directly.
std::wstring SchemeFolder(const std::wstring& name) { return testing_support::TestData(L"schemes\\" + name + L"\\"); }

// Loads the schemes of a fixture folder (an empty temporary folder for "builtin").
void LoadSchemesFrom(TThemeManager& manager, const std::wstring& name)
{
    // The empty folder lives only for this call. The scheme list tests expect the same three
    // schemes for "builtin" as for the empty fixture.
    testing_support::TempFolder empty;
    // OptionsFolder is a global that LoadSchemes reads during the call, so it is switched only
    // around that call and then restored.
    const std::wstring saved = OptionsFolder;
    OptionsFolder = name == L"builtin" ? empty.Path() : SchemeFolder(name);
    manager.LoadSchemes();
    OptionsFolder = saved;
}

// Keeps the order of manager.Schemes(), which the list test compares in full.
std::vector<std::wstring> SchemeNames(const TThemeManager& manager)
{
    std::vector<std::wstring> names;
    for (const auto& scheme : manager.Schemes()) names.push_back(scheme->Name());
    return names;
}

struct ColoursCase {
    const wchar_t* file;
    const wchar_t* select;
    Windows windows;
    // Empty removes AppsUseLightTheme for the case; a number writes it.
    std::optional<DWORD> appsLight;
    // Expected SchemeName() after selection; it can differ in case from `select`, or be a fallback
    // scheme.
    const wchar_t* selected;  // name of the scheme that becomes current
    TColor background;
    TColor border;
    TColor itemBackLight;
    TColor font;
    TColor selectedItem;
    TColor selectedFont;
};

TEST(ThemeColours, TableOverSchemeFileLightSettingAndWindowsVersion)
{
    // Rows show the rules. A name is matched whatever its case ("default (dark)"). System is dark
    // for AppsUseLightTheme 0, absent or 2, and light only for 1 on Ten; on Seven and XP it is
    // always light. An unknown name falls back to System, or to "system" in lower-system. The blue
    // fixture has no System, so "System" still gives Blue.
    const ColoursCase cases[] = {
        {L"builtin", L"Default (Light)", Windows::Ten, 0, L"Default (Light)", 0xFFFFFF, 0xD9D9D9, 0xFAFAFA, 0, 0xF2F2F2, 0},
        {L"builtin", L"default (dark)", Windows::Ten, 1, L"Default (Dark)", 0x3A3A3B, 0x313132, 0x39393A, 0xFFFFFF, 0x515152,
         0xFFFFFF},
        {L"builtin", L"System", Windows::Ten, 0, L"System", 0x2B2B2B, 0x252525, 0x2A2A2A, 0xFFFFFF, 0xFEE0B4, 0},
        {L"builtin", L"System", Windows::Ten, std::nullopt, L"System", 0x2B2B2B, 0x252525, 0x2A2A2A, 0xFFFFFF, 0xFEE0B4, 0},
        {L"builtin", L"System", Windows::Ten, 2, L"System", 0x2B2B2B, 0x252525, 0x2A2A2A, 0xFFFFFF, 0xFEE0B4, 0},
        {L"builtin", L"System", Windows::Ten, 1, L"System", 0xFFFFFF, 0xD9D9D9, 0xFAFAFA, 0, 0xFEE0B4, 0},
        {L"builtin", L"System", Windows::Seven, 0, L"System", 0xFFFFFF, 0xD9D9D9, 0xFAFAFA, 0, 0xFEE0B4, 0},
        {L"builtin", L"System", Windows::XP, 0, L"System", 0xFFFFFF, 0xD9D9D9, 0xFAFAFA, 0, 0xE8E8E8, 0},
        {L"builtin", L"Nothing like it", Windows::Ten, 1, L"System", 0xFFFFFF, 0xD9D9D9, 0xFAFAFA, 0, 0xFEE0B4, 0},
        {L"empty", L"System", Windows::Ten, 0, L"System", 0x2B2B2B, 0x252525, 0x2A2A2A, 0xFFFFFF, 0xFEE0B4, 0},
        {L"with-system", L"System", Windows::Ten, 0, L"System", 0x2B2B2B, 0x252525, 0x2A2A2A, 0xFFFFFF, 0xFEE0B4, 0},
        {L"with-system", L"System", Windows::Seven, 0, L"System", 0xFFFFFF, 0xD9D9D9, 0xFAFAFA, 0, 0xFEE0B4, 0},
        {L"with-system", L"Default (Dark)", Windows::Ten, 1, L"Default (Dark)", 0x3A3A3B, 0x313132, 0x39393A, 0xFFFFFF,
         0x515152, 0xFFFFFF},
        {L"blue", L"blue", Windows::Ten, 1, L"Blue", 0x804020, 0x6D361B, 0x7D3F1F, 0xFFFFFF, 0xF0E0D0, 0},
        {L"blue", L"System", Windows::Ten, 1, L"Blue", 0x804020, 0x6D361B, 0x7D3F1F, 0xFFFFFF, 0xF0E0D0, 0},
        {L"lower-system", L"Missing", Windows::Ten, 0, L"system", 0xC0C0C0, 0xA3A3A3, 0xBCBCBC, 0, 0x808080, 0},
        {L"lower-system", L"Other", Windows::XP, 0, L"Other", 0xFFFFFF, 0xD9D9D9, 0xFAFAFA, 0, 0xF0F0F0, 0},
        {L"no-background", L"Plain", Windows::Ten, 1, L"Plain", 0, 0, 0, 0xFFFFFF, 0xFFFFFF, 0},
        {L"no-background", L"Bare", Windows::Ten, 1, L"Bare", 0, 0, 0, 0xFFFFFF, 0xFFFFFF, 0},
    };
    // Composition is reported off, so the colorization colour is the default. The 0xFEE0B4 in the
    // table is that default 0xFDBA59 lightened by 55, the relation the colorization test checks;
    // XP instead gives 0xE8E8E8.
    ScopedDwm dwm(false);
    for (const ColoursCase& c : cases) {
        // The wide names are narrowed byte by byte, which is enough for the ASCII fixture names;
        // -1 marks an absent light setting.
        SCOPED_TRACE(testing::Message() << std::string(c.file, c.file + wcslen(c.file)) << " / "
                                        << std::string(c.select, c.select + wcslen(c.select)) << " / windows "
                                        << static_cast<int>(c.windows) << " / light "
                                        << (c.appsLight ? static_cast<long>(*c.appsLight) : -1L));
        // Made inside the loop, so each case's version and registry value are undone before the
        // next case.
        ScopedWindows windows(c.windows);
        ScopedUserDword light(kPersonalize, L"AppsUseLightTheme", c.appsLight);
        // A new manager per case keeps a scheme chosen in one case from carrying into the next.
        TThemeManager manager;
        LoadSchemesFrom(manager, c.file);
        manager.SetSchemeName(c.select);
        // ASSERT ends the whole test, not just this case, since a null scheme would make the
        // getters below meaningless.
        ASSERT_NE(manager.Scheme(), nullptr);
        EXPECT_EQ(manager.SchemeName(), c.selected);
        EXPECT_EQ(manager.BackgroundColor(), c.background);
        EXPECT_EQ(manager.BorderColor(), c.border);
        EXPECT_EQ(manager.ItemBackLightColor(), c.itemBackLight);
        EXPECT_EQ(manager.FontColor(), c.font);
        EXPECT_EQ(manager.SelectedColor(), c.selectedItem);
        EXPECT_EQ(manager.SelectedFontColor(), c.selectedFont);
    }
}

// No UpdateColors call happens between the two settings, so the colours must be worked out from
// the registry each time a getter is called.
TEST(ThemeColours, SystemSchemeFollowsTheLightSettingAtEveryCall)
{
    ScopedDwm dwm(false);
    ScopedWindows windows(Windows::Ten);
    TThemeManager manager;
    LoadSchemesFrom(manager, L"builtin");
    manager.SetSchemeName(L"System");
    {
        // The inner scope deletes or restores the value before the dark setting is written.
        ScopedUserDword light(kPersonalize, L"AppsUseLightTheme", 1);
        EXPECT_EQ(manager.BackgroundColor(), 0xFFFFFF);
        EXPECT_EQ(manager.FontColor(), 0);
    }
    ScopedUserDword dark(kPersonalize, L"AppsUseLightTheme", 0);
    EXPECT_EQ(manager.BackgroundColor(), 0x2B2B2B);
    EXPECT_EQ(manager.FontColor(), 0xFFFFFF);
}

struct SchemeListCase {
    const wchar_t* file;
    std::vector<std::wstring> names;
    std::vector<bool> isDefault;
    std::vector<bool> isSystem;
};

TEST(ColorSchemes, LoadedListsAndDefaultFlags)
{
    // "builtin" and "empty" both give the three built-in schemes with System flagged. In
    // lower-system the lowercase "system" is flagged default but not IsSystem. In with-system the
    // file's order is kept, with System first.
    const SchemeListCase cases[] = {
        {L"builtin", {L"Default (Light)", L"Default (Dark)", L"System"}, {true, true, true}, {false, false, true}},
        {L"empty", {L"Default (Light)", L"Default (Dark)", L"System"}, {true, true, true}, {false, false, true}},
        {L"blue", {L"Blue"}, {false}, {false}},
        {L"lower-system", {L"Other", L"system"}, {false, true}, {false, false}},
        {L"with-system", {L"System", L"Default (Dark)"}, {true, true}, {true, false}},
    };
    ScopedDwm dwm(false);
    for (const SchemeListCase& c : cases) {
        SCOPED_TRACE(std::string(c.file, c.file + wcslen(c.file)));
        TThemeManager manager;
        LoadSchemesFrom(manager, c.file);
        ASSERT_EQ(SchemeNames(manager), c.names);
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(manager.Schemes()[i]->IsDefault(), c.isDefault[i]) << i;
            EXPECT_EQ(manager.Schemes()[i]->IsSystem(), c.isSystem[i]) << i;
        }
        // The list fills, but no scheme is current until SetSchemeName.
        EXPECT_EQ(manager.Scheme(), nullptr) << "loading selects nothing";
    }
}

TEST(ColorSchemes, FileValuesAndSkinNames)
{
    ScopedDwm dwm(false);
    ScopedWindows windows(Windows::Ten);
    ScopedUserDword appsLight(kPersonalize, L"AppsUseLightTheme", 0);
    TThemeManager manager;
    LoadSchemesFrom(manager, L"with-system");
    // Index 0 is System in the with-system fixture, per the list test.
    const TColorScheme& system = *manager.Schemes()[0];
    EXPECT_EQ(system.Background(), 0x333333) << "the key Background=255 is not read for System";
    // Loading comes before any colour update: the colorization colour is still 0, lightened by 55 percent.
    EXPECT_EQ(manager.ColorizationColor(), 0);
    EXPECT_EQ(system.SelectedItem(), 0x8C8C8C);
    EXPECT_EQ(system.SelectedFont(), 0xFFFFFF);
    // System from with-system has a light OSD skin name even though AppsUseLightTheme is 0 here.
    EXPECT_EQ(system.OsdSkinName(), L"Light Osd");

    LoadSchemesFrom(manager, L"blue");
    manager.SetSchemeName(L"Blue");
    const TColorScheme& blue = *manager.Scheme();
    EXPECT_EQ(blue.TraySkinName(), L"Light Tray");
    EXPECT_EQ(blue.AltTraySkinName(), L"Light Alt");
    EXPECT_EQ(blue.OsdSkinName(), L"Light Osd");
    EXPECT_EQ(blue.DarkTraySkinName(), L"Dark Tray");
    EXPECT_EQ(blue.DarkAltTraySkinName(), L"Dark Alt");
    EXPECT_EQ(blue.DarkOsdSkinName(), L"Dark Osd");
    // One pass with SystemUsesLightTheme set to 1 and one with it absent. Absent counts as dark,
    // so the dark skin names are expected.
    for (std::optional<DWORD> systemLight : {std::optional<DWORD>(1), std::optional<DWORD>()}) {
        ScopedUserDword light(kPersonalize, L"SystemUsesLightTheme", systemLight);
        const bool isLight = systemLight.has_value();
        EXPECT_EQ(manager.OsdSkinName(), isLight ? L"Light Osd" : L"Dark Osd");
        EXPECT_EQ(manager.TraySkinName(), isLight ? L"Light Tray" : L"Dark Tray");
        EXPECT_EQ(manager.AltTraySkinName(), isLight ? L"Light Alt" : L"Dark Alt");
    }
}

TEST(ColorSchemes, SelectingTheSameNameKeepsTheSchemeButStillUpdates)
{
    ScopedDwm dwm(false);
    TThemeManager manager;
    int updates = 0;
    TThemeManager* sender = nullptr;
    // The callback receives the manager as sender, which the test checks against &manager.
    manager.SetOnUpdateColors([&](TThemeManager* s) {
        ++updates;
        sender = s;
    });
    LoadSchemesFrom(manager, L"builtin");
    // Loading schemes does not fire the callback; selecting a scheme does.
    EXPECT_EQ(updates, 0);
    manager.SetSchemeName(L"Default (Dark)");
    TColorScheme* chosen = manager.Scheme();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(sender, &manager);
    // A differently cased name finds the same scheme object, yet the callback still fires a second
    // time.
    manager.SetSchemeName(L"DEFAULT (DARK)");
    EXPECT_EQ(manager.Scheme(), chosen);
    EXPECT_EQ(updates, 2);
}

TEST(ColorSchemes, NoSchemeFoundKeepsTheCurrentOne)
{
    ScopedDwm dwm(false);
    TThemeManager manager;
    LoadSchemesFrom(manager, L"lower-system");
    manager.SetSchemeName(L"Other");
    manager.SetSchemeName(L"System");  // falls back to "system": the search ignores case
    EXPECT_EQ(manager.SchemeName(), L"system");

    LoadSchemesFrom(manager, L"blue");
    manager.SetSchemeName(L"Blue");
    TColorScheme* blue = manager.Scheme();
    // An unknown name with no fallback scheme in the list leaves the current pointer as it was.
    manager.SetSchemeName(L"Green");
    EXPECT_EQ(manager.Scheme(), blue);
}

TEST(ColorSchemes, ReloadingNeverLeavesAFreedSchemeCurrent)
{
    ScopedDwm dwm(false);
    TThemeManager manager;
    LoadSchemesFrom(manager, L"with-system");
    manager.SetSchemeName(L"Default (Dark)");
    // Reloading replaces the scheme objects. The manager selects again by name, so it points at
    // the new "Default (Dark)", index 1 in the built-in list.
    LoadSchemesFrom(manager, L"builtin");
    ASSERT_NE(manager.Scheme(), nullptr);
    EXPECT_EQ(manager.Scheme(), manager.Schemes()[1].get()) << "the scheme of the same name is taken again";
    EXPECT_EQ(manager.BackgroundColor(), 0x3A3A3B);

    // The blue fixture has no scheme of that name, so the first loaded scheme becomes current
    // instead.
    LoadSchemesFrom(manager, L"blue");
    ASSERT_NE(manager.Scheme(), nullptr);
    EXPECT_EQ(manager.Scheme(), manager.Schemes()[0].get());
    EXPECT_EQ(manager.SchemeName(), L"Blue");
}

TEST(ColorSchemes, GettersAnswerWithoutACurrentScheme)
{
    ScopedDwm dwm(false);
    TThemeManager manager;
    EXPECT_EQ(manager.SchemeName(), L"");
    // These are the same colours a new TColorScheme holds, per the Assign test below.
    EXPECT_EQ(manager.BackgroundColor(), 0xFFFFFF);
    EXPECT_EQ(manager.SelectedColor(), 0xE8E8E8);
    EXPECT_EQ(manager.FontColor(), 0);
    manager.SetSchemeName(L"System");  // nothing loaded: nothing to select
    EXPECT_EQ(manager.Scheme(), nullptr);
    EXPECT_EQ(manager.BorderColor(), 0xD9D9D9);
}

TEST(ColorSchemes, AssignCopiesOnlyFromAnotherScheme)
{
    TColorScheme source;
    source.SetName(L"Source");
    source.SetIsDefault(true);
    source.SetBackground(1);
    source.SetSelectedItem(2);
    source.SetFont(3);
    source.SetSelectedFont(4);
    source.SetTraySkinName(L"a");
    source.SetAltTraySkinName(L"b");
    source.SetOsdSkinName(L"c");
    source.SetDarkTraySkinName(L"d");
    source.SetDarkAltTraySkinName(L"e");
    source.SetDarkOsdSkinName(L"f");

    TColorScheme target;
    // Assign takes a pointer; the copy brings the name, default flag, four colours and six skin
    // names.
    target.Assign(&source);
    EXPECT_EQ(target.Name(), L"Source");
    EXPECT_TRUE(target.IsDefault());
    EXPECT_EQ(target.Background(), 1);
    EXPECT_EQ(target.SelectedItem(), 2);
    EXPECT_EQ(target.Font(), 3);
    EXPECT_EQ(target.SelectedFont(), 4);
    EXPECT_EQ(target.TraySkinName() + target.AltTraySkinName() + target.OsdSkinName() + target.DarkTraySkinName() +
                  target.DarkAltTraySkinName() + target.DarkOsdSkinName(),
              L"abcdef");

    TColorScheme untouched;
    TThemeManager notAScheme;
    // TThemeManager converts to Assign's parameter type, but neither it nor null changes the
    // target, which keeps its new-object values.
    untouched.Assign(&notAScheme);
    untouched.Assign(nullptr);
    EXPECT_EQ(untouched.Name(), L"");
    EXPECT_EQ(untouched.Background(), 0xFFFFFF);
    EXPECT_EQ(untouched.SelectedItem(), 0xE8E8E8);
    EXPECT_FALSE(untouched.IsDefault());
}

struct ColorizationCase {
    const char* name;
    Windows windows;
    bool composition;
    HRESULT compositionResult;
    HRESULT colorizationResult;
    TColor expected;
    bool queried;
};

TEST(DwmColours, ColorizationColourFromTheDwmOrTheDefault)
{
    // S_FALSE from the query still counts as success, while E_NOTIMPL gives the default.
    // Composition off, a composition call that is not S_OK, and XP all skip the query. The
    // expected colour drops the top byte of 0xC40078D7 and reverses the three low bytes.
    const ColorizationCase cases[] = {
        {"composition on", Windows::Ten, true, S_OK, S_OK, 0xD77800, true},
        {"success code other than S_OK", Windows::Seven, true, S_OK, S_FALSE, 0xD77800, true},
        {"query fails", Windows::Ten, true, S_OK, E_NOTIMPL, 0xFDBA59, true},
        {"composition off", Windows::Ten, false, S_OK, S_OK, 0xFDBA59, false},
        {"composition call not S_OK", Windows::Ten, true, S_FALSE, S_OK, 0xFDBA59, false},
        {"before Vista", Windows::XP, true, S_OK, S_OK, 0xFDBA59, false},
    };
    for (const ColorizationCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedWindows windows(c.windows);
        ScopedDwm dwm(c.composition, c.colorizationResult);
        // Set after ScopedDwm, whose constructor would reset it to S_OK.
        FakeDwm::compositionResult = c.compositionResult;
        TThemeManager manager;
        manager.UpdateColors();
        EXPECT_EQ(manager.ColorizationColor(), c.expected);
        EXPECT_EQ(FakeDwm::colorizationCalls, c.queried ? 1 : 0);
        // Holds in every row, including those with no query, where it never leaves true.
        EXPECT_TRUE(FakeDwm::bufferWasZeroed);
        // Loading after UpdateColors keeps the colour just read, which the System scheme's
        // selected item builds on.
        LoadSchemesFrom(manager, L"builtin");
        manager.SetSchemeName(L"System");
        EXPECT_EQ(manager.SelectedColor(), c.windows == Windows::XP ? 0xE8E8E8 : LightenColor(c.expected, 55));
    }
}

TEST(DwmColours, FallbacksWriteADebugLineInDebugModeOnly)
{
    struct Case {
        const char* name;
        bool composition;
        HRESULT colorizationResult;
        bool debug;
        // With a line set, the log must contain it; otherwise no log file may exist.
        const char* line;  // nullptr: the log stays empty
    };
    const Case cases[] = {
        {"composition off", false, S_OK, true, "DwmCompositionEnabled = False"},
        {"query fails", true, E_FAIL, true, "DwmGetColorizationParameters = False"},
        {"query works", true, S_OK, true, nullptr},
        {"not in debug mode", false, S_OK, false, nullptr},
    };
    ScopedWindows windows(Windows::Ten);
    // Both globals are set per case and put back after the loop.
    const std::wstring savedFolder = OptionsFolder;
    const bool savedDebug = DebugMode;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case, so a log left by one case cannot satisfy the next; the manager
        // writes Errors.log into OptionsFolder.
        testing_support::TempFolder folder;
        OptionsFolder = folder.Path();
        DebugMode = c.debug;
        ScopedDwm dwm(c.composition, c.colorizationResult);
        TThemeManager manager;
        manager.UpdateColors();
        const std::wstring log = folder / L"Errors.log";
        if (c.line) {
            const std::string text = testing_support::ReadFileBytes(log);
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
            // The first line end after the message must be the file's last byte, so the message
            // line is the one that ends the log.
            EXPECT_EQ(text.find("\n", text.find(c.line)), text.size() - 1) << "one line";
        } else {
            EXPECT_FALSE(testing_support::PathExists(log));
        }
    }
    OptionsFolder = savedFolder;
    DebugMode = savedDebug;
}

TEST(DwmColours, MissingEntryPointsGiveTheDefault)
{
    ScopedDwm dwm(true);
    // Cleared after ScopedDwm was made, so its destructor still puts the real pointers back.
    DwmApiEx::DwmGetColorizationParameters = nullptr;
    TThemeManager manager;
    manager.UpdateColors();
    EXPECT_EQ(manager.ColorizationColor(), 0xFDBA59);
    // DwmCompositionEnabled() must answer false rather than call through a null pointer.
    DwmApiEx::DwmIsCompositionEnabled = nullptr;
    EXPECT_FALSE(DwmCompositionEnabled());
}

// The entry points are taken from the library in the system folder, never from
// one that the search path would find first.
TEST(DwmColours, EntryPointsComeFromTheSystemFoldersLibrary)
{
    DwmApiEx::LoadEntryPoints();
    ASSERT_NE(DwmApiEx::DwmLibHandle, nullptr);
    wchar_t system[MAX_PATH] = {};
    // The returned length trims the buffer when the expected path is built.
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    wchar_t loaded[MAX_PATH] = {};
    GetModuleFileNameW(DwmApiEx::DwmLibHandle, loaded, MAX_PATH);
    // The comparison ignores case, as Windows paths do.
    EXPECT_EQ(_wcsicmp(loaded, (std::wstring(system, length) + L"\\dwmapi.dll").c_str()), 0);
    HMODULE owner = nullptr;
    // FROM_ADDRESS finds the module that contains the function's address; UNCHANGED_REFCOUNT means
    // no FreeLibrary call is owed afterwards.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(DwmApiEx::DwmIsCompositionEnabled)),
                                   &owner));
    EXPECT_EQ(owner, DwmApiEx::DwmLibHandle);
    // GetProcAddress with MAKEINTRESOURCEA looks the entry up by ordinal, not by name, and the
    // stored pointer must match that address.
    EXPECT_EQ(reinterpret_cast<void*>(DwmApiEx::DwmGetColorizationParameters),
              reinterpret_cast<void*>(GetProcAddress(DwmApiEx::DwmLibHandle, MAKEINTRESOURCEA(127))));
}

// Entry points put in place before a second look-up (the tests' fakes) are kept.
TEST(DwmColours, ASecondLookUpChangesNothing)
{
    DwmApiEx::LoadEntryPoints();
    const HMODULE library = DwmApiEx::DwmLibHandle;
    ScopedDwm dwm(true);
    // The second call must keep both the library handle and the replaced pointers.
    DwmApiEx::LoadEntryPoints();
    EXPECT_EQ(DwmApiEx::DwmLibHandle, library);
    EXPECT_EQ(DwmApiEx::DwmIsCompositionEnabled, &FakeDwm::IsCompositionEnabled);
    EXPECT_EQ(DwmApiEx::DwmGetColorizationParameters, &FakeDwm::GetColorizationParameters);
}

struct AccentCase {
    std::optional<DWORD> prevalence;
    std::optional<DWORD> accent;
    TColor expected;
};

TEST(DwmColours, AccentColourFromTheRegistry)
{
    // ColorPrevalence 0, or a missing AccentColor, gives 0x707070. Absent, 1 or 2 with an accent
    // keeps the accent's low three bytes as they are, but 0xFFFFFFFF also gives 0x707070.
    const AccentCase cases[] = {
        {std::nullopt, std::nullopt, 0x707070}, {0, 0xFFD77800, 0x707070},         {1, 0xFFD77800, 0xD77800},
        {std::nullopt, 0xFFD77800, 0xD77800},   {1, 0xFFFFFFFF, 0x707070},         {2, 0x00112233, 0x112233},
        {1, std::nullopt, 0x707070},
    };
    ScopedDwm dwm(false);
    for (const AccentCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.prevalence ? static_cast<long>(*c.prevalence) : -1L) << " / "
                                        << (c.accent ? *c.accent : 0ul));
        // Both values are set or removed per row and restored in reverse order at the end of each
        // pass.
        ScopedUserDword prevalence(kDwm, L"ColorPrevalence", c.prevalence);
        ScopedUserDword accent(kDwm, L"AccentColor", c.accent);
        TThemeManager manager;
        manager.UpdateColors();
        EXPECT_EQ(manager.AccentColor(), c.expected);
    }
}

// Every call, from any thread, reaches the same manager with the same state.
TEST(ThemeManagerSingleton, IsOneObject)
{
    ScopedDwm dwm(false);
    int updates = 0;
    // ThemeManager() returns one process-wide object, so the callback set here must reach the call
    // made on the other thread.
    ThemeManager().SetOnUpdateColors([&](TThemeManager*) { ++updates; });
    TThemeManager* fromOtherThread = nullptr;
    std::thread other([&] {
        fromOtherThread = &ThemeManager();
        ThemeManager().UpdateColors();
    });
    // The join comes before `updates` and the pointer are read, since the callback runs on the
    // other thread.
    other.join();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(fromOtherThread, &ThemeManager());
    // The callback captures the local `updates` by reference, and the singleton outlives this
    // test, so the callback is cleared before `updates` goes out of scope.
    ThemeManager().SetOnUpdateColors(nullptr);
}

}  // namespace
