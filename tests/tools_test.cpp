// The small services the program uses to talk to Windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <shlobj.h>

#include "support/TestSupport.h"
#include "support/uIniFiles.h"
#include "support/uLogger.h"
#include "support/uOptions.h"
#include "support/uTools.h"
#include "base/Exception.h"
#include "version.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

TEST(AppVersion, ReadsFileVersionOfTheEnglishAnsiBlock)
{
    // The version macro is a narrow string literal, so each character is widened one by one;
    // sizeof minus one leaves out its terminating NUL.
    const std::wstring expected(BRIMLO_VERSION_TEXT, BRIMLO_VERSION_TEXT + sizeof(BRIMLO_VERSION_TEXT) - 1);
    EXPECT_EQ(GetFileVersionText(ProgramPath()), expected);
    // GetAppVersion takes no path, and this test executable carries no version resource, so the
    // expected text is empty.
    EXPECT_EQ(GetAppVersion(), L"") << "the test executable has no version information";
    TempFolder folder;
    // The file has content but no version resource. The lookup must give an empty string for it,
    // not raise.
    WriteFileBytes(folder / L"plain.dll", "not a program");
    EXPECT_EQ(GetFileVersionText(folder / L"plain.dll"), L"");
}

TEST(SingleInstanceMutex, SecondHolderSeesTheFirst)
{
    // The process id in the name keeps concurrent test runs from sharing one mutex.
    const std::wstring name = L"BrimloTestMutex" + std::to_wstring(GetCurrentProcessId());
    // A false result still leaves the newly created mutex in AppMutexHandle. The next line moves
    // that handle into a wrapper that closes it.
    EXPECT_FALSE(IsAppAlreadyRunning(name));
    KernelHandle first(AppMutexHandle);
    // A second call opens the same named mutex, so it reports the first holder and leaves a second
    // handle in AppMutexHandle.
    EXPECT_TRUE(IsAppAlreadyRunning(name));
    KernelHandle second(AppMutexHandle);
    first.reset();
    second.reset();
    EXPECT_FALSE(IsAppAlreadyRunning(name)) << "once every holder is gone the name is free again";
    // The call on the line above stored a handle again. The wrapper takes it, and the global is
    // cleared so nothing later closes that handle through AppMutexHandle.
    KernelHandle third(AppMutexHandle);
    AppMutexHandle = nullptr;
}

TEST(SingleInstanceMutex, ClosingFreesTheName)
{
    const std::wstring name = L"BrimloClosedMutex" + std::to_wstring(GetCurrentProcessId());
    EXPECT_FALSE(IsAppAlreadyRunning(name));
    // This closes the mutex that the previous call created and clears the global, as the next line
    // checks.
    CloseAppMutex();
    EXPECT_EQ(AppMutexHandle, nullptr);
    EXPECT_FALSE(IsAppAlreadyRunning(name)) << "the closed mutex no longer holds the name";
    // With the global already null, repeated calls must do nothing.
    CloseAppMutex();
    CloseAppMutex();  // nothing left to close
}

TEST(SingleInstanceMutex, AnotherProcessHoldingBrimloKsCounts)
{
    TempFolder folder;
    ChildProcess instance(Quote(TestKitPath()) + L" instance " + Quote(folder / L"rec.txt") + L" 20000");
    // The child is counted as running once its main window, found by class and caption, exists;
    // the wait gives up after 20 seconds.
    ASSERT_TRUE(WaitUntil([] { return FindTopLevelWindow(L"TFmMainKs", L"Brimlo") != nullptr; }, 20s));
    // The fixed name is held by the child process, so this process sees it as taken.
    EXPECT_TRUE(IsAppAlreadyRunning(L"BrimloKs"));
    // The call above left its own handle in the global. The wrapper closes it at the end of the
    // test, and clearing the global avoids closing it twice.
    KernelHandle held(AppMutexHandle);
    AppMutexHandle = nullptr;
}

