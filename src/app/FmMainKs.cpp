#include "app/FmMainKs.h"

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "app/AudioEndpoint.h"
#include "app/MeterCommands.h"
#include "app/MeterDisplay.h"
#include "app/MeterPopup.h"
#include "app/MeterSettings.h"
#include "app/SkinCatalogue.h"
#include "app/StartUp.h"
#include "app/WindowCommands.h"
#include "localisation/BuiltInLanguage.h"
#include "meter/KeepTopmostThread.h"
#include "meter/MeterPlacement.h"
#include "meter/uOSDImagesPro.h"
#include "support/uCustomInfo.h"
#include "support/uIniFiles.h"
#include "support/uLogger.h"
#include "support/uOptions.h"
#include "support/uThemeManager.h"
#include "support/uTools.h"
#include "base/ComApartment.h"
#include "base/Exception.h"
#include "base/Win32Helpers.h"

TFmMainKs* FmMainKs = nullptr;
std::unique_ptr<TOSDImagesPro> AudioMeterOSD;
std::vector<std::wstring> AdvancedStrings;

namespace {
// What the meter thread hands over to the main thread: the meter moved (its latest position
// waits in the hand-over), and a move by the mouse ended.
constexpr UINT WM_METER_MOVED = WM_APP + 1;
constexpr UINT WM_METER_MOVE_ENDED = WM_APP + 2;
// A save failed in a handler that must not wait for the user (a command the meter thread sends).
constexpr UINT WM_TELL_SAVE_FAILURE = WM_APP + 3;
// The form is made: the commands held meanwhile run, behind everything queued before.
constexpr UINT WM_RUN_HELD_COMMANDS = WM_APP + 4;
// The keep-on-top worker ends within one look; a raise of a meter window whose thread is stuck
// does not return, and the quit goes on without it after this.
constexpr DWORD KeepTopmostStopMs = 1000;
// The skin list's build after the start: a slice of skins at each tick of its timer, short
// enough that a command or a level tick waiting meanwhile is not held up noticeably. The id
// lies outside the form's own timers (1, 2, ...).
constexpr UINT_PTR SkinCatalogueTimer = 0xC47A;
constexpr auto SkinCatalogueSlice = std::chrono::milliseconds(15);

// A fresh install has no language file: the English one is written from the program's own
// texts. When that fails, the language is opened all the same.
void WriteMissingLanguageFile(const std::wstring& fileName)
{
    try {
        CreateMissingLanguageFile(fileName);
    } catch (const std::exception& e) {
        Logger().Error(L"Error CreateMissingLanguageFile: " + ExceptionMessage(e));
    }
}

// How often the form looks whether the files it could not read or write are free: at a level
// tick once this has passed since the last look (a timer of its own would wake the thread more).
constexpr ULONGLONG UnreadFilesLookMs = 250;
// A save the user did not ask for (a toggle, the end of a drag) that is still owed this long
// after it failed is told; one that a look makes sooner is not.
constexpr auto UntoldSaveFailureMs = std::chrono::milliseconds(3000);

// A flag that is set while the object lives, however its scope is left.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

TSpinRange PercentRange() { return TSpinRange{0, MaxMeterTransparent, 1, 0}; }
TSpinRange PositionRange() { return TSpinRange{-MaxMeterPosition, MaxMeterPosition, 0.1, 1}; }
constexpr TColorRef SkinFrameColor = 0xDADADA;
constexpr TColorRef VersionColor = 0xAAAAAA;
}  // namespace

namespace {
// The form's window: the class and the caption (before the language file's) that the companion
// and a second start look for, and the client size at 96 DPI.
constexpr wchar_t FormClassName[] = L"TFmMainKs";
constexpr wchar_t FormDesignCaption[] = L"Brimlo Peak Meter - Настройки";
constexpr int FormWidth96 = 498;
constexpr int FormHeight96 = 398;
}  // namespace

std::unique_ptr<TEarlyFormWindow> MakeMainFormWindowEarly()
{
    return std::make_unique<TEarlyFormWindow>(FormClassName, FormDesignCaption, FormWidth96, FormHeight96);
}

