// The main form as the settings window, driven in the process: filling the controls from the
// settings file, the change test behind Apply, Apply, the three answers to Close, the position
// fields following the meter, and the skin list's choice, right click and deletion.
//
// The program's folder is the test's own: its "Config.ini" and "Meter Skins" are made here.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <regex>
#include <thread>
#include <vector>

#include "app/FmMainKs.h"
#include "app/MeterCommands.h"
#include "app/MeterSettings.h"
#include "app/StartUp.h"
#include "base/Handles.h"
#include "base/Win32Helpers.h"
#include "meter/uOSDImagesPro.h"
#include "support/DrawingCanvas.h"
#include "support/PictureTesting.h"
#include "support/SkinFixture.h"
#include "support/TestSupport.h"
#include "support/uCustomInfo.h"
#include "support/uIniFiles.h"
#include "support/OptionsGlobals.h"
#include "support/uOptions.h"
#include "support/uThemeManager.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Canvas;
using testing_support::ExeFolder;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

const char* const kStoredSettings =
    "[Main]\r\nKeep=me\r\n[PeakMeter]\r\nSkinName=Beta\r\nInScreenCenter=0\r\nStayOnTop=1\r\nSnapToEdge=1\r\n"
    "Movable=1\r\nPositionX=12.3\r\nPositionY=45.6\r\nMeterTransparent=30\r\nMonitorIndex=0\r\n";

// Answers the next message boxes with that caption from another thread, one after the other
// (each once the one before has gone), and keeps their texts.
class MessageBoxAnswer {
public:
    MessageBoxAnswer(std::wstring caption, int answer) : MessageBoxAnswer(std::move(caption), std::vector<int>{answer}) {}
    MessageBoxAnswer(std::wstring caption, std::vector<int> answers)
        : thread_([this, caption = std::move(caption), answers = std::move(answers)] {
              HWND previous = nullptr;
              for (const int answer : answers)
                  if (!Answer(caption, answer, previous)) break;
              done_ = true;
          })
    {
    }
    ~MessageBoxAnswer() { Finish(); }
    // The first box's text, once the boxes have been answered.
    std::wstring Text()
    {
        Finish();
        return texts_.empty() ? std::wstring() : texts_.front();
    }
    std::vector<std::wstring> Texts()
    {
        Finish();
        return texts_;
    }

private:
    bool Answer(const std::wstring& caption, int answer, HWND& previous)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline && !stop_) {
            HWND box = previous && IsWindow(previous) ? nullptr : testing_support::FindTopLevelWindow(L"#32770", caption);
            wchar_t boxCaption[128] = {};
            if (box) GetWindowTextW(box, boxCaption, 128);
            if (box && caption == boxCaption) {
                std::wstring found;
                for (HWND child = FindWindowExW(box, nullptr, L"Static", nullptr); child;
                     child = FindWindowExW(box, child, L"Static", nullptr)) {
                    wchar_t piece[512] = {};
                    GetWindowTextW(child, piece, 512);
                    found += piece;
                }
                if (!found.empty()) {
                    texts_.push_back(found);
                    previous = box;
                    PostMessageW(box, WM_COMMAND, answer, 0);
                    return true;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // The search asks this thread's windows for their texts: they are served while it ends. A
    // box that the program posts for later comes while this thread waits.
    void Finish()
    {
        testing_support::WaitUntil([this] { return done_.load(); }, 10s);
        stop_ = true;
        testing_support::WaitUntil([this] { return done_.load(); }, 30s);
        if (thread_.joinable()) thread_.join();
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::vector<std::wstring> texts_;
    std::thread thread_;
};

class SettingsFormTest : public testing_support::GdiplusSuite {
protected:
    // The form's creation reaches the audio endpoint through COM, as the program's start-up does.
    static void SetUpTestSuite()
    {
        CoInitialize(nullptr);
        GdiplusSuite::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        GdiplusSuite::TearDownTestSuite();
        CoUninitialize();
    }

    // Three skins told apart on the meter by their width.
    static inline const std::map<std::wstring, int> SkinWidths{{L"Alpha", 120}, {L"Beta", 140}, {L"Gamma", 160}};

    void SetUp() override
    {
        config_ = ExeFolder() + L"Config.ini";
        skins_ = ExeFolder() + L"Meter Skins\\";
        ASSERT_FALSE(testing_support::PathExists(config_)) << "a settings file left beside the tests";
        testing_support::RemoveTree(skins_);
        CreateDirectoryW(skins_.c_str(), nullptr);
        for (const auto& [name, width] : SkinWidths) {
            testing_support::SkinFixture skin;
            skin.Width = width;
            testing_support::WriteSkin(skins_ + name + L"\\", skin);
        }
        WriteFileBytes(config_, kStoredSettings);
        OptionsFolder.clear();
        CreateOptions(config_);

        // The form's creation loads the settings and shows the meter; the skin list follows.
        CreateForm();
        ASSERT_EQ(form->LBMeterSkins.Items().Count(), 3);
        ASSERT_TRUE(AudioMeterOSD);
        ASSERT_EQ(form->CBScreenList.Items().Count(), 1) << "one monitor on the test display";
    }

    void TearDown() override
    {
        form.reset();
        OptionsFolder.clear();
        FreeOptions();
        DeleteFileW(config_.c_str());
        testing_support::RemoveTree(skins_);
    }

    // The form, once its skin list is built.
    void CreateForm()
    {
        form = std::make_unique<TFmMainKs>();
        ASSERT_TRUE(testing_support::WaitUntil([&] { return SkinEntries() == static_cast<int>(SkinWidths.size()); }, 10s));
    }

    int SkinEntries() const { return form->LBMeterSkins.Items().Count(); }
    // Takes the queue's messages one at a time, in the order the thread gets them, until the
    // check holds after one of them.
    static bool DispatchUntil(const std::function<bool()>& check, std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!check()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            MSG msg;
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            } else {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            }
        }
        return true;
    }
    // What the message loop does when its queue runs dry.
    static void IdleStep()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Application().Idle();
    }

    int EntryOf(const std::wstring& name)
    {
        for (int i = 0; i < form->LBMeterSkins.Items().Count(); ++i)
            if (form->LBMeterSkins.Items().Get(i) == name) return i;
        return -1;
    }
    bool ApplyEnabled()
    {
        form->actnApply.Update();
        return form->actnApply.Enabled();
    }
    // The settings file as text, whichever encoding the last write gave it.
    std::wstring Settings() const { return IniFiles::DecodeText(ReadFileBytes(config_)); }
    static bool Holds(const std::wstring& text, const std::wstring& line) { return text.find(line) != std::wstring::npos; }

    // The error log goes to a folder of the test's own, and its lines are counted.
    void LogHere() { OptionsFolder = logFolder_.Path(); }
    long LogLines() const
    {
        const std::string log = ReadFileBytes(logFolder_ / L"Errors.log");
        return static_cast<long>(std::count(log.begin(), log.end(), '\n'));
    }

    // Shows the window in a colour scheme: the one the settings file names, which Show reads.
    // A window already on screen is only brought to the front, so it is hidden first.
    void ShowInScheme(const std::string& scheme)
    {
        WriteFileBytes(config_, kStoredSettings + std::string("[InterfaceColors]\r\nSCHEME_NAME=") + scheme + "\r\n");
        if (form->Visible()) form->Hide();
        form->Show();
        ASSERT_EQ(ThemeManager().SchemeName(), std::wstring(scheme.begin(), scheme.end()));
    }

    // What the screen shows of a window's client area, taken again until the check holds (the
    // window has painted) or a few seconds have passed.
    // With the frame, the whole window.
    static std::unique_ptr<Canvas> ScreenPixels(HWND window, const std::function<bool(const Canvas&)>& check,
                                                bool withFrame = false)
    {
        std::unique_ptr<Canvas> pixels;
        testing_support::WaitUntil([&] {
            RECT area{};
            GetClientRect(window, &area);
            MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&area), 2);
            if (withFrame) GetWindowRect(window, &area);
            const int width = area.right - area.left, height = area.bottom - area.top;
            pixels = std::make_unique<Canvas>(width, height);
            const HDC screen = GetDC(nullptr);
            BitBlt(pixels->Dc(), 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
            ReleaseDC(nullptr, screen);
            return check(*pixels);
        }, 3s);
        return pixels;
    }

    // A button that a control paints itself: mostly the scheme's background, with an arrow in
    // the scheme's text colour.
    static void ExpectArrowButton(HWND window, const RECT& button)
    {
        const TColor back = ThemeManager().BackgroundColor(), text = ThemeManager().FontColor();
        const int area = (button.right - button.left) * (button.bottom - button.top);
        const auto pixels = ScreenPixels(window, [&](const Canvas& c) {
            return c.Count(back, button) > area / 2 && c.Count(text, button) > 6;
        });
        EXPECT_GT(pixels->Count(back, button), area / 2) << "the face, " << std::hex << pixels->At(button.left + 2, button.top + 2);
        EXPECT_GT(pixels->Count(text, button), 6) << "the arrow in the text colour";
    }

    // A window's edge or border (outside its client area): the scheme's background and the
    // control's frame colour, none of the system's.
    static void ExpectFrameInSchemeColours(HWND control, TColor frame)
    {
        RECT window{}, inner{};
        GetWindowRect(control, &window);
        GetClientRect(control, &inner);
        MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&inner), 2);
        OffsetRect(&inner, -window.left, -window.top);
        const RECT whole{0, 0, window.right - window.left, window.bottom - window.top};
        const int edge = whole.right * whole.bottom - (inner.right - inner.left) * (inner.bottom - inner.top);
        ASSERT_GT(edge, 0);
        const TColor back = ThemeManager().BackgroundColor();
        auto inSchemeColours = [&](const Canvas& c) {
            return c.Count(back, whole) + c.Count(frame, whole) - c.Count(back, inner) - c.Count(frame, inner);
        };
        const auto pixels = ScreenPixels(control, [&](const Canvas& c) { return inSchemeColours(c) == edge; }, true);
        EXPECT_EQ(inSchemeColours(*pixels), edge) << std::hex << pixels->At(whole.right - 1, whole.bottom - 1);
    }

    // With BRIMLO_SCREENSHOTS naming a folder of the host, the window as the screen shows it is
    // saved there for a person to look at.
    void SaveScreenshot(std::string name) const
    {
        const char* folder = std::getenv("BRIMLO_SCREENSHOTS");
        if (!folder || !*folder) return;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '-';
        RECT frame{};
        GetWindowRect(form->Handle(), &frame);
        testing_support::RunHostShell("import -window root -crop " + std::to_string(frame.right - frame.left) + "x" +
                                      std::to_string(frame.bottom - frame.top) + "+" + std::to_string(frame.left) +
                                      "+" + std::to_string(frame.top) + " +repage '" + folder + "/settings-" + name + ".png'");
    }

    std::wstring config_;
    std::wstring skins_;
    testing_support::TempFolder logFolder_;
    std::unique_ptr<TFmMainKs> form;
};

