// The main form's body: its components in their stored order with their properties by name,
// the layout from the 96-DPI table at 96 and 144 DPI and across DPI changes, the tab order,
// the meter's menu and the component pass of the base form.
#include <windows.h>
#include <gtest/gtest.h>

#include <map>

#include "app/FmMainKs.h"
#include "support/MainFormEnvironment.h"
#include "support/uOptions.h"

namespace {

// Registers the same shared main-form environment used by the run tests.
const auto* const FormEnvironment = testing::AddGlobalTestEnvironment(new testing_support::MainFormEnvironment);

class MainFormTest : public ::testing::Test {
protected:
    // Every test gets a freshly created form; TearDown switches AdjustControlsEnabled off again
    // because one test turns it on and the global outlives the test.
    void SetUp() override { form = std::make_unique<TFmMainKs>(); }
    void TearDown() override { AdjustControlsEnabled = false; }

    // Every windowed control's rectangle in the form's client area.
    std::map<std::wstring, RECT> WindowRects() const
    {
        // Keyed by component name, so tests look rectangles up with at(), which throws
        // std::out_of_range for a name that is not a windowed control.
        std::map<std::wstring, RECT> rects;
        for (TControl* control : form->Controls())
            if (TWinControl* windowed = control->AsWinControl()) {
                RECT rect;
                GetWindowRect(windowed->Handle(), &rect);
                // The window rectangle is in screen coordinates; mapping its two corners from the
                // desktop (nullptr) puts it in the form's client area.
                MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&rect), 2);
                // Collapsing the bottom onto the top leaves the combo box's height out of every
                // comparison, which is why CBScreenList is expected with top equal to bottom
                // (255).
                if (dynamic_cast<TComboBox*>(control)) rect.bottom = rect.top;  // the system sizes its height
                // A spin edit is two windows, the edit and its up-down arrows; their union is what
                // the table's rectangle covers.
                if (auto* spin = dynamic_cast<TSpinEdit*>(control)) {  // the edit and its arrows together
                    RECT arrows;
                    GetWindowRect(spin->UpDownHandle(), &arrows);
                    MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&arrows), 2);
                    UnionRect(&rect, &rect, &arrows);
                }
                rects[control->Name()] = rect;
            }
        return rects;
    }
    static void ExpectRect(const std::map<std::wstring, RECT>& rects, const wchar_t* name, RECT expected)
    {
        // Each side is checked separately, with the name attached, so a failure says which control
        // and which edge.
        const RECT& r = rects.at(name);
        EXPECT_EQ(r.left, expected.left) << name;
        EXPECT_EQ(r.top, expected.top) << name;
        EXPECT_EQ(r.right, expected.right) << name;
        EXPECT_EQ(r.bottom, expected.bottom) << name;
    }
    SIZE ClientSize() const
    {
        // A client rectangle always starts at 0,0, so right and bottom are the width and height.
        RECT client;
        GetClientRect(form->Handle(), &client);
        return SIZE{client.right, client.bottom};
    }
    std::unique_ptr<TFmMainKs> form;
};

// The form description's order: controls under their parents, then the non-visual components.
const wchar_t* const StoredOrder[] = {
    L"SBClose", L"SBApply", L"Panel1", L"LShowOnScreenNumber", L"LPercent1", L"LPercent2", L"SEMeterPosY",
    L"SEMeterPosX", L"CBScreenList", L"LOSDTransparent", L"LPercent3", L"SEMeterTransparent", L"IBottom",
    L"LBottomVersion", L"ILogo", L"XiPanel4", L"imgBackground01", L"LOSDLeft", L"LOSDTop", L"RBOSDCenterPosition",
    L"RBOSDCoordinates", L"shpMeterSkins", L"LBMeterSkins", L"SimpleXML", L"ActionList", L"actnApply",
    L"actnCancel", L"PMPeakMeter", L"actnStayOnTop", L"MIStayOnTop", L"actnShowSettings", L"MIShowSettings",
    L"TimerAudioMeter", L"N1", L"actnClose", L"N2", L"FormLangRes1", L"TimerStayOnTop", L"PngILMenu16",
    L"PngILMenu24", L"PMSkins", L"actnDeleteSkin", L"miDeleteSkin", L"actnMovable", L"miMovable",
    L"miSnapToEdge", L"actnSnapToEdges"};

