/*
 * Runs a copy of the real program in a scratch folder, beside empty "Meter Skins" and "Languages"
 * folders, and reads back its settings and error log. Start counts the program ready once the main
 * form and a visible, enabled meter window exist. EndTheSession sends the end-of-session messages
 * to every window of the process and measures the replies, then ends the process. The other
 * helpers find the settings window's controls by class and text, drive the mouse and message
 * boxes, and format numbers as the settings fields show them.
 */
#include "support/RunningProgram.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>

#include "support/uIniFiles.h"

using namespace std::chrono_literals;

namespace testing_support {

namespace {
}  // namespace

ProgramCopy::ProgramCopy()
{
    // An earlier copy is overwritten, because the last argument is FALSE; a failed copy throws
    // instead of leaving a folder without the program.
    if (!CopyFileW(ProgramPath().c_str(), (folder_ / L"BrimloPeakMeter.exe").c_str(), FALSE))
        throw std::runtime_error("cannot copy the program");
    CreateDirectoryW((folder_ / L"Meter Skins").c_str(), nullptr);
    CreateDirectoryW((folder_ / L"Languages").c_str(), nullptr);
}

ProgramCopy::~ProgramCopy() { Stop(); }

std::wstring ProgramCopy::Setting(const wchar_t* key, const wchar_t* section) const
{
    // The answer is "?" both for a missing key and for a file that cannot be read, so a test
    // cannot tell these two cases apart.
    try {
        return IniFiles::TMemIniFile(ConfigFile()).ReadString(section, key, L"?");
    } catch (const std::exception&) {
        return L"?";
    }
}

std::vector<std::string> ProgramCopy::LogLines() const { return ReadTextLines(folder_ / L"Errors.log"); }

void ProgramCopy::Launch()
{
    process_ = std::make_unique<ChildProcess>(Quote(folder_ / L"BrimloPeakMeter.exe"), folder_.Path());
}

bool ProgramCopy::Start(std::chrono::milliseconds timeout)
{
    Launch();
    // On timeout the answer is false, but the process is left running; Stop or the destructor ends
    // it.
    return WaitUntil(MeterReady, timeout);
}

// Before Launch there is no process, so the answer is false.
bool ProgramCopy::Running() { return process_ && process_->Wait(0ms) == STILL_ACTIVE; }

// Wait's answer is compared with 0, so a process that is still running or that exits with a
// non-zero code both give false.
bool ProgramCopy::Ended(std::chrono::milliseconds timeout) { return process_ && process_->Wait(timeout) == 0; }

void ProgramCopy::Stop()
{
    if (Running()) {
        // Asks the program to quit through the main form's quit command; if it is still running
        // after 10 s, it is terminated with exit code 1.
        PostMessageW(MainFormWindow(), WM_COMMAND, CommandQuit, 0);
        if (process_->Wait(10s) == STILL_ACTIVE) TerminateProcess(process_->Handle(), 1);
    }
    process_.reset();
}



TSessionEnd EndTheSession(ProgramCopy& program, const std::function<void()>& meanwhile, std::chrono::milliseconds allowed)
{
    TSessionEnd end;
    // EnumWindows passes a single LPARAM, so the process id and the output list travel together in
    // a pair that the callback unpacks.
    std::pair<DWORD, std::vector<HWND>*> search{program.Process().Id(), &end.Windows};
    EnumWindows([](HWND window, LPARAM found) {
        const auto& [processId, windows] = *reinterpret_cast<std::pair<DWORD, std::vector<HWND>*>*>(found);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId) windows->push_back(window);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&search));

    for (const HWND window : end.Windows) {
        DWORD_PTR answer = 0;
        // Each window is asked in turn and may take up to the full allowed time. A failure or a
        // timeout is recorded as -1; otherwise the window's own answer is kept.
        const bool answered = SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL,
                                                  static_cast<UINT>(allowed.count()), &answer) != 0;
        end.QueryAnswers.push_back(answered ? static_cast<LRESULT>(answer) : -1);
    }

    // Each window's handler runs on its own thread's turn; the answers come to this thread's queue.
    size_t returned = 0;
    // A lambda without captures converts to SENDASYNCPROC; the counter's address comes back as the
    // callback data.
    const SENDASYNCPROC count = [](HWND, UINT, ULONG_PTR counter, LRESULT) { ++*reinterpret_cast<size_t*>(counter); };
    const auto start = std::chrono::steady_clock::now();
    size_t sent = 0;
    // Only the sends that were accepted are counted, so the wait below never expects an answer
    // that cannot arrive.
    for (const HWND window : end.Windows)
        if (SendMessageCallbackW(window, WM_ENDSESSION, TRUE, 0, count, reinterpret_cast<ULONG_PTR>(&returned))) ++sent;
    // This runs after the messages are sent but before this thread pumps, so its work overlaps the
    // program's handling of WM_ENDSESSION.
    if (meanwhile) meanwhile();
    const auto deadline = start + allowed;
    // Callbacks run only while this thread takes messages, so the loop waits for input and
    // dispatches it. For example, with 5000 ms allowed and 1200 ms gone, it waits at most 3801 ms.
    // The +1 keeps a remainder under 1 ms from turning into a zero wait.
    while (returned < sent) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()) + 1, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    // Took is counted from before WM_ENDSESSION was sent, so it includes the time spent in
    // meanwhile.
    end.Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Returned is true only if every window accepted the message and every callback came back
    // before the deadline.
    end.Returned = sent == end.Windows.size() && returned == sent;
    // The process is terminated whatever it answered, so the copy does not keep running after the
    // session end.
    TerminateProcess(program.Process().Handle(), 1);
    program.Process().Wait(std::chrono::seconds(10));
    return end;
}

