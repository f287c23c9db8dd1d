#pragma once
// The program's main form: hidden at start, it doubles as the settings window and receives the
// commands of the companion and of a second start.
//
// The members below are the form's components in their stored order; each one registers with
// the form as it is constructed, so this order is what the form localiser walks.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MeterSettings.h"
#include "app/SettingsKeeper.h"
#include "app/SettingsWindow.h"
#include "app/StartUp.h"
#include "localisation/LngIniSupport.h"
#include "ui/Actions.h"
#include "ui/Controls.h"
#include "ui/XRadioButton.h"
#include "ui/uScaledForm.h"

namespace IniFiles {
class TMemIniFile;
}
class TKeepTopmostThread;
class TOSDImagesPro;
class TOSDSkinInfo;
class TSkinCatalogueBuild;
struct TMeterSkinList;

// The form localiser placed on a form, listed among the form's components like any other.
class TLngIniSupportComponent : public TComponent, public TLngIniSupport {
public:
    TLngIniSupportComponent(TForm& owner, std::wstring name, std::wstring className)
        : TComponent(owner, std::move(name), std::move(className)), TLngIniSupport(owner)
    {
    }
};

class TFmMainKs : public TScaledForm {
public:
    // With the early window (MakeMainFormWindowEarly) the form takes it over, and carries out the
    // commands it kept once the form is made. With what the program's start read (StartPeakMeter)
    // the form takes the meter on screen and the settings file's keeper; without, it starts the
    // meter itself.
    explicit TFmMainKs(TEarlyFormWindow* early = nullptr, TPeakMeterStart start = {});
    ~TFmMainKs() override;

    TPngBitBtn SBClose;
    TPngBitBtn SBApply;
    TComponent SimpleXML;
    TActionList ActionList;
    TAction actnApply;
    TAction actnCancel;
    TPopupMenu PMPeakMeter;
    TAction actnStayOnTop;
    TMenuItem MIStayOnTop;
    TAction actnShowSettings;
    TMenuItem MIShowSettings;
    TTimer TimerAudioMeter;
    TPanel Panel1;
    TLabel LShowOnScreenNumber;
    TLabel LPercent1;
    TLabel LPercent2;
    TSpinEdit SEMeterPosY;
    TSpinEdit SEMeterPosX;
    TComboBox CBScreenList;
    TMenuItem N1;
    TAction actnClose;
    TMenuItem N2;
    TLngIniSupportComponent FormLangRes1;
    TTimer TimerStayOnTop;
    TPngImageList PngILMenu16;
    TLabel LOSDTransparent;
    TLabel LPercent3;
    TSpinEdit SEMeterTransparent;
    TPngImageList PngILMenu24;
    TImage IBottom;
    TLabel LBottomVersion;
    TImage ILogo;
    TLabel XiPanel4;
    TImage imgBackground01;
    TPopupMenu PMSkins;
    TAction actnDeleteSkin;
    TMenuItem miDeleteSkin;
    TAction actnMovable;
    TMenuItem miMovable;
    TMenuItem miSnapToEdge;
    TAction actnSnapToEdges;
    TXRadioButton RBOSDCenterPosition;
    TXRadioButton RBOSDCoordinates;
    TLabel LOSDLeft;
    TLabel LOSDTop;
    TShape shpMeterSkins;
    TListBox LBMeterSkins;

    // Handlers of the form description.
    void FormCreate() override;
    void FormDestroy();
    void FormPaint() override;
    void FormClose(TCloseAction& action) override;
    void FormShow() override;
    void TimerAudioMeterTimer();
    void TimerStayOnTopTimer();
    void actnApplyExecute();
    void actnApplyUpdate();
    void actnCancelExecute();
    void actnShowSettingsExecute();
    void actnMovableExecute();
    void actnStayOnTopExecute();
    void actnSnapToEdgesExecute();
    void actnCloseExecute();
    void actnDeleteSkinExecute();
    void RBOSDCenterPositionClick();
    void CBScreenListDrawItem(int index, const RECT& rect, UINT state, HDC dc);
    void LBMeterSkinsDrawItem(int index, const RECT& rect, UINT state, HDC dc);
    void LBMeterSkinsMouseDown(TMouseButton button, UINT keys, int x, int y);
    void LBMeterSkinsDblClick();