TFmMainKs::TFmMainKs(TEarlyFormWindow* early, TPeakMeterStart start)
    : TScaledForm(FormClassName, FormDesignCaption, FormWidth96, FormHeight96, early),
      SBClose(*this, nullptr, L"SBClose", {400, 360, 90, 32}, actnCancel, L"GLYPH_CLOSE"),
      SBApply(*this, nullptr, L"SBApply", {304, 360, 90, 32}, actnApply, L"GLYPH_APPLY", true),
      SimpleXML(*this, L"SimpleXML", L"TJvSimpleXML"),
      ActionList(*this, L"ActionList"),
      actnApply(*this, ActionList, L"actnApply", L"Apply"),
      actnCancel(*this, ActionList, L"actnCancel", L"Close"),
      PMPeakMeter(*this, L"PMPeakMeter", &PngILMenu16),
      actnStayOnTop(*this, ActionList, L"actnStayOnTop", L"Stay on top"),
      MIStayOnTop(*this, PMPeakMeter, L"MIStayOnTop", &actnStayOnTop),
      actnShowSettings(*this, ActionList, L"actnShowSettings", L"Brimlo Peak Meter"),
      MIShowSettings(*this, PMPeakMeter, L"MIShowSettings", &actnShowSettings),
      TimerAudioMeter(*this, L"TimerAudioMeter", 40, false),
      Panel1(*this, nullptr, L"Panel1", {0, 0, 498, 358}),
      LShowOnScreenNumber(*this, &Panel1, L"LShowOnScreenNumber", {6, 259, 0, 0}, L"Выводить на монитор"),
      LPercent1(*this, &Panel1, L"LPercent1", {288, 332, 0, 0}, L"%"),
      LPercent2(*this, &Panel1, L"LPercent2", {390, 332, 0, 0}, L"%"),
      SEMeterPosY(*this, &Panel1, L"SEMeterPosY", {332, 328, 54, 21}, PositionRange()),
      SEMeterPosX(*this, &Panel1, L"SEMeterPosX", {230, 328, 54, 21}, PositionRange()),
      CBScreenList(*this, &Panel1, L"CBScreenList", {230, 255, 260, 21}, 15),
      N1(*this, PMPeakMeter, L"N1", &actnClose),
      actnClose(*this, ActionList, L"actnClose", L"Close"),
      N2(*this, PMPeakMeter, L"N2", nullptr, L"-"),
      FormLangRes1(*this, L"FormLangRes1", L"TLngIniSupport"),
      TimerStayOnTop(*this, L"TimerStayOnTop", 10000, false),
      PngILMenu16(*this, L"PngILMenu16", 16, 16),
      LOSDTransparent(*this, &Panel1, L"LOSDTransparent", {6, 285, 0, 0}, L"Прозрачность:"),
      LPercent3(*this, &Panel1, L"LPercent3", {288, 285, 0, 0}, L"%"),
      SEMeterTransparent(*this, &Panel1, L"SEMeterTransparent", {230, 281, 54, 21}, PercentRange()),
      PngILMenu24(*this, L"PngILMenu24", 24, 24),
      IBottom(*this, nullptr, L"IBottom", {0, 358, 498, 40}, L"IMG_BOTTOM"),
      LBottomVersion(*this, nullptr, L"LBottomVersion", {37, 381, 72, 11}, L"version 1.1.2.100"),
      ILogo(*this, nullptr, L"ILogo", {8, 372, 24, 19}, L"IMG_LOGO"),
      XiPanel4(*this, &Panel1, L"XiPanel4", {12, 229, 483, 25}, L"Позиция на экране"),
      imgBackground01(*this, &Panel1, L"imgBackground01", {-1, 232, 500, 34}, L"IMG_HEADING"),
      PMSkins(*this, L"PMSkins"),
      actnDeleteSkin(*this, ActionList, L"actnDeleteSkin", L"Delete skin"),
      miDeleteSkin(*this, PMSkins, L"miDeleteSkin", &actnDeleteSkin),
      actnMovable(*this, ActionList, L"actnMovable", L"Movable"),
      miMovable(*this, PMPeakMeter, L"miMovable", &actnMovable),
      miSnapToEdge(*this, PMPeakMeter, L"miSnapToEdge", &actnSnapToEdges),
      actnSnapToEdges(*this, ActionList, L"actnSnapToEdges", L"Snap to edges"),
      RBOSDCenterPosition(*this, &Panel1, L"RBOSDCenterPosition", {6, 307, 483, 17}, L"В центре экрана"),
      RBOSDCoordinates(*this, &Panel1, L"RBOSDCoordinates", {6, 330, 202, 17}, L"Координаты"),
      LOSDLeft(*this, &Panel1, L"LOSDLeft", {214, 332, 0, 0}, L"X:"),
      LOSDTop(*this, &Panel1, L"LOSDTop", {316, 332, 0, 0}, L"Y:"),
      shpMeterSkins(*this, &Panel1, L"shpMeterSkins", {6, 7, 484, 220}, SkinFrameColor),
      LBMeterSkins(*this, &Panel1, L"LBMeterSkins", {7, 8, 482, 216}, 56, false),
      FMoveHandOver(Handle(), WM_METER_MOVED),
      FStart(std::move(start))
{
    // Actions.
    actnApply.ShortCut = VK_RETURN;
    actnApply.OnExecute = [this] {
        actnApplyExecute();
        SettingsChangeNoticed();
    };
    actnApply.OnUpdate = [this] { actnApplyUpdate(); };
    // Apply's state follows the controls' change notifications and the changes of the stored
    // settings, not a look at every control at every idle step.
    actnApply.UpdateOnIdle = false;
    actnCancel.ShortCut = VK_ESCAPE;
    actnCancel.OnExecute = [this] { actnCancelExecute(); };
    actnStayOnTop.GroupIndex = 1;
    actnStayOnTop.OnExecute = [this] {
        actnStayOnTopExecute();
        SettingsChangeNoticed();
    };
    actnShowSettings.OnExecute = [this] { actnShowSettingsExecute(); };
    actnClose.OnExecute = [this] { actnCloseExecute(); };
    actnDeleteSkin.OnExecute = [this] {
        actnDeleteSkinExecute();
        SettingsChangeNoticed();
    };
    actnMovable.SetChecked(true);
    actnMovable.GroupIndex = 2;
    actnMovable.OnExecute = [this] { actnMovableExecute(); };
    actnSnapToEdges.GroupIndex = 3;
    actnSnapToEdges.OnExecute = [this] {
        actnSnapToEdgesExecute();
        SettingsChangeNoticed();
    };

    // The meter's menu: its items in their order on screen, every one in group 1.
    PngILMenu16.Add(L"BrimloKs_LOGO16");
    PngILMenu24.Add(L"BrimloKs_LOGO24");
    MIShowSettings.Default = true;
    MIShowSettings.ImageIndexOwn = 0;
    miMovable.AutoCheck = true;
    PMPeakMeter.SetItemOrder({&MIShowSettings, &miMovable, &MIStayOnTop, &miSnapToEdge, &N2, &N1});
    for (TMenuItem* item : PMPeakMeter.Items()) item->GroupIndex = 1;
    TimerAudioMeter.OnTimer = [this] { TimerAudioMeterTimer(); };
    TimerStayOnTop.OnTimer = [this] { TimerStayOnTopTimer(); };

    // Controls.
    Panel1.TabOrder = 0;
    SBApply.TabOrder = 1;
    SBClose.TabOrder = 2;
    CBScreenList.TabOrder = 0;
    SEMeterTransparent.TabOrder = 1;
    SEMeterPosX.TabOrder = 2;
    SEMeterPosY.TabOrder = 3;
    RBOSDCenterPosition.TabOrder = 4;
    RBOSDCoordinates.TabOrder = 5;
    LBMeterSkins.TabOrder = 6;
    ActiveControl = &SEMeterPosY;

    LBottomVersion.FontHeight96 = 9;
    LBottomVersion.FontColor = VersionColor;
    XiPanel4.FontHeight96 = 16;
    XiPanel4.CentredBothWays = true;
    IBottom.Stretch = true;
    ILogo.Transparent = true;
    imgBackground01.Stretch = true;
    SEMeterPosX.SetEnabled(false);
    LPercent1.SetEnabled(false);
    LPercent2.SetEnabled(false);

    RBOSDCenterPosition.OnClick = [this] {
        RBOSDCenterPositionClick();
        SettingsChangeNoticed();
    };
    RBOSDCoordinates.OnClick = [this] {
        RBOSDCenterPositionClick();
        SettingsChangeNoticed();
    };
    for (TSpinEdit* field : {&SEMeterPosX, &SEMeterPosY, &SEMeterTransparent})
        field->OnChange = [this] { SettingsChangeNoticed(); };
    CBScreenList.OnChange = [this] { SettingsChangeNoticed(); };
    LBMeterSkins.OnClick = [this] { SettingsChangeNoticed(); };
    CBScreenList.OnDrawItem = [this](int i, const RECT& r, UINT s, HDC dc) { CBScreenListDrawItem(i, r, s, dc); };
    LBMeterSkins.OnDrawItem = [this](int i, const RECT& r, UINT s, HDC dc) { LBMeterSkinsDrawItem(i, r, s, dc); };
    LBMeterSkins.OnMouseDown = [this](TMouseButton b, UINT k, int x, int y) {
        LBMeterSkinsMouseDown(b, k, x, y);
        SettingsChangeNoticed();
    };
    LBMeterSkins.OnDblClick = [this] {
        LBMeterSkinsDblClick();
        SettingsChangeNoticed();
    };
    LBMeterSkins.PopupMenu = &PMSkins;

    // The localiser: the skin list, the version, the monitor list, the buttons (their texts are
    // their actions') and the settings command (the product's name) keep their own texts.
    FormLangRes1.SetAutoCreate(true);
    FormLangRes1.IgnoreControls() = {L"LBMeterSkins", L"LBottomVersion", L"CBScreenList",
                                     L"SBClose",      L"SBApply",        L"actnShowSettings"};
    FormLangRes1.SetIgnoreEmptyString(true);
    FormLangRes1.StringProperties() = {L"Caption", L"Hint"};
    FormLangRes1.StringsProperties() = {L"Tabs", L"Items", L"TitleCaptions", L"Columns"};
    // A language file that cannot be read (another program holds it) gives the English texts.
    FormLangRes1.SetFallbackFile(BuiltInLanguageFile());

    // The form description's order: the controls under their parents, then the non-visual
    // components with the actions inside their list and the items inside their menus.
    ArrangeComponents({L"SBClose", L"SBApply", L"Panel1", L"LShowOnScreenNumber", L"LPercent1", L"LPercent2",
                       L"SEMeterPosY", L"SEMeterPosX", L"CBScreenList", L"LOSDTransparent", L"LPercent3",
                       L"SEMeterTransparent", L"IBottom", L"LBottomVersion", L"ILogo", L"XiPanel4",
                       L"imgBackground01", L"LOSDLeft", L"LOSDTop", L"RBOSDCenterPosition", L"RBOSDCoordinates",
                       L"shpMeterSkins", L"LBMeterSkins",
                       L"SimpleXML", L"ActionList", L"actnApply", L"actnCancel", L"PMPeakMeter", L"actnStayOnTop",
                       L"MIStayOnTop", L"actnShowSettings", L"MIShowSettings", L"TimerAudioMeter", L"N1",
                       L"actnClose", L"N2", L"FormLangRes1", L"TimerStayOnTop", L"PngILMenu16", L"PngILMenu24",
                       L"PMSkins", L"actnDeleteSkin", L"miDeleteSkin", L"actnMovable", L"miMovable",
                       L"miSnapToEdge", L"actnSnapToEdges"});
    HeldCommands().Hold();  // until the form is made
    Loaded();
}