RECT MeterRect()
{
    RECT rect{};
    GetWindowRect(MeterWindow(), &rect);
    return rect;
}

bool MeterReady()
{
    const HWND meter = MeterWindow();
    return MainFormWindow() && meter && IsWindowVisible(meter) && IsWindowEnabled(meter);
}

COLORREF MeterCorner()
{
    const RECT meter = MeterRect();
    const HDC screen = GetDC(nullptr);
    // Reads the screen 2 px inside the meter's top-left corner, so it sees what is actually shown
    // there.
    const COLORREF pixel = GetPixel(screen, meter.left + 2, meter.top + 2);
    ReleaseDC(nullptr, screen);
    return pixel;
}

std::wstring WindowText(HWND window)
{
    wchar_t buffer[256] = {};
    DWORD_PTR copied = 0;
    // SMTO_ABORTIFHUNG and the 2 s limit keep a hung window from blocking the test; if the send
    // fails, the zeroed buffer gives empty text.
    SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, &copied);
    return buffer;
}

std::vector<HWND> ChildWindows(HWND parent, const wchar_t* className)
{
    std::vector<HWND> found;
    // Only direct children are walked, not their descendants.
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        // Class names are compared by ordinal value with case ignored, so "edit" matches "Edit".
        if (CompareStringOrdinal(name, -1, className, -1, TRUE) == CSTR_EQUAL) found.push_back(child);
    }
    return found;
}

HWND ChildWithText(HWND parent, const wchar_t* className, const std::wstring& text)
{
    for (HWND child : ChildWindows(parent, className))
        if (WindowText(child) == text) return child;
    return nullptr;
}

std::wstring DecimalSeparator()
{
    wchar_t separator[8] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    return separator;
}

std::wstring LocalDecimal(const wchar_t* whole, const wchar_t* fraction)
{
    return std::wstring(whole) + DecimalSeparator() + fraction;
}

std::wstring SettingsText(const std::wstring& file)
{
    std::wstring text = IniFiles::DecodeText(ReadFileBytes(file));
    // Removes blank lines by dropping one CRLF from each doubled pair until none is left, so
    // "a\r\n\r\n\r\nb" becomes "a\r\nb".
    for (size_t at; (at = text.find(L"\r\n\r\n")) != std::wstring::npos;) text.erase(at, 2);
    return text;
}

std::vector<HWND> SettingsFields() { return ChildWindows(MainFormWindow(), L"Edit"); }

std::vector<HWND> PlaceButtons()
{
    std::vector<HWND> radios;
    for (HWND button : ChildWindows(MainFormWindow(), L"Button")) {
        const LONG_PTR type = GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK;
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) radios.push_back(button);
    }
    return radios;
}

HWND ApplyButton() { return ChildWithText(MainFormWindow(), L"Button", L"Apply"); }

HWND CloseButton() { return ChildWithText(MainFormWindow(), L"Button", L"Close"); }

// at(0) throws std::out_of_range when the form has no list box.
HWND SkinList() { return ChildWindows(MainFormWindow(), L"ListBox").at(0); }

HWND MonitorList() { return ChildWindows(MainFormWindow(), L"ComboBox").at(0); }