// The schemes every control must follow: a light and a dark one.
const char* const kSchemes[] = {"Default (Light)", "Default (Dark)"};

TEST_F(SettingsFormTest, ShowFillsTheControlsFromTheFileAndApplyStaysOff)
{
    form->Show();
    EXPECT_TRUE(form->Visible());
    EXPECT_DOUBLE_EQ(form->SEMeterPosX.Value(), 12.3);
    EXPECT_DOUBLE_EQ(form->SEMeterPosY.Value(), 45.6);
    EXPECT_DOUBLE_EQ(form->SEMeterTransparent.Value(), 30);
    EXPECT_EQ(form->CBScreenList.ItemIndex(), 0);
    EXPECT_TRUE(form->RBOSDCoordinates.Checked());
    EXPECT_FALSE(form->RBOSDCenterPosition.Checked());
    for (TControl* control : {static_cast<TControl*>(&form->SEMeterPosX), static_cast<TControl*>(&form->SEMeterPosY),
                              static_cast<TControl*>(&form->LOSDLeft), static_cast<TControl*>(&form->LOSDTop),
                              static_cast<TControl*>(&form->LPercent1), static_cast<TControl*>(&form->LPercent2)})
        EXPECT_TRUE(control->Enabled()) << std::string(control->Name().begin(), control->Name().end());
    EXPECT_TRUE(form->actnStayOnTop.Checked());
    EXPECT_EQ(form->LBMeterSkins.ItemIndex(), EntryOf(L"Beta"));
    EXPECT_FALSE(ApplyEnabled());
}

TEST_F(SettingsFormTest, CentreDisablesTheCoordinatesAndAMissingMonitorEnablesApply)
{
    std::string settings = kStoredSettings;  // still the fixture's own bytes
    settings.replace(settings.find("InScreenCenter=0"), 16, "InScreenCenter=1");
    settings.replace(settings.find("MonitorIndex=0"), 14, "MonitorIndex=5");
    WriteFileBytes(config_, settings);
    form->Show();
    EXPECT_TRUE(form->RBOSDCenterPosition.Checked());
    EXPECT_FALSE(form->SEMeterPosX.Enabled());
    EXPECT_FALSE(form->LPercent2.Enabled());
    EXPECT_EQ(form->CBScreenList.ItemIndex(), -1);
    EXPECT_TRUE(ApplyEnabled()) << "no monitor selected differs from the stored 5 of 1";

    form->actnApply.Execute();
    EXPECT_TRUE(Holds(Settings(), L"MonitorIndex=-1"));
    EXPECT_FALSE(ApplyEnabled());

    form->RBOSDCoordinates.SetChecked(true);
    EXPECT_TRUE(form->SEMeterPosX.Enabled());
    EXPECT_TRUE(form->LOSDTop.Enabled());
}