TEST(FileAccess, GrantsWriteOnlyWhereTheUserMayWrite)
{
    TempFolder folder;
    const std::wstring writable = folder / L"writable\\";
    const std::wstring readOnly = folder / L"readonly\\";
    CreateDirectoryW(writable.c_str(), nullptr);
    CreateDirectoryW(readOnly.c_str(), nullptr);
    // Permissions are set through the host shell on the host path of the folder, so write access
    // is denied for real.
    RunHostShell("chmod 555 '" + HostPath(readOnly) + "'");

    // The result is a mask of granted rights, so only the requested bit is tested.
    EXPECT_NE(CheckFileAccess(writable, FILE_WRITE_DATA) & FILE_WRITE_DATA, 0u);
    EXPECT_EQ(CheckFileAccess(readOnly, FILE_WRITE_DATA), 0u);
    // A folder that does not exist yields no rights rather than an error.
    EXPECT_EQ(CheckFileAccess(folder / L"missing\\", FILE_WRITE_DATA), 0u);

    // The thread gives the impersonation up again.
    HANDLE token = nullptr;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    // ERROR_NO_TOKEN shows that the thread holds no token at all, not that the open failed for
    // another reason.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
    // Write access is restored so that TempFolder can delete the folder.
    RunHostShell("chmod 755 '" + HostPath(readOnly) + "'");
}

TEST(SpecialFolder, AppDataWithoutTrailingBackslash)
{
    const std::wstring appData = GetSpecialFolderPath(CSIDL_APPDATA);
    ASSERT_FALSE(appData.empty());
    // No trailing separator lets callers append "\\name" without doubling it.
    EXPECT_NE(appData.back(), L'\\');
    EXPECT_NE(GetFileAttributesW(appData.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Registry reads against a scratch key of the current user, with the log in a scratch folder.
class RegistryReads : public testing::Test {
protected:
    void SetUp() override
    {
        // Errors.log is written into OptionsFolder, so pointing it at the scratch folder lets
        // Log() read only this test's entries.
        OptionsFolder = logFolder.Path();
        // Deleting first removes leftovers from an interrupted run that would change the results.
        RegDeleteTreeW(HKEY_CURRENT_USER, Key.c_str());
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        // The wrapper closes the key when SetUp returns; the values are written through the raw
        // handle before that.
        RegKey owned(key);
        const DWORD number = 7;
        RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
        // sizeof of a wide literal counts its terminating NUL, which REG_SZ data carries.
        RegSetValueExW(key, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"0"), sizeof(L"0"));
        // This value holds only the terminator, so it reads back as an empty string.
        RegSetValueExW(key, L"Empty", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(L""));
        RegSetValueExW(key, L"Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(L"%x%"), sizeof(L"%x%"));
    }
    void TearDown() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, Key.c_str());
        // Clearing the folder keeps later tests from logging into a deleted directory.
        OptionsFolder.clear();
    }
    std::string Log() const { return ReadFileBytes(logFolder / L"Errors.log"); }

    const std::wstring Key = L"Software\\BrimloTests\\Registry\\";
    TempFolder logFolder;
};

TEST_F(RegistryReads, StringsWithDefaults)
{
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, Key, L"Text", L"-1"), L"0");
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, Key, L"Expand", L"-1"), L"%x%");
    // An empty stored string counts as absent and gives the default.
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, Key, L"Empty", L"-1"), L"-1");
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, Key, L"Missing", L"-1"), L"-1");
    // A missing key gives the default silently, as the empty log on the next line shows.
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, L"Software\\BrimloTests\\NoSuchKey\\", L"Text", L"-1"), L"-1");
    EXPECT_EQ(Log(), "");
}

TEST_F(RegistryReads, StringOfAnotherTypeIsLoggedAndEmpty)
{
    // A value of the wrong type gives an empty string, not the default, and writes a log entry.
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, Key, L"Number", L"-1"), L"");
    // Each log line is some leading text, a tab, ERROR, a tab, the message and CRLF.
    EXPECT_THAT(Log(), testing::MatchesRegex(".+\tERROR\tError ReadRegString: Invalid data type for 'Number'\r\n"));
}

