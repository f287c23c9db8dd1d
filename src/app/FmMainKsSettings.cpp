// The main form as the settings window: filling the controls from the stored settings, the
// change test behind Apply, Apply and Close, the monitor list, and the skin list with its
// drawing, choice and deletion.
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>

#include "app/FmMainKs.h"
#include "app/MeterDisplay.h"
#include "app/MeterSettings.h"
#include "app/SkinCatalogue.h"
#include "meter/uOSDImagesPro.h"
#include "support/ThemedDrawing.h"
#include "support/uCustomInfo.h"
#include "support/uLogger.h"
#include "support/uOptions.h"
#include "support/uTools.h"
#include "base/Exception.h"
#include "base/Win32Helpers.h"

namespace {

// The close question and the messages about a save or a skin carry the program's name; the
// deletion question the companion's.
constexpr wchar_t ProgramCaption[] = L"Brimlo Peak Meter";
constexpr wchar_t DeleteQuestionCaption[] = L"Brimlo";

std::wstring SaveFailureMessage(const std::wstring& fileName, const std::wstring& reason)
{
    return L"The settings could not be saved to \"" + fileName + L"\":\r\n" + reason +
           L"\r\n\r\nPress Apply to try again.";
}

// A text as the end of a sentence: one full stop, whether or not the text brings its own.
std::wstring Sentence(std::wstring text)
{
    while (!text.empty() && text.back() == L'.') text.pop_back();
    return text + L'.';
}

// Restarts the level timer and ends the Apply however it ends.
class TApplyScope {
public:
    explicit TApplyScope(TTimer& timer) : timer_(timer)
    {
        ApplyInProgress = true;
        timer_.SetEnabled(false);
    }
    ~TApplyScope()
    {
        timer_.SetEnabled(true);
        ApplyInProgress = false;
    }
    TApplyScope(const TApplyScope&) = delete;
    TApplyScope& operator=(const TApplyScope&) = delete;

private:
    TTimer& timer_;
};

}  // namespace

TOSDSkinInfo* TFmMainKs::SkinEntry(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= FSkins.size()) return nullptr;
    return FSkins[static_cast<size_t>(index)].get();
}

TSettingsRead TFmMainKs::LoadPeakMeterSettings(const wchar_t* operation)
{
    const TSettingsRead read = FSettings->Load(operation);
    if (read == TSettingsRead::Late) TakeLateSettings();
    return read;
}

std::optional<std::wstring> TFmMainKs::SavePeakMeterSettings(const wchar_t* operation, TSettingsKeeper::TScope scope)
{
    const std::optional<std::wstring> failure = FSettings->Save(operation, scope);
    // The save took the file's values for what the meter had not changed: an open window shows them.
    if (Visible()) FillSettingsWindow(true);
    SettingsChangeNoticed();
    return failure;
}

void TFmMainKs::TellSaveFailureAtOnce(const std::wstring& reason)
{
    FSettings->SaveFailureTold();
    TellSaveFailure(reason);
}

void TFmMainKs::TellSaveFailure(const std::wstring& reason)
{
    Application().MessageBox(SaveFailureMessage(FSettings->FileName(), reason), ProgramCaption,
                             MB_OK | MB_ICONWARNING);
}

void TFmMainKs::FormShow()
{
    FinishSkinCatalogue();  // the window shows the whole list
    // The window starts from the file, unless the file lacks what the meter shows.
    LoadPeakMeterSettings(L"FormShow");
    FillSettingsWindow(false);
}

namespace {
// Whether a control still holds what a fill put there, in the change test's terms.
bool SameWindowValue(double a, double b) { return FormatFloat00(a) == FormatFloat00(b); }
template <typename T>
bool SameWindowValue(const T& a, const T& b)
{
    return a == b;
}
}  // namespace