TFmMainKs::~TFmMainKs() { FormDestroy(); }

// ---------------------------------------------------------------- creation and destruction

void TFmMainKs::FormCreate()
{
    try {
        // The form keeps the application's icon: the program has no icon of the form's own.
        FKeepTopmost = std::make_unique<TKeepTopmostThread>(nullptr);
        AdvancedStrings.clear();

        // The meter is on screen already; the form takes its events, and what only the levels,
        // the settings window and the messages need follows. The skin list is built in steps
        // after the start.
        if (!FStart.Settings) FStart = StartPeakMeter();
        TPeakMeterStart start = std::move(FStart);
        FSettings = std::move(start.Settings);
        FSchemesUnread = start.SchemesUnread;
        PMPeakMeter.Handle();  // built here, on the thread that keeps it in step with the actions
        AudioMeterOSD->AttachEvents([this](TOSDImagesPro& meter) {
            // Only a drag moves the place the settings hold; the program's own moves (a skin's
            // new size, placement, snapping after it) leave it.
            meter.OnMove = [this, &meter](int x, int y) {
                if (meter.InMoveLoop()) AudioMeterMove(x, y);
            };
            meter.OnMoveEnd = [this](TOSDImagesPro&) { AudioMeterMoveEnd(); };
            meter.OnMouseDblClick = [this](TOSDImagesPro&, TMouseButton, TShiftState, int, int) {
                AudioMeterMouseDblClick();
            };
            meter.SetPopupMenu(&PMPeakMeter);
            meter.OnContextPopup = [this](TOSDImagesPro&, POINT, bool& handled) { AudioMeterContextMenu(handled); };
            // Closing the meter (Alt+F4 on it) quits as the menu's Exit does, on this form's thread.
            meter.OnCloseRequest = [this](TOSDImagesPro&) { PostMessageW(Handle(), WM_COMMAND, cmdCloseFromMenu, 0); };
        });

        ThemeManager().SetOnUpdateColors([this](TThemeManager*) { ThemeColorsChanged(); });
        TakeThemeColors();  // the scheme was chosen with the settings, before the form existed
        // Without a skin to show the list is built at once, to tell the user; not while the
        // stored skin's files are held, which the meter shows once they are free.
        const bool listNow = !start.SkinFound && !FSettings->StandIn();
        if (listNow) LoadMeterSkinsList();
        actnStayOnTop.SetChecked(StayOnTop);
        actnSnapToEdges.SetChecked(SnapToEdge);
        actnMovable.SetChecked(Movable);
        FMeterWindow = AudioMeterOSD->WinHandle();
        FKeepTopmost->SetHandle(FMeterWindow);
        FKeepTopmost->SetOnTopmost([this](TKeepTopmostThread&, bool& allow) { KeepTopmostHandler(allow); });

        StartAudioEndpointMeter();
        TakeLanguage();
        LBottomVersion.SetCaption(L"version " + GetAppVersion());
        FillScreenList();
        FLastLook = GetTickCount64();
        TimerAudioMeter.SetEnabled(true);
        if (!listNow) StartSkinCatalogue();
        // The commands kept meanwhile run behind those queued now, which join them.
        PostMessageW(Handle(), WM_RUN_HELD_COMMANDS, 0, 0);
    } catch (const std::exception& e) {
        // A form that failed half-way must not leave threads and registrations behind: the
        // process is about to end with a message to the user.
        Logger().Error(L"Error FormCreate: " + ExceptionMessage(e));
        FormDestroy();
        throw;
    }
}

