// The options folder and the companion's options read from and written to
// the shared settings file.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "support/uIniFiles.h"
#include "support/uOptions.h"
#include "support/uTools.h"
#include "base/Exception.h"
#include "base/Win32Helpers.h"

namespace {

// The header line that a rewrite of the settings file puts first. The tests compare the first
// non-empty line with it to tell a full rewrite from an edit made in place.
const std::wstring Warning = L";Warning! Editing this file, can cause Brimlo to stop work";
// The registry key under HKEY_LOCAL_MACHINE where SaveOptionsValue creates and deletes the
// companion's "SaveOptions" value.
const wchar_t CompanionKey[] = L"SOFTWARE\\Brimlo\\Brimlo\\";

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

std::vector<std::wstring> Lines(const std::wstring& path)
{
    std::vector<std::wstring> lines;
    // The bytes are decoded as text and split into lines. Empty lines are dropped so that blank
    // lines between sections do not affect the line-by-line comparisons below.
    for (const auto& line : IniFiles::SplitLines(IniFiles::DecodeText(ReadFileBytes(path)))) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Makes a folder writable or not for the access check (under Wine it
// follows the Unix mode bits, even for root).
void SetFolderWritable(const std::wstring& path, bool writable)
{
    // Runs chmod through the host shell on the folder's host path: 755 grants write permission and
    // 555 leaves only read and execute.
    testing_support::RunHostShell(std::string("chmod ") + (writable ? "755" : "555") + " '" +
                                  testing_support::HostPath(path) + "'");
    // Checks the change through the same access test the options code uses, so a case that needs a
    // denied folder stops here instead of giving a misleading result later.
    ASSERT_EQ(CheckFileAccess(path, FILE_WRITE_DATA) != 0, writable);
}

// The companion's "SaveOptions" value for the life of the object; removed afterwards.
class SaveOptionsValue {
public:
    // Missing stores no value, Text stores a REG_SZ, and Dword stores a REG_DWORD, which the
    // reader logs as an error instead of reading it as text.
    enum Kind { Missing, Text, Dword };
    SaveOptionsValue(Kind kind, const std::wstring& text = L"", DWORD number = 0)
    {
        // Deletes any value left by an earlier case first, so Missing really means that no value
        // exists.
        Remove();
        if (kind == Missing) return;
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, CompanionKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        if (kind == Text) {
            // The byte count includes the terminating null; for example, "0" is stored as 2 wide
            // characters, which is 4 bytes.
            RegSetValueExW(key, L"SaveOptions", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        } else {
            RegSetValueExW(key, L"SaveOptions", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
        }
        RegCloseKey(key);
    }
    ~SaveOptionsValue() { Remove(); }

private:
    // Deletes only the value and leaves the key in place. The result is ignored, so removing a
    // value that does not exist does no harm.
    static void Remove() { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, CompanionKey, L"SaveOptions"); }
};

std::wstring ProfileFolder()
{
    // The expected profile folder ends in a backslash, which matches the form GetOptionsFolderFor
    // returns.
    return GetSpecialFolderPath(CSIDL_APPDATA) + L"\\Brimlo\\";
}

// Keeps the options globals of one test from leaking into the next.
class OptionsTest : public ::testing::Test {
protected:
    // Points the global options folder at a new temporary folder, so "Errors.log" is written there
    // and not in a real folder.
    void SetUp() override { OptionsFolder = folder.Path(); }
    void TearDown() override
    {
        // Frees the global options so that a later test, such as OptionsNeedCreateOptionsFirst,
        // starts without any options created.
        FreeOptions();
        OptionsFolder.clear();
    }
    std::wstring Config() const { return folder / L"Config.ini"; }
    std::vector<std::wstring> LogLines() const
    {
        return Lines(folder / L"Errors.log");
    }

    TempFolder folder;  // holds "Config.ini" and "Errors.log"
};

// ---- the options folder ----

TEST_F(OptionsTest, OptionsFolderFollowsTheFileThePermissionAndTheRegistry)
{
    using V = SaveOptionsValue;
    struct Case {
        const char* name;
        bool configBeside;
        bool writable;
        V::Kind kind;
        std::wstring text;
        int mode;              // expected SaveOptionsMode
        const wchar_t* where;  // "program", "profile" or "" for empty text
        // Each entry only has to appear somewhere in its log line, so a prefix such as "Error
        // ReadRegString: " matches whatever error text follows it.
        std::vector<std::wstring> log;  // expected pieces of the log lines, one per line
    };
    const std::wstring denied = L"You dont't have write permission to folder: ";
    // A settings file beside the program in a writable folder wins before the registry is read
    // (mode 0). Otherwise the value decides: "0" means the program folder, "2" means mode 2 with
    // an empty path, and any other number, an empty value, a missing value or an unreadable value
    // falls back to the profile folder (mode 1).
    const Case cases[] = {
        {"config beside, writable: registry not read", true, true, V::Text, L"junk", 0, L"program", {}},
        {"config beside, not writable", true, false, V::Missing, L"", 1, L"profile", {denied}},
        {"no config, no value", false, true, V::Missing, L"", 1, L"profile", {}},
        {"no config, empty value", false, true, V::Text, L"", 1, L"profile", {}},
        {"value 0, writable", false, true, V::Text, L"0", 0, L"program", {}},
        {"value 0, not writable", false, false, V::Text, L"0", 1, L"profile", {denied}},
        {"value -5", false, true, V::Text, L"-5", 1, L"profile", {}},
        {"value 2", false, true, V::Text, L"2", 2, L"", {}},
        {"value 1", false, true, V::Text, L"1", 1, L"profile", {}},
        {"non-numeric value", false, true, V::Text, L"abc", 1, L"profile",
         {L"Error GetOptionsFolder: 'abc' is not a valid integer value"}},
        {"value stored as a number", false, true, V::Dword, L"", 1, L"profile", {L"Error ReadRegString: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new program folder, so a settings file or permission change from one
        // case cannot reach the next.
        TempFolder program;
        if (c.configBeside) WriteFileBytes(program / L"Config.ini", "[Main]\r\n");
        if (!c.writable) SetFolderWritable(program.Path(), false);
        // Deletes the log so that the line count covers only this case.
        DeleteFileW((folder / L"Errors.log").c_str());
        SaveOptionsValue value(c.kind, c.text);
        // A sentinel value, so a case that never sets the mode fails instead of passing on a value
        // left from the previous case.
        SaveOptionsMode = -99;

        const std::wstring result = GetOptionsFolderFor(program.Path());

        // Write permission is restored before any assertion, because the ASSERT below can end the
        // test early and the temporary folder must still be deletable.
        if (!c.writable) SetFolderWritable(program.Path(), true);
        const std::wstring where = c.where;
        // Maps the case's where field: "program" gives the program folder, "profile" gives
        // ProfileFolder(), and anything else gives the empty string, as in the value-2 case.
        const std::wstring expected = where == L"program" ? program.Path() : where == L"profile" ? ProfileFolder() : L"";
        EXPECT_EQ(result, expected);
        EXPECT_EQ(SaveOptionsMode, c.mode);
        if (where == L"profile") {
            // A profile result must also leave the folder created on disk.
            EXPECT_NE(GetFileAttributesW(result.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u) << "profile folder made";
        }
        const auto log = LogLines();
        std::wstring logText;
        for (const auto& line : log) logText += line + L"\n";
        // The log must have exactly as many lines as expected; on a mismatch the whole log is
        // printed.
        ASSERT_EQ(log.size(), c.log.size()) << testing::PrintToString(logText);
        for (size_t i = 0; i < log.size(); ++i) EXPECT_NE(log[i].find(c.log[i]), std::wstring::npos) << log[i];
        if (!c.log.empty() && c.log[0] == denied) {
            // The permission message must name both the denied program folder and the profile
            // folder it falls back to.
            EXPECT_NE(log[0].find(denied + program.Path() + L". Your Profile folder is: " + ProfileFolder()),
                      std::wstring::npos)
                << log[0];
        }
    }
}

// The settings file in use disappears (deleted, or lost to a write cut short): the settings
// move to the profile folder, and the log says so once, at the move.
TEST_F(OptionsTest, ALostSettingsFileIsLoggedOnceWhenTheSettingsMove)
{
    TempFolder program;
    WriteFileBytes(program / L"Config.ini", "[Main]\r\n");
    SaveOptionsValue value(SaveOptionsValue::Missing);
    DeleteFileW((folder / L"Errors.log").c_str());
    // Two calls while the file exists both return the program folder and write nothing to the log.
    EXPECT_EQ(GetOptionsFolderFor(program.Path()), program.Path());
    EXPECT_EQ(GetOptionsFolderFor(program.Path()), program.Path());
    EXPECT_TRUE(LogLines().empty());

    DeleteFileW((program / L"Config.ini").c_str());
    // Each of the three calls after the deletion returns the profile folder, yet only the first of
    // them writes a log line.
    for (int call = 0; call < 3; ++call) EXPECT_EQ(GetOptionsFolderFor(program.Path()), ProfileFolder());
    const auto log = LogLines();
    ASSERT_EQ(log.size(), 1u);
    // The single log line names both the old and the new settings file path.
    EXPECT_NE(log[0].find(program.Path() + L"Config.ini"), std::wstring::npos) << log[0];
    EXPECT_NE(log[0].find(ProfileFolder() + L"Config.ini"), std::wstring::npos) << log[0];
}

// ---- the language file name ----

TEST(LangFileName, KeepsOnlyAPlainFileName)
{
    // Everything up to the last slash, backslash or colon is dropped. A name that ends up as ".",
    // "..", or empty gives the empty string, but "...lng" is an ordinary name and is kept.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"German.lng", L"German.lng"},
        {L"C:\\Program Files\\Brimlo\\Languages\\German.lng", L"German.lng"},
        {L"..\\..\\Windows\\win.ini", L"win.ini"},
        {L"../../etc/evil.lng", L"evil.lng"},
        {L"sub/dir\\mixed.lng", L"mixed.lng"},
        {L"C:evil.lng", L"evil.lng"},
        {L"\\\\server\\share\\x.lng", L"x.lng"},
        {L".", L""},
        {L"..", L""},
        {L"Languages\\..", L""},
        {L"Languages/.", L""},
        {L"folder\\", L""},
        {L"", L""},
        {L"...lng", L"...lng"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(ExtractLangFileName(path), name) << path;
}

TEST_F(OptionsTest, LangNameDecidesTheSystemLanguage)
{
    // "SYSTEM" matches in any letter case but "Systems" does not. With no Languages section,
    // LangName falls back to "English (US)".
    const std::tuple<const char*, const wchar_t*, bool> cases[] = {
        {"[Languages]\r\nLangName=SYSTEM\r\n", L"SYSTEM", true},
        {"[Languages]\r\nLangName=system\r\n", L"system", true},
        {"[Languages]\r\nLangName=Systems\r\n", L"Systems", false},
        {"[Main]\r\nDeviceId=x\r\n", L"English (US)", false},
    };
    for (const auto& [content, name, system] : cases) {
        WriteFileBytes(Config(), content);
        TOptions options(Config());
        EXPECT_EQ(options.LangName(), name) << content;
        EXPECT_EQ(options.UseSystemLanguage(), system) << content;
    }
}

TEST_F(OptionsTest, ReadingTheLangFileName)
{
    // The expected file always lies in the program folder's Languages subfolder, wherever the
    // stored value pointed.
    const std::wstring languages = GetProgramFolder() + L"Languages\\";
    struct Case {
        const char* content;
        const wchar_t* file;        // expected file name under the languages folder
        const wchar_t* langName;    // expected LangName afterwards
        bool written;               // the settings file is rewritten
    };
    // A stored path is cut to its file name without rewriting the file. A missing section, or a
    // file name that reduces to empty such as "..", resets the language to English and rewrites
    // the file. "System" with no file name also yields English but leaves the file untouched.
    const Case cases[] = {
        {"[Languages]\r\nLangName=Deutsch\r\nLangFileName=C:\\Old\\Place\\German.lng\r\n", L"German.lng", L"Deutsch",
         false},
        {"[Languages]\r\nLangName=Deutsch\r\nLangFileName=..\\..\\Windows\\win.ini\r\n", L"win.ini", L"Deutsch",
         false},
        {"[Languages]\r\nLangName=System\r\n", L"English.lng", L"English (US)", false},
        {"[Main]\r\nDeviceId=x\r\n", L"English.lng", L"English (US)", true},
        {"[Languages]\r\nLangName=Deutsch\r\nLangFileName=..\r\n", L"English.lng", L"English (US)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        WriteFileBytes(Config(), c.content);
        TOptions options(Config());
        EXPECT_EQ(options.LangFileName(), languages + c.file);
        EXPECT_EQ(options.LangName(), c.langName);
        if (c.written) {
            const auto lines = Lines(Config());
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), Warning);
            TIniFile ini(Config());
            EXPECT_EQ(ini.ReadString(L"Languages", L"LangFileName", L""), L"English.lng");
            EXPECT_EQ(ini.ReadString(L"Languages", L"LangName", L""), L"English (US)");
        } else {
            // A file that was not rewritten must be identical byte for byte.
            EXPECT_EQ(ReadFileBytes(Config()), c.content);
        }
    }
}

TEST_F(OptionsTest, WritingTheLangFileName)
{
    // The LangName value holds the byte 0xE7. The expected line below uses what TIniFile reads
    // back, so the check does not depend on how that byte is decoded.
    WriteFileBytes(Config(), "[Languages]\r\nLangName=Fran\xE7" "ais\r\nLangFileName=German.lng\r\n[Other]\r\nk=v\r\n");
    const std::wstring langName = TIniFile(Config()).ReadString(L"Languages", L"LangName", L"");
    TOptions options(Config());
    // Only the file name part is stored; the other section and its key survive, and the whole file
    // is rewritten with the warning line first.
    options.SetLangFileName(L"D:\\Somewhere\\French.lng");
    EXPECT_EQ(Lines(Config()), (std::vector<std::wstring>{Warning, L"[Languages]", L"LangName=" + langName,
                                                          L"LangFileName=French.lng", L"[Other]", L"k=v"}));
    EXPECT_EQ(options.LangFileName(), options.LangFilePath() + L"French.lng");

    // Empty text forgets the held name only; the next read takes the file's.
    const std::string before = ReadFileBytes(Config());
    options.SetLangFileName(L"");
    EXPECT_EQ(ReadFileBytes(Config()), before);
    // Written from outside through a separate TIniFile. The next LangFileName() call picks it up
    // because the held name was cleared.
    TIniFile(Config()).WriteString(L"Languages", L"LangFileName", L"Polish.lng");
    EXPECT_EQ(options.LangFileName(), options.LangFilePath() + L"Polish.lng");
}

TEST_F(OptionsTest, SystemLanguageWritesOnlyWhenForced)
{
    WriteFileBytes(Config(), "[Languages]\r\nLangName=System\r\n");
    TOptions options(Config());
    // With LangName set to System, SetLangFileName changes only the name held in memory and leaves
    // the file alone.
    options.SetLangFileName(L"French.lng");
    EXPECT_EQ(ReadFileBytes(Config()), "[Languages]\r\nLangName=System\r\n");
    EXPECT_EQ(options.LangFileName(), options.LangFilePath() + L"French.lng");

    // Passing true forces the write even for the system language, after "../Italian.lng" is
    // reduced to "Italian.lng".
    options.SaveLangFileName(L"../Italian.lng", true);
    EXPECT_EQ(Lines(Config()), (std::vector<std::wstring>{Warning, L"[Languages]", L"LangName=System",
                                                          L"LangFileName=Italian.lng"}));
}

// ---- the other options ----

TEST_F(OptionsTest, LoadsTheCompanionsMainValues)
{
    // "0x10" is read as hexadecimal 16, and the unparseable "oops" becomes 0.
    WriteFileBytes(Config(), "[Main]\r\nDeviceId={0.0.0.1}\r\nAltDeviceId={0.0.0.2}\r\nChangeVolumeOption=0x10\r\n"
                         "AltChangeVolumeOption=oops\r\nChangeVolumeFileName=a.exe\r\nAltChangeVolumeFileName=b.exe\r\n");
    TOptions options(Config());
    EXPECT_EQ(options.DeviceId(), L"{0.0.0.1}");
    EXPECT_EQ(options.AltDeviceId(), L"{0.0.0.2}");
    EXPECT_EQ(options.ChangeVolumeOption(), 16);
    EXPECT_EQ(options.AltChangeVolumeOption(), 0);
    EXPECT_EQ(options.ChangeVolumeFileName(), L"a.exe");
    EXPECT_EQ(options.AltChangeVolumeFileName(), L"b.exe");
    // The list holds one OSD screen entry per monitor plus one more.
    EXPECT_EQ(options.OSDScreenSettings().size(), static_cast<size_t>(GetSystemMetrics(SM_CMONITORS)) + 1);
}

TEST_F(OptionsTest, ListSectionsTakeHalfTheKeyCount)
{
    struct Case {
        const char* section;
        std::vector<std::wstring> names;
        std::vector<std::wstring> settings;
    };
    // The entry count is half the section's key count, rounded down, and entries are looked up by
    // index. Three keys give 1 entry; four keys in any order give 2 entries in index order; two
    // unrelated keys give one entry holding "" and "0"; a single key gives none.
    const Case cases[] = {
        {"App0=one.exe\r\nSetting0=5\r\nApp1=two.exe\r\n", {L"one.exe"}, {L"5"}},
        {"Setting1=22\r\nApp1=two.exe\r\nSetting0=11\r\nApp0=one.exe\r\n", {L"one.exe", L"two.exe"}, {L"11", L"22"}},
        {"Foo=1\r\nBar=2\r\n", {L""}, {L"0"}},
        {"App0=lonely.exe\r\n", {}, {}},
    };
    for (const auto& c : cases) {
        WriteFileBytes(Config(), std::string("[ChangeVolumeForAltAppList]\r\n") + c.section);
        TOptions options(Config());
        EXPECT_EQ(options.ChangeVolumeForAltApp().AppName, c.names) << c.section;
        EXPECT_EQ(options.ChangeVolumeForAltApp().AppSettings, c.settings) << c.section;
        // Only the alt-app list is read from this section, so the other list stays empty.
        EXPECT_EQ(options.ChangeVolumeForApp().Count(), 0);
    }
}

TEST_F(OptionsTest, FlagSettersWriteAtOnce)
{
    WriteFileBytes(Config(), "[OSD]\r\n; the companion's note\r\nOSDMovable=0\r\n[Main]\r\nDeviceId=x\r\n");
    TOptions options(Config());
    options.SetOSDMovable(true);
    options.SetOSDStayOnTop(false);
    EXPECT_TRUE(options.OSDMovable());
    // The OSD setters edit the file in place: the comment line stays and no warning line is added.
    EXPECT_EQ(Lines(Config()), (std::vector<std::wstring>{L"[OSD]", L"; the companion's note", L"OSDMovable=1",
                                                          L"OSDStayOnTop=0", L"[Main]", L"DeviceId=x"}));
    options.SetShowPeakMeter(true);
    options.SetBrimloMouseDisabled(false);
    // The Main setters rewrite the whole file. The warning line appears and the earlier comment is
    // lost.
    EXPECT_EQ(Lines(Config()), (std::vector<std::wstring>{Warning, L"[OSD]", L"OSDMovable=1", L"OSDStayOnTop=0",
                                                          L"[Main]", L"DeviceId=x", L"ShowPeakMeter=1",
                                                          L"DisableBrimloMouse=0"}));
}

// Options made while another program holds the settings file: nothing of the file is read or
// written, whatever is asked of them, and the language is the default one.
TEST_F(OptionsTest, OptionsOfAFileNotReadLeaveTheFileAlone)
{
    const std::string content = "[Languages]\r\nLangName=Deutsch\r\nLangFileName=German.lng\r\n[OSD]\r\nOSDMovable=0\r\n";
    WriteFileBytes(Config(), content);
    {
        // Share mode 0 blocks every other open of the file while this handle lives.
        const FileHandle held(CreateFileW(Config().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        EXPECT_THROW(TOptions{Config()}, EFileHeld) << "a read waits, then says the file is held";
        // The false argument builds the options without reading the file. The setters below then
        // change only memory, which the byte comparison after the handle closes confirms.
        TOptions options(Config(), false);
        EXPECT_EQ(options.LangFileName(), options.LangFilePath() + L"English.lng");
        options.SetOSDMovable(true);
        options.SetShowPeakMeter(true);
        options.SaveLangFileName(L"French.lng", true);
        EXPECT_EQ(options.LangFileName(), options.LangFilePath() + L"French.lng");
    }
    EXPECT_EQ(ReadFileBytes(Config()), content);
}

TEST_F(OptionsTest, ActiveMonitorIndexGrowsTheListByOne)
{
    // CreateOptions builds the global instance that Options() returns.
    CreateOptions(Config());
    TOptions& options = Options();
    const size_t start = options.OSDScreenSettings().size();
    // An index 5 past the end is returned as is by ActiveMonitorIndex, yet the list grows by only
    // one entry and not up to that index.
    options.SetOSDMonitorIndex(static_cast<int>(start) + 5);
    EXPECT_EQ(options.ActiveMonitorIndex(), static_cast<int>(start) + 5);
    EXPECT_EQ(options.OSDScreenSettings().size(), start + 1);
    options.SetOSDMonitorIndex(0);
    // With index 0 and detection method 1, the result is a monitor number from 1 to the monitor
    // count.
    options.SetDetectActiveMonitorMethod(1);
    const int index = options.ActiveMonitorIndex();
    EXPECT_GE(index, 1);
    EXPECT_LE(index, GetSystemMetrics(SM_CMONITORS));
}

TEST_F(OptionsTest, OptionsNeedCreateOptionsFirst)
{
    // Options() called before CreateOptions throws an Exception with this exact message;
    // afterwards it serves the file that CreateOptions named.
    try {
        Options();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), L"Need execute CreateOptions method");
    }
    WriteFileBytes(Config(), "[Languages]\r\nLangName=Deutsch\r\n");
    CreateOptions(Config());
    EXPECT_EQ(Options().LangName(), L"Deutsch");
    EXPECT_EQ(Options().IniFileName(), Config());
}

}  // namespace
