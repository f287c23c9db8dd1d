// The form layer on a small form of its own: spin-edit arithmetic, actions with their idle
// update, buttons and menu items that follow their actions, Enter and Esc, the radio button's
// caption drawing and the DPI entry points.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>
#include <cstdio>

#include "ui/Actions.h"
#include "ui/Controls.h"
#include "ui/XRadioButton.h"
#include "ui/XTools.h"
#include "ui/uScaledForm.h"

namespace {

// ---------------------------------------------------------------- spin edit arithmetic

const TSpinRange Percent{0, 90, 1, 0, L'.'};
// This range runs from -100 to 100 in steps of 0.1 and shows one decimal; the next one differs
// only in its comma separator.
const TSpinRange Position{-100, 100, 0.1, 1, L'.'};
const TSpinRange PositionComma{-100, 100, 0.1, 1, L','};

// Each row steps from a value by a signed number of steps and gives the expected formatted text;
// its name becomes the test's name.
struct StepCase {
    const char* name;
    TSpinRange range;
    double from;
    int steps;
    const wchar_t* text;
};
// At the top, 99.95 + 0.1 = 100.05 is clamped to 100.0. Three steps of 0.1 from 0 may not sum to
// exactly 0.3 in binary floating point, and the text must still read 0.3. Likewise -0.1 + 0.1 must
// print 0.0 without a minus sign.
const StepCase StepCases[] = {
    {"WholeUp", Percent, 10, 1, L"11"},
    {"WholeAtTop", Percent, 90, 1, L"90"},
    {"WholeAtBottom", Percent, 0, -1, L"0"},
    {"TenthUp", Position, 12.3, 1, L"12.4"},
    {"TenthsAddUpWithoutDrift", Position, 0, 3, L"0.3"},
    {"TenthDownThroughZero", Position, 0, -1, L"-0.1"},
    {"TenthUpToZeroHasNoSign", Position, -0.1, 1, L"0.0"},
    {"TenthAtBottom", Position, -100, -1, L"-100.0"},
    {"TenthAtTop", Position, 99.95, 1, L"100.0"},
    {"CommaLocale", PositionComma, 12.4, 1, L"12,5"},
};
class SpinStepTest : public ::testing::TestWithParam<StepCase> {};
TEST_P(SpinStepTest, StepsWithinTheRange)
{
    const StepCase& c = GetParam();
    // Stepped gives the new value and Format renders it with the range's decimals and separator.
    EXPECT_EQ(c.range.Format(c.range.Stepped(c.from, c.steps)), c.text);
}
// The name lambda turns each row's name into the test's suffix, so names must be unique and valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(Table, SpinStepTest, ::testing::ValuesIn(StepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A row gives the text the user typed, the value held before, and the text expected after the
// check.
struct TypedCase {
    const char* name;
    TSpinRange range;
    const wchar_t* typed;
    double previous;
    const wchar_t* text;
};
// Rejected text such as letters, an empty field, two points, or a decimal in a whole-number field
// keeps the previous value. Numbers out of range are clamped, 120 to 90. Extra decimals are
// rounded, 12.34 to 12.3. A point is also accepted where the separator is a comma.
const TypedCase TypedCases[] = {
    {"WholeNumber", Percent, L"45", 10, L"45"},
    {"AboveRange", Percent, L"120", 10, L"90"},
    {"BelowRange", Percent, L"-5", 10, L"0"},
    {"Letters", Percent, L"abc", 10, L"10"},
    {"Empty", Percent, L"", 33, L"33"},
    {"DecimalInWholeField", Percent, L"12.5", 10, L"10"},
    {"OneDecimal", Position, L"12.3", 0, L"12.3"},
    {"MoreDecimalsRounded", Position, L"12.34", 0, L"12.3"},
    {"NegativeDecimal", Position, L"-50.5", 0, L"-50.5"},
    {"PositionAboveRange", Position, L"250", 1, L"100.0"},
    {"TwoPoints", Position, L"1.2.3", 7, L"7.0"},
    {"DigitsAfterLetters", Position, L"x12", 7, L"7.0"},
    {"UserCommaTyped", PositionComma, L"12,5", 0, L"12,5"},
    {"PointAcceptedInCommaLocale", PositionComma, L"12.5", 0, L"12,5"},
};
class SpinTypedTest : public ::testing::TestWithParam<TypedCase> {};
TEST_P(SpinTypedTest, TypedTextIsCheckedOnLeaving)
{
    const TypedCase& c = GetParam();
    // Checked parses or rejects the typed text, and Format shows the result as the field would.
    EXPECT_EQ(c.range.Format(c.range.Checked(c.typed, c.previous)), c.text);
}
INSTANTIATE_TEST_SUITE_P(Table, SpinTypedTest, ::testing::ValuesIn(TypedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- radio caption and glyphs

TEST(RadioCaptionTest, PositionsFollowTheHeightsAndTheEnabledState)
{
    // Across these cases the vertical offset is half the difference of the second and third
    // arguments, rounded down: (17-13)/2 = 2 and (16-13)/2 = 1. The horizontal position is the
    // first argument plus 2.
    const TColorRef font = 0x123456, grey = 0xA4A4A4;
    EXPECT_EQ(RadioCaptionDraws(13, 17, 13, true, font, grey), (std::vector<TCaptionDraw>{{15, 2, font}}));
    EXPECT_EQ(RadioCaptionDraws(13, 16, 13, true, font, grey), (std::vector<TCaptionDraw>{{15, 1, font}}));
    // Disabled: a white copy first, the grey one a pixel up and left over it.
    EXPECT_EQ(RadioCaptionDraws(13, 17, 13, false, font, grey),
              (std::vector<TCaptionDraw>{{15, 2, clWhite}, {14, 1, grey}}));
    // With the first argument at 20 the white copy lands at 22, and the grey one at 21 and 0, one
    // pixel up and left.
    EXPECT_EQ(RadioCaptionDraws(20, 16, 13, false, font, grey),
              (std::vector<TCaptionDraw>{{22, 1, clWhite}, {21, 0, grey}}));
}

TEST(GlyphTest, GreyedPixelIsGreyAtHalfOpacity)
{
    EXPECT_EQ(GreyedPixel(0xFFFF0000), 0x7F262626u);  // opaque red: grey 77, halved
    // Opaque white halves to 0x7F in every channel, alpha included.
    EXPECT_EQ(GreyedPixel(0xFFFFFFFF), 0x7F7F7F7Fu);
    // A fully transparent pixel stays all zero.
    EXPECT_EQ(GreyedPixel(0x00000000), 0x00000000u);
}

// ---------------------------------------------------------------- a small form

class TTestForm : public TScaledForm {
public:
    // C++ builds members in declaration order, not in this list's order. The declarations below
    // put Actions before the actions, Images before the Menu that takes &Images, and the Menu
    // before its items and the actions before the button. Reordering them would hand out
    // references to unbuilt members.
    TTestForm()
        : TScaledForm(L"TTestLayerForm", L"Layer test", 300, 200),
          Actions(*this, L"Actions"),
          actnOk(*this, Actions, L"actnOk", L"OK"),
          actnCancel(*this, Actions, L"actnCancel", L"Cancel"),
          actnToggle(*this, Actions, L"actnToggle", L"Toggle"),
          Images(*this, L"Images", 16, 16),
          Menu(*this, L"Menu", &Images),
          miOk(*this, Menu, L"miOk", &actnOk),
          miLine(*this, Menu, L"miLine", nullptr, L"-"),
          miToggle(*this, Menu, L"miToggle", &actnToggle),
          Spin(*this, nullptr, L"Spin", {10, 10, 60, 21}, TSpinRange{0, 90, 1, 0}),
          Ok(*this, nullptr, L"Ok", {10, 150, 90, 32}, actnOk, L"GLYPH_APPLY", true),
          First(*this, nullptr, L"First", {10, 50, 150, 17}, L"First choice"),
          Second(*this, nullptr, L"Second", {10, 70, 150, 17}, L"Second choice")
    {
        // Enter runs this action even while the spin edit has the focus, as the first layer test
        // checks.
        actnOk.ShortCut = VK_RETURN;
        actnOk.OnExecute = [this] { ++okRuns; };
        // Each update counts itself and sets the enabled state from okAllowed, so tests switch the
        // action by changing that flag.
        actnOk.OnUpdate = [this] {
            ++updates;
            actnOk.SetEnabled(okAllowed);
        };
        actnCancel.ShortCut = VK_ESCAPE;
        actnCancel.OnExecute = [this] { ++cancelRuns; };
        Images.Add(L"BrimloKs_LOGO16");
        // The default item is reported by command id, which is 1 for this first item.
        miOk.Default = true;
        // Index 0 is the image added just above.
        miOk.ImageIndexOwn = 0;
        Spin.TabOrder = 0;
        Ok.TabOrder = 1;
        First.TabOrder = 2;
        Second.TabOrder = 3;
        First.OnClick = [this] { ++radioClicks; };
        Second.OnClick = [this] { ++radioClicks; };
        // The focus starts in the spin edit, which is what the Enter/Esc test asserts after Show.
        ActiveControl = &Spin;
        // Loaded comes last, once every property above has been set.
        Loaded();
    }
    TActionList Actions;
    TAction actnOk, actnCancel, actnToggle;
    TPngImageList Images;
    TPopupMenu Menu;
    TMenuItem miOk, miLine, miToggle;
    TSpinEdit Spin;
    TPngBitBtn Ok;
    TXRadioButton First, Second;
    int okRuns = 0, cancelRuns = 0, updates = 0, radioClicks = 0;
    bool okAllowed = true;
};

class LayerFormTest : public ::testing::Test {
protected:
    void SetUp() override { form = std::make_unique<TTestForm>(); }
    // The key goes to the focused window, or to the form when nothing has focus. It is posted,
    // then handled by the message pump before the method returns.
    void PressKey(UINT key)
    {
        const HWND focus = GetFocus();
        PostMessageW(focus ? focus : form->Handle(), WM_KEYDOWN, key, 0);
        Application().ProcessMessages();
    }
    std::unique_ptr<TTestForm> form;
};

TEST_F(LayerFormTest, EnterAndEscReachTheDefaultAndCancelActions)
{
    form->Show();
    ASSERT_EQ(GetFocus(), form->Spin.Handle());
    PressKey(VK_RETURN);
    PressKey(VK_ESCAPE);
    EXPECT_EQ(form->okRuns, 1);
    EXPECT_EQ(form->cancelRuns, 1);
    // The update runs before the shortcut: a refused action does not run.
    form->okAllowed = false;
    PressKey(VK_RETURN);
    EXPECT_EQ(form->okRuns, 1);
}

TEST_F(LayerFormTest, DisabledActionDisablesItsButtonAndMenuItem)
{
    const HMENU menu = form->Menu.Handle();
    form->actnOk.SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(form->Ok.Handle()));
    // The item is addressed by position 0, the OK item.
    EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED);
    form->actnOk.SetEnabled(true);
    EXPECT_TRUE(IsWindowEnabled(form->Ok.Handle()));
    EXPECT_FALSE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED);
    // A click on the disabled button's window runs nothing.
    form->okAllowed = false;
    // The command is sent as if the button reported a click. With okAllowed false, the update that
    // the Enter test shows running before execution leaves the action disabled, so OnExecute must
    // not run.
    SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(form->Ok.Id(), BN_CLICKED),
                 reinterpret_cast<LPARAM>(form->Ok.Handle()));
    EXPECT_EQ(form->okRuns, 0);
}