TEST_F(MainFormTest, IsHiddenWithItsClassNameCaptionAndFont)
{
    EXPECT_FALSE(form->Visible());
    wchar_t className[32]{};
    GetClassNameW(form->Handle(), className, 32);
    EXPECT_STREQ(className, L"TFmMainKs");
    EXPECT_EQ(form->Name(), L"FmMainKs");
    EXPECT_EQ(form->GetPropertyText(L"Caption"), L"Brimlo Peak Meter - Настройки");
    EXPECT_EQ(form->FontName(), L"Tahoma");
    EXPECT_EQ(form->FontSize(), 8);
    EXPECT_EQ(form->Color, clWhite);
}

TEST_F(MainFormTest, EveryComponentIsListedInItsStoredOrder)
{
    // The counts must match first; ASSERT stops the test otherwise, so the loop never indexes past
    // StoredOrder.
    ASSERT_EQ(form->ComponentCount(), static_cast<int>(std::size(StoredOrder)));
    for (int i = 0; i < form->ComponentCount(); ++i) EXPECT_EQ(form->Component(i)->Name(), StoredOrder[i]) << i;
}

TEST_F(MainFormTest, PropertiesAreReadAndWrittenByName)
{
    // Linear search by exact component name; an unknown name throws, failing the test.
    auto component = [&](const std::wstring& name) -> TPublishedComponent& {
        for (int i = 0; i < form->ComponentCount(); ++i)
            if (form->Component(i)->Name() == name) return *form->Component(i);
        throw std::runtime_error("no such component");
    };
    // Built-in texts.
    EXPECT_EQ(component(L"LOSDLeft").GetPropertyText(L"Caption"), L"X:");
    // Property names match regardless of case: "caption", "HINT" and "items" all find their
    // properties.
    EXPECT_EQ(component(L"XiPanel4").GetPropertyText(L"caption"), L"Позиция на экране");
    EXPECT_EQ(component(L"actnApply").GetPropertyText(L"Caption"), L"Apply");
    // Non-text properties such as ShortCut, Checked and Interval are read back as text.
    EXPECT_EQ(component(L"actnApply").GetPropertyText(L"ShortCut"), L"13");
    EXPECT_EQ(component(L"actnMovable").GetPropertyText(L"Checked"), L"True");
    EXPECT_EQ(component(L"TimerAudioMeter").GetPropertyText(L"Interval"), L"40");
    EXPECT_EQ(component(L"TimerAudioMeter").GetPropertyText(L"Enabled"), L"True");  // started by the creation
    EXPECT_EQ(component(L"RBOSDCoordinates").GetPropertyText(L"Caption"), L"Координаты");
    EXPECT_EQ(component(L"SBApply").GetPropertyText(L"Caption"), L"Apply");

    // Kinds the localiser tells apart.
    EXPECT_TRUE(component(L"MIShowSettings").IsMenuItem());
    EXPECT_TRUE(component(L"SBClose").HasAction());
    EXPECT_FALSE(component(L"LOSDTop").HasAction());
    // A property the component lacks: HasProperty says no, a write returns false, and a read
    // yields an empty string instead of failing.
    EXPECT_FALSE(component(L"TimerStayOnTop").HasProperty(L"Caption"));
    EXPECT_FALSE(component(L"TimerStayOnTop").SetStringProperty(L"Caption", L"x"));
    EXPECT_EQ(component(L"TimerStayOnTop").GetPropertyText(L"Caption"), L"");
    EXPECT_TRUE(component(L"LOSDTop").HasProperty(L"HINT"));

    // Writes reach what the user sees.
    ASSERT_TRUE(component(L"RBOSDCenterPosition").SetStringProperty(L"Caption", L"Centred"));
    wchar_t text[32]{};
    GetWindowTextW(form->RBOSDCenterPosition.Handle(), text, 32);
    EXPECT_STREQ(text, L"Centred");
    // The button takes its caption from its action, so writing actnCancel's Caption changes
    // SBClose's window text.
    ASSERT_TRUE(component(L"actnCancel").SetStringProperty(L"Caption", L"Shut"));
    GetWindowTextW(form->SBClose.Handle(), text, 32);
    EXPECT_STREQ(text, L"Shut");
    ASSERT_TRUE(form->SetStringProperty(L"Caption", L"Brimlo settings"));
    GetWindowTextW(form->Handle(), text, 32);
    EXPECT_STREQ(text, L"Brimlo settings");

    // List properties: the combo box's items, read and rewritten in place.
    form->CBScreenList.Items().Clear();  // the creation filled it with the monitors
    form->CBScreenList.Items().Add(L"\\\\.\\DISPLAY1");
    form->CBScreenList.Items().Add(L"\\\\.\\DISPLAY2");
    form->CBScreenList.SetItemIndex(1);
    // The items property is a live view of the combo box's list: Set rewrites entry 1 in place
    // without moving the selection off index 1.
    TStringsProperty* items = component(L"CBScreenList").StringsProperty(L"Items");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->Count(), 2);
    items->Set(1, L"Second");
    EXPECT_EQ(items->Get(1), L"Second");
    EXPECT_EQ(form->CBScreenList.ItemIndex(), 1);
    // A list lookup finds only list properties: "Caption" is not one, and the items are not a
    // collection.
    EXPECT_NE(component(L"LBMeterSkins").StringsProperty(L"items"), nullptr);
    EXPECT_EQ(component(L"LBMeterSkins").StringsProperty(L"Caption"), nullptr);
    EXPECT_EQ(component(L"LBMeterSkins").CollectionProperty(L"Items"), nullptr);
}