void TFmMainKs::FillSettingsWindow(bool keepEdits)
{
    const TSettingsWindowValues before = WindowValues(), lastFill = FWindowFill;
    auto fill = [&](auto TSettingsWindowValues::*member) {
        return !keepEdits || SameWindowValue(before.*member, lastFill.*member);
    };
    const bool centre = fill(&TSettingsWindowValues::InScreenCenter), x = fill(&TSettingsWindowValues::PositionX),
               y = fill(&TSettingsWindowValues::PositionY), transparent = fill(&TSettingsWindowValues::Transparent),
               skin = fill(&TSettingsWindowValues::SkinName), monitor = fill(&TSettingsWindowValues::MonitorIndex);
    if (centre) {
        RBOSDCenterPosition.SetChecked(InScreenCenter);
        RBOSDCoordinates.SetChecked(!InScreenCenter);
    }
    RBOSDCenterPositionClick();
    if (x) SEMeterPosX.SetValue(PositionX);
    if (y) SEMeterPosY.SetValue(PositionY);
    if (transparent) SEMeterTransparent.SetValue(MeterTransparent);
    actnStayOnTop.SetChecked(StayOnTop.load());

    // The current skin's entry while its folder exists; otherwise, at a show, the first entry
    // becomes current (a refill leaves the current skin and the selection as they are).
    if (skin && CurrentSkinInfo) {
        if (!CurrentSkinInfo->Name().empty() && DirectoryExists(CurrentSkinInfo->FullPath())) {
            int selected = -1;
            for (int i = 0; i < LBMeterSkins.Items().Count(); ++i)
                if (SameTextIgnoringCase(LBMeterSkins.Items().Get(i), CurrentSkinInfo->Name())) {
                    selected = i;
                    break;
                }
            LBMeterSkins.SetItemIndex(selected);
        } else if (!keepEdits) {
            TOSDSkinInfo* first = SkinEntry(0);
            if (first) CurrentSkinInfo->Assign(first);
            LBMeterSkins.SetItemIndex(first ? 0 : -1);
        }
    }
    if (monitor)
        CBScreenList.SetItemIndex(MonitorIndex >= 0 && MonitorIndex < CBScreenList.Items().Count() ? MonitorIndex : -1);

    // A control the user changed keeps counting as changed at the next fill.
    FWindowFill = WindowValues();
    if (!centre) FWindowFill.InScreenCenter = lastFill.InScreenCenter;
    if (!x) FWindowFill.PositionX = lastFill.PositionX;
    if (!y) FWindowFill.PositionY = lastFill.PositionY;
    if (!transparent) FWindowFill.Transparent = lastFill.Transparent;
    if (!skin) FWindowFill.SkinName = lastFill.SkinName;
    if (!monitor) FWindowFill.MonitorIndex = lastFill.MonitorIndex;
    SettingsChangeNoticed();
}

TSettingsWindowValues TFmMainKs::WindowValues()
{
    TSettingsWindowValues controls;
    const int skin = LBMeterSkins.ItemIndex();
    if (SkinEntry(skin)) controls.SkinName = LBMeterSkins.Items().Get(skin);
    controls.InScreenCenter = RBOSDCenterPosition.Checked();
    controls.Transparent = SEMeterTransparent.Value();
    controls.MonitorIndex = CBScreenList.ItemIndex();
    controls.PositionX = SEMeterPosX.Value();
    controls.PositionY = SEMeterPosY.Value();
    controls.StayOnTop = actnStayOnTop.Checked();
    controls.SnapToEdge = actnSnapToEdges.Checked();
    return controls;
}

bool TFmMainKs::IsSettingsChanged() { return (FSettings && FSettings->SettingsUnsaved()) || WindowChanged(); }

bool TFmMainKs::WindowChanged()
{
    TSettingsWindowValues stored;
    stored.SkinName = CurrentSkinInfo ? CurrentSkinInfo->Name() : std::wstring();
    stored.InScreenCenter = InScreenCenter;
    stored.Transparent = MeterTransparent;
    stored.MonitorIndex = MonitorIndex;
    stored.PositionX = PositionX;
    stored.PositionY = PositionY;
    stored.StayOnTop = StayOnTop.load();
    stored.SnapToEdge = SnapToEdge;
    return ::IsSettingsChanged(WindowValues(), stored);
}

void TFmMainKs::actnApplyUpdate() { actnApply.SetEnabled(IsSettingsChanged()); }

void TFmMainKs::SettingsChangeNoticed() { actnApply.RequestUpdate(); }

// The meter takes the settings whether or not the file does; a failed save is told to the user
// once the level timer runs again, and leaves Apply on for another try.
void TFmMainKs::actnApplyExecute()
{
    if (ApplyInProgress) return;
    std::optional<std::wstring> saveFailure;
    {
        const TApplyScope scope(TimerAudioMeter);

        SkinImagesLoaded = false;
        // Another skin selected than the window was filled with is the user's choice, even of a
        // skin that stands in for a held one.
        const bool skinChosen = WindowValues().SkinName != FWindowFill.SkinName;
        if (TakeSelectedSkin() && skinChosen) FSettings->StandInEnded();
        InScreenCenter = RBOSDCenterPosition.Checked();
        PositionX = SEMeterPosX.Value();
        PositionY = SEMeterPosY.Value();
        MeterTransparent = static_cast<std::uint8_t>(std::trunc(SEMeterTransparent.Value()));
        if (AudioMeterOSD) AudioMeterOSD->SetUpdateWindowPosition(true);
        MonitorIndex = CBScreenList.ItemIndex();
        InvalidateRect(LBMeterSkins.Handle(), nullptr, FALSE);
        FWindowFill = WindowValues();  // what the window holds is applied: the save refills it all
        saveFailure = SavePeakMeterSettings(L"actnApplyExecute");
        ShowPeakMeter();
    }
    if (saveFailure) TellSaveFailureAtOnce(*saveFailure);
}