void TFmMainKs::FormDestroy()
{
    if (FDestroying) return;
    FDestroying = true;
    TimerAudioMeter.SetEnabled(false);
    TimerStayOnTop.SetEnabled(false);
    LBMeterSkins.Items().Clear();
    FSkins.clear();
    StopPeakMeter();
    if (FKeepTopmost) {
        FKeepTopmost->SetOnTopmost(nullptr);
        FKeepTopmost->Terminate();
        if (FKeepTopmost->WaitFor(KeepTopmostStopMs)) {
            FKeepTopmost.reset();
        } else {
            Logger().Error(L"Error FormDestroy: the keep-on-top worker did not end within " +
                           std::to_wstring(KeepTopmostStopMs / 1000) + L" s; the program ends without it");
            static_cast<void>(FKeepTopmost.release());
        }
    }
    if (NotificationClient) {
        try {
            StopEndpointNotifications();
        } catch (const std::exception& e) {
            Logger().Error(L"Error FormDestroy: " + ExceptionMessage(e));
        }
    }
    ThemeManager().SetOnUpdateColors(nullptr);
    CurrentSkinInfo.reset();
    AdvancedStrings.clear();
}

// ---------------------------------------------------------------- files the start could not read

bool TFmMainKs::LooksDue() const
{
    return FSettings &&
           (FSettings->SettingsFileAwaited() || FReloadOwed || FSettings->StandIn() || FSchemesUnread);
}