TEST_F(LayerFormTest, MenuShowsDefaultItemCheckMarksSeparatorAndImage)
{
    const HMENU menu = form->Menu.Handle();
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    // FALSE asks for the default item's command id rather than its position.
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), 1u);
    EXPECT_FALSE(GetMenuState(menu, 2, MF_BYPOSITION) & MF_CHECKED);
    form->actnToggle.SetChecked(true);
    EXPECT_TRUE(GetMenuState(menu, 2, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR);

    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    // Only the bitmap, id and text are requested; the text goes into the buffer below.
    info.fMask = MIIM_BITMAP | MIIM_ID | MIIM_STRING;
    wchar_t text[32]{};
    info.dwTypeData = text;
    info.cch = 32;
    ASSERT_TRUE(GetMenuItemInfoW(menu, 0, TRUE, &info));
    EXPECT_EQ(info.wID, 1u);
    EXPECT_STREQ(text, L"OK");
    ASSERT_NE(info.hbmpItem, nullptr);
    BITMAP bitmap{};
    GetObjectW(info.hbmpItem, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 16);
    EXPECT_EQ(bitmap.bmBitsPixel, 32);
    // A caption changed on the action reaches the menu.
    form->actnOk.SetCaption(L"Fine");
    // GetMenuItemInfoW overwrites cch with the text length, so the buffer size is set again before
    // reuse.
    info.cch = 32;
    GetMenuItemInfoW(menu, 0, TRUE, &info);
    EXPECT_STREQ(text, L"Fine");
}

