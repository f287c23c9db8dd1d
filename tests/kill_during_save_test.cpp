// The real program killed while it writes the companion's files: at the moment a file name
// changes in the folder (a temporary file made, a rename), as the folder reports it, and after a
// random number of such changes. Whatever the moment, the settings file and a companion's
// language file are there and whole afterwards, the English file is absent or complete, and
// the next start leaves no temporary file behind and repairs an empty English file.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "support/uIniFiles.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WaitUntil;
using testing_support::WriteFileBytes;

constexpr WPARAM kStayOnTop = 1227;  // the companion's command: toggle, then save the settings
constexpr WPARAM kQuit = 1131;

// Name changes in one folder, as the system reports them to another program.
class FolderWatch {
public:
    explicit FolderWatch(const std::wstring& folder)
        : folder_(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr)),
          event_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        EXPECT_TRUE(folder_) << "cannot watch the folder";
        Ask();
    }
    ~FolderWatch()
    {
        if (folder_) {
            CancelIo(folder_.get());
            DWORD ignored = 0;
            GetOverlappedResult(folder_.get(), &overlapped_, &ignored, TRUE);
        }
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Waits until `count` name changes have been reported in all; false when they do not come.
    bool WaitForChanges(int count, std::chrono::milliseconds timeout)
    {
        const ULONGLONG giveUp = GetTickCount64() + timeout.count();
        while (changes_ < count) {
            const ULONGLONG now = GetTickCount64();
            if (now >= giveUp || WaitForSingleObject(event_.get(), static_cast<DWORD>(giveUp - now)) != WAIT_OBJECT_0)
                return false;
            DWORD got = 0;
            if (!GetOverlappedResult(folder_.get(), &overlapped_, &got, FALSE)) return false;
            for (DWORD offset = 0; got > 0;) {
                const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer_ + offset);
                ++changes_;
                if (!info->NextEntryOffset) break;
                offset += info->NextEntryOffset;
            }
            Ask();
        }
        return true;
    }
    int Changes() const { return changes_; }

private:
    void Ask()
    {
        ResetEvent(event_.get());
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = event_.get();
        ReadDirectoryChangesW(folder_.get(), buffer_, sizeof buffer_, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr,
                              &overlapped_, nullptr);
    }

    FileHandle folder_;
    KernelHandle event_;
    OVERLAPPED overlapped_{};
    alignas(DWORD) unsigned char buffer_[16384];
    int changes_ = 0;
};

// The program copied with its skins into a folder of its own.
class Installed {
public:
    Installed()
    {
        const std::filesystem::path dist(BRIMLO_DIST_DIR);
        std::filesystem::copy_file(dist / L"BrimloPeakMeter.exe", folder_ / L"BrimloPeakMeter.exe");
        std::filesystem::copy(dist / L"Meter Skins", folder_ / L"Meter Skins", std::filesystem::copy_options::recursive);
        std::filesystem::create_directory(folder_ / L"Languages");
    }
    ~Installed()
    {
        if (!process_) return;
        if (const HWND window = MainWindow()) PostMessageW(window, WM_COMMAND, kQuit, 0);
        if (process_->Wait(10s) == STILL_ACTIVE) Kill();
    }

    std::wstring operator/(const std::wstring& name) const { return folder_ / name; }
    const std::wstring& Folder() const { return folder_.Path(); }

    void Start() { process_ = std::make_unique<ChildProcess>(Quote(folder_ / L"BrimloPeakMeter.exe"), folder_.Path()); }
    HWND MainWindow() const { return process_ ? testing_support::FindTopLevelWindow(L"TFmMainKs", L"Brimlo") : nullptr; }
    bool WaitForMainWindow() const
    {
        return WaitUntil([this] { return MainWindow() != nullptr; }, 30s);
    }
    void Kill()
    {
        TerminateProcess(process_->Handle(), 9);
        process_->Wait(10s);
        process_.reset();
    }
    bool Quit()
    {
        PostMessageW(MainWindow(), WM_COMMAND, kQuit, 0);
        const bool ended = process_->Wait(20s) != STILL_ACTIVE;
        process_.reset();
        return ended;
    }

