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
//
// The companion's writer, which rewrites the settings file in place (open, read, change its key,
// write, close), for tests and for measuring how the program's saves go along with it:
//   brimlo_testkit rewrite <file> <section> <key> <value> [writing|reading <held> <go> <done> [<release>]]
//       sets the key once: opens the file (made when missing) for reading and writing, sharing
//       reading only, retrying an open that is refused for up to 30 s. With a hold and the events
//       it takes the file first and sets the held event, and sets the key only once the go event
//       is set, so that the file stays held for as long as the caller likes: "writing" holds it
//       through the handle it writes with, and closes it before it sets the done event;
//       "reading" holds it open for reading, sharing reading and writing (another program can
//       read it, but not rename onto it), writes through a second handle, which it closes before
//       it sets the done event, and keeps holding the file until the release event is set.
//       Exits 2 when it cannot get the file, 3 when no go or release comes within 60 s
//   brimlo_testkit companion-writes <file> <section> <key> <seconds>
//       for that many seconds sets the key to a counter every 50-150 ms, each time opening the
//       file without sharing (retrying while the open is refused) and first checking that the
//       file still holds the value it wrote last; meanwhile posts the companion's command 1227
//       (toggle stay on top, which saves the settings) to the program's main form every 0.1-0.3 s.
//       Prints the writes, the undone writes (the file held another value than the one written
//       last), the opens that found no file, the longest time an open was refused, and how often
//       the program's "StayOnTop" in "PeakMeter" had changed since the writer's last look
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// ---- the companion's writer

// A text file as the companion's writer handles it, on its own and not through the program's
// INI code: UTF-16 LE after its byte-order mark, else the ANSI code page; lines end at CR LF or
// LF and are written back with CR LF.
struct CompanionText {
    bool wide = false;
    std::vector<std::wstring> lines;
};

CompanionText DecodeCompanionText(const std::string& bytes)
{
    CompanionText file;
    std::wstring text;
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        file.wide = true;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    } else if (!bytes.empty()) {
        const int size = static_cast<int>(bytes.size());
        text.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0)));
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, text.data(), static_cast<int>(text.size()));
    }
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        file.lines.push_back(line);
        start = end + 1;
    }
    return file;
}

std::string EncodeCompanionText(const CompanionText& file)
{
    std::wstring text;
    for (const auto& line : file.lines) text += line + L"\r\n";
    if (file.wide) {
        std::string bytes = "\xFF\xFE";
        for (wchar_t c : text) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        return bytes;
    }
    std::string bytes(static_cast<size_t>(WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                                               nullptr, 0, nullptr, nullptr)),
                      '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        static_cast<int>(bytes.size()), nullptr, nullptr);
    return bytes;
}

std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// Where a key of a section stands: the section's header line (npos: no such section), the key's
// line (npos: no such key), and the line after the section's last line.
struct KeyPlace {
    size_t header = std::wstring::npos;
    size_t line = std::wstring::npos;
    size_t sectionEnd = 0;
};

KeyPlace FindKey(const CompanionText& file, const std::wstring& section, const std::wstring& key)
{
    KeyPlace place;
    for (size_t i = 0; i < file.lines.size(); ++i) {
        const std::wstring line = Trimmed(file.lines[i]);
        if (line.size() >= 2 && line.front() == L'[' && line.back() == L']') {
            if (place.header != std::wstring::npos) break;
            if (_wcsicmp(Trimmed(line.substr(1, line.size() - 2)).c_str(), section.c_str()) == 0) place.header = i;
            continue;
        }
        if (place.header == std::wstring::npos) continue;
        if (!line.empty()) place.sectionEnd = i + 1;
        const size_t equals = line.find(L'=');
        if (place.line == std::wstring::npos && equals != std::wstring::npos &&
            _wcsicmp(Trimmed(line.substr(0, equals)).c_str(), key.c_str()) == 0)
            place.line = i;
    }
    if (place.header != std::wstring::npos) place.sectionEnd = std::max(place.sectionEnd, place.header + 1);
    return place;
}