LRESULT SkinEntry(const wchar_t* name)
{
    // A start of -1 searches the whole list; a skin that is not listed gives LB_ERR, which is
    // negative.
    return SendMessageW(SkinList(), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
}

bool ShowSettingsWindow()
{
    // The command is only posted, so the form counts as shown once it is visible and its three
    // edit fields exist.
    return PostMessageW(MainFormWindow(), WM_COMMAND, CommandShowSettings, 0) &&
           WaitUntil([] { return IsWindowVisible(MainFormWindow()) && SettingsFields().size() == 3; }, 10s);
}

void ClickSkin(const wchar_t* name, int clicks, const std::function<bool()>& done)
{
    const HWND list = SkinList();
    const LRESULT entry = SkinEntry(name);
    // ASSERT_GE returns from this void function when it fails, so no click is sent.
    ASSERT_GE(entry, 0) << "no entry for the skin";
    RECT item{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(entry), reinterpret_cast<LPARAM>(&item));
    // Maps both corners of the item to screen coordinates.
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&item), 2);
    const int x = item.left + 150, y = (item.top + item.bottom) / 2;
    // With a done check, the clicks are repeated up to three times, waiting up to 5 s after each
    // round; without one, they are sent once and not awaited.
    for (int attempt = 0; attempt < (done ? 3 : 1); ++attempt) {
        SendMouse(MOUSEEVENTF_MOVE, x, y);
        for (int click = 0; click < clicks; ++click) {
            SendMouse(MOUSEEVENTF_LEFTDOWN, x, y);
            SendMouse(MOUSEEVENTF_LEFTUP, x, y);
        }
        if (done && WaitUntil(done, 5s)) return;
    }
}

std::wstring AnswerBox(const std::wstring& caption, int answer, const std::wstring& unlike)
{
    std::wstring text;
    HWND box = nullptr;
    WaitUntil([&] {
        text.clear();
        box = FindTopLevelWindow(L"#32770", caption);
        if (!box || WindowText(box) != caption) return false;
        for (HWND child : ChildWindows(box, L"Static")) text += WindowText(child);
        // The text must differ from unlike, so a box still showing an earlier message is passed
        // over while a new one is awaited.
        return !text.empty() && text != unlike;
    }, 10s);
    // Posting the button id as WM_COMMAND answers the box as if that button had been pressed.
    if (box) PostMessageW(box, WM_COMMAND, answer, 0);
    // Gone, and whatever the program did after the box has been done: a sent message is taken
    // once the handler that showed it has returned.
    WaitUntil([&] { return !IsWindow(box); }, 10s);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(MainFormWindow(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    return text;
}

HWND MessageBoxOf(DWORD processId)
{
    // Only a visible dialog of that process counts, unlike DialogOfProcess, which accepts hidden
    // ones too.
    for (HWND box = nullptr; (box = FindWindowExW(nullptr, box, L"#32770", nullptr)) != nullptr;) {
        DWORD owner = 0;
        GetWindowThreadProcessId(box, &owner);
        if (owner == processId && IsWindowVisible(box)) return box;
    }
    return nullptr;
}

bool ParkPointer()
{
    // Also releases both buttons, so no press is left over from an earlier test.
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP | MOUSEEVENTF_RIGHTUP, 1279, 0);
    return PointerAt(POINT{1279, 0});
}

bool PointerAt(POINT at)
{
    return WaitUntil([at] {
        POINT now{};
        // One pixel of slack is allowed on each axis.
        return GetCursorPos(&now) && std::abs(now.x - at.x) <= 1 && std::abs(now.y - at.y) <= 1;
    }, 5s);
}

bool PressOnMeter(POINT grip)
{
    bool dragging = false;
    // Up to three presses, each after releasing the one before; a press counts once the meter
    // window's thread reports a move or size loop.
    for (int press = 0; press < 3 && !dragging; ++press) {
        if (press > 0) SendMouse(MOUSEEVENTF_LEFTUP, grip.x, grip.y);
        SendMouse(MOUSEEVENTF_MOVE, grip.x, grip.y);
        if (!PointerAt(grip)) return false;
        SendMouse(MOUSEEVENTF_LEFTDOWN, grip.x, grip.y);
        dragging = WaitUntil([] { return WindowThreadIn(MeterWindow(), GUI_INMOVESIZE); }, 4s);
    }
    return dragging;
}

bool ReleaseMeter(POINT at, const std::function<bool()>& ended)
{
    // Releases up to three times, each followed by a wait of up to 5 s; the answer is a final
    // check of ended.
    for (int release = 0; release < 3 && !ended(); ++release) {
        SendMouse(MOUSEEVENTF_LEFTUP, at.x, at.y);
        WaitUntil(ended, 5s);
    }
    return ended();
}

// Percent to one decimal place: centre 1 of length 3 gives nearbyint(333.33) = 333, so 33.3.
double PlacePercent(LONG centre, LONG length) { return std::nearbyint(centre * 1000.0 / length) / 10.0; }

std::wstring PercentFieldText(double percent)
{
    // Works in whole tenths, so 33.3 becomes 333 and then "33", the separator and "3".
    const long tenths = std::lround(percent * 10);
    return LocalDecimal(std::to_wstring(tenths / 10).c_str(), std::to_wstring(tenths % 10).c_str());
}

std::wstring PositionFieldText(LONG centre, LONG length) { return PercentFieldText(PlacePercent(centre, length)); }


}  // namespace testing_support