TEST_F(MainFormTest, LayoutAt96And144DpiIsTheTableScaled)
{
    // At 96 DPI the rectangles are the table's values unchanged.
    form->ScaleTo(96);
    EXPECT_EQ(ClientSize().cx, 498);
    EXPECT_EQ(ClientSize().cy, 398);
    auto at96 = WindowRects();
    ExpectRect(at96, L"LBMeterSkins", {7, 8, 489, 224});
    ExpectRect(at96, L"SEMeterPosY", {332, 328, 386, 349});
    ExpectRect(at96, L"RBOSDCoordinates", {6, 330, 208, 347});
    ExpectRect(at96, L"SBApply", {304, 360, 394, 392});
    ExpectRect(at96, L"CBScreenList", {230, 255, 490, 255});

    form->ScaleTo(144);
    auto at144 = WindowRects();
    // Each table value is scaled by 144/96 with MulDiv rounding: 7 becomes 10.5 and rounds to 11,
    // 489 becomes 733.5 and rounds to 734, 8 and 224 become 12 and 336.
    ExpectRect(at144, L"LBMeterSkins", {11, 12, 734, 336});
    ExpectRect(at144, L"SEMeterPosY", {498, 492, 579, 524});
    ExpectRect(at144, L"RBOSDCoordinates", {9, 495, 312, 521});
    ExpectRect(at144, L"SBApply", {456, 540, 591, 588});
    ExpectRect(at144, L"SEMeterTransparent", {345, 422, 426, 454});
    // Every windowed control, not only these: its table rectangle scaled.
    for (TControl* control : form->Controls())
        if (control->AsWinControl() && !dynamic_cast<TComboBox*>(control)) {
            const TBounds b = control->Bounds96();
            const RECT& r = at144.at(control->Name());
            EXPECT_EQ(r.left, MulDiv(b.Left, 144, 96)) << control->Name();
            EXPECT_EQ(r.bottom - r.top, MulDiv(b.Height, 144, 96)) << control->Name();
        }
    // The owner-drawn skin list's item height scales too: 84 pixels at 144 DPI.
    EXPECT_EQ(SendMessageW(form->LBMeterSkins.Handle(), LB_GETITEMHEIGHT, 0, 0), 84);
    // Fonts follow: 11 pixels at 96 DPI, 17 at 144 (8 points either way).
    LOGFONTW font{};
    // A negative lfHeight is the character height; 17 is the 96-DPI 11 pixels times 1.5, 16.5
    // rounded up.
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(form->SEMeterPosY.Handle(), WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -17);
}