std::optional<std::wstring> KeyValue(const CompanionText& file, const std::wstring& section, const std::wstring& key)
{
    const KeyPlace place = FindKey(file, section, key);
    if (place.line == std::wstring::npos) return std::nullopt;
    const std::wstring& line = file.lines[place.line];
    return Trimmed(line.substr(line.find(L'=') + 1));
}

void SetKey(CompanionText& file, const std::wstring& section, const std::wstring& key, const std::wstring& value)
{
    const KeyPlace place = FindKey(file, section, key);
    if (place.line != std::wstring::npos) {
        file.lines[place.line] = key + L"=" + value;
    } else if (place.header != std::wstring::npos) {
        file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(place.sectionEnd), key + L"=" + value);
    } else {
        file.lines.push_back(L"[" + section + L"]");
        file.lines.push_back(key + L"=" + value);
    }
}

constexpr DWORD ReadWrite = GENERIC_READ | GENERIC_WRITE;

std::optional<std::string> ReadThrough(HANDLE file)
{
    LARGE_INTEGER size{};
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !GetFileSizeEx(file, &size))
        return std::nullopt;
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() && (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        return std::nullopt;
    return bytes;
}

bool WriteThrough(HANDLE file, const std::string& bytes)
{
    DWORD written = 0;
    return SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size() && SetEndOfFile(file);
}

// An open tried again every millisecond while another program's handle refuses it (or, with
// OPEN_EXISTING, while the file is missing) until giveUpMs have passed. Tells how long it was
// refused and adds to the count of opens that found no file.
FileHandle OpenRetrying(const std::wstring& path, DWORD access, DWORD share, DWORD creation, DWORD giveUpMs,
                        DWORD* refusedMs = nullptr, int* missing = nullptr)
{
    const DWORD start = GetTickCount();
    for (;;) {
        FileHandle file(CreateFileW(path.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr));
        const DWORD error = GetLastError();
        if (file) {
            if (refusedMs) *refusedMs = GetTickCount() - start;
            return file;
        }
        const bool refused = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
        const bool gone = error == ERROR_FILE_NOT_FOUND;
        if (gone && missing) ++*missing;
        if ((!refused && !gone) || GetTickCount() - start >= giveUpMs) return {};
        Sleep(1);
    }
}

// One write of the companion's through a handle it holds: read, change its key, write.
bool SetKeyThrough(HANDLE file, const std::wstring& section, const std::wstring& key, const std::wstring& value,
                   CompanionText* before = nullptr)
{
    const std::optional<std::string> bytes = ReadThrough(file);
    if (!bytes) return false;
    CompanionText text = DecodeCompanionText(*bytes);
    if (text.lines.empty()) text.wide = true;
    if (before) *before = text;
    SetKey(text, section, key, value);
    return WriteThrough(file, EncodeCompanionText(text));
}