    // Files of ours or of the system's made for a write: anything but the names a test expects.
    std::vector<std::wstring> StrayFiles(const std::wstring& subfolder, const std::vector<std::wstring>& expected) const
    {
        std::vector<std::wstring> stray;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder_ / subfolder))) {
            if (!entry.is_regular_file()) continue;
            const std::wstring name = entry.path().filename().wstring();
            if (std::find(expected.begin(), expected.end(), name) == expected.end()) stray.push_back(name);
        }
        return stray;
    }

private:
    TempFolder folder_;
    std::unique_ptr<ChildProcess> process_;
};

// A random number of name changes to kill at, told in the trace so a failure can be replayed.
int RandomChangeCount(int most)
{
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(1, most)(generator);
}

// The companion's sections of the settings file: what no kill may take away.
std::vector<std::wstring> CompanionSettings()
{
    std::vector<std::wstring> lines;
    for (const wchar_t* section : {L"Main", L"OSD", L"Hotkeys", L"InterfaceColors"}) {
        lines.push_back(std::wstring(L"[") + section + L"]");
        for (int i = 0; i < 60; ++i) lines.push_back(L"Key" + std::to_wstring(i) + L"=companion value " + std::to_wstring(i));
    }
    return lines;
}

// Every "key=value" of `lines` is found, with its value, in the file as the INI reader reads it.
::testing::AssertionResult HoldsEveryValue(const std::wstring& file, const std::vector<std::wstring>& lines)
{
    if (!testing_support::PathExists(file)) return ::testing::AssertionFailure() << "the file is missing";
    const std::string bytes = ReadFileBytes(file);
    if (bytes.empty()) return ::testing::AssertionFailure() << "the file is empty";
    const IniFiles::TMemIniFile ini(file);
    std::wstring section;
    int lost = 0;
    for (const auto& line : lines) {
        if (line.starts_with(L"[")) {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t equals = line.find(L'=');
        if (equals == std::wstring::npos) continue;
        if (ini.ReadString(section, line.substr(0, equals), L"\x01") != line.substr(equals + 1)) ++lost;
    }
    if (lost) return ::testing::AssertionFailure() << lost << " values lost of a file of " << bytes.size() << " bytes";
    return ::testing::AssertionSuccess();
}

TEST(KillDuringSave, TheSettingsFileStaysWholeAndTheNextStartLeavesNoTemporaryFile)
{
    const std::vector<std::wstring> companion = CompanionSettings();
    std::vector<std::wstring> settings = companion;
    settings.insert(settings.end(), {L"[PeakMeter]", L"InScreenCenter=1", L"MonitorIndex=0"});
    // The first changes belong to the first save: temporary file, rename. Later ones to later saves.
    std::vector<int> killAt = {1, 2, 3, 4, 5, 6, 8, 11};
    for (int i = 0; i < 4; ++i) killAt.push_back(RandomChangeCount(24));
    for (const int changes : killAt) {
        SCOPED_TRACE(testing::Message() << "killed at name change " << changes);
        Installed program;
        WriteFileBytes(program / L"Config.ini", IniFiles::EncodeUtf16LeLines(settings));
        program.Start();
        ASSERT_TRUE(program.WaitForMainWindow());
        FolderWatch watch(program.Folder());
        for (int save = 0; save < 12; ++save) PostMessageW(program.MainWindow(), WM_COMMAND, kStayOnTop, 0);
        const bool reached = watch.WaitForChanges(changes, 20s);
        program.Kill();
        EXPECT_TRUE(reached) << "only " << watch.Changes() << " name changes";

        EXPECT_TRUE(HoldsEveryValue(program / L"Config.ini", companion));
        program.Start();
        ASSERT_TRUE(program.WaitForMainWindow());
        // The start may still be saving while its window is up: the folder is looked at once
        // it has quit, when a file of its own would be a leftover too.
        EXPECT_TRUE(program.Quit());
        EXPECT_TRUE(HoldsEveryValue(program / L"Config.ini", companion)) << "after the next start";
        EXPECT_EQ(program.StrayFiles(L"", {L"BrimloPeakMeter.exe", L"Config.ini", L"Errors.log"}),
                  std::vector<std::wstring>{});
    }
}

TEST(KillDuringSave, AnAddedTextNeverCostsTheLanguageFileItsOtherTexts)
{
    // A companion's language file that lacks the settings form's texts: the program adds them
    // one by one at its start.
    std::vector<std::wstring> language = {L"[Info]", L"LangName=Companion", L"LangId=1033", L"[AdvancedStrings]"};
    for (int i = 0; i < 48; ++i) language.push_back(L"S" + std::to_wstring(i) + L"=Message number " + std::to_wstring(i));
    language.push_back(L"[FmMain]");
    for (int i = 0; i < 40; ++i) language.push_back(L"Control" + std::to_wstring(i) + L"_Caption=Caption " + std::to_wstring(i));

    std::vector<int> killAt = {1, 2, 3, 4, 6, 9};
    for (int i = 0; i < 4; ++i) killAt.push_back(RandomChangeCount(30));
    for (const int changes : killAt) {
        SCOPED_TRACE(testing::Message() << "killed at name change " << changes);
        Installed program;
        WriteFileBytes(program / L"Config.ini",
                       IniFiles::EncodeUtf16LeLines({L"[Languages]", L"LangName=Companion", L"LangFileName=Companion.lng",
                                                     L"[PeakMeter]", L"InScreenCenter=1"}));
        const std::wstring file = program / L"Languages\\Companion.lng";
        WriteFileBytes(file, IniFiles::EncodeUtf16LeLines(language));
        {
            FolderWatch watch(program / L"Languages");
            program.Start();
            const bool reached = watch.WaitForChanges(changes, 20s);
            program.Kill();
            EXPECT_TRUE(reached) << "only " << watch.Changes() << " name changes";
        }
        EXPECT_TRUE(HoldsEveryValue(file, language));
        program.Start();
        ASSERT_TRUE(program.WaitForMainWindow());
        // The form adds the missing texts after its window is made: the file and the folder
        // are looked at once the program has quit and nothing of its own is in flight.
        EXPECT_TRUE(program.Quit());
        EXPECT_TRUE(HoldsEveryValue(file, language)) << "after the next start";
        EXPECT_EQ(program.StrayFiles(L"Languages", {L"Companion.lng"}), std::vector<std::wstring>{});
    }
}

TEST(KillDuringSave, TheEnglishFileIsAbsentOrCompleteAndTheNextStartRepairsAnEmptyOne)
{
    const std::vector<std::wstring> english = testing_support::EnglishSourceLines();
    auto complete = [&](const std::wstring& file) {
        return IniFiles::SplitLines(IniFiles::DecodeText(ReadFileBytes(file))) == english;
    };
    for (const int changes : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "killed at name change " << changes);
        Installed program;
        WriteFileBytes(program / L"Config.ini", IniFiles::EncodeUtf16LeLines({L"[PeakMeter]", L"InScreenCenter=1"}));
        const std::wstring file = program / L"Languages\\English.lng";
        {
            FolderWatch watch(program / L"Languages");
            program.Start();
            watch.WaitForChanges(changes, 20s);  // a start may make fewer: then it is killed whole
            program.Kill();
        }
        if (testing_support::PathExists(file)) {
            EXPECT_TRUE(complete(file)) << ReadFileBytes(file).size() << " bytes";
        }
        program.Start();
        ASSERT_TRUE(program.WaitForMainWindow());
        EXPECT_TRUE(WaitUntil([&] { return complete(file); }, 10s));
        EXPECT_EQ(program.StrayFiles(L"Languages", {L"English.lng"}), std::vector<std::wstring>{});
        EXPECT_TRUE(program.Quit());
    }

    // What a write cut short on an older version left: an empty file.
    Installed program;
    WriteFileBytes(program / L"Config.ini", IniFiles::EncodeUtf16LeLines({L"[PeakMeter]", L"InScreenCenter=1"}));
    const std::wstring file = program / L"Languages\\English.lng";
    WriteFileBytes(file, "");
    program.Start();
    ASSERT_TRUE(program.WaitForMainWindow());
    EXPECT_TRUE(WaitUntil([&] { return complete(file); }, 10s)) << ReadFileBytes(file).size() << " bytes";
    EXPECT_TRUE(program.Quit());
}

}  // namespace