TEST_F(SettingsFormTest, ApplyStoresTheControlsAndKeepsTheCompanionsSections)
{
    form->Show();
    form->SEMeterPosX.SetValue(20.5);
    EXPECT_TRUE(ApplyEnabled());
    form->SEMeterTransparent.SetValue(50);
    form->CBScreenList.SetItemIndex(-1);
    form->LBMeterSkins.SetItemIndex(EntryOf(L"Gamma"));
    form->actnApply.Execute();

    const std::wstring settings = Settings();
    EXPECT_TRUE(Holds(settings, L"PositionX=20.5")) << std::string(settings.begin(), settings.end());
    EXPECT_TRUE(Holds(settings, L"MeterTransparent=50"));
    EXPECT_TRUE(Holds(settings, L"MonitorIndex=-1"));
    EXPECT_TRUE(Holds(settings, L"SkinName=Gamma"));
    EXPECT_TRUE(Holds(settings, L"Keep=me"));
    EXPECT_EQ(CurrentSkinInfo->FullPath(), skins_ + L"Gamma\\");
    EXPECT_EQ(AudioMeterOSD->Width(), 160) << "the meter shows the applied skin";
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_FALSE(ApplyInProgress);
    EXPECT_TRUE(form->TimerAudioMeter.Enabled()) << "the level timer runs again";
}