void TFmMainKs::LookWhenDue()
{
    // What a look does may let waiting messages run (the language applied), a level tick among
    // them: that tick does not look again.
    if (FDestroying || FLooking || !LooksDue()) return;
    const ULONGLONG now = GetTickCount64();
    if (now - FLastLook < UnreadFilesLookMs) return;
    FLastLook = now;
    const TFlagScope looking(FLooking);
    LookAtUnreadFiles();
}

void TFmMainKs::LookAtUnreadFiles()
{
    if (FSettings->SettingsFileAwaited() || FReloadOwed) {
        switch (FSettings->Load(L"ReadSettingsFileLate")) {
        case TSettingsRead::Late: TakeLateSettings(); break;
        case TSettingsRead::Read: TakeSettingsRead(false); break;
        case TSettingsRead::Unread: break;
        }
        if (const std::optional<std::wstring> failure = FSettings->SaveFailureToTell(UntoldSaveFailureMs))
            TellSaveFailureLater(*failure);
    }
    if (FSchemesUnread) ReadSchemesLate();
    // The skin comes after the settings, which name it.
    if (!FSettings->SettingsFileUnread() && FSettings->StandIn()) ReadStoredSkinLate();
}

void TFmMainKs::TakeSettingsRead(bool reload)
{
    // The companion's reload, now or one that met the file held: its language part comes with the read.
    if (std::exchange(FReloadOwed, false) || reload) {
        Options().SetLangFileName(L"");
        TakeLanguage();
    }
    if (Visible()) FillSettingsWindow(true);
    SettingsChangeNoticed();
}

void TFmMainKs::TakeLateSettings()
{
    // As a start with the file free: the meter takes the skin the settings name, the toggles and
    // the language follow, and the meter stands where the settings say.
    if (FSettings->StandIn()) TakeNamedSkin(FSettings->NamedSkin());
    actnStayOnTop.SetChecked(StayOnTop);
    actnSnapToEdges.SetChecked(SnapToEdge);
    actnMovable.SetChecked(Movable);
    FormLangRes1.RestoreDesignTexts();
    TakeLanguage();
    FReloadOwed = false;  // the language is the file's now
    ShowSettledMeter();
    // A failure is owed and told as a save the user did not ask for.
    FSettings->SaveLateRead(L"ReadSettingsFileLate");
    SettingsChangeNoticed();
}

void TFmMainKs::ShowSettledMeter()
{
    if (AudioMeterOSD) AudioMeterOSD->SetUpdateWindowPosition(true);
    ShowPeakMeter();
    if (Visible()) FillSettingsWindow(true);
}

void TFmMainKs::ReadSchemesLate()
{
    try {
        const auto schemes = ReadHeldIniFile(OptionsFolder + ColorSchemesFileName, std::chrono::milliseconds(0));
        if (!schemes) return;
        ThemeManager().LoadSchemesFrom(*schemes);
    } catch (const std::exception& e) {
        Logger().Error(L"Error ReadSchemesLate: " + ExceptionMessage(e));  // the built-in schemes stay
    }
    FSchemesUnread = false;
    ThemeManager().UpdateColors();  // the form and its lists paint in the scheme's colours
}

void TFmMainKs::ReadStoredSkinLate()
{
    switch (TakeNamedSkin(FSettings->NamedSkin())) {
    case TSkinTaken::Held: return;
    case TSkinTaken::Taken: ShowSettledMeter(); break;
    case TSkinTaken::Refused:
        // As at a start that found the named skin broken: the file names the skin shown.
        SaveSettingsLogged(L"ReadStoredSkinLate", TSettingsKeeper::TScope::SkinName);
        break;
    }
}

TFmMainKs::TSkinTaken TFmMainKs::TakeNamedSkin(const std::wstring& name)
{
    const std::wstring folder = MeterSkinsFolder() + name + L"\\";
    try {
        // A look on this thread never waits for a held file.
        if (SkinFilesHeld(folder)) throw EFileHeld(L"held by another program");
        TOSDSkinInfo found;
        TMeterSkin skin = ReadShowableSkin(MeterSkinsFolder(), name, found, 0);
        CurrentSkinInfo->Assign(&found);
        if (AudioMeterOSD) TakePeakMeterSkin(*AudioMeterOSD, std::move(skin));
        FSettings->StandInEnded();
        InvalidateRect(LBMeterSkins.Handle(), nullptr, FALSE);  // the current skin's mark moves
        // A skin whose files were held when the list was built is not in it.
        if (!FCatalogueBuild &&
            std::none_of(FSkins.begin(), FSkins.end(), [&](const auto& skin) { return skin->Name() == name; }))
            StartSkinCatalogue();
        return TSkinTaken::Taken;
    } catch (const EFileHeld&) {
        FSettings->StandInPut(name);  // the skin shown stands in until its files are free
        return TSkinTaken::Held;
    } catch (const std::exception& e) {
        // As at a start: a named skin that is not there is passed over without a word.
        if (DirectoryExists(folder))
            Logger().Error(L"Error TakeNamedSkin: Meter Skin Name = " + name + L", " + ExceptionMessage(e));
        FSettings->StandInEnded();
        return TSkinTaken::Refused;
    }
}

