// The outside mixer's remote-control library: found through the mixer's uninstall entry in the
// 32-bit registry view, loaded only by a fully qualified path, its entry points looked up, and
// freed last. A library of our own with the mixer's file name records where it was loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include <shlobj.h>

#include "app/InvariantFormat.h"
#include "app/VoicemeeterRemote.h"
#include "app/WindowCommands.h"
#include "support/uLogger.h"
#include "support/uTools.h"
#include "support/TestSupport.h"

using namespace testing_support;
using namespace std::chrono_literals;
namespace vm = VoicemeeterRemote;

namespace {

const std::wstring UninstallKeyPath = std::wstring(vm::VoicemeeterUninstallKey).substr(1);  // without the leading backslash

// The mixer's uninstall entry in one registry view, removed from both views when it goes.
class UninstallEntry {
public:
    UninstallEntry() { Remove(); }
    UninstallEntry(REGSAM view, const std::wstring& value)
    {
        Remove();
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegKey owned(key);
        EXPECT_EQ(RegSetValueExW(key, vm::VoicemeeterUninstallValue, 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    ~UninstallEntry() { Remove(); }
    UninstallEntry(const UninstallEntry&) = delete;
    UninstallEntry& operator=(const UninstallEntry&) = delete;

    static bool ExistsIn(REGSAM view)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyPath.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

private:
    static void Remove()
    {
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyPath.c_str(), KEY_WOW64_32KEY, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyPath.c_str(), KEY_WOW64_64KEY, 0);
    }
};

// The test library's path in the build.
std::wstring FakeMixerLibrary(const wchar_t* variant)
{
    return std::wstring(BRIMLO_TOOLS_DIR) + L"fake_mixer\\" + variant + L"\\" + vm::VoicemeeterDllName;
}

// A folder that holds the mixer's setup program and a test library under the mixer's file name.
class MixerFolder {
public:
    explicit MixerFolder(const wchar_t* variant = L"full")
    {
        EXPECT_TRUE(CopyFileW(FakeMixerLibrary(variant).c_str(), Library().c_str(), FALSE));
        WriteFileBytes(folder_ / L"voicemeetersetup.exe", "");
    }
    std::wstring Path() const { return folder_.Path(); }
    std::wstring Library() const { return folder_ / vm::VoicemeeterDllName; }
    std::wstring SetupProgram() const { return folder_ / L"voicemeetersetup.exe"; }
    // The lines the test library wrote: "attach <pid>", "detach <pid> ...".
    std::vector<std::string> Loads() const { return ReadTextLines(folder_ / L"loads.txt"); }

private:
    TempFolder folder_;
};

std::string Attach(DWORD process) { return "attach " + std::to_string(process); }
std::string FreedWithoutWindows(DWORD process) { return "detach " + std::to_string(process) + " free windows=0"; }

std::vector<bool> EntriesFound()
{
    return {vm::VBVMR_Login != nullptr,          vm::VBVMR_Logout != nullptr,
            vm::VBVMR_RunVoicemeeter != nullptr, vm::VBVMR_GetVoicemeeterType != nullptr,
            vm::VBVMR_GetVoicemeeterVersion != nullptr, vm::VBVMR_IsParametersDirty != nullptr,
            vm::VBVMR_GetParameterFloat != nullptr,     vm::VBVMR_SetParameterFloat != nullptr};
}

std::wstring ModuleFileName(HMODULE module)
{
    wchar_t path[MAX_PATH] = {};
    return std::wstring(path, GetModuleFileNameW(module, path, MAX_PATH));
}

// --- Where the library is looked for ---------------------------------------------------------

TEST(MixerUninstallEntry, IsReadInThe32BitViewOnly)
{
    // Under Wine as on 64-bit Windows, HKLM\Software of the 32-bit view is a separate tree
    // (Wow6432Node): an entry made in one view is not seen in the other.
    {
        UninstallEntry entry(KEY_WOW64_32KEY, L"C:\\VB\\setup.exe");
        EXPECT_FALSE(UninstallEntry::ExistsIn(KEY_WOW64_64KEY));
        EXPECT_EQ(vm::FindVoicemeeterDll(), L"C:\\VB\\VoicemeeterRemote64.dll");
    }
    {
        UninstallEntry entry(KEY_WOW64_64KEY, L"C:\\VB\\setup.exe");
        EXPECT_FALSE(UninstallEntry::ExistsIn(KEY_WOW64_32KEY));
        EXPECT_EQ(vm::FindVoicemeeterDll(), L"");
    }
    UninstallEntry none;
    EXPECT_EQ(vm::FindVoicemeeterDll(), L"");
}

struct PathCase {
    const char* name;
    const wchar_t* uninstallString;
    const wchar_t* libraryPath;
};

// The folder part runs up to the last backslash or colon of the value exactly as it was read.
const PathCase PathCases[] = {
    {"SetupProgramInFolder", L"C:\\Program Files (x86)\\VB\\Voicemeeter\\voicemeetersetup.exe",
     L"C:\\Program Files (x86)\\VB\\Voicemeeter\\VoicemeeterRemote64.dll"},
    {"Share", L"\\\\server\\share\\VB\\setup.exe", L"\\\\server\\share\\VB\\VoicemeeterRemote64.dll"},
    {"Quoted", L"\"C:\\VB\\setup.exe\"", L"\"C:\\VB\\VoicemeeterRemote64.dll"},
    {"ArgumentsWithoutBackslash", L"C:\\VB\\setup.exe -u", L"C:\\VB\\VoicemeeterRemote64.dll"},
    {"ArgumentsWithBackslash", L"C:\\VB\\setup.exe /log C:\\Temp\\u.log",
     L"C:\\VB\\setup.exe /log C:\\Temp\\VoicemeeterRemote64.dll"},
    {"DriveOnly", L"D:setup.exe", L"D:VoicemeeterRemote64.dll"},
    {"NoFolder", L"setup.exe", L"VoicemeeterRemote64.dll"},
    {"Empty", L"", L""},
};

class LibraryPath : public testing::TestWithParam<PathCase> {};

TEST_P(LibraryPath, FollowsTheUninstallValue)
{
    UninstallEntry entry(KEY_WOW64_32KEY, GetParam().uninstallString);
    EXPECT_EQ(vm::FindVoicemeeterDll(), GetParam().libraryPath);
}

INSTANTIATE_TEST_SUITE_P(Values, LibraryPath, testing::ValuesIn(PathCases),
                         [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(LibraryPath, OnlyAFullyQualifiedPathMayBeLoaded)
{
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"C:\\VB\\VoicemeeterRemote64.dll", true},
        {L"c:\\VoicemeeterRemote64.dll", true},
        {L"C:\\VB\\..\\Other\\VoicemeeterRemote64.dll", true},
        {L"\\\\server\\share\\VoicemeeterRemote64.dll", true},
        {L"\\\\server\\share\\VB\\VoicemeeterRemote64.dll", true},
        {L"VoicemeeterRemote64.dll", false},
        {L"VB\\VoicemeeterRemote64.dll", false},
        {L"D:VoicemeeterRemote64.dll", false},
        {L"\\VoicemeeterRemote64.dll", false},
        {L"\"C:\\VB\\VoicemeeterRemote64.dll", false},
        {L"1:\\VB\\VoicemeeterRemote64.dll", false},
        {L"\\\\server\\VoicemeeterRemote64.dll", false},
        {L"\\\\\\share\\VoicemeeterRemote64.dll", false},
        {L"\\\\server\\\\VoicemeeterRemote64.dll", false},
        {L"C:\\VB\\", false},
        {L"", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(vm::IsFullyQualifiedFilePath(path), expected) << path;
}

// --- Loading, in this process ----------------------------------------------------------------

TEST(MixerLibrary, LoadedFromTheSetupProgramsFolderWithEveryEntryPoint)
{
    MixerFolder mixer;
    UninstallEntry entry(KEY_WOW64_32KEY, mixer.SetupProgram());
    {
        const vm::TLifetime library;
        ASSERT_NE(vm::VoicemeeterDllHandle, nullptr);
        EXPECT_EQ(ModuleFileName(vm::VoicemeeterDllHandle), mixer.Library());
        EXPECT_THAT(mixer.Loads(), testing::ElementsAre(Attach(GetCurrentProcessId())));

        // Each entry reaches the export of its own name: the test library answers its place in the list.
        LONG value = 0;
        float level = 0;
        char name[] = "Strip[0].Gain";
        EXPECT_EQ(vm::VBVMR_Login(), 1);
        EXPECT_EQ(vm::VBVMR_Logout(), 2);
        EXPECT_EQ(vm::VBVMR_RunVoicemeeter(2), 3);
        EXPECT_EQ(vm::VBVMR_GetVoicemeeterType(&value), 4);
        EXPECT_EQ(vm::VBVMR_GetVoicemeeterVersion(&value), 5);
        EXPECT_EQ(vm::VBVMR_IsParametersDirty(), 6);
        EXPECT_EQ(vm::VBVMR_GetParameterFloat(name, &level), 7);
        EXPECT_EQ(vm::VBVMR_SetParameterFloat(name, 0.5f), 8);
    }
    EXPECT_EQ(vm::VoicemeeterDllHandle, nullptr);
    EXPECT_THAT(EntriesFound(), testing::Each(false));
    EXPECT_EQ(GetModuleHandleW(vm::VoicemeeterDllName), nullptr) << "shut-down frees the library";
    EXPECT_THAT(mixer.Loads(), testing::ElementsAre(Attach(GetCurrentProcessId()),
                                                    FreedWithoutWindows(GetCurrentProcessId())));
}

TEST(MixerLibrary, EntryPointsTheLibraryLacksStayNil)
{
    MixerFolder mixer(L"partial");
    UninstallEntry entry(KEY_WOW64_32KEY, mixer.SetupProgram());
    const vm::TLifetime library;
    ASSERT_NE(vm::VoicemeeterDllHandle, nullptr);
    EXPECT_THAT(EntriesFound(), testing::ElementsAre(true, true, false, true, true, false, true, false));
    LONG type = 0;
    EXPECT_EQ(vm::VBVMR_GetVoicemeeterType(&type), 4);
}

TEST(MixerLibrary, NothingIsLoadedWithoutAnEntryInThe32BitView)
{
    MixerFolder mixer;
    for (const bool in64BitView : {true, false}) {
        const auto entry = in64BitView ? std::make_unique<UninstallEntry>(KEY_WOW64_64KEY, mixer.SetupProgram())
                                       : std::make_unique<UninstallEntry>();
        const vm::TLifetime library;
        EXPECT_EQ(vm::VoicemeeterDllHandle, nullptr);
        EXPECT_THAT(EntriesFound(), testing::Each(false));
    }
    EXPECT_THAT(mixer.Loads(), testing::IsEmpty());
}

TEST(MixerLibrary, AValueWithoutAFolderLoadsNothingFromTheCurrentFolder)
{
    MixerFolder mixer;
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(mixer.Path().c_str()));

    // The bare name would be found here by the library search...
    HMODULE bySearch = LoadLibraryW(vm::VoicemeeterDllName);
    EXPECT_NE(bySearch, nullptr);
    if (bySearch) FreeLibrary(bySearch);
    const size_t searchLoads = mixer.Loads().size();

    // ...but it is never looked for.
    for (const wchar_t* value : {L"voicemeetersetup.exe", L"D:voicemeetersetup.exe", L""}) {
        UninstallEntry entry(KEY_WOW64_32KEY, value);
        const vm::TLifetime library;
        EXPECT_EQ(vm::VoicemeeterDllHandle, nullptr) << value;
    }
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(mixer.Loads().size(), searchLoads);
}

// --- The real program ------------------------------------------------------------------------

HWND WaitForMainForm()
{
    HWND form = nullptr;
    WaitUntil([&] { return (form = FindTopLevelWindow(L"TFmMainKs", L"Brimlo Peak Meter")) != nullptr; }, 30s);
    return form;
}

// Ends the running program the way the companion does; a main form that does not answer the
// companion's quit yet is closed.
DWORD QuitProgram(ChildProcess& program, HWND mainForm)
{
    PostMessageW(mainForm, WM_COMMAND, cmdQuit, 0);
    if (program.Wait(3s) == STILL_ACTIVE) PostMessageW(mainForm, WM_CLOSE, 0, 0);
    return program.Wait(30s);
}

TEST(ProgramWithMixer, EveryStartLoadsTheLibraryAndFreesItLast)
{
    MixerFolder mixer;
    UninstallEntry entry(KEY_WOW64_32KEY, mixer.SetupProgram());
    TempFolder elsewhere;

    ChildProcess first(Quote(ProgramPath()), elsewhere.Path());
    const HWND mainForm = WaitForMainForm();
    ASSERT_NE(mainForm, nullptr);
    EXPECT_THAT(mixer.Loads(), testing::ElementsAre(Attach(first.Id())));

    // A second start runs the module start-up and shut-down too.
    ChildProcess second(Quote(ProgramPath()), elsewhere.Path());
    ASSERT_EQ(second.Wait(30s), 0u);
    EXPECT_THAT(mixer.Loads(), testing::ElementsAre(Attach(first.Id()), Attach(second.Id()),
                                                    FreedWithoutWindows(second.Id())));

    // Quitting frees it after the main form and the meter window are gone.
    ASSERT_EQ(QuitProgram(first, mainForm), 0u);
    EXPECT_THAT(mixer.Loads(), testing::ElementsAre(Attach(first.Id()), Attach(second.Id()),
                                                    FreedWithoutWindows(second.Id()),
                                                    FreedWithoutWindows(first.Id())));
}

TEST(ProgramWithMixer, StartsNormallyWithoutTheMixerOrWithAQuotedValue)
{
    // The library lies in the program's current folder, where a search by bare name would find it.
    MixerFolder mixer;
    const std::wstring profileLog = GetSpecialFolderPath(CSIDL_APPDATA) + L"\\Brimlo\\Errors.log";
    const std::wstring programLog = testing_support::ProgramFolder() + L"Errors.log";
    for (const bool quotedValue : {false, true}) {
        SCOPED_TRACE(quotedValue ? "quoted value" : "no entry");
        const auto entry = quotedValue
                               ? std::make_unique<UninstallEntry>(KEY_WOW64_32KEY, L"\"" + mixer.SetupProgram() + L"\"")
                               : std::make_unique<UninstallEntry>();
        const std::string profileLogBefore = ReadFileBytes(profileLog);
        const std::string programLogBefore = ReadFileBytes(programLog);

        // A message box during the module start-up would hold the main form back.
        ChildProcess program(Quote(ProgramPath()), mixer.Path());
        const HWND mainForm = WaitForMainForm();
        ASSERT_NE(mainForm, nullptr);
        EXPECT_THAT(mixer.Loads(), testing::IsEmpty());
        EXPECT_EQ(ReadFileBytes(profileLog), profileLogBefore);
        EXPECT_EQ(ReadFileBytes(programLog), programLogBefore);
    }
}

// --- The invariant format record -------------------------------------------------------------

TEST(InvariantFormat, StartUpFillsTheInvariantCultureSettings)
{
    InvariantFormatStartUp();
    const TFormatSettings& f = InvariantFormatSettings;
    EXPECT_EQ(f.DecimalSeparator, L".");
    EXPECT_EQ(f.ThousandSeparator, L",");
    EXPECT_EQ(f.ListSeparator, L",");
    EXPECT_EQ(f.DateSeparator, L"/");
    EXPECT_EQ(f.TimeSeparator, L":");
    EXPECT_EQ(f.ShortDateFormat, L"MM/dd/yyyy");
    EXPECT_EQ(f.LongDateFormat, L"dddd, dd MMMM yyyy");
    EXPECT_EQ(f.LongTimeFormat, L"HH:mm:ss");
    EXPECT_EQ(f.TimeAMString, L"AM");
    EXPECT_EQ(f.TimePMString, L"PM");
    EXPECT_EQ(f.CurrencyString, L"\u00A4");
    EXPECT_EQ(f.LongMonthNames.front(), L"January");
    EXPECT_EQ(f.ShortMonthNames.back(), L"Dec");
    EXPECT_EQ(f.LongDayNames.front(), L"Sunday");
    EXPECT_EQ(f.ShortDayNames.back(), L"Sat");
}

}  // namespace