TEST_F(LayerFormTest, SpinEditStepsWithTheArrowKeyAndChecksTypedTextOnLeaving)
{
    form->Show();
    form->Spin.SetValue(89);
    form->Spin.SetFocus();
    // Key down and key up are sent straight to the edit. From 89 one step reaches the top, 90, and
    // the second step is clamped.
    SendMessageW(form->Spin.Handle(), WM_KEYDOWN, VK_UP, 0);
    SendMessageW(form->Spin.Handle(), WM_KEYUP, VK_UP, 0);
    EXPECT_EQ(form->Spin.Text(), L"90");
    SendMessageW(form->Spin.Handle(), WM_KEYDOWN, VK_UP, 0);
    SendMessageW(form->Spin.Handle(), WM_KEYUP, VK_UP, 0);
    EXPECT_EQ(form->Spin.Text(), L"90");

    // Text that is not a number is dropped on leaving the field, and the last value, 90, returns.
    SetWindowTextW(form->Spin.Handle(), L"not a number");
    form->First.SetFocus();
    EXPECT_EQ(form->Spin.Text(), L"90");
    form->Spin.SetFocus();
    // 300 is above the range and is clamped to 90 on leaving; Value follows as well.
    SetWindowTextW(form->Spin.Handle(), L"300");
    form->First.SetFocus();
    EXPECT_EQ(form->Spin.Text(), L"90");
    EXPECT_EQ(form->Spin.Value(), 90.0);
}