bool TFmMainKs::TakeThemeColors()
{
    const TColorRef back = ThemeManager().BackgroundColor(), text = ThemeManager().FontColor();
    const bool changed = back != Color || text != FontColor;
    Color = back;
    FontColor = text;
    return changed;
}

void TFmMainKs::FormPaint()
{
    // The controls take the form's colours when they paint: those that painted before this
    // change paint again, their frames (edges and borders outside the client area) too.
    if (TakeThemeColors())
        EnumChildWindows(Handle(), [](HWND child, LPARAM) {
            return RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
        }, 0);
}

void TFmMainKs::FormClose(TCloseAction& action)
{
    if (ExitRequested) {
        TimerAudioMeter.SetEnabled(false);
        TimerStayOnTop.SetEnabled(false);
        // A settings file not read yet is looked at once more: read, merged and saved when free,
        // still held, what could not be saved is logged.
        FSettings->SaveAtQuit(L"FormClose");
        PostCommandToCompanion(cmdQuit);
        return;  // the main form's close ends the program
    }
    // Closing the settings window only hides it.
    action = TCloseAction::caNone;
    Hide();
    TrimWorkingSet();
}

// ---------------------------------------------------------------- language, skins, monitors

void TFmMainKs::LoadAdvancedStrings(const std::wstring& fileName)
{
    // The file is read once: a language file may hold thousands of messages. A file that cannot
    // be read gives the built-in English messages, as it gives the form's texts.
    std::unique_ptr<IniFiles::TMemIniFile> texts;
    try {
        texts = ReadLanguageFile(fileName);
    } catch (const std::exception& e) {
        Logger().Error(L"Error LoadAdvancedStrings: " + ExceptionMessage(e));
        texts = std::make_unique<IniFiles::TMemIniFile>(fileName, BuiltInLanguageFile());
    }
    LoadAdvancedStringsFrom(*texts);
}

void TFmMainKs::LoadAdvancedStringsFrom(const IniFiles::TMemIniFile& texts)
{
    // A name that stands twice gives its first value at both places, as a lookup by name does.
    try {
        const std::vector<std::wstring> keys = texts.ReadSection(L"AdvancedStrings");
        const std::vector<std::wstring> lines = texts.ReadSectionValues(L"AdvancedStrings");
        std::unordered_map<std::wstring, size_t> firstOfName;
        std::vector<std::wstring> values;
        values.reserve(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            const auto [first, isNew] = firstOfName.try_emplace(CaseFolded(keys[i]), i);
            values.push_back(isNew ? lines[i].substr(keys[i].size() + 1) : values[first->second]);
        }
        AdvancedStrings = std::move(values);
    } catch (const std::exception& e) {
        Logger().Error(L"Error LoadAdvancedStrings: " + ExceptionMessage(e));
    }
}

void TFmMainKs::StartSkinCatalogue()
{
    FCatalogueBuild = std::make_unique<TSkinCatalogueBuild>(MeterSkinsFolder());
    SetTimer(Handle(), SkinCatalogueTimer, USER_TIMER_MINIMUM, nullptr);
}

void TFmMainKs::SkinCatalogueStep()
{
    if (!FCatalogueBuild || FDestroying) return;
    const auto end = std::chrono::steady_clock::now() + SkinCatalogueSlice;
    try {
        while (FCatalogueBuild->Step())
            if (std::chrono::steady_clock::now() >= end) return;
    } catch (...) {
        FinishSkinCatalogue();
        throw;
    }
    FinishSkinCatalogue();
}

void TFmMainKs::FinishSkinCatalogue()
{
    if (!FCatalogueBuild) return;
    KillTimer(Handle(), SkinCatalogueTimer);
    const std::unique_ptr<TSkinCatalogueBuild> build = std::move(FCatalogueBuild);
    // A failure (passed on only in debug mode) ends the build with the skins read before it.
    std::exception_ptr failure;
    try {
        while (build->Step()) {
        }
    } catch (...) {
        failure = std::current_exception();
    }
    const std::wstring previous = CurrentSkinInfo->Name();
    TMeterSkinList list = build->Finish(*CurrentSkinInfo);
    TakeSkinCatalogue(list, previous);
    if (failure) std::rethrow_exception(failure);
}

void TFmMainKs::LoadMeterSkinsList()
{
    if (FCatalogueBuild) {
        KillTimer(Handle(), SkinCatalogueTimer);
        FCatalogueBuild.reset();
    }
    const std::wstring previous = CurrentSkinInfo->Name();
    TMeterSkinList list;
    LBMeterSkins.Items().Clear();
    FSkins.clear();
    try {
        ::LoadMeterSkinsList(MeterSkinsFolder(), *CurrentSkinInfo, list);
    } catch (...) {
        // The entries read before a failure (passed on only in debug mode) are listed all the same.
        FSkins = std::move(list.Skins);
        for (const auto& skin : FSkins) LBMeterSkins.Items().Add(skin->Name());
        throw;
    }
    TakeSkinCatalogue(list, previous);
}