TEST_F(MainFormTest, DpiChangeThereAndBackGivesTheFreshLayouts)
{
    // The layouts ScaleTo builds directly are the reference the message-driven changes must
    // reproduce.
    form->ScaleTo(144);
    const auto fresh144 = WindowRects();
    form->ScaleTo(96);
    const auto fresh96 = WindowRects();

    RECT suggested{100, 100, 100 + 760, 100 + 640};
    // WM_DPICHANGED carries the new DPI for both axes in wParam and a suggested window rectangle
    // in lParam; the form takes that rectangle, hence left 100 and width 760.
    SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(form->Dpi(), 144);
    RECT window;
    GetWindowRect(form->Handle(), &window);
    EXPECT_EQ(window.left, 100);
    EXPECT_EQ(window.right - window.left, 760);
    const auto changed144 = WindowRects();
    suggested = RECT{50, 60, 50 + 520, 60 + 430};
    SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    const auto changed96 = WindowRects();
    // Every control must land exactly where a fresh layout puts it, so going 96 to 144 and back
    // accumulates no rounding drift; a control missing after a change makes at() throw.
    for (const auto& [name, rect] : fresh144) EXPECT_TRUE(EqualRect(&rect, &changed144.at(name))) << name;
    for (const auto& [name, rect] : fresh96) EXPECT_TRUE(EqualRect(&rect, &changed96.at(name))) << name;
}

TEST_F(MainFormTest, TabOrderFollowsTheTable)
{
    const std::vector<HWND> expected = {form->CBScreenList.Handle(),       form->SEMeterTransparent.Handle(),
                                        form->SEMeterPosX.Handle(),        form->SEMeterPosY.Handle(),
                                        form->RBOSDCenterPosition.Handle(), form->RBOSDCoordinates.Handle(),
                                        form->LBMeterSkins.Handle(),       form->SBApply.Handle(),
                                        form->SBClose.Handle()};
    std::vector<HWND> seen;
    // Walks the form's direct children in z-order, the order dialog navigation tabs through,
    // keeping only the listed controls, so labels and panels in between don't matter.
    for (HWND child = GetWindow(form->Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (std::find(expected.begin(), expected.end(), child) != expected.end()) seen.push_back(child);
    EXPECT_EQ(seen, expected);
    // The initially active control is SEMeterPosY, not the first control in the tab order.
    EXPECT_EQ(form->ActiveControl, &form->SEMeterPosY);
    // The stored layout's disabled controls.
    EXPECT_FALSE(IsWindowEnabled(form->SEMeterPosX.Handle()));
    EXPECT_FALSE(form->LPercent1.Enabled());
    EXPECT_TRUE(IsWindowEnabled(form->SEMeterPosY.Handle()));
}

TEST_F(MainFormTest, SpinEditsHaveTheirRanges)
{
    // Values outside the range are clamped: 95 becomes the maximum 90, and −150 the minimum −100.
    form->SEMeterTransparent.SetValue(95);
    EXPECT_EQ(form->SEMeterTransparent.Value(), 90.0);
    form->SEMeterPosX.SetValue(-150);
    EXPECT_EQ(form->SEMeterPosX.Value(), -100.0);
    form->SEMeterPosY.SetValue(12.34);
    // The edit shows one decimal, using the user's decimal separator, so 12.34 reads as 12,
    // separator, 3.
    EXPECT_EQ(form->SEMeterPosY.Text(), std::wstring(L"12") + UserDecimalSeparator() + L"3");
    EXPECT_TRUE(GetWindowLongW(form->SEMeterPosY.Handle(), GWL_STYLE) & ES_RIGHT);
}

TEST_F(MainFormTest, MeterMenuHasItsSixItemsInOrder)
{
    const HMENU menu = form->PMPeakMeter.Handle();
    // Six items whose IDs are 1 to 6 by position; the null caption marks index 4, the separator,
    // checked by its state instead of its text.
    ASSERT_EQ(GetMenuItemCount(menu), 6);
    const wchar_t* captions[] = {L"Brimlo Peak Meter", L"Movable", L"Stay on top", L"Snap to edges", nullptr, L"Close"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(GetMenuItemID(menu, i), static_cast<UINT>(i + 1));
        if (!captions[i]) {
            EXPECT_TRUE(GetMenuState(menu, i, MF_BYPOSITION) & MF_SEPARATOR);
            continue;
        }
        wchar_t text[64]{};
        GetMenuStringW(menu, i, text, 64, MF_BYPOSITION);
        EXPECT_STREQ(text, captions[i]);
    }
    // With FALSE the default item comes back as its ID, so 1 is the first item.
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), 1u);
    EXPECT_TRUE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_CHECKED);  // Movable is checked in the stored layout
    // Checking the action shows at once on its menu item at index 2.
    form->actnStayOnTop.SetChecked(true);
    EXPECT_TRUE(GetMenuState(menu, 2, MF_BYPOSITION) & MF_CHECKED);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    // MIIM_BITMAP asks only for hbmpItem; non-null means the first item carries a bitmap.
    info.fMask = MIIM_BITMAP;
    GetMenuItemInfoW(menu, 0, TRUE, &info);
    EXPECT_NE(info.hbmpItem, nullptr);
}