// Every way the window or the meter saves, while another program holds the settings file open
// without sharing: the meter shows what the user chose, the list marks the skin the meter
// shows, the failure is told as Apply tells it (at once for what the user asked of the window, a
// while later for the toggle and the drag) with one line in the log, and Apply stays on while
// the file is held. Once it is free, the next read of it makes the save.
TEST_F(SettingsFormTest, AFailedSaveIsToldTheMeterTakesTheSettingsAndApplyStaysOn)
{
    const std::wstring close = L"The settings have been changed. Apply them before closing?";
    const struct {
        const char* name;
        std::function<void(TFmMainKs&)> edit;
        std::function<void(TFmMainKs&)> save;
        std::vector<int> answers;  // the boxes in their order, the failure's last
        std::wstring skin;         // on the meter and marked in the list
        int alpha;                 // of the meter
        bool stayOnTop;            // of the meter and the menu
        bool systemReason;         // the box gives the system's reason (the skin name alone goes
                                   // through the direct INI, which gives none of its own)
        std::vector<std::wstring> stored;  // lines the later Apply writes
    } rows[] = {
        {"Apply",
         [this](TFmMainKs& f) {
             f.SEMeterTransparent.SetValue(40);
             f.LBMeterSkins.SetItemIndex(EntryOf(L"Alpha"));
         },
         [](TFmMainKs& f) { f.actnApply.Execute(); }, {IDOK}, L"Alpha", 255 - 102, true, true,
         {L"MeterTransparent=40", L"SkinName=Alpha"}},
        {"Close, Yes",
         [this](TFmMainKs& f) {
             f.SEMeterTransparent.SetValue(40);
             f.LBMeterSkins.SetItemIndex(EntryOf(L"Alpha"));
         },
         [](TFmMainKs& f) { f.actnCancel.Execute(); }, {IDYES, IDOK}, L"Alpha", 255 - 102, true, true,
         {L"MeterTransparent=40", L"SkinName=Alpha"}},
        {"double-click", [this](TFmMainKs& f) { f.LBMeterSkins.SetItemIndex(EntryOf(L"Alpha")); },
         [](TFmMainKs& f) {
             // As the list tells its parent, so that a failure meets the window's own handling.
             SendMessageW(f.Handle(), WM_COMMAND, MAKEWPARAM(f.LBMeterSkins.Id(), LBN_DBLCLK),
                          reinterpret_cast<LPARAM>(f.LBMeterSkins.Handle()));
         },
         {IDOK}, L"Alpha", 255 - 76, true, false, {L"SkinName=Alpha", L"MeterTransparent=30"}},
        {"stay on top from the meter's menu", [](TFmMainKs&) {},
         [](TFmMainKs& f) { SendMessageW(f.Handle(), WM_COMMAND, 1227, 0); }, {IDOK}, L"Beta", 255 - 76, false, true,
         {L"StayOnTop=0", L"SkinName=Beta"}},
        {"the meter dragged to the middle", [](TFmMainKs&) {},
         [](TFmMainKs&) {
             // The meter window's move loop with a move in it, as a drag gives them.
             RECT screen{};
             GetWindowRect(GetDesktopWindow(), &screen);
             SendMessageW(AudioMeterOSD->WinHandle(), WM_ENTERSIZEMOVE, 0, 0);
             AudioMeterOSD->OnMove(screen.right / 2 - AudioMeterOSD->Width() / 2,
                                   screen.bottom / 2 - AudioMeterOSD->Height() / 2);
             SendMessageW(AudioMeterOSD->WinHandle(), WM_EXITSIZEMOVE, 0, 0);
         },
         {IDOK}, L"Beta", 255 - 76, true, true, {L"PositionX=50", L"PositionY=50"}},
    };
    LogHere();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        form.reset();
        WriteFileBytes(config_, kStoredSettings);
        form = std::make_unique<TFmMainKs>();
        form->Show();
        row.edit(*form);
        const double transparent = form->SEMeterTransparent.Value();
        {
            // Held open without sharing, as another program may hold it.
            const FileHandle held(CreateFileW(config_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(held);
            const long linesBefore = LogLines();
            MessageBoxAnswer answer(L"Brimlo Peak Meter", row.answers);
            row.save(*form);
            const std::vector<std::wstring> texts = answer.Texts();
            EXPECT_EQ(texts.size(), row.answers.size()) << "the boxes";
            if (row.answers.size() == 2 && !texts.empty()) {
                EXPECT_EQ(texts[0], close);
            }
            const std::wstring told = texts.size() == row.answers.size() ? texts.back() : std::wstring();
            EXPECT_TRUE(Holds(told, config_)) << std::string(told.begin(), told.end());
            if (row.systemReason) {
                EXPECT_TRUE(Holds(told, SystemErrorText(ERROR_SHARING_VIOLATION)));
            }
            EXPECT_TRUE(Holds(told, L"Press Apply to try again."));
            EXPECT_EQ(LogLines(), linesBefore + 1) << "one line in the log";

            EXPECT_TRUE(form->Visible()) << "the window stays with the edits";
            EXPECT_DOUBLE_EQ(form->SEMeterTransparent.Value(), transparent);
            EXPECT_EQ(AudioMeterOSD->GetTransparent(), row.alpha);
            EXPECT_EQ(AudioMeterOSD->Width(), SkinWidths.at(row.skin)) << "the meter shows the chosen skin";
            EXPECT_EQ(CurrentSkinInfo->Name(), row.skin) << "the list marks the meter's skin";
            EXPECT_EQ(AudioMeterOSD->GetStayOnTop(), row.stayOnTop);
            EXPECT_TRUE(ApplyEnabled()) << "the user can try again";
        }

        // The file is free: the owed save is made without another Apply, here by the window's next
        // show, which reads the file. The window shows what the meter shows, and Apply goes off.
        form->Hide();
        form->Show();
        EXPECT_DOUBLE_EQ(form->SEMeterTransparent.Value(), transparent);
        EXPECT_EQ(form->LBMeterSkins.ItemIndex(), EntryOf(row.skin));
        EXPECT_EQ(form->actnStayOnTop.Checked(), row.stayOnTop);
        for (const std::wstring& line : row.stored)
            EXPECT_TRUE(Holds(Settings(), line)) << std::string(line.begin(), line.end());
        EXPECT_FALSE(ApplyEnabled()) << "the owed save is made";
    }
}

// The companion's reload command while the window is open, after the colour scheme changed in
// the settings file: the whole window takes the new colours at once, the spin edits' frames and
// arrows included, without being shown again.
TEST_F(SettingsFormTest, ASchemeChangeRepaintsTheOpenWindowFramesIncluded)
{
    ShowInScheme(kSchemes[0]);
    for (TSpinEdit* spin : {&form->SEMeterTransparent, &form->SEMeterPosY})
        ExpectFrameInSchemeColours(spin->Handle(), static_cast<TColor>(spin->FrameColor()));

    WriteFileBytes(config_, kStoredSettings + std::string("[InterfaceColors]\r\nSCHEME_NAME=") + kSchemes[1] + "\r\n");
    SendMessageW(form->Handle(), WM_COMMAND, 1132, 0);
    ASSERT_EQ(ThemeManager().SchemeName(), std::wstring(L"Default (Dark)"));
    ASSERT_TRUE(form->Visible());
    for (TSpinEdit* spin : {&form->SEMeterTransparent, &form->SEMeterPosY}) {
        RECT client{};
        GetClientRect(spin->UpDownHandle(), &client);
        ExpectArrowButton(spin->UpDownHandle(), client);
        ExpectFrameInSchemeColours(spin->Handle(), static_cast<TColor>(spin->FrameColor()));
    }
    COMBOBOXINFO combo{};
    combo.cbSize = sizeof combo;
    ASSERT_TRUE(GetComboBoxInfo(form->CBScreenList.Handle(), &combo));
    ExpectArrowButton(form->CBScreenList.Handle(), combo.rcButton);
}

TEST_F(SettingsFormTest, CloseWithChangesAsksAndFollowsTheAnswer)
{
    const struct {
        const char* name;
        int answer;
        bool saved;
        bool visible;
    } cases[] = {{"Yes", IDYES, true, false}, {"No", IDNO, false, false}, {"Cancel", IDCANCEL, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(config_, kStoredSettings);
        form->Show();
        form->SEMeterPosY.SetValue(77.7);
        {
            MessageBoxAnswer answer(L"Brimlo Peak Meter", c.answer);
            form->actnCancel.Execute();
            EXPECT_EQ(answer.Text(), L"The settings have been changed. Apply them before closing?");
        }
        EXPECT_EQ(Holds(Settings(), L"PositionY=77.7"), c.saved);
        EXPECT_EQ(form->Visible(), c.visible);
        if (c.visible) {
            EXPECT_DOUBLE_EQ(form->SEMeterPosY.Value(), 77.7) << "the edits stay";
        }
        form->Hide();
    }

    // Without changes Close asks nothing.
    WriteFileBytes(config_, kStoredSettings);
    form->Show();
    form->actnCancel.Execute();
    EXPECT_FALSE(form->Visible());
}

TEST_F(SettingsFormTest, TheCloseQuestionComesFromTheLanguageFile)
{
    AdvancedStrings.assign(20, L"-");
    AdvancedStrings[19] = L"Save first?";
    form->Show();
    form->SEMeterPosY.SetValue(1);
    MessageBoxAnswer answer(L"Brimlo Peak Meter", IDNO);
    form->actnCancel.Execute();
    EXPECT_EQ(answer.Text(), L"Save first?");
}

TEST_F(SettingsFormTest, DoubleClickWritesOnlyTheSkinName)
{
    form->Show();
    const std::wstring before = Settings();
    form->LBMeterSkins.SetItemIndex(EntryOf(L"Alpha"));
    form->SEMeterPosX.SetValue(99);  // not taken by a double-click
    form->LBMeterSkinsDblClick();

    // Wine's single-value write drops blank lines (Windows keeps them): they are not compared.
    auto withoutBlankLines = [](std::wstring text) {
        for (size_t at; (at = text.find(L"\r\n\r\n")) != std::wstring::npos;) text.erase(at, 2);
        return text;
    };
    std::wstring expected = before;
    expected.replace(expected.find(L"SkinName=Beta"), 13, L"SkinName=Alpha");
    EXPECT_EQ(withoutBlankLines(Settings()), withoutBlankLines(expected));
    EXPECT_EQ(CurrentSkinInfo->Name(), L"Alpha");
    EXPECT_EQ(CurrentSkinInfo->FullPath(), skins_ + L"Alpha\\");
    EXPECT_EQ(AudioMeterOSD->Width(), 120) << "the meter shows the chosen skin at once";
}

TEST_F(SettingsFormTest, ASkinTheMeterCannotShowIsNeitherTakenNorStored)
{
    LogHere();
    form->Show();
    // Gamma loses its background after the list was built; then the whole skins folder goes.
    const struct {
        const char* name;
        std::function<void()> damage;
        const wchar_t* missing;
    } damages[] = {{"a picture removed", [this] { ASSERT_TRUE(DeleteFileW((skins_ + L"Gamma\\back.png").c_str())); },
                    L"back.png"},
                   {"the skins folder removed", [this] { testing_support::RemoveTree(skins_); }, L"skin.xml"}};
    const struct {
        const char* name;
        void (*choose)(TFmMainKs&);
    } ways[] = {{"double-click", [](TFmMainKs& f) { f.LBMeterSkinsDblClick(); }},
                {"Apply", [](TFmMainKs& f) { f.actnApply.Execute(); }}};
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        damage.damage();
        for (const auto& way : ways) {
            SCOPED_TRACE(way.name);
            form->LBMeterSkins.SetItemIndex(EntryOf(L"Gamma"));
            const long linesBefore = LogLines();
            {
                MessageBoxAnswer answer(L"Brimlo Peak Meter", IDOK);
                way.choose(*form);
                const std::wstring told = answer.Text();
                EXPECT_TRUE(Holds(told, L"Gamma") && Holds(told, damage.missing)) << std::string(told.begin(), told.end());
                EXPECT_FALSE(told.ends_with(L"..")) << std::string(told.begin(), told.end());
            }
            EXPECT_EQ(LogLines(), linesBefore + 1) << "the box's one line in the log";
            EXPECT_TRUE(Holds(Settings(), L"SkinName=Beta"));
            EXPECT_EQ(CurrentSkinInfo->Name(), L"Beta");
            EXPECT_EQ(AudioMeterOSD->Width(), 140) << "the meter keeps the skin it had";
        }
    }
}

TEST_F(SettingsFormTest, RightClickSelectsTheEntryUnderTheMouseOnly)
{
    form->Show();
    form->LBMeterSkins.SetItemIndex(0);
    const int itemHeight = static_cast<int>(SendMessageW(form->LBMeterSkins.Handle(), LB_GETITEMHEIGHT, 0, 0));
    // The button's release would open the list's popup menu; the choice is made on the press.
    SendMessageW(form->LBMeterSkins.Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, itemHeight + 5));
    EXPECT_EQ(form->LBMeterSkins.ItemIndex(), 1);
    SendMessageW(form->LBMeterSkins.Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 3 * itemHeight + 5));
    EXPECT_EQ(form->LBMeterSkins.ItemIndex(), 1) << "below the last entry";
}