void TFmMainKs::TakeSkinCatalogue(TMeterSkinList& list, const std::wstring& previous)
{
    LBMeterSkins.Items().Clear();
    FSkins = std::move(list.Skins);
    for (const auto& skin : FSkins) LBMeterSkins.Items().Add(skin->Name());
    LBMeterSkins.SetItemIndex(list.Selected);
    SettingsChangeNoticed();
    if (list.NoSkins && FSettings->StandIn()) {
        // The one skin there is has its files held: the meter shows it once they are free.
    } else if (list.NoSkins) {
        Logger().Error(std::wstring(L"Error LoadMeterSkinsList: ") + NoMeterSkinsMessage);
        Application().MessageBox(NoMeterSkinsMessage, MB_OK | MB_TASKMODAL);
        Application().Terminate();
    } else if (CurrentSkinInfo->Name() != previous) {
        // The meter moves to another skin (the stored one is gone, or cannot be shown): the file
        // follows, so that it never names a skin the list lacks; when it cannot, the user is told
        // and the name waits for the next save.
        SaveSettingsLogged(L"LoadMeterSkinsList", TSettingsKeeper::TScope::SkinName);
    }
}

void TFmMainKs::FillScreenList()
{
    CBScreenList.Items().Clear();
    const TScreenLayout screen = ReadScreenLayout();
    for (size_t i = 0; i < screen.Monitors.size(); ++i)
        CBScreenList.Items().Add(L"\\\\.\\DISPLAY" + std::to_wstring(i + 1));
}

// ---------------------------------------------------------------- the meter

void TFmMainKs::ShowPeakMeter()
{
    // A drag under way (a read of the file may come during one) ends as a drag: where the meter
    // is dropped is the place, whatever Movable the settings now hold.
    const bool dragging = (FSettings && FSettings->DragUnderWay()) || AudioMeterOSD->InMoveLoop();
    if (dragging) FMovableAfterDrag = true;
    ShowPeakMeterOn(*AudioMeterOSD, [this](bool pause) { TimerAudioMeter.SetEnabled(!pause); }, dragging);
}

void TFmMainKs::TimerAudioMeterTimer()
{
    if (AudioMeterOSD) ShowAudioMeterInfo(*AudioMeterOSD);
    if (FKeepTopmost) FKeepTopmost->CheckOrder();  // another window may have come in front without an event
    LookWhenDue();
}

bool TFmMainKs::ForegroundIsOurs() const
{
    const HWND foreground = GetForegroundWindow();
    const HWND meter = FMeterWindow.load();
    return (meter && (foreground == meter || GetParent(foreground) == meter)) || foreground == Handle();
}

void TFmMainKs::KeepTopmostHandler(bool& allow)
{
    if (!ForegroundIsOurs()) allow = StayOnTop;
}

void TFmMainKs::TimerStayOnTopTimer()
{
    if (!ForegroundIsOurs() && AudioMeterOSD) AudioMeterOSD->SetStayOnTop(StayOnTop);
}

void TFmMainKs::AudioMeterMove(int x, int y) { FMoveHandOver.Post(x, y); }

void TFmMainKs::AudioMeterMoveEnd() { PostMessageW(Handle(), WM_METER_MOVE_ENDED, 0, 0); }

void TFmMainKs::MeterMoved(int x, int y)
{
    if (!AudioMeterOSD) return;
    const TDraggedPosition position =
        DraggedMeterPosition(POINT{x, y}, SIZE{AudioMeterOSD->Width(), AudioMeterOSD->Height()}, ReadScreenLayout().Monitors);
    if (position.Monitor < 0) return;
    SEMeterPosX.SetValue(position.X);
    SEMeterPosY.SetValue(position.Y);
    CBScreenList.SetItemIndex(position.Monitor);
    PositionX = SEMeterPosX.Value();
    PositionY = SEMeterPosY.Value();
    MonitorIndex = CBScreenList.ItemIndex();
    FSettings->DragMoved();
    SettingsChangeNoticed();
}

void TFmMainKs::AudioMeterContextMenu(bool& handled)
{
    TrackMeterPopupMenu(FMeterWindow.load(), PMPeakMeter.Handle(), Handle(), handled);
}