TEST_F(MainFormTest, ComponentPassLeavesOwnerDrawnListsWhileTheSwitchIsOff)
{
    RECT suggested{0, 0, 760, 640};
    // A DPI change runs the component pass; with the switch off, as TearDown leaves it, both lists
    // stay owner-drawn.
    SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(form->LBMeterSkins.ListStyle(), TListStyle::OwnerDrawFixed);
    EXPECT_TRUE(form->CBScreenList.OwnerDrawn());
}

TEST_F(MainFormTest, ComponentPassMakesListsStandardWhenSwitchedOn)
{
    form->LBMeterSkins.Items().Clear();  // the creation filled both lists
    form->CBScreenList.Items().Clear();
    form->LBMeterSkins.Items().Add(L"Classic");
    form->LBMeterSkins.SetItemIndex(0);
    form->CBScreenList.Items().Add(L"\\\\.\\DISPLAY1");
    AdjustControlsEnabled = true;
    // With the switch on, an explicit pass turns both lists to standard drawing while keeping
    // their items and the selection.
    form->AdjustControls();
    EXPECT_EQ(form->LBMeterSkins.ListStyle(), TListStyle::Standard);
    EXPECT_FALSE(form->CBScreenList.OwnerDrawn());
    EXPECT_EQ(form->LBMeterSkins.Items().Get(0), L"Classic");
    EXPECT_EQ(form->LBMeterSkins.ItemIndex(), 0);
    EXPECT_EQ(form->CBScreenList.Items().Count(), 1);
    // Still where the table puts it, and still in the form's tab order.
    RECT rect;
    GetWindowRect(form->LBMeterSkins.Handle(), &rect);
    MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&rect), 2);
    // Scale(7) is the table's left edge at the form's current DPI.
    EXPECT_EQ(rect.left, form->Scale(7));
    // The list still follows RBOSDCoordinates in z-order, so the pass leaves its place in the tab
    // order unchanged.
    EXPECT_EQ(GetWindow(form->RBOSDCoordinates.Handle(), GW_HWNDNEXT), form->LBMeterSkins.Handle());
}

}  // namespace