TEST_F(RegistryReads, StringOfAnotherTypeRaisesInDebugMode)
{
    // DebugMode turns the error into an exception. EXPECT_THROW does not abort the test, so the
    // reset below always runs.
    DebugMode = true;
    EXPECT_THROW(ReadRegString(HKEY_CURRENT_USER, Key, L"Number", L"-1"), std::exception);
    DebugMode = false;
    // The error is logged even when it is also thrown.
    EXPECT_THAT(Log(), testing::HasSubstr("Error ReadRegString: "));
}

TEST_F(RegistryReads, IntegersWithDefaultsAndNoLog)
{
    EXPECT_EQ(ReadRegInteger(HKEY_CURRENT_USER, Key, L"Number", -3), 7);
    // The string "0" is not converted, so a non-DWORD value gives the default.
    EXPECT_EQ(ReadRegInteger(HKEY_CURRENT_USER, Key, L"Text", -3), -3);
    EXPECT_EQ(ReadRegInteger(HKEY_CURRENT_USER, Key, L"Missing", -3), -3);
    // The key path here has no trailing backslash and still resolves normally.
    EXPECT_EQ(ReadRegInteger(HKEY_CURRENT_USER, L"Software\\BrimloTests\\NoSuchKey", L"Number", -3), -3);
    EXPECT_EQ(Log(), "");
}

// Deleting skin folders: only real folders strictly inside "Meter Skins" go.
class SkinFolderDeletion : public testing::Test {
protected:
    void SetUp() override
    {
        // The parents come before their children in the list because CreateDirectoryW makes only
        // the last level of a path.
        for (const wchar_t* folder : {L"Meter Skins", L"Meter Skins\\Old Skin", L"Meter Skins\\Old Skin\\img", L"Other"})
            CreateDirectoryW((root / folder).c_str(), nullptr);
        WriteFileBytes(root / L"Meter Skins\\Old Skin\\skin.xml", "<Skin/>");
        WriteFileBytes(root / L"Meter Skins\\Old Skin\\img\\back.png", "png");
        WriteFileBytes(root / L"Meter Skins\\loose.txt", "x");
        WriteFileBytes(root / L"Other\\keep.txt", "keep");
        // Skin folders that hold links leading out: to a folder, and to a file.
        for (const wchar_t* folder : {L"Meter Skins\\Evil", L"Meter Skins\\Evil File"})
            CreateDirectoryW((root / folder).c_str(), nullptr);
        WriteFileBytes(root / L"Meter Skins\\Evil\\skin.xml", "<Skin/>");
        // The link is made with the host's ln -s. Evil/inner points at Other, which holds
        // keep.txt.
        RunHostShell("ln -s '" + HostPath(root / L"Other") + "' '" + HostPath(Skins()) + "/Evil/inner'");
        RunHostShell("ln -s '" + HostPath(root / L"Other\\keep.txt") + "' '" + HostPath(Skins()) + "/Evil File/back.png'");
    }
    void TearDown() override
    {
        // This removes the two links made in SetUp; -f makes a missing link no error.
        RunHostShell("rm -f '" + HostPath(Skins()) + "/Evil/inner' '" + HostPath(Skins()) + "/Evil File/back.png'");
    }
    std::wstring Skins() const { return root / L"Meter Skins"; }
    TempFolder root;
};

TEST_F(SkinFolderDeletion, DeletesASkinFolderWithEverythingInIt)
{
    // A trailing backslash on the skin folder is accepted.
    EXPECT_TRUE(ShellDeletePathWithin(Skins(), root / L"Meter Skins\\Old Skin\\"));
    EXPECT_FALSE(PathExists(root / L"Meter Skins\\Old Skin"));
    // Files beside the deleted folder stay.
    EXPECT_TRUE(PathExists(root / L"Meter Skins\\loose.txt"));
}