TEST_F(SettingsFormTest, DeletingAnsweredYesRemovesExactlyThatFolder)
{
    form->Show();
    form->LBMeterSkins.SetItemIndex(EntryOf(L"Gamma"));
    {
        MessageBoxAnswer answer(L"Brimlo", IDNO);
        form->actnDeleteSkinExecute();
        EXPECT_EQ(answer.Text(), L"Delete the meter skin Gamma?");
    }
    EXPECT_TRUE(testing_support::PathExists(skins_ + L"Gamma"));
    {
        MessageBoxAnswer answer(L"Brimlo", IDYES);
        form->actnDeleteSkinExecute();
        EXPECT_FALSE(answer.Text().empty());
    }
    EXPECT_FALSE(testing_support::PathExists(skins_ + L"Gamma"));
    EXPECT_TRUE(testing_support::PathExists(skins_ + L"Alpha\\skin.xml"));
    EXPECT_TRUE(testing_support::PathExists(skins_ + L"Beta\\skin.xml"));
    EXPECT_EQ(form->LBMeterSkins.Items().Count(), 2);
    EXPECT_EQ(CurrentSkinInfo->Name(), L"Beta") << "another skin's deletion keeps the current one";
    EXPECT_EQ(form->LBMeterSkins.ItemIndex(), EntryOf(L"Beta"));
}

TEST_F(SettingsFormTest, DeletingTheCurrentSkinMakesTheFirstRemainingOneCurrent)
{
    form->Show();
    form->LBMeterSkins.SetItemIndex(EntryOf(L"Beta"));
    {
        MessageBoxAnswer answer(L"Brimlo", IDYES);
        form->actnDeleteSkinExecute();
    }
    EXPECT_FALSE(testing_support::PathExists(skins_ + L"Beta"));
    ASSERT_EQ(form->LBMeterSkins.Items().Count(), 2);
    EXPECT_EQ(CurrentSkinInfo->Name(), form->LBMeterSkins.Items().Get(0));
    EXPECT_EQ(form->LBMeterSkins.ItemIndex(), 0);
    EXPECT_EQ(AudioMeterOSD->Width(), SkinWidths.at(CurrentSkinInfo->Name())) << "the meter moves on to it";
    EXPECT_TRUE(Holds(Settings(), L"SkinName=" + CurrentSkinInfo->Name())) << "and its name is stored";
    form->Hide();
    form->Show();
    EXPECT_EQ(form->LBMeterSkins.ItemIndex(), 0) << "shown again, the window selects it";
}

TEST_F(SettingsFormTest, AStoredSkinThatIsNotInstalledIsReplacedInTheFile)
{
    form.reset();
    std::string settings = kStoredSettings;
    settings.replace(settings.find("SkinName=Beta"), 13, "SkinName=Gone");
    WriteFileBytes(config_, settings);
    CreateForm();
    ASSERT_EQ(CurrentSkinInfo->Name(), form->LBMeterSkins.Items().Get(0));
    EXPECT_TRUE(Holds(Settings(), L"SkinName=" + CurrentSkinInfo->Name()));
    EXPECT_TRUE(Holds(Settings(), L"PositionX=12.3")) << "the other settings stay";
}

// The form's creation shows the stored skin on the meter without the skin list; the companion's
// commands are answered while the list is built, and the list follows between messages.
TEST_F(SettingsFormTest, TheMeterShowsAndCommandsAreAnsweredBeforeTheSkinListIsBuilt)
{
    form.reset();
    form = std::make_unique<TFmMainKs>();  // nothing has run between messages yet
    ASSERT_TRUE(AudioMeterOSD);
    EXPECT_TRUE(IsWindowVisible(AudioMeterOSD->WinHandle()));
    EXPECT_EQ(AudioMeterOSD->Width(), SkinWidths.at(L"Beta")) << "the stored skin";
    EXPECT_EQ(CurrentSkinInfo->FullPath(), skins_ + L"Beta\\");
    EXPECT_EQ(SkinEntries(), 0) << "the skin list is not built before the meter shows";

    ASSERT_TRUE(StayOnTop);
    PostMessageW(form->Handle(), WM_COMMAND, cmdToggleStayOnTop, 0);
    int entriesWhenAnswered = -1;
    ASSERT_TRUE(DispatchUntil([&] {
        if (!StayOnTop) entriesWhenAnswered = SkinEntries();
        return !StayOnTop;
    }));
    EXPECT_EQ(entriesWhenAnswered, 0) << "the command did not wait for the skin list";

    ASSERT_TRUE(DispatchUntil([&] { return SkinEntries() == 3; })) << "the list follows";
    EXPECT_EQ(form->LBMeterSkins.ItemIndex(), EntryOf(L"Beta"));
    EXPECT_EQ(CurrentSkinInfo->Author(), L"Test author");
    EXPECT_TRUE(Holds(Settings(), L"SkinName=Beta"));
}

