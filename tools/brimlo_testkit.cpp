// Test kit: plays the companion or a running instance of the meter, posts commands and waits for
// windows, so that tests can drive the real program from outside.
//
//   brimlo_testkit companion <record-file> [caption] [lifetime-ms]
//       a window of class "TFmMain" (default caption "Brimlo Volume Control") that appends
//       "<wParam> <lParam>" to the record file for every WM_COMMAND it receives
//   brimlo_testkit instance <record-file> [lifetime-ms]
//       holds the "BrimloKs" mutex and a "TFmMainKs" window captioned "Brimlo Peak Meter",
//       recording commands the same way
//   brimlo_testkit post <class> <caption-part> <command>
//       posts WM_COMMAND <command>, 0 to the first window of the class whose caption holds the text
//   brimlo_testkit wait <class> <caption-part> <timeout-ms>
//       exits 0 once such a window exists, 1 when the timeout passes
//   brimlo_testkit hold [--access=<letters>] [--share=<letters>] <file> <release-event>
//                       <held-event> <free-event> [<go-event> <ready-event>]
//       holds the file open for reading and writing without sharing, as a sync or backup tool
//       may, until the release event is set; sets the held event once it holds the file, and the
//       free event once it has closed it again (all events made by the caller). An open that
//       another process's open refuses is tried again for up to 30 s: the caller waits for the
//       word, and no probe of the caller's races it. With a go event, it sets the ready event and
//       makes its first open once the go event is set, so that the hold starts at the caller's
//       moment and not a process start later. Exits 2 when it cannot get the file. The options
//       give the holder's access and sharing instead, by letters: r reading, w writing, d
//       deleting ("--share=" shares nothing)
//
// Recording windows close on WM_CLOSE or when their lifetime (default 60 s) is over.
#include <windows.h>

#include <cstdio>
#include <string>

#include "support/WindowSearch.h"
#include "base/Handles.h"

namespace {

std::wstring g_recordFile;

void Record(WPARAM wParam, LPARAM lParam)
{
    FileHandle file(CreateFileW(g_recordFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%lld %lld\r\n", static_cast<long long>(wParam),
                                     static_cast<long long>(lParam));
    DWORD written = 0;
    WriteFile(file.get(), line, static_cast<DWORD>(length), &written, nullptr);
}

LRESULT CALLBACK RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        Record(wParam, lParam);
        return 0;
    case WM_TIMER:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

int RunRecorder(const std::wstring& className, const std::wstring& caption, UINT lifetimeMs)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RecorderProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className.c_str();
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, className.c_str(), caption.c_str(), WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    if (!window) return 2;
    SetTimer(window, 1, lifetimeMs, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

// Access or sharing flags from letters "r", "w" and "d" (the flags in that order); false for
// any other letter.
bool HoldLetters(const std::wstring& letters, const DWORD (&flags)[3], DWORD& value)
{
    value = 0;
    for (const wchar_t letter : letters) {
        const size_t at = std::wstring(L"rwd").find(letter);
        if (at == std::wstring::npos) return false;
        value |= flags[at];
    }
    return true;
}

UINT Lifetime(int argc, wchar_t** argv, int index)
{
    return argc > index ? static_cast<UINT>(_wtoi(argv[index])) : 60000u;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring verb = argc > 1 ? argv[1] : L"";
    if (verb == L"companion" && argc > 2) {
        g_recordFile = argv[2];
        return RunRecorder(L"TFmMain", argc > 3 ? argv[3] : L"Brimlo Volume Control", Lifetime(argc, argv, 4));
    }
    if (verb == L"instance" && argc > 2) {
        g_recordFile = argv[2];
        KernelHandle mutex(CreateMutexW(nullptr, FALSE, L"BrimloKs"));
        return RunRecorder(L"TFmMainKs", L"Brimlo Peak Meter", Lifetime(argc, argv, 3));
    }
    if (verb == L"post" && argc > 4) {
        HWND window = testing_support::FindTopLevelWindow(argv[2], argv[3]);
        if (!window) return 1;
        PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(_wtoi(argv[4])), 0);
        return 0;
    }
    if (verb == L"wait" && argc > 4) {
        const DWORD deadline = GetTickCount() + static_cast<DWORD>(_wtoi(argv[4]));
        while (!testing_support::FindTopLevelWindow(argv[2], argv[3])) {
            if (static_cast<LONG>(GetTickCount() - deadline) >= 0) return 1;
            Sleep(50);
        }
        return 0;
    }
    if (verb == L"hold") {
        DWORD access = GENERIC_READ | GENERIC_WRITE, share = 0;
        int first = 2;  // the file's argument, after the options
        for (; first < argc; ++first) {
            const std::wstring option = argv[first];
            if (option.rfind(L"--access=", 0) == 0) {
                if (!HoldLetters(option.substr(9), {GENERIC_READ, GENERIC_WRITE, DELETE}, access)) return 64;
            } else if (option.rfind(L"--share=", 0) == 0) {
                if (!HoldLetters(option.substr(8), {FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE}, share))
                    return 64;
            } else {
                break;
            }
        }
        const int count = argc - first;  // the file and the events
        if (count < 3) return 64;
        wchar_t** const args = argv + first;
        const KernelHandle release(OpenEventW(SYNCHRONIZE, FALSE, args[1]));
        const KernelHandle held(OpenEventW(EVENT_MODIFY_STATE, FALSE, args[2]));
        const KernelHandle freed(count > 3 ? OpenEventW(EVENT_MODIFY_STATE, FALSE, args[3]) : nullptr);
        if (!release || !held || (count > 3 && !freed)) return 2;
        if (count > 5) {
            const KernelHandle go(OpenEventW(SYNCHRONIZE, FALSE, args[4]));
            const KernelHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, args[5]));
            if (!go || !ready) return 2;
            SetEvent(ready.get());
            const HANDLE start[] = {go.get(), release.get()};
            if (WaitForMultipleObjects(2, start, FALSE, INFINITE) != WAIT_OBJECT_0) return 0;  // let go before the hold
        }
        FileHandle file;
        const DWORD giveUp = GetTickCount() + 30000;
        for (;;) {
            file.reset(CreateFileW(args[0], access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            const DWORD error = GetLastError();
            if (file || (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION &&
                         error != ERROR_ACCESS_DENIED) ||
                static_cast<LONG>(GetTickCount() - giveUp) >= 0)
                break;
            Sleep(1);
        }
        if (!file) return 2;
        SetEvent(held.get());
        WaitForSingleObject(release.get(), INFINITE);
        file.reset();
        if (freed) SetEvent(freed.get());
        return 0;
    }
    std::fputws(L"usage: brimlo_testkit companion|instance|post|wait|hold ...\n", stderr);
    return 64;
}