TEST_F(SkinFolderDeletion, RefusesEverythingElse)
{
    const std::wstring refused[] = {
        root / L"Other",                                      // outside
        Skins(),                                              // the folder itself
        Skins() + L"\\",                                      //   with a backslash
        root / L"Meter Skins\\Old Skin\\..\\..\\Other",       // climbing out
        root / L"Meter Skins\\.",                             // the folder itself again
        root / L"Meter Skins\\loose.txt",                     // not a folder
        root / L"Meter Skins\\Missing",                       // not there
        root / L"meter skins x\\Old Skin",                    // a look-alike prefix
        root / L"Meter Skins\\Evil",                          // holds a link to a folder outside
        root / L"Meter Skins\\Evil File",                     // holds a link to a file outside
        L"",
    };
    // Each path is narrowed character by character only for the failure message.
    for (const auto& path : refused) EXPECT_FALSE(ShellDeletePathWithin(Skins(), path)) << std::string(path.begin(), path.end());
    // After all the refusals, nothing outside or inside the skins folder is gone.
    EXPECT_EQ(ReadFileBytes(root / L"Other\\keep.txt"), "keep");
    EXPECT_TRUE(PathExists(root / L"Meter Skins\\Old Skin\\skin.xml"));
    EXPECT_TRUE(PathExists(root / L"Meter Skins\\Evil\\skin.xml"));
}

TEST_F(SkinFolderDeletion, RefusesALinkThatLeadsOutside)
{
    RunHostShell("ln -s '" + HostPath(root / L"Other") + "' '" + HostPath(Skins()) + "/Linked'");
    // Here the link itself sits directly in Meter Skins. It is refused, and its target survives.
    EXPECT_FALSE(ShellDeletePathWithin(Skins(), root / L"Meter Skins\\Linked"));
    EXPECT_TRUE(PathExists(root / L"Other\\keep.txt"));
}

TEST(SkinFolderDeletionOfTheProgram, UsesMeterSkinsBesideTheExecutable)
{
    // GetProgramFolder is appended to directly, so it ends with a separator.
    const std::wstring skins = GetProgramFolder() + L"Meter Skins";
    CreateDirectoryW(skins.c_str(), nullptr);
    CreateDirectoryW((skins + L"\\Doomed").c_str(), nullptr);
    EXPECT_TRUE(ShellDeletePath(skins + L"\\Doomed\\"));
    EXPECT_FALSE(PathExists(skins + L"\\Doomed"));
    // The Meter Skins folder itself is refused, as it is in the fixture tests.
    EXPECT_FALSE(ShellDeletePath(skins));
    // The folder is empty again by now, so RemoveDirectoryW can remove it.
    RemoveDirectoryW(skins.c_str());
}

TEST(IniStringWrite, ChangesOnlyItsKey)
{
    TempFolder folder;
    const std::wstring file = folder / L"Config.ini";
    WriteFileBytes(file, "[Main]\r\nA=1\r\n; note\r\n[PeakMeter]\r\nSkinName=Old\r\nOther=2\r\n");
    // The comment line, the other section, the other key and the CRLF endings must survive byte
    // for byte.
    WriteIniString(file, L"PeakMeter", L"SkinName", L"New Skin");
    EXPECT_EQ(ReadFileBytes(file), "[Main]\r\nA=1\r\n; note\r\n[PeakMeter]\r\nSkinName=New Skin\r\nOther=2\r\n");
}

TEST(IniStringWrite, RelativeNameIsTakenFromTheCurrentFolder)
{
    // With no options folder the settings file is "Config.ini" of the current
    // folder for every read; the write must land in the same file.
    TempFolder folder;
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(folder.Path().c_str());
    WriteIniString(L"BrimloRelative.ini", L"PeakMeter", L"SkinName", L"Here");
    // The previous folder is restored before the check so that the check uses an absolute path.
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(TMemIniFile(folder / L"BrimloRelative.ini").ReadString(L"PeakMeter", L"SkinName", L""), L"Here");
}

TEST(IniStringWrite, FailureNamesTheFile)
{
    TempFolder folder;
    // The parent folder does not exist, so the write cannot succeed.
    const std::wstring file = folder / L"missing\\Config.ini";
    try {
        WriteIniString(file, L"PeakMeter", L"SkinName", L"X");
        // This is reached only if no exception was thrown.
        FAIL() << "expected a failure";
    } catch (const Exception& e) {
        // The message carries the full path as given.
        EXPECT_EQ(e.Message(), L"Unable to write to " + file);
    }
}

}  // namespace