// The program's start shows the meter before the settings window is made; the meter takes no
// input until the form made after it has attached its events, and the form keeps that meter.
TEST_F(SettingsFormTest, TheMeterShowsBeforeTheFormAndTakesInputOnceTheFormIsMade)
{
    form.reset();
    ASSERT_FALSE(AudioMeterOSD);
    TPeakMeterStart start = StartPeakMeter();
    ASSERT_TRUE(AudioMeterOSD);
    const HWND meter = AudioMeterOSD->WinHandle();
    EXPECT_TRUE(IsWindowVisible(meter));
    EXPECT_EQ(AudioMeterOSD->Width(), SkinWidths.at(L"Beta")) << "the stored skin";
    EXPECT_FALSE(IsWindowEnabled(meter)) << "no form yet to take its clicks";
    EXPECT_EQ(AudioMeterOSD->GetPopupMenu(), nullptr);

    form = std::make_unique<TFmMainKs>(nullptr, std::move(start));
    ASSERT_TRUE(AudioMeterOSD);
    EXPECT_EQ(AudioMeterOSD->WinHandle(), meter) << "the form takes the meter on screen";
    EXPECT_TRUE(IsWindowEnabled(meter));
    EXPECT_EQ(AudioMeterOSD->GetPopupMenu(), &form->PMPeakMeter);
    ASSERT_TRUE(DispatchUntil([&] { return SkinEntries() == 3; })) << "the list follows";
}

// On its way to the meter's first frame the start reads each file of the skin once, decoding
// its pictures and parsing its description from that one read, and leaves the preview to the
// list built afterwards. The files are padded (a comment, an ancillary chunk), so that the bytes
// the process reads while the meter starts tell what was read: each file the meter needs once,
// and not the preview. Little else is read on the way: the meter thread's first use of the
// display reads about 0.6 MB.
TEST_F(SettingsFormTest, TheStartReadsEachFileOfTheSkinOnceAndNotThePreview)
{
    constexpr std::size_t Padding = 2 << 20;          // in each file the meter needs
    constexpr std::size_t PreviewPadding = 40 << 20;  // more than all of those read three times
    const struct {
        const char* name;
        bool sharedLevel;  // both channels draw "meter_all.png"
    } cases[] = {{"own level pictures", false}, {"one level picture for both channels", true}};
    const testing_support::HostReadCount readCount;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.reset();
        const std::wstring folder = skins_ + L"Padded\\";
        testing_support::SkinFixture fixture;
        fixture.Width = 180;
        testing_support::WriteSkin(folder, fixture);
        std::vector<std::wstring> needed{L"skin.xml", L"back.png", L"meter_left.png", L"meter_right.png"};
        if (c.sharedLevel) {
            DeleteFileW((folder + L"meter_right.png").c_str());
            MoveFileW((folder + L"meter_left.png").c_str(), (folder + L"meter_all.png").c_str());
            needed = {L"skin.xml", L"back.png", L"meter_all.png"};
        }
        std::uint64_t neededBytes = 0;
        for (const std::wstring& name : needed) {
            const std::string bytes = ReadFileBytes(folder + name);
            const std::string padded = name == L"skin.xml"
                                           ? bytes + "<!--" + std::string(Padding, 'x') + "-->\r\n"
                                           : testing_support::WithChunks(bytes, "zTXt", Padding);
            WriteFileBytes(folder + name, padded);
            neededBytes += padded.size();
        }
        const std::string preview =
            testing_support::WithChunks(ReadFileBytes(folder + L"preview.png"), "zTXt", PreviewPadding);
        WriteFileBytes(folder + L"preview.png", preview);
        std::string settings = kStoredSettings;
        settings.replace(settings.find("SkinName=Beta"), 13, "SkinName=Padded");
        WriteFileBytes(config_, settings);

        const unsigned long long before = readCount.Bytes();
        TPeakMeterStart start = StartPeakMeter();
        const unsigned long long read = readCount.Bytes() - before;
        ASSERT_TRUE(AudioMeterOSD);
        EXPECT_TRUE(IsWindowVisible(AudioMeterOSD->WinHandle()));
        EXPECT_EQ(AudioMeterOSD->Width(), 180) << "the padded skin";
        const unsigned long long previewRead = read >= PreviewPadding ? preview.size() : 0;
        EXPECT_EQ(previewRead, 0u) << "the preview was read before the meter showed: " << read << " bytes read";
        const unsigned long long skinRead = read - previewRead;
        EXPECT_GE(skinRead, neededBytes) << "the skin's files were read";
        EXPECT_LT(skinRead, neededBytes + Padding)
            << "a file of the skin was read more than once: " << skinRead << " bytes read, the " << needed.size()
            << " files the meter needs hold " << neededBytes;

        // The list, built once the meter shows, reads the preview.
        form = std::make_unique<TFmMainKs>(nullptr, std::move(start));
        ASSERT_TRUE(DispatchUntil([&] { return SkinEntries() == 4; })) << "the list follows";
        const int entry = EntryOf(L"Padded");
        ASSERT_GE(entry, 0);
        EXPECT_FALSE(form->SkinEntry(entry)->SkinPreviewIcon().Empty()) << "the list shows the preview";
        form.reset();
        testing_support::RemoveTree(folder);
    }
}

// A preview that another program holds while the program starts (a sync or backup tool, an
// unpacking skin) keeps neither the stored skin off the meter nor its preview out of the list
// once the file is free.
TEST_F(SettingsFormTest, APreviewHeldAtTheStartKeepsTheStoredSkin)
{
    form.reset();
    const std::wstring preview = skins_ + L"Beta\\preview.png";
    TPeakMeterStart start;
    {
        const FileHandle held(CreateFileW(preview.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held) << "the preview could not be held";
        start = StartPeakMeter();
        ASSERT_TRUE(AudioMeterOSD);
        EXPECT_TRUE(IsWindowVisible(AudioMeterOSD->WinHandle()));
        EXPECT_EQ(CurrentSkinInfo->Name(), L"Beta");
        EXPECT_EQ(AudioMeterOSD->Width(), SkinWidths.at(L"Beta")) << "the stored skin";
    }
    form = std::make_unique<TFmMainKs>(nullptr, std::move(start));
    ASSERT_TRUE(DispatchUntil([&] { return SkinEntries() == 3; })) << "the list follows";
    const int entry = EntryOf(L"Beta");
    ASSERT_GE(entry, 0);
    EXPECT_EQ(form->LBMeterSkins.ItemIndex(), entry);
    EXPECT_FALSE(form->SkinEntry(entry)->SkinPreviewIcon().Empty()) << "the list shows the preview";
    EXPECT_FALSE(CurrentSkinInfo->SkinPreviewIcon().Empty());
    EXPECT_TRUE(Holds(Settings(), L"SkinName=Beta"));
}

// A stored skin the meter cannot show is replaced on the meter and in the file as the program
// starts, before the list is built, by a skin the list holds.
TEST_F(SettingsFormTest, AStoredSkinTheMeterCannotShowIsReplacedAtTheStart)
{
    const std::string undecodable = testing_support::UndecodablePngBytes(120, 40);
    const struct {
        const wchar_t* stored;
        const char* background;  // the stored skin's folder gets a complete skin with this background; none: no folder
        int listed;              // entries of the list once built
    } cases[] = {
        {L"Gone", nullptr, 3},
        {L"gamma", nullptr, 3},            // a skin of that name in another letter case
        {L"NoBackground", "", 3},          // a folder without its background
        {L"Undecodable", "undecodable", 4},  // a sound picture structure that does not decode: listed, not shown
        {L"..\\Meter Skins\\Beta", nullptr, 3},  // no skin is found through a path
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored, c.stored + wcslen(c.stored)));
        form.reset();
        const std::wstring folder = skins_ + c.stored + L"\\";
        if (c.background) {
            testing_support::WriteSkin(folder);
            if (!*c.background)
                DeleteFileW((folder + L"back.png").c_str());
            else
                WriteFileBytes(folder + L"back.png", undecodable);
        }
        std::string settings = kStoredSettings;
        settings.replace(settings.find("SkinName=Beta"), 13, "SkinName=" + std::string(c.stored, c.stored + wcslen(c.stored)));
        WriteFileBytes(config_, settings);

        form = std::make_unique<TFmMainKs>();
        ASSERT_EQ(SkinEntries(), 0);
        const std::wstring shown = CurrentSkinInfo->Name();
        ASSERT_TRUE(SkinWidths.count(shown)) << std::string(shown.begin(), shown.end());
        EXPECT_EQ(AudioMeterOSD->Width(), SkinWidths.at(shown));
        EXPECT_TRUE(Holds(Settings(), L"SkinName=" + shown));
        EXPECT_TRUE(Holds(Settings(), L"PositionX=12.3")) << "the other settings stay";

        ASSERT_TRUE(DispatchUntil([&] { return SkinEntries() == c.listed; }));
        EXPECT_EQ(form->LBMeterSkins.ItemIndex(), EntryOf(shown));
        EXPECT_EQ(CurrentSkinInfo->Name(), shown);
        EXPECT_TRUE(Holds(Settings(), L"SkinName=" + shown));
        if (c.background) testing_support::RemoveTree(folder);
    }
}

