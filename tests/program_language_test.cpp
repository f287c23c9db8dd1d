// The real program's language, seen from outside: a fresh install shows the shipped English
// texts and finds nothing missing in them; a language file named in "Config.ini" gives the
// settings window its caption at start and again after the reload command.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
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

constexpr WPARAM kReload = 1132;

std::wstring ShippedLanguages()
{
    return std::wstring(BRIMLO_DIST_DIR) + L"Languages\\";
}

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
    static HWND MainWindowOf(DWORD processId)
    {
        struct Query {
            DWORD processId;
            HWND found;
        } query{processId, nullptr};
        EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                auto* q = reinterpret_cast<Query*>(param);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t windowClass[64] = {};
                GetClassNameW(window, windowClass, 64);
                if (owner != q->processId || std::wstring(windowClass) != L"TFmMainKs") return TRUE;
                q->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&query));
        return query.found;
    }

    TempFolder folder_;
    std::unique_ptr<ChildProcess> process_;
    HWND window_ = nullptr;
};

TEST(ProgramLanguage, FreshInstallShowsTheShippedEnglishAndFindsNothingMissing)
{
    InstalledProgram program;
    const std::wstring english = program.Language(L"English.lng");
    std::filesystem::copy_file(ShippedLanguages() + L"English.lng", english);
    const std::string shipped = ReadFileBytes(english);

    ASSERT_NE(program.Start(), nullptr);
    EXPECT_TRUE(program.CaptionBecomes(
        IniFiles::TMemIniFile(english).ReadString(L"FmMainKs", L"FmMainKs_Caption", L"?")));
    EXPECT_EQ(ReadFileBytes(english), shipped) << "the shipped file holds every text of the settings form";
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

}  // namespace