    // Loads the chosen skin into the meter and shows it with the stored settings.
    void ShowPeakMeter();
    // Builds the skin list and settles the current skin; with no skin at all the user is told
    // and the program ends once its message loop runs. A build in steps that is under way is
    // dropped for this one.
    void LoadMeterSkinsList();
    // Whether the skin list is still being built in steps after the start.
    bool SkinCataloguePending() const { return FCatalogueBuild != nullptr; }
    // Ends a build in steps that is under way at once (the settings window is about to show it).
    void FinishSkinCatalogue();
    // The language file's numbered messages ("AdvancedStrings"), in file order.
    void LoadAdvancedStrings(const std::wstring& fileName);
    // The theme manager's colours changed.
    void ThemeColorsChanged();
    // The keep-on-top worker's question, asked on its thread.
    void KeepTopmostHandler(bool& allow);
    // Whether the window's controls differ from the stored settings, or a save is owed (Apply's
    // state); and whether the controls differ (the close question).
    bool IsSettingsChanged();
    bool WindowChanged();
    // A control of the window or a stored setting changed: the next idle step sets Apply's state.
    void SettingsChangeNoticed();
    // The descriptor of a skin entry, none for an index outside the list.
    TOSDSkinInfo* SkinEntry(int index);
    // The selected skin becomes the current one, unless there is no selection or the meter
    // cannot show it (the user is told why). Answers whether it was taken.
    bool TakeSelectedSkin();

protected:
    void WMCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // WM_DWMCOLORIZATIONCOLORCHANGED.
    void WMDwmColorizationColorChanged();

private:
    // The form's language: the localiser opens the companion's language file (which gains the
    // texts it lacks) and the messages are read from it; while the settings file that names it
    // is unread, the built-in English texts and messages, and no language file is read or written.
    void TakeLanguage();
    // The numbered messages from a language file's texts as read.
    void LoadAdvancedStringsFrom(const IniFiles::TMemIniFile& texts);