// Apply follows the controls' own change notifications: a change made as the user makes it
// turns Apply on at the next idle step, and the value put back turns it off again.
TEST_F(SettingsFormTest, ApplyFollowsEachKindOfControlChange)
{
    form->Show();
    ASSERT_FALSE(form->actnApply.Enabled());
    form->CBScreenList.Items().Add(L"\\\\.\\DISPLAY2");  // a second monitor to choose
    const int beta = EntryOf(L"Beta");
    const UINT otherSkinKey = beta == 0 ? VK_DOWN : VK_UP, betaKey = beta == 0 ? VK_UP : VK_DOWN;
    const HWND posX = form->SEMeterPosX.Handle();
    auto key = [](HWND window, UINT virtualKey) { SendMessageW(window, WM_KEYDOWN, virtualKey, 1); };
    auto type = [](HWND edit, const std::wstring& text) {
        SendMessageW(edit, EM_SETSEL, 0, -1);
        for (wchar_t c : text) SendMessageW(edit, WM_CHAR, c, 1);
    };
    const struct {
        const char* name;
        std::function<void()> change, back;
    } kinds[] = {
        {"typed into a field", [&] { type(posX, L"20.5"); }, [&] { type(posX, L"12.3"); }},
        {"a field's arrows", [&] { key(form->SEMeterTransparent.Handle(), VK_UP); },
         [&] { key(form->SEMeterTransparent.Handle(), VK_DOWN); }},
        {"a radio button", [&] { SendMessageW(form->RBOSDCenterPosition.Handle(), BM_CLICK, 0, 0); },
         [&] { SendMessageW(form->RBOSDCoordinates.Handle(), BM_CLICK, 0, 0); }},
        {"the skin list", [&] { key(form->LBMeterSkins.Handle(), otherSkinKey); },
         [&] { key(form->LBMeterSkins.Handle(), betaKey); }},
        {"the monitor list", [&] { key(form->CBScreenList.Handle(), VK_DOWN); },
         [&] { key(form->CBScreenList.Handle(), VK_UP); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        kind.change();
        IdleStep();
        EXPECT_TRUE(form->actnApply.Enabled());
        EXPECT_TRUE(IsWindowEnabled(form->SBApply.Handle()));
        kind.back();
        IdleStep();
        EXPECT_FALSE(form->actnApply.Enabled());
    }
    EXPECT_DOUBLE_EQ(form->SEMeterPosX.Value(), 12.3);
    EXPECT_DOUBLE_EQ(form->SEMeterTransparent.Value(), 30);
    EXPECT_EQ(form->LBMeterSkins.ItemIndex(), beta);

    // Applied, the change is the stored setting: Apply goes off.
    type(posX, L"20.5");
    IdleStep();
    ASSERT_TRUE(form->actnApply.Enabled());
    SendMessageW(form->SBApply.Handle(), BM_CLICK, 0, 0);
    IdleStep();
    EXPECT_FALSE(form->actnApply.Enabled());
    EXPECT_TRUE(Holds(Settings(), L"PositionX=20.5"));
}

// The idle step reads no control: a change that no notification told of leaves Apply as it is
// (the window's own steps and the user's changes are told of).
TEST_F(SettingsFormTest, TheIdleStepReadsNoControl)
{
    form->Show();
    ASSERT_FALSE(form->actnApply.Enabled());
    const int other = EntryOf(L"Beta") == 0 ? 1 : 0;
    SendMessageW(form->LBMeterSkins.Handle(), LB_SETCURSEL, other, 0);  // no notification
    IdleStep();
    EXPECT_FALSE(form->actnApply.Enabled());
    EXPECT_TRUE(ApplyEnabled()) << "the change is there for a look that is asked for";
}

TEST_F(SettingsFormTest, WithoutASelectionApplyDoubleClickAndDeleteKeepTheSkins)
{
    form->Show();
    form->LBMeterSkins.SetItemIndex(-1);
    form->LBMeterSkinsDblClick();
    form->actnDeleteSkinExecute();  // no question: a box would block here
    form->actnApply.Execute();
    EXPECT_EQ(CurrentSkinInfo->Name(), L"Beta");
    EXPECT_TRUE(Holds(Settings(), L"SkinName=Beta"));
    EXPECT_EQ(form->LBMeterSkins.Items().Count(), 3);
}

TEST_F(SettingsFormTest, MonitorListDrawsTheStoredMonitorBoldInTheThemeColours)
{
    const RECT item{0, 0, 200, 16};
    auto ink = [&](const testing_support::Canvas& canvas, TColor back) {
        return item.right * item.bottom - canvas.Count(back, item);
    };
    const TColor back = ThemeManager().BackgroundColor();
    ASSERT_EQ(MonitorIndex, 0);
    testing_support::Canvas stored(item.right, item.bottom);
    form->CBScreenListDrawItem(0, item, 0, stored.Dc());
    MonitorIndex = -1;
    testing_support::Canvas other(item.right, item.bottom);
    form->CBScreenListDrawItem(0, item, 0, other.Dc());
    EXPECT_EQ(other.At(1, 1), back);
    EXPECT_GT(ink(other, back), 20) << "the entry's text";
    EXPECT_GT(ink(stored, back), ink(other, back) + ink(other, back) / 10) << "the stored monitor is bold";

    testing_support::Canvas selected(item.right, item.bottom);
    form->CBScreenListDrawItem(0, item, ODS_SELECTED, selected.Dc());
    EXPECT_EQ(selected.At(1, 1), ThemeManager().SelectedColor());
}

TEST_F(SettingsFormTest, MeterMovesReachTheFieldsOnTheMainThread)
{
    form->Show();
    RECT screen;
    GetWindowRect(GetDesktopWindow(), &screen);
    const SIZE meter{AudioMeterOSD->Width(), AudioMeterOSD->Height()};
    ASSERT_EQ(meter.cx, 140);

    // The meter object's move event, as the meter thread raises it in the window's move loop.
    SendMessageW(AudioMeterOSD->WinHandle(), WM_ENTERSIZEMOVE, 0, 0);
    std::thread meterThread([&screen, meter] {
        for (int x = 0; x <= 100; ++x) AudioMeterOSD->OnMove(x, 0);
        AudioMeterOSD->OnMove(screen.right / 2 - meter.cx / 2, screen.bottom / 4 - meter.cy / 2);
    });
    meterThread.join();
    EXPECT_DOUBLE_EQ(form->SEMeterPosX.Value(), 12.3) << "nothing changes before the main thread takes the move";
    Application().ProcessMessages();

    EXPECT_DOUBLE_EQ(form->SEMeterPosX.Value(), 50.0);
    EXPECT_DOUBLE_EQ(form->SEMeterPosY.Value(), 25.0);
    EXPECT_EQ(form->CBScreenList.ItemIndex(), 0);
    EXPECT_DOUBLE_EQ(PositionX, 50.0);
    EXPECT_DOUBLE_EQ(PositionY, 25.0);
    EXPECT_EQ(MonitorIndex, 0);
    EXPECT_FALSE(ApplyEnabled()) << "the stored position follows the fields";
    EXPECT_FALSE(Holds(Settings(), L"PositionX=50")) << "the file waits for the end of the drag";
    SendMessageW(AudioMeterOSD->WinHandle(), WM_EXITSIZEMOVE, 0, 0);
    Application().ProcessMessages();
    EXPECT_TRUE(Holds(Settings(), L"PositionX=50")) << "the drag's end saves its place";
}

// A move of the meter that is no drag (the program placing it: a skin's new size, snapping after
// it) keeps the place the settings hold: neither the fields nor the settings follow it, and the
// companion's reload and a new show of the window take the file's values.
TEST_F(SettingsFormTest, AMoveThatIsNoDragKeepsThePlaceTheSettingsHold)
{
    form->Show();
    std::thread([] { AudioMeterOSD->OnMove(100, 100); }).join();
    Application().ProcessMessages();
    EXPECT_DOUBLE_EQ(PositionX, 12.3) << "the settings keep their place";
    EXPECT_DOUBLE_EQ(form->SEMeterPosX.Value(), 12.3);
    EXPECT_EQ(MonitorIndex, 0);

    const std::string moved = std::regex_replace(kStoredSettings, std::regex("PositionX=12.3"), "PositionX=33.3");
    WriteFileBytes(config_, moved);
    SendMessageW(form->Handle(), WM_COMMAND, 1132, 0);
    EXPECT_DOUBLE_EQ(PositionX, 33.3) << "the reload takes the file";
    form->Hide();
    form->Show();
    EXPECT_DOUBLE_EQ(form->SEMeterPosX.Value(), 33.3);
}

TEST_F(SettingsFormTest, TheSkinListBelowItsLastEntryIsTheSchemesBackground)
{
    for (const char* scheme : kSchemes) {
        SCOPED_TRACE(scheme);
        ShowInScheme(scheme);
        const TColor back = ThemeManager().BackgroundColor();
        const HWND list = form->LBMeterSkins.Handle();
        RECT last{}, client{};
        SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&last));
        GetClientRect(list, &client);
        const RECT below{0, last.bottom, client.right, client.bottom};
        const int area = (below.right - below.left) * (below.bottom - below.top);
        ASSERT_GT(area, 0) << "three entries leave part of the list empty";
        const auto pixels = ScreenPixels(list, [&](const Canvas& c) { return c.Count(back, below) == area; });
        EXPECT_EQ(pixels->Count(back, below), area) << std::hex << pixels->At(10, below.bottom - 2);
    }
}

