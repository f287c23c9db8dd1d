/*
 * Holds the tests' common ground: the build's paths, scratch folders removed with their contents,
 * whole-file reads and writes, child processes, and mouse and keyboard input, with WaitUntil
 * serving this thread's messages while it polls. HostPath, RunHostShell and HostReadCount need
 * Wine: they reach the host through Wine's file-name export, the Z: drive and /proc. FileHolder
 * runs the test kit's "hold" command and steers it through named events, so another process keeps
 * a file open while a test runs.
 */
#include "support/TestSupport.h"

#include <shellapi.h>

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <thread>

#include "base/TextConversion.h"

namespace testing_support {

std::wstring ExeFolder()
{
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring path(buffer, length);
    // The result keeps its trailing backslash, so names can be appended directly.
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// The folders come from build macros; file names are appended to them without a separator.
std::wstring ProgramFolder() { return BRIMLO_PROGRAM_DIR; }
std::wstring ProgramPath() { return ProgramFolder() + L"BrimloPeakMeter.exe"; }
std::wstring TestKitPath() { return std::wstring(BRIMLO_TOOLS_DIR) + L"brimlo_testkit.exe"; }
std::wstring TestData(const std::wstring& relative) { return std::wstring(BRIMLO_TEST_DATA_DIR) + relative; }

std::vector<std::wstring> EnglishSourceLines()
{
    const std::string bytes = ReadFileBytes(std::wstring(BRIMLO_RES_DIR) + L"Languages\\English.lng");
    std::vector<std::wstring> lines;
    std::wistringstream stream(FromUtf8(bytes));
    for (std::wstring line; std::getline(stream, line);) {
        // Only a trailing carriage return is cut. Blank lines stay, unlike in ReadTextLines, so
        // the lines keep the source file's numbering.
        if (line.ends_with(L'\r')) line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TempFolder::TempFolder()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // One counter serves every folder of the process, and the process id keeps test processes
    // apart. A name already taken is passed over for the next number.
    static unsigned counter = 0;
    for (;;) {
        path_ = std::wstring(temp) + L"brimlo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++counter) + L"\\";
        if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    }
}

// Deleting the folder takes everything inside it along.
TempFolder::~TempFolder() { RemoveTree(path_); }

void RemoveTree(const std::wstring& path)
{
    std::wstring base = path;
    while (!base.empty() && base.back() == L'\\') base.pop_back();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((base + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = base + L"\\" + name;
            // Attributes are reset first, so read-only entries can be deleted too. Failures are
            // not reported.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    SetFileAttributesW(base.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(base.c_str());
}

std::string ReadFileBytes(const std::wstring& path)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> ReadTextLines(const std::wstring& path)
{
    std::istringstream in(ReadFileBytes(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines are dropped only after their carriage return is cut, so a bare "\r" line
        // counts as blank.
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    // An existing file is truncated before the bytes go in.
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// True for folders as well as files.
bool PathExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

namespace {
// Starts the process; answers ERROR_SUCCESS or the error.
DWORD StartProcess(const std::wstring& commandLine, const std::wstring& workingFolder, PROCESS_INFORMATION& info)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write into the command line, so it gets its own copy. Handles are not
    // inherited, and an empty working folder keeps this process's own.
    std::wstring mutableLine = commandLine;
    if (!CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &info))
        return GetLastError();
    return ERROR_SUCCESS;
}
}  // namespace

ChildProcess::ChildProcess(const std::wstring& commandLine, const std::wstring& workingFolder)
{
    PROCESS_INFORMATION info{};
    DWORD error = StartProcess(commandLine, workingFolder, info);
    // Under Wine this error means that the new process ended inside Wine's own start-up, before
    // any code of the started program ran; a busy machine sees it now and then. Any other
    // error, or this one twice, is a failure.
    if (error == ERROR_INTERNAL_ERROR) {
        std::fprintf(stderr, "ChildProcess: the system failed to start %ls (error %lu); starting it once more\n",
                     commandLine.c_str(), error);
        std::fflush(stderr);
        error = StartProcess(commandLine, workingFolder, info);
    }
    if (error != ERROR_SUCCESS) throw std::runtime_error("CreateProcessW failed with error " + std::to_string(error));
    // Only the process handle is kept; the thread handle is closed at once.
    CloseHandle(info.hThread);
    process_.reset(info.hProcess);
    id_ = info.dwProcessId;
}

ChildProcess::~ChildProcess()
{
    // A process still running when its object dies is ended with exit code 1 and waited for up to
    // 5 s.
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 5000);
    }
}

DWORD ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    // A wait that times out or fails answers STILL_ACTIVE in place of an exit code.
    if (WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

std::string HostPath(const std::wstring& windowsPath)
{
    // Wine's own export maps any drive to the host's file system.
    using UnixNameFn = char*(CDECL*)(const wchar_t*);
    // Looked up once. The name it returns lives on the process heap, hence HeapFree.
    static const auto unixName = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) throw std::runtime_error("not running under Wine");
    char* name = unixName(windowsPath.c_str());
    if (!name) throw std::runtime_error("no host path");
    std::string out = name;
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

void RunHostShell(const std::string& command)
{
    TempFolder markerFolder;
    const std::wstring marker = markerFolder / L"done";
    // The command's end is judged by the marker file touched after it, not by the started process.
    const std::string script = command + "; touch '" + HostPath(marker) + "'";
    std::wstring line = L"Z:\\bin\\sh -c \"";
    // Only double quotes are escaped, and each byte is widened as it stands, so the command must
    // be ASCII. For example, echo "a" becomes echo \"a\".
    for (char c : script) line += c == '"' ? std::wstring(L"\\\"") : std::wstring(1, static_cast<wchar_t>(c));
    line += L"\"";
    ChildProcess shell(line);
    // Without the marker within 20 s this throws, and the shell's ChildProcess ends it on the way
    // out.
    if (!WaitUntil([&] { return PathExists(marker); }, std::chrono::seconds(20)))
        throw std::runtime_error("host shell command did not finish: " + command);
}

// Quotes inside the argument are not escaped.
std::wstring Quote(const std::wstring& argument) { return L"\"" + argument + L"\""; }

FileHolder::FileHolder(const std::wstring& path)
{
    // The plain constructors start the holder and wait until it holds the file. The TLater ones
    // only start it, for a later Hold.
    Start(path, false, Mode{});
    if (holder_) Hold();
}

FileHolder::FileHolder(const std::wstring& path, TLater) { Start(path, true, Mode{}); }

FileHolder::FileHolder(const std::wstring& path, Mode mode)
{
    Start(path, false, mode);
    if (holder_) Hold();
}

FileHolder::FileHolder(const std::wstring& path, TLater, Mode mode) { Start(path, true, mode); }

namespace {

// The test kit's letters for access or sharing flags (r, w, d: the flags in that order).
std::wstring HoldLetters(DWORD value, const DWORD (&flags)[3])
{
    // GENERIC_READ | GENERIC_WRITE gives "rw", and no flags give an empty string.
    std::wstring letters;
    for (int i = 0; i < 3; ++i)
        if (value & flags[i]) letters += L"rwd"[i];
    return letters;
}

}  // namespace

void FileHolder::Start(const std::wstring& path, bool later, Mode mode)
{
    static unsigned counter = 0;
    // The process id and a counter give each holder its own set of event names.
    const std::wstring name = L"BrimloTestHold" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    // Manual-reset events stay set, so a wait that begins late still sees them.
    release_.reset(CreateEventW(nullptr, TRUE, FALSE, (name + L"-release").c_str()));
    held_.reset(CreateEventW(nullptr, TRUE, FALSE, (name + L"-held").c_str()));
    free_.reset(CreateEventW(nullptr, TRUE, FALSE, (name + L"-free").c_str()));
    const KernelHandle ready(later ? CreateEventW(nullptr, TRUE, FALSE, (name + L"-ready").c_str()) : nullptr);
    if (later) go_.reset(CreateEventW(nullptr, TRUE, FALSE, (name + L"-go").c_str()));
    // When an event cannot be made, no holder starts and every later call answers false.
    if (!release_ || !held_ || !free_ || (later && (!ready || !go_))) return;
    std::wstring options;
    // Options are passed only when the mode differs from the default.
    if (mode.Access != Mode{}.Access || mode.Share != Mode{}.Share)
        options = L"--access=" + HoldLetters(mode.Access, {GENERIC_READ, GENERIC_WRITE, DELETE}) + L" --share=" +
                  HoldLetters(mode.Share, {FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE}) + L" ";
    holder_ = std::make_unique<ChildProcess>(Quote(TestKitPath()) + L" hold " + options + Quote(path) + L" " + name +
                                             L"-release " + name + L"-held " + name + L"-free" +
                                             (later ? L" " + name + L"-go " + name + L"-ready" : L""));
    if (!later) return;
    const HANDLE waits[] = {ready.get(), holder_->Handle()};
    // Only the ready event, index 0, sets ready_; if the holder ends first or 30 s pass, it stays
    // false.
    ready_ = WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
}

bool FileHolder::Hold()
{
    if (!holder_) return false;
    // In the later mode the holder opens the file only after the go event.
    if (go_) SetEvent(go_.get());
    const HANDLE waits[] = {held_.get(), holder_->Handle()};
    // True only when the held event comes before the holder ends and within 30 s.
    holding_ = WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
    return holding_;
}

FileHolder::~FileHolder() { Release(); }

bool FileHolder::LetGo()
{
    if (!holder_) return false;
    SetEvent(release_.get());
    const HANDLE waits[] = {free_.get(), holder_->Handle()};
    // The holder closes the file but keeps running. The answer is true only when it freed a file
    // it had held.
    return WaitForMultipleObjects(2, waits, FALSE, 10000) == WAIT_OBJECT_0 && holding_;
}

bool FileHolder::Release()
{
    if (!holder_) return false;
    SetEvent(release_.get());
    // Ended only with exit code 0 within 10 s. Dropping the holder ends it anyway, and later calls
    // answer false.
    const bool ended = holder_->Wait(std::chrono::seconds(10)) == 0;
    holder_.reset();
    return ended && holding_;
}

bool InCommonControlsVersionSixFolder(const std::wstring& moduleFile)
{
    // The module's folder name is checked, which for a side-by-side assembly carries the
    // assembly's name and version.
    const std::wstring folder = std::filesystem::path(moduleFile).parent_path().filename().wstring();
    const std::wstring_view assembly = L"amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.";
    // The folder name must be longer than the prefix and begin with it, ignoring case.
    return folder.size() > assembly.size() &&
           CompareStringOrdinal(folder.c_str(), static_cast<int>(assembly.size()), assembly.data(),
                                static_cast<int>(assembly.size()), TRUE) == CSTR_EQUAL;
}

bool WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        // At the deadline the predicate is asked once more, so a condition met during the last
        // sleep still counts.
        if (std::chrono::steady_clock::now() >= deadline) return predicate();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void SendMouse(DWORD flags, int x, int y)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
    // Absolute input spans the screen in 65,536 steps: x 640 on a 1280-wide screen becomes
    // MulDiv(640, 65536, 1280) = 32768.
    input.mi.dx = MulDiv(x, 65536, GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = MulDiv(y, 65536, GetSystemMetrics(SM_CYSCREEN));
    SendInput(1, &input, sizeof(input));
    Sleep(30);
}

bool DragInSteps(HWND window, POINT grip, POINT corner, POINT step, int first, int last)
{
    // With grip (100, 100), corner (90, 95) and step (10, 0), at n = 2 the pointer goes to (120,
    // 100), and the window's top left must reach (110, 95).
    for (int n = first; n <= last; ++n) {
        SendMouse(MOUSEEVENTF_MOVE, grip.x + n * step.x, grip.y + n * step.y);
        const bool followed = WaitUntil([&] {
            RECT rect{};
            return GetWindowRect(window, &rect) && rect.left == corner.x + n * step.x && rect.top == corner.y + n * step.y;
        }, std::chrono::seconds(5));
        // The first step not followed within 5 s ends the drag with false.
        if (!followed) return false;
    }
    return true;
}

bool WindowThreadIn(HWND window, DWORD mode)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    // A window whose thread cannot be found answers false. `mode` is a GUITHREADINFO flag such as
    // GUI_INMOVESIZE.
    return thread && GetGUIThreadInfo(thread, &info) && (info.flags & mode) != 0;
}

void SendKey(WORD virtualKey)
{
    INPUT inputs[2]{};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = virtualKey;
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    // Press and release go in one call, so no other input comes between them.
    SendInput(2, inputs, sizeof(INPUT));
    Sleep(30);
}

void SendChord(std::initializer_list<WORD> virtualKeys)
{
    std::vector<INPUT> inputs(virtualKeys.size() * 2);
    size_t at = 0;
    for (const WORD key : virtualKeys) {
        // The list is filled from both ends: keys are pressed in the given order and released in
        // reverse. Ctrl, S gives Ctrl down, S down, S up, Ctrl up.
        inputs[at].type = inputs[inputs.size() - 1 - at].type = INPUT_KEYBOARD;
        inputs[at].ki.wVk = inputs[inputs.size() - 1 - at].ki.wVk = key;
        inputs[inputs.size() - 1 - at].ki.dwFlags = KEYEVENTF_KEYUP;
        ++at;
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Sleep(30);
}

namespace {

// The "rchar" line of a /proc/<pid>/io file; none when it cannot be read.
std::optional<unsigned long long> ReadCharCount(const std::wstring& io)
{
    const std::string text = ReadFileBytes(io);
    const std::size_t at = text.find("rchar: ");
    if (at == std::string::npos) return std::nullopt;
    // The count follows the 7-character label as a decimal number.
    return std::strtoull(text.c_str() + at + 7, nullptr, 10);
}

// The file name of a process's first argument, lower case (the paths here are ASCII).
std::string FirstArgumentName(const std::string& commandLine)
{
    // The cmdline file separates arguments with NUL bytes. The directory is cut at the last
    // backslash or slash; without either, find_last_of's npos + 1 keeps the whole name.
    std::string first = commandLine.substr(0, commandLine.find('\0'));
    first = first.substr(first.find_last_of("\\/") + 1);
    for (char& c : first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return first;
}

}  // namespace

HostReadCount::HostReadCount()
{
    wchar_t module[MAX_PATH];
    // This process's own file name, lower-cased below, to match each process's first argument.
    const std::wstring path(module, GetModuleFileNameW(nullptr, module, MAX_PATH));
    std::string name;
    for (const wchar_t c : path.substr(path.find_last_of(L'\\') + 1))
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    std::vector<std::wstring> candidates;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) throw std::runtime_error("no /proc on drive Z:");
    do {
        // Only numeric entries in /proc are processes.
        if (!iswdigit(found.cFileName[0])) continue;
        const std::wstring folder = std::wstring(L"Z:\\proc\\") + found.cFileName + L"\\";
        if (FirstArgumentName(ReadFileBytes(folder + L"cmdline")) == name) candidates.push_back(folder + L"io");
    } while (FindNextFileW(search, &found));
    FindClose(search);
    const std::size_t named = candidates.size();

    // Other processes of this name (tests of other builds) may read as much at the same time:
    // the probe is read again until only one process has read it every time.
    TempFolder folder;
    // Reading the 8 MiB probe raises this process's read count by at least that much in each
    // round.
    const std::string probe(8 << 20, 'p');
    WriteFileBytes(folder / L"probe", probe);
    // Round 0 always runs, and further rounds, up to five in all, only while more than one
    // candidate is left.
    for (int round = 0; round < 5 && (round == 0 || candidates.size() > 1); ++round) {
        std::vector<std::pair<std::wstring, std::optional<unsigned long long>>> before;
        for (const std::wstring& io : candidates) before.emplace_back(io, ReadCharCount(io));
        if (ReadFileBytes(folder / L"probe").size() != probe.size()) throw std::runtime_error("cannot read a file back");
        candidates.clear();
        for (const auto& [io, count] : before) {
            const auto after = ReadCharCount(io);
            // A candidate whose count could not be read before or after is dropped.
            if (count && after && *after >= *count + probe.size()) candidates.push_back(io);
        }
    }
    if (candidates.size() != 1)
        throw std::runtime_error("this process's read count is not found in /proc: " + std::to_string(candidates.size()) +
                                 " of " + std::to_string(named) + " processes named " + name + " read the probe");
    io_ = candidates.front();
}

unsigned long long HostReadCount::Bytes() const
{
    const auto count = ReadCharCount(io_);
    if (!count) throw std::runtime_error("the process's read count is gone");
    return *count;
}

std::string EncodeTextFile(const std::wstring& text, TextEncoding encoding)
{
    std::string bytes;
    if (encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be) {
        const bool big = encoding == TextEncoding::Utf16Be;
        // A byte order mark comes first, then each UTF-16 unit as two bytes in that order, with
        // surrogate pairs as two units.
        bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        for (wchar_t c : text) {
            bytes += static_cast<char>(big ? c >> 8 : c & 0xFF);
            bytes += static_cast<char>(big ? c & 0xFF : c >> 8);
        }
        return bytes;
    }
    const bool utf8 = encoding == TextEncoding::Utf8 || encoding == TextEncoding::Utf8NoMark;
    // Anything else goes to code page 1252, where characters it lacks become its default
    // character.
    const UINT codePage = utf8 ? CP_UTF8 : 1252;
    const int length = static_cast<int>(text.size());
    // With an explicit length, no terminating null is converted or counted.
    const int size = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    bytes.resize(static_cast<size_t>(size));
    WideCharToMultiByte(codePage, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
    if (encoding == TextEncoding::Utf8) bytes.insert(0, "\xEF\xBB\xBF");
    return bytes;
}

std::string TextEncodingName(const testing::TestParamInfo<TextEncoding>& info)
{
    // Names are picked by the enumerator's numeric value, so their order follows TextEncoding's
    // values.
    static const char* const names[] = {"Utf16Le", "Utf16Be", "Utf8", "Utf8NoMark", "Ansi1252"};
    return names[static_cast<int>(info.param)];
}

}  // namespace testing_support
