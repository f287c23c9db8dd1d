#pragma once
// Helpers shared by the test executables: scratch folders, files, child processes and windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "support/WindowSearch.h"
#include "base/Handles.h"

namespace testing_support {

// Folder of the running test executable, with a trailing backslash.
std::wstring ExeFolder();
// The program as built into dist/, copied into a folder of the tests' own with its skins and
// a language folder; the test kit helper.
std::wstring ProgramFolder();
std::wstring ProgramPath();
std::wstring TestKitPath();
// A fixture file under tests/data/.
std::wstring TestData(const std::wstring& relative);
// The lines of the English language file as kept in res/Languages (UTF-8 text).
std::vector<std::wstring> EnglishSourceLines();

// A fresh folder under %TEMP%, removed with everything in it when the object dies.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& Path() const { return path_; }  // ends in a backslash
    std::wstring operator/(const std::wstring& name) const { return path_ + name; }

private:
    std::wstring path_;
};

void RemoveTree(const std::wstring& path);
std::string ReadFileBytes(const std::wstring& path);
// The non-empty lines of a text file, without their line ends (none when the file is missing).
std::vector<std::string> ReadTextLines(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
// A file or a folder.
bool PathExists(const std::wstring& path);

// The encodings in which the companion's text files come.
enum class TextEncoding { Utf16Le, Utf16Be, Utf8, Utf8NoMark, Ansi1252 };
// The bytes of a text file in that encoding, byte-order mark included.
std::string EncodeTextFile(const std::wstring& text, TextEncoding encoding);
// The encoding's name, for parameterised tests.
std::string TextEncodingName(const testing::TestParamInfo<TextEncoding>& info);

// A child process started with CreateProcessW (once more, with a line on stderr, when the
// system fails its start); killed on destruction if still running.
class ChildProcess {
public:
    explicit ChildProcess(const std::wstring& commandLine, const std::wstring& workingFolder = L"");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Exit code, or STILL_ACTIVE when the process did not end within the timeout.
    DWORD Wait(std::chrono::milliseconds timeout);
    DWORD Id() const { return id_; }
    HANDLE Handle() const { return process_.get(); }

private:
    KernelHandle process_;
    DWORD id_ = 0;
};

std::wstring Quote(const std::wstring& argument);

// Another program (the test kit's "hold") holding a file open without sharing, as a sync or
// backup tool or the companion may. Made, it waits for the holder's word that it holds the
// file (the holder retries an open that the program's own refuses); LetGo lets go and returns
// on the holder's word that the file is closed, the moment another program can open it;
// Release lets go and waits for the holder to end. The destructor lets go too.
// Made with Later, the holder is started and ready, and Hold takes the file at the moment the
// test picks (a process start under Wine takes longer than a moment of a start).
// Made with a Mode, the holder opens the file with that access and sharing instead: a tool that
// lets others read and write but keeps delete access, say.
class FileHolder {
public:
    enum TLater { Later };
    // The holder's open: access (GENERIC_READ, GENERIC_WRITE, DELETE) and sharing (FILE_SHARE_*).
    struct Mode {
        DWORD Access = GENERIC_READ | GENERIC_WRITE;
        DWORD Share = 0;
    };
    explicit FileHolder(const std::wstring& path);
    FileHolder(const std::wstring& path, TLater);
    FileHolder(const std::wstring& path, Mode mode);
    FileHolder(const std::wstring& path, TLater, Mode mode);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    // Whether the holder is waiting for Hold (within 30 s of its start).
    bool Ready() const { return ready_; }
    // Takes the file now; answers Holding.
    bool Hold();
    // Whether the holder said it holds the file (within 30 s).
    bool Holding() const { return holding_; }
    // Lets go; answers whether the holder said it closed the file (within 10 s).
    bool LetGo();
    // Lets go; answers whether the holder ended as it should.
    bool Release();

private:
    // Starts the holder; with `later`, waits until it is ready for Hold.
    void Start(const std::wstring& path, bool later, Mode mode);

    KernelHandle release_;
    KernelHandle held_;
    KernelHandle free_;
    KernelHandle go_;
    std::unique_ptr<ChildProcess> holder_;
    bool ready_ = false;
    bool holding_ = false;
};

// Whether a module's file lies in the side-by-side folder of the version 6 common controls
// ("...\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.<build>_...\\comctl32.dll").
bool InCommonControlsVersionSixFolder(const std::wstring& moduleFile);

// Runs a shell command of the host (Wine starts Unix programs without waiting for them) and
// returns once it has finished. Used for what Windows calls cannot set up here: mode bits, links.
void RunHostShell(const std::string& command);
// The host path of a Windows path on drive Z: ("Z:\\tmp\\x" -> "/tmp/x").
std::string HostPath(const std::wstring& windowsPath);

// Synthesised input, as a user gives it: a mouse event at a screen point
// (MOUSEEVENTF_* flags) and a key press and release. Each waits 30 ms after.
void SendMouse(DWORD flags, int x = 0, int y = 0);
void SendKey(WORD virtualKey);
// Keys pressed in order and released in the reverse order, as a hand gives Alt+F4.
void SendChord(std::initializer_list<WORD> virtualKeys);

// The moves of a drag under way, as a hand makes them: the pointer, pressed at `grip` while the
// window's top left corner stood at `corner`, goes to grip + n * step for n = first to last, each
// move once the window has followed the one before (its corner moved as far as the pointer),
// waiting 5 s at most for each. Under Wine a window dragged with synthesised input follows the
// pointer only while the pointer is over it: moves sent faster than a busy program takes them
// carry the pointer off the window, which then stays behind. Answers whether it followed every
// move.
bool DragInSteps(HWND window, POINT grip, POINT corner, POINT step, int first, int last);

// Whether the thread that owns a window (of any process) is in a modal mode of the system:
// GUI_INMOVESIZE (a drag of a window), GUI_INMENUMODE (a menu).
bool WindowThreadIn(HWND window, DWORD mode);

// The bytes this process has read (from files, pipes and sockets) as the host counts them:
// under Wine each Windows process is a Linux process, whose "/proc/<pid>/io" is reached
// through drive Z:. The process is found once, among those of this executable's name, as the
// one whose count grows by a file it reads; raises std::runtime_error where there is none.
class HostReadCount {
public:
    HostReadCount();
    unsigned long long Bytes() const;

private:
    std::wstring io_;
};

// Polls until the predicate holds or the timeout passes; returns the predicate's last answer.
bool WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);


}  // namespace testing_support