TEST_F(SettingsFormTest, TheMonitorListAndItsDropDownTakeTheSchemesColours)
{
    for (const char* scheme : kSchemes) {
        SCOPED_TRACE(scheme);
        ShowInScheme(scheme);
        const TColor back = ThemeManager().BackgroundColor();
        COMBOBOXINFO combo{};
        combo.cbSize = sizeof combo;
        ASSERT_TRUE(GetComboBoxInfo(form->CBScreenList.Handle(), &combo));
        ExpectArrowButton(form->CBScreenList.Handle(), combo.rcButton);

        // The dropped list's background, which it fills before drawing its entries, and its border.
        SendMessageW(form->CBScreenList.Handle(), CB_SHOWDROPDOWN, TRUE, 0);
        ASSERT_TRUE(testing_support::WaitUntil([&] { return IsWindowVisible(combo.hwndList) != FALSE; }, 3s));
        SaveScreenshot(scheme);
        RECT client{};
        GetClientRect(combo.hwndList, &client);
        Canvas erased(client.right, client.bottom);
        SendMessageW(combo.hwndList, WM_ERASEBKGND, reinterpret_cast<WPARAM>(erased.Dc()), 0);
        EXPECT_EQ(erased.Count(back, client), client.right * client.bottom) << std::hex << erased.At(1, 1);
        ExpectFrameInSchemeColours(combo.hwndList, static_cast<TColor>(form->CBScreenList.FrameColor()));
        SendMessageW(form->CBScreenList.Handle(), CB_SHOWDROPDOWN, FALSE, 0);
    }
}

TEST_F(SettingsFormTest, TheSpinEditsArrowsTakeTheSchemesColours)
{
    for (const char* scheme : kSchemes) {
        SCOPED_TRACE(scheme);
        ShowInScheme(scheme);
        for (TSpinEdit* spin : {&form->SEMeterTransparent, &form->SEMeterPosY}) {
            RECT client{};
            GetClientRect(spin->UpDownHandle(), &client);
            ExpectArrowButton(spin->UpDownHandle(), client);
            ExpectFrameInSchemeColours(spin->Handle(), static_cast<TColor>(spin->FrameColor()));
        }
    }
}

}  // namespace
