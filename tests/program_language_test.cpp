// The real program's language, seen from outside: a fresh install writes its English file and
// shows its texts, and finds nothing missing in it at the next start; a language file named in
// "Config.ini" gives the settings window its caption at start and again after the reload command.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/Handles.h"
#include "support/ProgramWindows.h"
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

constexpr WPARAM kReload = 1132;

// The program copied with its skins into a folder of its own, with a "Config.ini" beside it
// that names no language yet.
class InstalledProgram {
public:
    InstalledProgram()
    {
        const std::filesystem::path dist(BRIMLO_DIST_DIR);
        std::filesystem::copy_file(dist / L"BrimloPeakMeter.exe", folder_ / L"BrimloPeakMeter.exe");
        std::filesystem::copy(dist / L"Meter Skins", folder_ / L"Meter Skins", std::filesystem::copy_options::recursive);
        std::filesystem::create_directory(folder_ / L"Languages");
        WriteFileBytes(folder_ / L"Config.ini", "[Main]\r\n");
    }
    ~InstalledProgram()
    {
        if (window_) PostMessageW(window_, WM_COMMAND, 1131, 0);
        if (process_) process_->Wait(5s);
    }

    std::wstring Language(const std::wstring& name) const { return folder_ / (L"Languages\\" + name); }
    void UseLanguage(const std::wstring& name)
    {
        WriteFileBytes(folder_ / L"Config.ini", "[Languages]\r\nLangName=Test\r\nLangFileName=" +
                                                    std::string(name.begin(), name.end()) + "\r\n");
    }

    // Starts the program and waits for its main window.
    HWND Start()
    {
        process_ = std::make_unique<ChildProcess>(Quote(folder_ / L"BrimloPeakMeter.exe"), folder_.Path());
        WaitUntil([this] { return (window_ = MainWindowOf(process_->Id())) != nullptr; }, 30s);
        return window_;
    }

    // Quits the program as the companion does and waits until it has ended.
    bool Quit()
    {
        PostMessageW(std::exchange(window_, nullptr), WM_COMMAND, 1131, 0);
        return process_->Wait(20s) != STILL_ACTIVE;
    }

    static std::wstring Caption(HWND window)
    {
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        return text;
    }
    bool CaptionBecomes(const std::wstring& expected) const
    {
        return WaitUntil([&] { return Caption(window_) == expected; }, 20s);
    }

private:
    static HWND MainWindowOf(DWORD processId) { return testing_support::TopLevelWindowOf(processId, L"TFmMainKs"); }

    TempFolder folder_;
    std::unique_ptr<ChildProcess> process_;
    HWND window_ = nullptr;
};

TEST(ProgramLanguage, FreshInstallWritesTheEnglishFileShowsItAndFindsNothingMissing)
{
    const std::vector<std::wstring> source = testing_support::EnglishSourceLines();
    const std::wstring caption = L"Brimlo Peak Meter - Settings";
    ASSERT_NE(std::find(source.begin(), source.end(), L"FmMainKs_Caption=" + caption), source.end());

    InstalledProgram program;
    ASSERT_NE(program.Start(), nullptr);
    EXPECT_TRUE(program.CaptionBecomes(caption));
    const std::string written = ReadFileBytes(program.Language(L"English.lng"));
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written.substr(0, 2), "\xFF\xFE") << "UTF-16 LE with its byte-order mark";
    EXPECT_EQ(IniFiles::SplitLines(IniFiles::DecodeText(written)), source);
    EXPECT_TRUE(written.ends_with(std::string("\r\0\n\0", 4)));

    // The next start finds every text of the settings form in it.
    ASSERT_TRUE(program.Quit());
    ASSERT_NE(program.Start(), nullptr);
    EXPECT_TRUE(program.CaptionBecomes(caption));
    EXPECT_EQ(ReadFileBytes(program.Language(L"English.lng")), written);
}

TEST(ProgramLanguage, CaptionFollowsTheLanguageFileAtStartAndAfterReload)
{
    InstalledProgram program;
    program.UseLanguage(L"Test.lng");
    const std::wstring file = program.Language(L"Test.lng");
    WriteFileBytes(file, IniFiles::EncodeUtf16LeLines({L"[FmMainKs]", L"FmMainKs_Caption=Brimlo Peak Meter - Réglages"}));

    const HWND window = program.Start();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(program.CaptionBecomes(L"Brimlo Peak Meter - Réglages")) << InstalledProgram::Caption(window);

    WriteFileBytes(file,
                   IniFiles::EncodeUtf16LeLines({L"[FmMainKs]", L"FmMainKs_Caption=Brimlo Peak Meter - Einstellungen"}));
    PostMessageW(window, WM_COMMAND, kReload, 0);
    EXPECT_TRUE(program.CaptionBecomes(L"Brimlo Peak Meter - Einstellungen")) << InstalledProgram::Caption(window);
    EXPECT_EQ(IniFiles::TMemIniFile(file).ReadString(L"FmMainKs", L"FmMainKs_Caption", L""),
              L"Brimlo Peak Meter - Einstellungen");
}

// An editor holds the language file open for reading and writing, sharing everything: the
// program starts all the same, reads the file, and answers the reload while it is held.
TEST(ProgramLanguage, StartsAndReloadsWhileAnotherProgramHoldsTheLanguageFile)
{
    InstalledProgram program;
    program.UseLanguage(L"Test.lng");
    const std::wstring file = program.Language(L"Test.lng");
    WriteFileBytes(file, IniFiles::EncodeUtf16LeLines({L"[FmMainKs]", L"FmMainKs_Caption=Brimlo Peak Meter - Held"}));
    const FileHandle held(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);

    const HWND window = program.Start();
    ASSERT_NE(window, nullptr) << "the program did not start";
    EXPECT_TRUE(program.CaptionBecomes(L"Brimlo Peak Meter - Held")) << InstalledProgram::Caption(window);
    PostMessageW(window, WM_COMMAND, kReload, 0);
    EXPECT_TRUE(program.CaptionBecomes(L"Brimlo Peak Meter - Held"));
    EXPECT_TRUE(program.Quit()) << "the program answers after the reload";
}

// Another program holds the language file without sharing as the program starts: the settings
// window takes the built-in English texts, and the file's own once it can be read again.
TEST(ProgramLanguage, ALanguageFileHeldAtTheStartGivesTheBuiltInEnglish)
{
    InstalledProgram program;
    program.UseLanguage(L"Test.lng");
    const std::wstring file = program.Language(L"Test.lng");
    WriteFileBytes(file, IniFiles::EncodeUtf16LeLines({L"[FmMainKs]", L"FmMainKs_Caption=Brimlo Peak Meter - Réglages"}));
    FileHandle held(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);

    const HWND window = program.Start();
    ASSERT_NE(window, nullptr) << "the program did not start";
    EXPECT_TRUE(program.CaptionBecomes(L"Brimlo Peak Meter - Settings")) << InstalledProgram::Caption(window);

    held.reset();
    PostMessageW(window, WM_COMMAND, kReload, 0);
    EXPECT_TRUE(program.CaptionBecomes(L"Brimlo Peak Meter - Réglages")) << InstalledProgram::Caption(window);
    EXPECT_TRUE(program.Quit());
}

}  // namespace