// The form takes the new colours first, so that every control, frames included, paints again in them.
void TFmMainKs::ThemeColorsChanged()
{
    TakeThemeColors();
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void TFmMainKs::WMDwmColorizationColorChanged() { ThemeManager().UpdateColors(); }

void TFmMainKs::SaveSettingsLogged(const wchar_t* operation, TSettingsKeeper::TScope scope)
{
    static_cast<void>(SavePeakMeterSettings(operation, scope));
}

void TFmMainKs::TellSaveFailureLater(const std::wstring& failure)
{
    if (ExitRequested) return;
    FUntoldSaveFailure = failure;
    PostMessageW(Handle(), WM_TELL_SAVE_FAILURE, 0, 0);
}

// ---------------------------------------------------------------- commands and actions

void TFmMainKs::TakeLanguage()
{
    if (FSettings->SettingsFileUnread()) {
        FormLangRes1.OpenFallback();
        LoadAdvancedStringsFrom(IniFiles::TMemIniFile(L"", BuiltInLanguageFile()));
        return;
    }
    std::wstring fileName;
    try {
        fileName = Options().LangFileName();
    } catch (const std::exception& e) {
        // The settings file is held at this moment (a reload): the language stays as it is.
        Logger().Error(L"Error OpenLanguage: " + ExceptionMessage(e));
        return;
    }
    try {
        FormLangRes1.SetFileName(fileName);
        WriteMissingLanguageFile(fileName);
        FormLangRes1.Open();
    } catch (const std::exception& e) {
        Logger().Error(L"Error OpenLanguage: " + ExceptionMessage(e));
    }
    LoadAdvancedStrings(fileName);
}

LRESULT TFmMainKs::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DWMCOLORIZATIONCOLORCHANGED: WMDwmColorizationColorChanged(); break;
    case WM_METER_MOVED:
        if (const std::optional<POINT> topLeft = FMoveHandOver.Take()) MeterMoved(topLeft->x, topLeft->y);
        return 0;
    case WM_METER_MOVE_ENDED:
        // The dragged position is kept in the file at once, so a later re-read finds it; a save
        // that fails keeps it pending as any other. What a read settled meanwhile shows now.
        if (FDestroying) return 0;
        FSettings->DragEnded();
        // A show during the drag left the meter movable for it; the settings' Movable applies now.
        if (std::exchange(FMovableAfterDrag, false) && AudioMeterOSD) AudioMeterOSD->SetMovable(PeakMeterMovable());
        SaveSettingsLogged(L"AudioMeterMove");
        return 0;
    case WM_TELL_SAVE_FAILURE:
        if (!FDestroying && !FUntoldSaveFailure.empty()) TellSaveFailure(std::exchange(FUntoldSaveFailure, {}));
        return 0;
    case WM_RUN_HELD_COMMANDS: RunHeldCommands(); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
        // The session ends and the process with it once this returns: the quit's save (or the
        // line that says what could not be saved) comes now.
        if (wParam && !FDestroying && !ExitRequested) RunAction(actnClose);
        return 0;
    case WM_TIMER:
        if (wParam != SkinCatalogueTimer) break;
        SkinCatalogueStep();
        return 0;
    default: break;
    }
    return TScaledForm::WndProc(message, wParam, lParam);
}

void TFmMainKs::RunAction(TAction& action) { action.Execute(); }

void TFmMainKs::WMCommand(WPARAM wParam, LPARAM) { RunCommand(wParam); }

void TFmMainKs::RunHeldCommands()
{
    // A quit ends the list as it ends the message loop.
    HeldCommands().Release(
        [this](WPARAM command) {
            try {
                RunCommand(command);
            } catch (...) {
                LogHandlerFailure(L"TFmMainKs.RunHeldCommands");  // the next command runs all the same
            }
        },
        [] { return Application().Terminated(); });
}

void TFmMainKs::RunCommand(WPARAM command)
{
    // A command sent while the form is being destroyed (the meter thread's menu) finds the
    // objects it would act on stopping: it is dropped.
    if (FDestroying) return;
    switch (MeterActionForCommand(command)) {
    case TMeterAction::Close: RunAction(actnClose); break;
    case TMeterAction::ShowSettings: RunAction(actnShowSettings); break;
    case TMeterAction::ToggleMovable: RunAction(actnMovable); break;
    case TMeterAction::ToggleStayOnTop: RunAction(actnStayOnTop); break;
    case TMeterAction::ToggleSnapToEdges: RunAction(actnSnapToEdges); break;
    case TMeterAction::Reload:
        // A late read of a file not read yet takes the language itself; a file held now is read,
        // the language with it, at a look once it is free.
        switch (LoadPeakMeterSettings(L"WMCommand")) {
        case TSettingsRead::Read: TakeSettingsRead(true); break;
        case TSettingsRead::Unread: FReloadOwed = FSettings->SettingsFileAwaited(); break;
        case TSettingsRead::Late: break;
        }
        SettingsChangeNoticed();
        break;
    case TMeterAction::None: break;
    }
}

void TFmMainKs::actnCloseExecute()
{
    ExitRequested = true;
    Close();
}

void TFmMainKs::actnShowSettingsExecute()
{
    if (!Application().MainForm()) return;
    // Restored after the show: restoring a hidden window would show it without its show event.
    Show();
    if (IsIconic(Handle())) ShowWindow(Handle(), SW_RESTORE);
    SetForegroundWindow(Handle());
}

// The toggles act at once and are kept in the file at once, so a later re-read finds them.
void TFmMainKs::actnMovableExecute()
{
    actnMovable.SetChecked(!actnMovable.Checked());
    AudioMeterOSD->SetMovable(actnMovable.Checked());
    Movable = actnMovable.Checked();
    SaveSettingsLogged(L"actnMovableExecute");
}

void TFmMainKs::actnStayOnTopExecute()
{
    actnStayOnTop.SetChecked(!actnStayOnTop.Checked());
    AudioMeterOSD->SetStayOnTop(actnStayOnTop.Checked());
    StayOnTop = actnStayOnTop.Checked();
    SaveSettingsLogged(L"actnStayOnTopExecute");
}

void TFmMainKs::actnSnapToEdgesExecute()
{
    actnSnapToEdges.SetChecked(!actnSnapToEdges.Checked());
    AudioMeterOSD->SetScreenSnap(actnSnapToEdges.Checked());
    SnapToEdge = actnSnapToEdges.Checked();
    SaveSettingsLogged(L"actnSnapToEdgesExecute");
}
