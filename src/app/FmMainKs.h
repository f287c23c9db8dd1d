#pragma once
// The program's main form: hidden at start, it doubles as the settings window and receives the
// commands of the companion and of a second start.
//
// The members below are the form's components in their stored order; each one registers with
// the form as it is constructed, so this order is what the form localiser walks.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MeterSettings.h"
#include "app/SettingsWindow.h"
#include "localisation/LngIniSupport.h"
#include "ui/Actions.h"
#include "ui/Controls.h"
#include "ui/XRadioButton.h"
#include "ui/uScaledForm.h"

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
    // commands it kept once the form is made.
    explicit TFmMainKs(TEarlyFormWindow* early = nullptr);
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
    // Whether the window's controls differ from the stored settings.
    bool IsSettingsChanged();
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
    // Points the localiser at the companion's language file and opens it: the file gains the
    // texts it lacks and the form takes its language.
    void OpenLanguage();

    // Handlers of the meter object's events; they run on the meter thread.
    void AudioMeterMove(int x, int y);
    void AudioMeterMoveEnd();
    void AudioMeterContextMenu(bool& handled);
    void AudioMeterMouseDblClick() {}
    // What the meter thread hands over to this thread.
    void MeterMoved(int x, int y);
    // The settings window, the meter or its menu is in front.
    bool ForegroundIsOurs() const;
    // SaveSettingsFile for a save the user did not ask for: a failure is told after the caller's
    // work, once while the settings stay pending, and not at all when the program is quitting.
    void SaveSettingsLogged(const wchar_t* operation, bool skinNameOnly = false);
    // Saves the "PeakMeter" section, or with skinNameOnly the skin name alone unless other
    // settings wait for a save too. A failure is logged and answered with its text; either way
    // FSettingsUnsaved then says whether the file lacks the settings the meter shows.
    std::optional<std::wstring> SaveSettingsFile(const wchar_t* operation, bool skinNameOnly = false);
    // Tells a failed save as Apply does.
    void TellSaveFailure(const std::wstring& reason);
    // Reads the stored settings again; while the file lacks the ones the meter shows (a failed
    // save, or a drag whose end has not been saved yet), those stay and the file gives only the
    // colour scheme. A file that cannot be read is logged. A file the start could not read is
    // read as ReadSettingsFileLate reads it.
    void ReloadSettings(const wchar_t* operation);
    // The start went on without the settings file, which another program held: once the file is
    // free, the meter takes the stored settings, the companion's options and the language, and
    // keeps what the user changed meanwhile, which is then saved. Answers whether it was read.
    bool ReadSettingsFileLate();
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
    // The settings file lacks the settings the meter shows (a save failed): Apply stays on
    // until a save of them succeeds.
    bool FSettingsUnsaved = false;
    // A drag by the mouse is under way: the dragged place is in the settings, and the file gets
    // it when the drag ends. Apply does not follow it. Other moves of the meter (a show placing
    // it) leave a read of the file in force.
    bool FDragUnsaved = false;
    // A failed save waiting to be told once the handler that met it has returned.
    std::wstring FUntoldSaveFailure;
    // The settings the meter started with while the settings file was unread.
    TMeterSettingsValues FUnreadBase;
    // The meter window, kept for the keep-on-top question (asked on another thread).
    std::atomic<HWND> FMeterWindow{nullptr};
    // Set when destruction begins: commands that arrive while threads are stopped are ignored.
    bool FDestroying = false;
    // Commands wait until the form is made. Those that reached the window before (kept by the
    // early window, or handed over by a wait of the start) run first, in order, ahead of those
    // still in the queue.
    bool FCommandsHeld = true;
    std::vector<WPARAM> FHeldCommands;
};

// The main form's window, made as the first thing of the start so that the companion's commands
// and a second start's notice find it and wait in its queue until the form is made.
std::unique_ptr<TEarlyFormWindow> MakeMainFormWindowEarly();

// The meter object: made and shown by StartPeakMeter, freed by the main form.
extern std::unique_ptr<TOSDImagesPro> AudioMeterOSD;

// The meter shows before the main form and its controls are made, as the program's first
// sight: the stored settings, the start skin (the stored one, or the first the meter can show,
// a changed name written at once) and the meter on screen, its input held until the form
// attaches its events. Without any skin the meter is made but not shown; the form's skin list
// tells the user. A form made without it (FormCreate) starts the meter itself. Meanwhile runs
// on the calling thread while another thread reads the settings and the skin.
void StartPeakMeter(const std::function<void()>& Meanwhile = nullptr);
// Its first step, which a start may take ahead of other work: the meter object, its thread
// making its window. Nothing of the files is read.
void BeginPeakMeter();
// The companion's options, after the meter's start: the defaults, without reading or writing the
// settings file, while another program holds it.
void CreateStartOptions();
// Ends the meter thread, waiting a bounded time. A thread that does not end keeps its object
// to the end of the process, its events detached: nothing it still runs reaches the form.
void StopPeakMeter();
// The language file's numbered messages, taken by position.
extern std::vector<std::wstring> AdvancedStrings;

// The one main form, set when the application creates it.
extern TFmMainKs* FmMainKs;