    // Handlers of the meter object's events; they run on the meter thread.
    void AudioMeterMove(int x, int y);
    void AudioMeterMoveEnd();
    void AudioMeterContextMenu(bool& handled);
    void AudioMeterMouseDblClick() {}
    // What the meter thread hands over to this thread.
    void MeterMoved(int x, int y);
    // The settings window, the meter or its menu is in front.
    bool ForegroundIsOurs() const;
    // The settings from the file through its keeper (the window's show, the companion's reload);
    // a file the start could not read is read late when it is free, and what that settles is
    // taken. Answers what the read brought.
    TSettingsRead LoadPeakMeterSettings(const wchar_t* operation);
    // The settings to the file through its keeper (or the skin's name alone); a failure is logged
    // and answered with its text.
    std::optional<std::wstring> SavePeakMeterSettings(const wchar_t* operation,
                                                      TSettingsKeeper::TScope scope = TSettingsKeeper::TScope::Everything);
    // SavePeakMeterSettings for a save the user did not ask for: a failure is owed, made at a
    // look once the file is free, and told only when still owed a while later.
    void SaveSettingsLogged(const wchar_t* operation,
                            TSettingsKeeper::TScope scope = TSettingsKeeper::TScope::Everything);
    // Tells a failed save once the handler under way has returned, unless the program is quitting.
    void TellSaveFailureLater(const std::wstring& failure);
    // Tells a failed save as Apply does; AtOnce for a save the user asked for, which counts as
    // told from then on.
    void TellSaveFailure(const std::wstring& reason);
    void TellSaveFailureAtOnce(const std::wstring& reason);
    // The looks at what could not be read or written, at a level tick every UnreadFilesLookMs
    // while any is owed: the settings file (one open while it is still held), the colour schemes,
    // the named skin's files; and the telling of a save still owed.
    void LookWhenDue();
    void LookAtUnreadFiles();
    bool LooksDue() const;
    // A read of the file merged into the settings: the language of the companion's reload (this
    // one, or one the read ends), and an open settings window refilled.
    void TakeSettingsRead(bool reload);
    // What a late read of the settings file settled, taken as a start with the file free would
    // have taken it: the skin the settings name, the toggles, the language, the meter's place,
    // the settings window's fields, then what such a start would have written.
    void TakeLateSettings();
    void ReadSchemesLate();
    // The named skin's files, held while another skin stands in: taken once free.
    void ReadStoredSkinLate();
    // The meter takes the skin of that name in place of the one shown: its files held, the skin
    // shown stands in for it until they are free; one it cannot show leaves the skin shown.
    enum class TSkinTaken { Taken, Held, Refused };
    TSkinTaken TakeNamedSkin(const std::wstring& name);
    // The meter placed and shown with the settings as they are, and an open settings window
    // refilled.
    void ShowSettledMeter();
    // The stored settings into the window's controls; with KeepEdits a control the user changed
    // since the last fill keeps the user's value.
    void FillSettingsWindow(bool keepEdits);
    // The window's controls in the terms of the change test.
    TSettingsWindowValues WindowValues();
    // The form takes the theme's colours; answers whether they changed.
    bool TakeThemeColors();
    void FillScreenList();
    void RunAction(TAction& action);
    // Carries out a command of the companion, of a second start or of the meter's menu.
    void RunCommand(WPARAM command);
    // Carries out the commands held while the form was being made, in their order.
    void RunHeldCommands();
    void StartSkinCatalogue();
    // A timer tick of the build in steps: a slice of skins, and the list once all are read.
    void SkinCatalogueStep();
    // Puts a built catalogue in the list, and tells the user or the file what it settled.
    void TakeSkinCatalogue(TMeterSkinList& list, const std::wstring& previous);

    std::unique_ptr<TKeepTopmostThread> FKeepTopmost;
    // The meter's latest position on its way from the meter thread.
    TMoveHandOver FMoveHandOver;
    // The skin list's descriptors, one per entry of LBMeterSkins.
    std::vector<std::unique_ptr<TOSDSkinInfo>> FSkins;
    // The skin list's build in steps after the start; none once it is in the list.
    std::unique_ptr<TSkinCatalogueBuild> FCatalogueBuild;
    // What the start read, until the form's creation takes it.
    TPeakMeterStart FStart;
    // The keeper of the settings file, through which every read and write of the settings goes.
    std::unique_ptr<TSettingsKeeper> FSettings;
    // The colour schemes are not read yet: the built-in ones until they are.
    bool FSchemesUnread = false;
    // The companion's reload met the settings file held: its language is taken with the read.
    bool FReloadOwed = false;
    // When the files owed were last looked at, and a look is under way.
    ULONGLONG FLastLook = 0;
    bool FLooking = false;
    // A show during a drag left the meter movable until the drag ends.
    bool FMovableAfterDrag = false;
    // A failed save waiting to be told once the handler that met it has returned.
    std::wstring FUntoldSaveFailure;
    // What the last fill put into the settings window's controls.
    TSettingsWindowValues FWindowFill;
    // The meter window, kept for the keep-on-top question (asked on another thread).
    std::atomic<HWND> FMeterWindow{nullptr};
    // Set when destruction begins: commands that arrive while threads are stopped are ignored.
    bool FDestroying = false;
};

// The main form's window, made as the first thing of the start so that the companion's commands
// and a second start's notice find it and wait in its queue until the form is made.
std::unique_ptr<TEarlyFormWindow> MakeMainFormWindowEarly();

// The meter object: made and shown by StartPeakMeter, freed by the main form.
extern std::unique_ptr<TOSDImagesPro> AudioMeterOSD;

// The language file's numbered messages, taken by position.
extern std::vector<std::wstring> AdvancedStrings;

// The one main form, set when the application creates it.
extern TFmMainKs* FmMainKs;
