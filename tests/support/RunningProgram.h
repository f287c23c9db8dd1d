#pragma once
// The program as a user and the companion meet it from outside: a copy of it in a folder of its
// own, its windows found by class and caption, the settings window's controls by class and tab
// order with their texts asked of the controls themselves, message boxes answered, the meter
// pressed and dragged with the mouse.
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "support/ProgramWindows.h"
#include "support/TestSupport.h"

namespace testing_support {

// The commands the companion posts to the program's main form.
inline constexpr WPARAM CommandQuit = 1131;
inline constexpr WPARAM CommandReload = 1132;
inline constexpr WPARAM CommandShowSettings = 1225;
inline constexpr WPARAM CommandToggleMovable = 1226;
inline constexpr WPARAM CommandToggleStayOnTop = 1227;
inline constexpr WPARAM CommandToggleSnapToEdges = 1228;
inline constexpr WPARAM CommandQuitFromMenu = 1230;

// A copy of the program in a scratch folder, with an empty "Languages" folder (where it writes
// its English language file, as beside the shipped program) and a "Meter Skins" folder for the
// test's skins. Its settings file and error log lie beside it. A run still going when the copy
// dies is asked to quit, and ended when it does not.
class ProgramCopy {
public:
    ProgramCopy();
    ~ProgramCopy();
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    std::wstring operator/(const std::wstring& name) const { return folder_ / name; }
    std::wstring ConfigFile() const { return folder_ / L"Config.ini"; }
    // A setting in the file; "?" while the file cannot be read (the program holds it to write it).
    std::wstring Setting(const wchar_t* key, const wchar_t* section = L"PeakMeter") const;
    std::vector<std::string> LogLines() const;

    // Starts the copy and returns at once.
    void Launch();
    // Starts the copy and waits for the meter on the screen, taking input, beside the main form.
    bool Start(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ChildProcess& Process() { return *process_; }
    bool Running();
    // Whether the run ended with exit code 0 within the timeout.
    bool Ended(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Asks a run still going to quit, ends it after a while, and forgets it.
    void Stop();

private:
    TempFolder folder_;
    std::unique_ptr<ChildProcess> process_;
};

// The end of the Windows session as Windows plays it to a running copy (Wine plays none of it):
// WM_QUERYENDSESSION to each of its top-level windows, then WM_ENDSESSION (TRUE) to each, all on
// their way at once; `meanwhile` runs once they are on their way, before their handlers can have
// returned. The process is ended once every handler has returned, or once `allowed` has passed
// (as Windows ends a program that keeps the session waiting). What the copy answered and how
// long its handlers took are kept for the test's messages.
struct TSessionEnd {
    std::vector<HWND> Windows;          // the copy's top-level windows, main form and meter among them
    std::vector<LRESULT> QueryAnswers;  // each window's answer to WM_QUERYENDSESSION (-1: none in time)
    bool Returned = false;              // every WM_ENDSESSION handler returned within the time allowed
    std::chrono::milliseconds Took{0};  // from the first WM_ENDSESSION to the last handler's return
};
TSessionEnd EndTheSession(ProgramCopy& program, const std::function<void()>& meanwhile = nullptr,
                          std::chrono::milliseconds allowed = std::chrono::seconds(5));

// The meter window's place on the screen (the windows themselves: ProgramWindows.h).
RECT MeterRect();
// Both exist, and the meter is on the screen taking input.
bool MeterReady();
// The colour of the meter's top left corner on the screen (inside the skin's background).
COLORREF MeterCorner();

// A window's text, asked of the window itself (an edit field of another process keeps its own).
std::wstring WindowText(HWND window);
// A window's child windows of one class, in the order the window list gives them (tab order).
std::vector<HWND> ChildWindows(HWND parent, const wchar_t* className);
HWND ChildWithText(HWND parent, const wchar_t* className, const std::wstring& text);
// The user's decimal separator, and a number as the user's locale writes it.
std::wstring DecimalSeparator();
std::wstring LocalDecimal(const wchar_t* whole, const wchar_t* fraction);
// The settings file as text, blank lines left out: Wine's single-value write drops them.
std::wstring SettingsText(const std::wstring& file);

// The settings window's controls: the three spin fields in tab order (transparency, X, Y), the
// two place buttons (centred, coordinates), the buttons, the skin and monitor lists.
std::vector<HWND> SettingsFields();
std::vector<HWND> PlaceButtons();
HWND ApplyButton();
HWND CloseButton();
HWND SkinList();
HWND MonitorList();
// The list entry's index of a skin, -1 when it is not listed.
LRESULT SkinEntry(const wchar_t* name);
// Posts the companion's command to show the window and waits until it shows its fields.
bool ShowSettingsWindow();
// Clicks on a skin's entry with the mouse, once or twice. With `done`, clicks that did not reach
// the busy program (as a press on the meter may not) are made again while what they bring does
// not come within 5 s, a few times at most.
void ClickSkin(const wchar_t* name, int clicks, const std::function<bool()>& done = nullptr);

// The settings window's question when it is closed with a change not applied.
inline constexpr wchar_t CloseQuestion[] = L"The settings have been changed. Apply them before closing?";

// The message box with that caption, once its text is there (and unlike the text of a box that
// was answered before and may still be closing); answered and its text returned, once the
// program has done what it does after the box.
std::wstring AnswerBox(const std::wstring& caption, int answer, const std::wstring& unlike = {});
// A message box of the process on the screen, none when there is none.
HWND MessageBoxOf(DWORD processId);

// Moves the pointer to the screen's top right corner with its buttons up, so that the program's
// windows come up where no earlier press lands in them; answers whether it is there.
bool ParkPointer();
// Waits until the pointer stands at that point of the screen (to the pixel that the input's
// scale of 65,536 steps gives).
bool PointerAt(POINT at);
// A press on the meter that starts its move loop. The press waits for the loop: a busy program
// could otherwise see the button up before the loop starts, and the meter would not move. Input
// sent from another process now and then does not reach a busy program's window under Wine, so
// a press that started nothing is released and made again, a few times at most.
bool PressOnMeter(POINT grip);
// Lets go of the meter at that point. A release that did not reach the busy program (as a press
// may not) is made again while what the drag's end brings does not come, a few times at most;
// answers whether it came. (The system's drag state is no sign: the move loop goes on without
// the capture, which the meter loses at its first step under Wine.)
bool ReleaseMeter(POINT at, const std::function<bool()>& ended);
// A place as the program keeps it: a centre's offset in percent of the monitor's length, to one
// decimal rounded half to even. A percentage as a position field shows it (one decimal), and the
// field's text for a centre.
double PlacePercent(LONG centre, LONG length);
std::wstring PercentFieldText(double percent);
std::wstring PositionFieldText(LONG centre, LONG length);

}  // namespace testing_support