int Rewrite(int argc, wchar_t** argv)
{
    const std::wstring path = argv[2];
    const bool ordered = argc > 9;
    if (!ordered) {
        const FileHandle file = OpenRetrying(path, ReadWrite, FILE_SHARE_READ, OPEN_ALWAYS, 30000);
        return file && SetKeyThrough(file.get(), argv[3], argv[4], argv[5]) ? 0 : 2;
    }
    const bool forReading = std::wstring(argv[6]) == L"reading";
    const KernelHandle held(OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[7]));
    const KernelHandle go(OpenEventW(SYNCHRONIZE, FALSE, argv[8]));
    const KernelHandle done(OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[9]));
    const KernelHandle release(forReading && argc > 10 ? OpenEventW(SYNCHRONIZE, FALSE, argv[10]) : nullptr);
    if (!held || !go || !done || (forReading && !release)) return 2;
    FileHandle hold = forReading ? OpenRetrying(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 30000)
                                 : OpenRetrying(path, ReadWrite, FILE_SHARE_READ, OPEN_ALWAYS, 30000);
    if (!hold) return 2;
    SetEvent(held.get());
    if (WaitForSingleObject(go.get(), 60000) != WAIT_OBJECT_0) return 3;
    if (!forReading) {
        const bool written = SetKeyThrough(hold.get(), argv[3], argv[4], argv[5]);
        hold.reset();
        SetEvent(done.get());
        return written ? 0 : 2;
    }
    bool written = false;
    {
        const FileHandle file = OpenRetrying(path, ReadWrite, FILE_SHARE_READ, OPEN_EXISTING, 30000);
        written = file && SetKeyThrough(file.get(), argv[3], argv[4], argv[5]);
    }
    SetEvent(done.get());
    if (WaitForSingleObject(release.get(), 60000) != WAIT_OBJECT_0) return 3;
    return written ? 0 : 2;
}

int CompanionWrites(const std::wstring& path, const std::wstring& section, const std::wstring& key, DWORD seconds)
{
    const ULONGLONG end = GetTickCount64() + seconds * 1000ull;
    std::atomic<int> posts{0};
    std::thread poster([&] {
        std::mt19937 random(GetCurrentThreadId() ^ GetTickCount());
        std::uniform_int_distribution<DWORD> pause(100, 300);
        while (GetTickCount64() < end) {
            if (HWND form = testing_support::FindTopLevelWindow(L"TFmMainKs", L"Brimlo")) {
                if (PostMessageW(form, WM_COMMAND, 1227, 0)) ++posts;
            }
            Sleep(pause(random));
        }
    });
    std::mt19937 random(GetCurrentProcessId() ^ GetTickCount());
    std::uniform_int_distribution<DWORD> pause(50, 150);
    int writes = 0;
    int undone = 0;
    int missing = 0;
    int failed = 0;
    int savesSeen = 0;
    DWORD longestRefusal = 0;
    std::optional<std::wstring> lastWritten;
    std::optional<std::wstring> lastStayOnTop;
    for (int counter = 1; GetTickCount64() < end; ++counter) {
        Sleep(pause(random));
        DWORD refused = 0;
        FileHandle file = OpenRetrying(path, ReadWrite, 0, OPEN_EXISTING, 30000, &refused, &missing);
        longestRefusal = std::max(longestRefusal, refused);
        if (!file) {
            ++failed;
            continue;
        }
        CompanionText before;
        const std::wstring value = std::to_wstring(counter);
        if (!SetKeyThrough(file.get(), section, key, value, &before)) {
            ++failed;
            continue;
        }
        if (lastWritten && KeyValue(before, section, key) != lastWritten) ++undone;
        // Each command toggles the program's value: a change since the last look is a save between.
        const std::optional<std::wstring> stayOnTop = KeyValue(before, L"PeakMeter", L"StayOnTop");
        if (stayOnTop != lastStayOnTop) ++savesSeen;
        lastStayOnTop = stayOnTop;
        lastWritten = value;
        ++writes;
    }
    poster.join();
    std::printf("writes %d, undone %d, longest refusal %lu ms, opens that found no file %d, failed writes %d, "
                "commands posted %d, the program's saves seen between writes %d\n",
                writes, undone, static_cast<unsigned long>(longestRefusal), missing, failed, posts.load(), savesSeen);
    return 0;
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
    if (verb == L"rewrite" && argc > 5) return Rewrite(argc, argv);
    if (verb == L"companion-writes" && argc > 5)
        return CompanionWrites(argv[2], argv[3], argv[4], static_cast<DWORD>(_wtoi(argv[5])));
    std::fputws(L"usage: brimlo_testkit companion|instance|post|wait|hold|rewrite|companion-writes ...\n", stderr);
    return 64;
}
