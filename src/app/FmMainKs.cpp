#include "app/FmMainKs.h"

#include "base/Exception.h"
#include "support/uLogger.h"
#include "support/uOptions.h"

TFmMainKs* FmMainKs = nullptr;

namespace {
TSpinRange PercentRange() { return TSpinRange{0, 90, 1, 0}; }
TSpinRange PositionRange() { return TSpinRange{-100, 100, 0.1, 1}; }
constexpr TColorRef SkinFrameColor = 0xDADADA;
constexpr TColorRef VersionColor = 0xAAAAAA;
}  // namespace

TFmMainKs::TFmMainKs()
    : TScaledForm(L"TFmMainKs", L"Brimlo Peak Meter - Настройки", 498, 398),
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
      LBMeterSkins(*this, &Panel1, L"LBMeterSkins", {7, 8, 482, 216}, 56, false)
{
    // Actions.
    actnApply.ShortCut = VK_RETURN;
    actnApply.OnExecute = [this] { actnApplyExecute(); };
    actnApply.OnUpdate = [this] { actnApplyUpdate(); };
    actnCancel.ShortCut = VK_ESCAPE;
    actnCancel.OnExecute = [this] { actnCancelExecute(); };
    actnStayOnTop.GroupIndex = 1;
    actnStayOnTop.OnExecute = [this] { actnStayOnTopExecute(); };
    actnShowSettings.OnExecute = [this] { actnShowSettingsExecute(); };
    actnClose.OnExecute = [this] { actnCloseExecute(); };
    actnDeleteSkin.OnExecute = [this] { actnDeleteSkinExecute(); };
    actnMovable.SetChecked(true);
    actnMovable.GroupIndex = 2;
    actnMovable.OnExecute = [this] { actnMovableExecute(); };
    actnSnapToEdges.GroupIndex = 3;
    actnSnapToEdges.OnExecute = [this] { actnSnapToEdgesExecute(); };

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

    RBOSDCenterPosition.OnClick = [this] { RBOSDCenterPositionClick(); };
    RBOSDCoordinates.OnClick = [this] { RBOSDCenterPositionClick(); };
    CBScreenList.OnDrawItem = [this](int i, const RECT& r, UINT s, HDC dc) { CBScreenListDrawItem(i, r, s, dc); };
    LBMeterSkins.OnDrawItem = [this](int i, const RECT& r, UINT s, HDC dc) { LBMeterSkinsDrawItem(i, r, s, dc); };
    LBMeterSkins.OnMouseDown = [this](TMouseButton b, UINT k, int x, int y) { LBMeterSkinsMouseDown(b, k, x, y); };
    LBMeterSkins.OnDblClick = [this] { LBMeterSkinsDblClick(); };
    LBMeterSkins.PopupMenu = &PMSkins;

    // The localiser: the skin list, the version, the monitor list, the buttons (their texts are
    // their actions') and the settings command (the product's name) keep their own texts.
    FormLangRes1.SetAutoCreate(true);
    FormLangRes1.IgnoreControls() = {L"LBMeterSkins", L"LBottomVersion", L"CBScreenList",
                                     L"SBClose",      L"SBApply",        L"actnShowSettings"};
    FormLangRes1.SetIgnoreEmptyString(true);
    FormLangRes1.StringProperties() = {L"Caption", L"Hint"};
    FormLangRes1.StringsProperties() = {L"Tabs", L"Items", L"TitleCaptions", L"Columns"};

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
    Loaded();
}

TFmMainKs::~TFmMainKs() { FormDestroy(); }

void TFmMainKs::WMCommand(WPARAM wParam, LPARAM)
{
    if (wParam == 1132) {
        // The companion may have chosen another language: take the name from its settings again.
        Options().SetLangFileName(L"");
        OpenLanguage();
    }
}

void TFmMainKs::OpenLanguage()
{
    try {
        FormLangRes1.SetFileName(Options().LangFileName());
        FormLangRes1.Open();
    } catch (const std::exception& e) {
        Logger().Error(L"Error OpenLanguage: " + ExceptionMessage(e));
    }
}

LRESULT TFmMainKs::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DWMCOLORIZATIONCOLORCHANGED) WMDwmColorizationColorChanged();
    return TScaledForm::WndProc(message, wParam, lParam);
}

void TFmMainKs::WMDwmColorizationColorChanged() {}
void TFmMainKs::FormCreate() { OpenLanguage(); }
void TFmMainKs::FormDestroy() {}
void TFmMainKs::FormPaint() {}
void TFmMainKs::FormClose(TCloseAction&) {}
void TFmMainKs::FormShow() {}
void TFmMainKs::TimerAudioMeterTimer() {}
void TFmMainKs::TimerStayOnTopTimer() {}
void TFmMainKs::actnApplyExecute() {}
void TFmMainKs::actnApplyUpdate() {}
void TFmMainKs::actnCancelExecute() {}
void TFmMainKs::actnShowSettingsExecute() {}
void TFmMainKs::actnMovableExecute() {}
void TFmMainKs::actnStayOnTopExecute() {}
void TFmMainKs::actnSnapToEdgesExecute() {}
void TFmMainKs::actnCloseExecute() {}
void TFmMainKs::actnDeleteSkinExecute() {}
void TFmMainKs::RBOSDCenterPositionClick() {}
void TFmMainKs::CBScreenListDrawItem(int, const RECT&, UINT, HDC) {}
void TFmMainKs::LBMeterSkinsDrawItem(int, const RECT&, UINT, HDC) {}
void TFmMainKs::LBMeterSkinsMouseDown(TMouseButton, UINT, int, int) {}
void TFmMainKs::LBMeterSkinsDblClick() {}