TEST_F(LayerFormTest, RadioButtonsExcludeEachOtherAndKeepTheirText)
{
    form->Show();
    // Setting the check from code also fires OnClick.
    form->First.SetChecked(true);
    EXPECT_TRUE(form->First.Checked());
    EXPECT_EQ(form->radioClicks, 1);
    // A click on the other one (as the mouse or the space bar gives it).
    SendMessageW(form->Second.Handle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(form->Second.Checked());
    EXPECT_FALSE(form->First.Checked());
    EXPECT_EQ(form->radioClicks, 2);
    // The same state again does nothing.
    form->Second.SetChecked(true);
    EXPECT_EQ(form->radioClicks, 2);

    // Drawing the caption itself must leave the window text unchanged.
    RedrawWindow(form->First.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    wchar_t text[64]{};
    GetWindowTextW(form->First.Handle(), text, 64);
    EXPECT_STREQ(text, L"First choice");
    // Text set on the window directly becomes the caption that the control remembers.
    SetWindowTextW(form->First.Handle(), L"Renamed");
    EXPECT_EQ(form->First.OriginalCaption(), L"Renamed");
}

// Drawn caption: enabled in the font colour; disabled, the engraved pair with its grey on top.
TEST_F(LayerFormTest, RadioCaptionIsDrawnEngravedWhileDisabled)
{
    form->FontColor = 0x0000C0;
    form->First.SetCaption(L"MMMMMMMM");
    form->Show();
    // The control is repainted and every pixel's colour is collected from x = 20 to the right
    // edge; the mask drops the top byte that GetPixel may set.
    auto colours = [&] {
        RedrawWindow(form->First.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        RECT client;
        GetClientRect(form->First.Handle(), &client);
        const HDC dc = GetDC(form->First.Handle());
        std::vector<COLORREF> seen;
        for (int x = 20; x < client.right; ++x)
            for (int y = 0; y < client.bottom; ++y) seen.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
        ReleaseDC(form->First.Handle(), dc);
        return seen;
    };
    auto has = [](const std::vector<COLORREF>& seen, COLORREF c) {
        return std::find(seen.begin(), seen.end(), c) != seen.end();
    };
    const auto enabled = colours();
    EXPECT_TRUE(has(enabled, 0x0000C0));
    form->First.SetEnabled(false);
    const auto disabled = colours();
    // Disabled, the font colour is gone and the grey 0xA4A4A4 shows, as RadioCaptionDraws gives.
    EXPECT_FALSE(has(disabled, 0x0000C0));
    EXPECT_TRUE(has(disabled, 0xA4A4A4));
}

TEST_F(LayerFormTest, UpdateHandlersRunWhenTheQueueGoesIdle)
{
    // A message in the queue runs first; the update comes once the queue is empty.
    form->Show();
    // A private message id that only this test posts.
    constexpr UINT queued = WM_APP + 7;
    bool queuedStillWaiting = true;
    form->actnOk.OnUpdate = [&] {
        ++form->updates;
        MSG message;
        // PM_NOREMOVE only looks for the message, so the check does not consume it.
        queuedStillWaiting = PeekMessageW(&message, form->Handle(), queued, queued, PM_NOREMOVE) != FALSE;
        // Terminate ends the Run loop below after this first update.
        Application().Terminate();
    };
    PostMessageW(form->Handle(), queued, 0, 0);
    // The 1 ms timer keeps posting messages to the loop; its callback does nothing.
    SetTimer(form->Handle(), 0x7777, 1, [](HWND, UINT, UINT_PTR, DWORD) {});
    Application().Run();
    EXPECT_GE(form->updates, 1);
    EXPECT_FALSE(queuedStillWaiting) << "the update ran before the queue was empty";
}

// A hidden form shows no action's state: the idle step leaves it alone, and its menu brings its
// actions up to date as it opens.
TEST_F(LayerFormTest, IdleUpdatesVisibleFormsAndAMenuUpdatesAsItOpens)
{
    form->okAllowed = false;
    Application().Idle();
    // The form is hidden, so Idle must not call OnUpdate, and the action keeps its initial enabled
    // state despite okAllowed being false.
    EXPECT_TRUE(form->actnOk.Enabled()) << "a hidden form is not updated";

    // The menu closes as soon as its loop runs.
    const UINT_PTR closer = SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
    // Popup runs the menu loop until the timer's EndMenu closes it.
    form->Menu.Popup(POINT{100, 100}, form->Handle());
    // A thread timer made with a null window is killed by the id it returned.
    KillTimer(nullptr, closer);
    EXPECT_FALSE(form->actnOk.Enabled()) << "updated as the menu opened";
    EXPECT_TRUE(GetMenuState(form->Menu.Handle(), 0, MF_BYPOSITION) & MF_GRAYED);

    form->Show();
    form->okAllowed = true;
    Application().Idle();
    EXPECT_TRUE(form->actnOk.Enabled()) << "a visible form is updated";
}

// An action whose state follows change notifications is left alone by the idle step until a
// change asks for its update; with nothing asked, the loop has no idle work to wait for.
TEST_F(LayerFormTest, AnActionThatFollowsChangesIsUpdatedAtIdleOnlyWhenAsked)
{
    // With UpdateOnIdle off, only RequestUpdate marks the action for the next idle step.
    form->actnOk.UpdateOnIdle = false;
    int changes = 0;
    form->Spin.OnChange = [&] {
        ++changes;
        form->actnOk.RequestUpdate();
    };
    form->Show();
    const int shown = form->updates;
    EXPECT_GE(shown, 1) << "showing the form updates its actions";
    // Nothing has asked for an update since Show, so no idle work is due and Idle leaves the count
    // unchanged.
    EXPECT_FALSE(Application().IdleWorkDue());
    Application().Idle();
    EXPECT_EQ(form->updates, shown);

    // The lParam of 1 is the key's repeat count. One step takes the value from 0 to 1 and fires
    // OnChange.
    SendMessageW(form->Spin.Handle(), WM_KEYDOWN, VK_UP, 1);  // the field's arrow key
    EXPECT_EQ(form->Spin.Value(), 1);
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(Application().IdleWorkDue());
    Application().Idle();
    // Exactly one update runs for the request, and none is pending afterwards.
    EXPECT_EQ(form->updates, shown + 1);
    EXPECT_FALSE(Application().IdleWorkDue());

    form->Hide();
    form->actnOk.RequestUpdate();
    // A request made while the form is hidden creates no idle work.
    EXPECT_FALSE(Application().IdleWorkDue()) << "a hidden form shows no action's state";
}

// ---------------------------------------------------------------- a form's window made early

class TEarlyTestForm : public TScaledForm {
public:
    // The form takes over the early window instead of creating its own.
    explicit TEarlyTestForm(TEarlyFormWindow* early) : TScaledForm(L"TEarlyTestForm", L"Early test", 300, 200, early)
    {
        Loaded();
        // The commands held by the early window go to the first callback and are recorded in
        // order.
        HeldCommands().Release([this](WPARAM command) { commands.push_back(command); }, [] { return false; });
    }
    std::vector<WPARAM> commands;

protected:
    // Commands that arrive after the takeover are recorded here, through the normal command path.
    void WMCommand(WPARAM wParam, LPARAM) override { commands.push_back(wParam); }
};

// Found by its class and caption from the first moment; a close leaves it; the commands it was
// handed reach the form that takes it over, in order, ahead of those still queued, and the
// window is the form's from then on.
TEST(EarlyFormWindowTest, TheFormTakesTheWindowAndTheCommandsItKept)
{
    auto early = std::make_unique<TEarlyFormWindow>(L"TEarlyTestForm", L"Early test", 300, 200);
    const HWND window = early->Handle();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FindWindowW(L"TEarlyTestForm", L"Early test"), window);
    PostMessageW(window, WM_COMMAND, 7, 0);
    // The close sits between two commands; it must not destroy the window or drop the command
    // after it.
    PostMessageW(window, WM_CLOSE, 0, 0);
    PostMessageW(window, WM_COMMAND, 8, 0);
    Application().ProcessMessages();
    EXPECT_TRUE(IsWindow(window)) << "a close leaves it";
    // Posted before the form exists, this command is still queued when the form takes over.
    PostMessageW(window, WM_COMMAND, 9, 0);

    TEarlyTestForm form(early.get());
    EXPECT_EQ(form.Handle(), window);
    // Destroying the early object leaves the window, which now belongs to the form.
    early.reset();
    EXPECT_TRUE(IsWindow(window)) << "the form keeps it";
    Application().ProcessMessages();
    // The held 7 and 8 arrive first, then the queued 9.
    EXPECT_EQ(form.commands, (std::vector<WPARAM>{7, 8, 9}));
}

// ---------------------------------------------------------------- DPI entry points

TEST(XToolsTest, PerMonitorAwarenessOfWindowZeroAndOfAWindow)
{
    // InitXTools comes before the DPI queries below.
    InitXTools();
    // A null window is never reported as per-monitor aware.
    EXPECT_FALSE(IsPerMonitorDpiAware(nullptr));
    TTestForm form;
    // Under this Wine the manifest's version-2 awareness is not granted; the check width is then
    // the system's.
    const bool aware = IsPerMonitorDpiAware(form.Handle());
    EXPECT_TRUE(XToolsHasDpiFunctions());
    // When awareness is not granted, the check-mark width for the window equals the system-wide
    // value.
    if (!aware) {
        EXPECT_EQ(GetSystemMetricsForWindow(SM_CXMENUCHECK, form.Handle()), GetSystemMetrics(SM_CXMENUCHECK));
    }
    // Either outcome passes, so the result is printed into the test output.
    std::printf("IsPerMonitorDpiAware(form) = %d\n", aware);
}

}  // namespace