void TFmMainKs::actnCancelExecute()
{
    // Only what the user changed in the window is asked about: a save still owed is made by
    // itself once the file is free.
    if (WindowChanged()) {
        switch (Application().MessageBox(CloseQuestion(AdvancedStrings), ProgramCaption,
                                         MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES:
            // A save that failed keeps the window open with the edits, after Apply's message:
            // the user may try again, or close without applying.
            actnApply.Execute();
            if (!FSettings->SettingsUnsaved()) Close();
            break;
        case IDNO: Close(); break;
        default: break;
        }
    } else {
        Close();
    }
    TrimWorkingSet();
}

void TFmMainKs::RBOSDCenterPositionClick()
{
    const bool coordinates = !RBOSDCenterPosition.Checked();
    for (TControl* control : std::initializer_list<TControl*>{&SEMeterPosY, &SEMeterPosX, &LOSDLeft, &LOSDTop,
                                                               &LPercent1, &LPercent2})
        control->SetEnabled(coordinates);
}

void TFmMainKs::CBScreenListDrawItem(int index, const RECT& rect, UINT state, HDC dc)
{
    DrawThemedComboItem(CBScreenList.Handle(), dc, MonitorIndex, index, rect, state);
}

void TFmMainKs::LBMeterSkinsDrawItem(int index, const RECT& rect, UINT state, HDC dc)
{
    const TOSDSkinInfo* skin = SkinEntry(index);
    if (!skin) return;
    TSkinItemState look;
    look.Selected = (state & ODS_SELECTED) != 0;
    look.Current = CurrentSkinInfo && LBMeterSkins.Items().Get(index) == CurrentSkinInfo->Name();
    look.Focused = (state & ODS_FOCUS) != 0;
    DrawSkinListItem(dc, rect, *skin, look, Font(), Dpi());
}

void TFmMainKs::LBMeterSkinsMouseDown(TMouseButton button, UINT, int x, int y)
{
    if (button != TMouseButton::mbRight || x < 0 || y < 0) return;
    const LRESULT hit = SendMessageW(LBMeterSkins.Handle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(x, y));
    if (HIWORD(hit) != 0) return;  // below the last entry
    LBMeterSkins.SetItemIndex(LOWORD(hit));
}

bool TFmMainKs::TakeSelectedSkin()
{
    TOSDSkinInfo* selected = SkinEntry(LBMeterSkins.ItemIndex());
    if (!selected || !CurrentSkinInfo) return false;
    try {
        CheckMeterSkin(selected->FullPath());
    } catch (const std::exception& e) {
        const std::wstring reason = Sentence(ExceptionMessage(e));
        Logger().Error(L"Error TakeSelectedSkin: Meter Skin Name = " + selected->Name() + L", " + reason);
        Application().MessageBox(L"The skin \"" + selected->Name() + L"\" cannot be shown: " + reason, ProgramCaption,
                                 MB_OK | MB_ICONWARNING);
        return false;
    }
    CurrentSkinInfo->Assign(selected);
    return true;
}

// The meter shows the chosen skin whether or not the file takes its name; a failed save is
// told as Apply tells it and waits for the next save.
void TFmMainKs::LBMeterSkinsDblClick()
{
    if (!TakeSelectedSkin()) return;
    // The user's own choice, even of a skin that stood in for a held one.
    FSettings->StandInEnded();
    SkinImagesLoaded = false;
    InvalidateRect(LBMeterSkins.Handle(), nullptr, FALSE);
    const std::optional<std::wstring> saveFailure = SavePeakMeterSettings(L"LBMeterSkinsDblClick", TSettingsKeeper::TScope::SkinName);
    ShowPeakMeter();
    if (saveFailure) TellSaveFailureAtOnce(*saveFailure);
}

void TFmMainKs::actnDeleteSkinExecute()
{
    const TOSDSkinInfo* skin = SkinEntry(LBMeterSkins.ItemIndex());
    if (!skin || !CurrentSkinInfo) return;
    if (Application().MessageBox(DeleteSkinQuestion(AdvancedStrings, skin->Name()), DeleteQuestionCaption,
                                 MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const std::wstring folder = skin->FullPath();  // the reload frees the entry
    const bool wasCurrent = SameTextIgnoringCase(folder, CurrentSkinInfo->FullPath());
    ShellDeletePath(folder);
    LoadMeterSkinsList();
    // The meter moves on to the skin that became current, whose pictures it has not loaded.
    if (wasCurrent && !FSkins.empty() && !SameTextIgnoringCase(folder, CurrentSkinInfo->FullPath())) {
        SkinImagesLoaded = false;
        ShowPeakMeter();
    }
}
