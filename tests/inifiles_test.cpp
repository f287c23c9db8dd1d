// The INI classes: integer reading, the memory INI's text rules, the full
// write byte for byte and its all-or-nothing replacement, both writes keeping
// what the companion (another process) wrote to the file meanwhile, the direct
// INI changing one key in place, and the in-place INI doing so in the file's
// own encoding without touching any other byte.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/CompanionWriter.h"
#include "support/TestSupport.h"
#include "support/uIniFiles.h"
#include "support/uTools.h"
#include "base/Exception.h"
#include "base/Handles.h"

namespace {

// The line each full write puts first in the file; the tests compare against this constant, and
// one test also spells out its bytes by hand.
const std::wstring Warning = L";Warning! Editing this file, can cause Brimlo to stop work";

using testing_support::CompanionWriter;
using testing_support::ReadFileBytes;
using testing_support::TempFilesIn;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

// Names of the files (not folders) in a folder.
std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    // Matches every entry in the folder. A test uses the list to check that no temporary file
    // stays beside the INI.
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    // A folder that is gone or cannot be listed gives an empty list, not an error; one test relies
    // on this after removing the folder.
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        // Directories are skipped, and "." and ".." drop out with them, so only plain files are
        // compared.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// Same listing for a test folder, taken through its path.
std::vector<std::wstring> FilesIn(const TempFolder& folder) { return FilesIn(folder.Path()); }

// The expected bytes of a full write: FF FE, then each line in UTF-16 LE with CR LF.
std::string Utf16File(const std::vector<std::wstring>& lines)
{
    // Starts with the UTF-16 LE byte-order mark. Every line gets CR LF, the last one too, so an
    // empty string at the end of the list adds a final blank line. For example, {L"A=1"} gives FF
    // FE, then 41 00 3D 00 31 00, then 0D 00 0A 00.
    std::string bytes = "\xFF\xFE";
    for (const auto& line : lines) {
        for (wchar_t c : line + L"\r\n") {
            // wchar_t is 16 bits on Windows, so the low byte followed by the high byte is one
            // little-endian code unit.
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
    }
    return bytes;
}

// The big-endian form: mark FE FF, high byte first. Unlike Utf16File it adds no line breaks, so
// the caller writes them into the text.
std::string Utf16BeFile(const std::wstring& text)
{
    std::string bytes = "\xFE\xFF";
    for (wchar_t c : text) {
        bytes += static_cast<char>(c >> 8);
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

// Lines of a text file (any encoding the INI reads) without the blank ones.
std::vector<std::wstring> NonBlankLines(const std::wstring& path)
{
    std::vector<std::wstring> lines;
    // Decodes with the same rules the INI uses before splitting. Blank lines are dropped because
    // the direct write keeps or drops them depending on the platform.
    for (const auto& line : IniFiles::SplitLines(IniFiles::DecodeText(ReadFileBytes(path)))) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// ---- integers ----

TEST(IniInteger, ReadsDecimalAndBothHexFormsAndRejectsTheRest)
{
    struct Case {
        const wchar_t* text;
        bool ok;
        int value;
    };
    // Each row gives the text, whether it must parse, and the value. Hex is taken as a 32-bit
    // pattern, so $FFFFFFFF is -1 and $100000000 fails, while decimal 2147483648 overflows and
    // fails. A leading space is accepted but a trailing one is not. Bare prefixes, trailing
    // letters, fractions and exponents are rejected.
    const Case cases[] = {
        {L"10", true, 10},          {L"-7", true, -7},          {L"+3", true, 3},
        {L"0x1F", true, 31},        {L"0X10", true, 16},        {L"$ff", true, 255},
        {L"$FFFFFFFF", true, -1},   {L"-$10", true, -16},       {L" 5", true, 5},
        {L"2147483647", true, 2147483647}, {L"-2147483648", true, INT32_MIN},
        {L"2147483648", false, 0},  {L"$100000000", false, 0},  {L"", false, 0},
        {L"abc", false, 0},         {L"12abc", false, 0},       {L"5 ", false, 0},
        {L"0x", false, 0},          {L"$", false, 0},           {L"1.5", false, 0},
        {L"-", false, 0},           {L"0xG1", false, 0},        {L"1e3", false, 0},
    };
    for (const auto& c : cases) {
        // The sentinel shows whether a successful parse actually stored its result.
        int value = 12345;
        EXPECT_EQ(IniFiles::TryStrToInt(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
        // StrToIntDef must give the default on exactly the inputs that TryStrToInt rejects, and
        // the parsed value on all the others.
        EXPECT_EQ(IniFiles::StrToIntDef(c.text, -99), c.ok ? c.value : -99) << c.text;
    }
}

// ---- memory INI: reading ----

TEST(MemIniFile, LoadFollowsTheTextRules)
{
    TempFolder folder;
    // Mixes CR LF, LF alone ("[Other]\n") and CR alone ("x=1\r"). It also has padding around
    // names, a key before any section, a comment, a blank line, a line without '=', two keys
    // differing only in case, and a repeated header in other case.
    WriteFileBytes(folder / L"a.ini",
               "orphan=before any section\r\n"
               "  [ Main ]  \r\n"
               "  Key1 =  value one  \r\n"
               "; a comment\r\n"
               "\r\n"
               "NoEquals\r\n"
               "Url=a=b\r\n"
               "url=second\r\n"
               "[Other]\n"
               "x=1\r"
               "[MAIN]\r\n"
               "Key1=from the repeated header\r\n"
               "Late=dropped\r\n"
               "[Other2]\r\n"
               "y=$1A\r\n");
    // Loading happens in the constructor; the file is not touched again by the reads below.
    IniFiles::TMemIniFile ini(folder / L"a.ini");

    // Header text is trimmed, and the repeated [MAIN] adds no section of its own.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::wstring>{L"Main", L"Other", L"Other2"}));
    // The section is found in any case. The line without '=' counts as a key, and Url and url are
    // both listed, as spelled in the file and not merged.
    EXPECT_EQ(ini.ReadSection(L"main"), (std::vector<std::wstring>{L"Key1", L"NoEquals", L"Url", L"url"}));
    // Both the key and the value lose their surrounding spaces; the first Key1 wins over the one
    // under the repeated header.
    EXPECT_EQ(ini.ReadString(L"MAIN", L"key1", L"-"), L"value one");
    EXPECT_EQ(ini.ReadString(L"Main", L"NoEquals", L"-"), L"");
    // Only the first '=' splits the line; the rest stays in the value. The first of the two
    // case-variant keys answers the lookup.
    EXPECT_EQ(ini.ReadString(L"Main", L"Url", L"-"), L"a=b");
    // Keys under the repeated header are ignored, not merged into the first section.
    EXPECT_EQ(ini.ReadString(L"Main", L"Late", L"-"), L"-");
    // A line before any section belongs to none and cannot be read.
    EXPECT_EQ(ini.ReadString(L"Main", L"orphan", L"-"), L"-");
    EXPECT_EQ(ini.ReadString(L"Missing", L"x", L"default"), L"default");
    EXPECT_EQ(ini.ReadInteger(L"Other", L"x", 0), 1);
    // Reading "$1A" as hex gives 26.
    EXPECT_EQ(ini.ReadInteger(L"Other2", L"y", 0), 26);
    // A value that is not a number gives the default, here 7.
    EXPECT_EQ(ini.ReadInteger(L"Main", L"Key1", 7), 7);
    // The value "1" reads as true.
    EXPECT_TRUE(ini.ReadBool(L"Other", L"x", false));
    EXPECT_TRUE(ini.ValueExists(L"other", L"X"));
    // The key y is in Other2, so asking Other for it must fail.
    EXPECT_FALSE(ini.ValueExists(L"Other", L"y"));
    EXPECT_TRUE(ini.SectionExists(L"OTHER2"));
    EXPECT_FALSE(ini.SectionExists(L"Nope"));
    // Lines are rebuilt from the trimmed name and value, so the bare line gains an '=' and the
    // padding is gone.
    EXPECT_EQ(ini.ReadSectionValues(L"Main"),
              (std::vector<std::wstring>{L"Key1=value one", L"NoEquals=", L"Url=a=b", L"url=second"}));
}

TEST(MemIniFile, ReadsEachEncodingByItsByteOrderMark)
{
    // The same text in every case; the big-endian case writes it as is, and the UTF-8 bytes below
    // add the UTF-8 mark.
    const std::wstring text = L"[S]\r\nName=Caf\u00E9 \u263A\r\n";
    std::string utf8 = "\xEF\xBB\xBF[S]\r\nName=Caf\xC3\xA9 \xE2\x98\xBA\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring expected;
    };
    const Case cases[] = {
        {"utf-16 le", Utf16File({L"[S]", L"Name=Caf\u00E9 \u263A"}), L"Caf\u00E9 \u263A"},
        {"utf-16 be", Utf16BeFile(text), L"Caf\u00E9 \u263A"},
        {"utf-8", utf8, L"Caf\u00E9 \u263A"},
        {"ansi", "[S]\r\nName=Plain ascii\r\n", L"Plain ascii"},
        {"utf-8 without mark", utf8.substr(3), L"Caf\u00E9 \u263A"},
        {"ansi that is no utf-8", "[S]\r\nName=Caf\xE9 \xE2\x98\r\n", L"Caf\u00E9 \u00E2\u02DC"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        WriteFileBytes(folder / L"e.ini", c.bytes);
        IniFiles::TMemIniFile ini(folder / L"e.ini");
        // Section and key are asked in lower case, so case-blind lookup is checked in every
        // encoding.
        EXPECT_EQ(ini.ReadString(L"s", L"name", L"-"), c.expected) << c.name;
    }
}

TEST(MemIniFile, MissingFileIsEmptyAndUnreadableFileRaises)
{
    TempFolder folder;
    // A missing file is not an error; the INI just starts empty.
    IniFiles::TMemIniFile missing(folder / L"none.ini");
    EXPECT_TRUE(missing.ReadSections().empty());

    // A file held open without sharing must not read as empty: a later full
    // write would throw the companion's settings away.
    WriteFileBytes(folder / L"locked.ini", "[S]\r\nk=v\r\n");
    // Share mode 0 refuses every other open while this handle lives.
    HANDLE lock = CreateFileW((folder / L"locked.ini").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // The braces make a temporary, so the exception comes from loading in the constructor.
    EXPECT_THROW(IniFiles::TMemIniFile{folder / L"locked.ini"}, Exception);
    CloseHandle(lock);

    // Nor may a file that another program is writing, even one that lets others read along:
    // the read could see it half written.
    HANDLE writer = CreateFileW((folder / L"locked.ini").c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_THROW(IniFiles::TMemIniFile{folder / L"locked.ini"}, Exception);
    CloseHandle(writer);
    // Once the handle is closed the same file loads normally, so the throws came from the holds
    // and not from the content.
    EXPECT_EQ(IniFiles::TMemIniFile(folder / L"locked.ini").ReadString(L"S", L"k", L""), L"v");
}

// ---- memory INI: the full write ----

struct FullWriteCase {
    const char* name;
    std::string input;  // file content before, "<none>" for no file
    // The lines of the result, turned into bytes with Utf16File for the comparison.
    std::vector<std::wstring> expected;
};

TEST(MemIniFileUpdate, WritesTheWholeFileWithOneWarningLine)
{
    // Rules of the layout: the warning comes first and only once, one blank line follows each
    // section, and comments and blank lines inside sections are dropped. Lines without '=' are
    // kept verbatim, padding included. A repeated header is dropped with its keys. Every input
    // encoding comes out as UTF-16 LE.
    const FullWriteCase cases[] = {
        {"warning line already present",
         Utf16File({Warning, L"[Main]", L"A=1", L"", L"[B]", L"x=y", L""}),
         {Warning, L"[Main]", L"A=1", L"", L"[B]", L"x=y", L""}},
        {"ansi file of the companion",
         "[Languages]\r\nLangName=English (US)\r\nLangFileName=English.lng\r\n[Main]\r\nDeviceId={0.0.0}\r\n",
         {Warning, L"[Languages]", L"LangName=English (US)", L"LangFileName=English.lng", L"", L"[Main]",
          L"DeviceId={0.0.0}", L""}},
        {"no sections", "; only a comment\r\nstray=line\r\n", {Warning}},
        {"no file", "<none>", {Warning}},
        {"comment between keys", "[S]\r\na=1\r\n;note\r\n\r\nb=2\r\n", {Warning, L"[S]", L"a=1", L"b=2", L""}},
        {"duplicate sections", "[S]\r\na=1\r\n[s]\r\nb=2\r\n[T]\r\nc=3\r\n",
         {Warning, L"[S]", L"a=1", L"", L"[T]", L"c=3", L""}},
        {"utf-16 big endian", Utf16BeFile(L"[S]\r\nk=\u00FC\r\n"), {Warning, L"[S]", L"k=\u00FC", L""}},
        {"lines without equals sign", "[S]\r\na=1\r\n  Bare entry \t\r\nb=2\r\nLast\r\n",
         {Warning, L"[S]", L"a=1", L"  Bare entry \t", L"b=2", L"Last", L""}},
        {"utf-8 without byte-order mark", "[Languages]\r\nLangName=\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9\r\n",
         {Warning, L"[Languages]", L"LangName=Русский", L""}},
        {"ansi that is no utf-8", "[S]\r\nk=Caf\xE9 \xC3\r\n", {Warning, L"[S]", L"k=Café Ã", L""}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::wstring file = folder / L"Config.ini";
        if (c.input != "<none>") WriteFileBytes(file, c.input);
        TMemIniFile ini(file);
        // UpdateFile rewrites even with no changes; this brings the file into the layout above.
        ini.UpdateFile();
        EXPECT_EQ(ReadFileBytes(file), Utf16File(c.expected)) << c.name;
        // Checks that the temporary file used for the replacement is gone after each case.
        EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{L"Config.ini"}) << c.name << ": no file left behind";
    }
}

TEST(MemIniFileUpdate, EmptyIniGivesExactlyTheWarningLine)
{
    TempFolder folder;
    TMemIniFile ini(folder / L"Config.ini");
    ini.UpdateFile();
    // Built by hand instead of with Utf16File, so this expectation checks the helper too. Each
    // ASCII character followed by a zero byte is its UTF-16 LE form.
    std::string expected = "\xFF\xFE";
    for (char c : std::string(";Warning! Editing this file, can cause Brimlo to stop work")) {
        expected += c;
        expected += '\0';
    }
    expected += std::string("\r\0\n\0", 4);
    EXPECT_EQ(ReadFileBytes(folder / L"Config.ini"), expected);
}

TEST(MemIniFileUpdate, WritesKeepExistingPlacesAndAppendNewOnes)
{
    TempFolder folder;
    const std::wstring file = folder / L"Config.ini";
    // An ANSI file with a padded line " Bare " that has no '='.
    WriteFileBytes(file, "[Main]\r\nA=1\r\nB=2\r\n[PeakMeter]\r\nSkinName=Old\r\n Bare \r\n");
    TMemIniFile ini(file);
    // Section and key named in other case still hit the existing entry.
    ini.WriteString(L"peakmeter", L"skinname", L"New");
    // The bare line is matched by its trimmed text and gets a value.
    ini.WriteString(L"PeakMeter", L"bare", L"set");
    // A missing key is added at the end of its section.
    ini.WriteBool(L"PeakMeter", L"Movable", true);
    // WriteBool stores false as "0" over the existing "1".
    ini.WriteBool(L"Main", L"A", false);
    // A missing section is created with its key.
    ini.WriteInteger(L"Added", L"N", -5);
    // Writes change only memory; the file keeps its old ANSI bytes until UpdateFile.
    EXPECT_EQ(ReadFileBytes(file), "[Main]\r\nA=1\r\nB=2\r\n[PeakMeter]\r\nSkinName=Old\r\n Bare \r\n") << "memory only before UpdateFile";
    ini.UpdateFile();
    // SkinName keeps the file's spelling and " Bare " becomes "Bare=set". Movable follows the last
    // line of PeakMeter, and Added comes last.
    EXPECT_EQ(ReadFileBytes(file), Utf16File({Warning, L"[Main]", L"A=0", L"B=2", L"", L"[PeakMeter]", L"SkinName=New",
                                          L"Bare=set", L"Movable=1", L"", L"[Added]", L"N=-5", L""}));
}

TEST(MemIniFileUpdate, FailureLeavesTheOldFileAsItWas)
{
    const std::string original = "[Main]\r\nKeep=me\r\n";

    {  // read-only target
        TempFolder folder;
        const std::wstring file = folder / L"Config.ini";
        WriteFileBytes(file, original);
        TMemIniFile ini(file);
        ini.WriteString(L"Main", L"New", L"x");
        // Marked read-only after loading, so only the write can fail.
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
        EXPECT_THROW(ini.UpdateFile(), Exception);
        EXPECT_EQ(ReadFileBytes(file), original);
        // The failed write leaves no temporary file behind.
        EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{L"Config.ini"});
    }
    {  // target held open by another program without sharing
        TempFolder folder;
        const std::wstring file = folder / L"Config.ini";
        WriteFileBytes(file, original);
        TMemIniFile ini(file);
        // The hold refuses all sharing, so the file can be neither read nor replaced.
        HANDLE lock = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        // Measures how long UpdateFile keeps trying before it gives up; it must be at least 900
        // ms.
        const ULONGLONG start = GetTickCount64();
        EXPECT_THROW(ini.UpdateFile(), Exception);
        EXPECT_GE(GetTickCount64() - start, 900u) << "the write waits for the hold to end for a while";
        CloseHandle(lock);
        EXPECT_EQ(ReadFileBytes(file), original);
        EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{L"Config.ini"});
    }
    {  // folder gone between load and write
        TempFolder folder;
        const std::wstring file = folder / L"Config.ini";
        WriteFileBytes(file, original);
        TMemIniFile ini(file);
        // Removes the folder and the file in it after the load, so the new file cannot be created.
        testing_support::RemoveTree(folder.Path());
        try {
            ini.UpdateFile();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // The message must name the step that failed.
            EXPECT_NE(e.Message().find(L"Cannot create file"), std::wstring::npos) << e.what();
        }
        // The write must not create the folder again.
        EXPECT_EQ(GetFileAttributesW(folder.Path().c_str()), INVALID_FILE_ATTRIBUTES);
        // A failed write keeps the loaded content in memory.
        EXPECT_EQ(ini.ReadString(L"Main", L"Keep", L""), L"me") << "content stays in memory";
    }
}

// Another program holds the file for 300 ms from now.
std::thread HoldBriefly(const std::wstring& file, DWORD access)
{
    // The file is opened on the caller's thread, so the hold is in place when this returns. The
    // thread owns the handle, closes it after 300 ms, and the caller must join it.
    HANDLE lock = CreateFileW(file.c_str(), access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // EXPECT and not ASSERT: gtest's ASSERT macros return void, which this function cannot do.
    EXPECT_NE(lock, INVALID_HANDLE_VALUE);
    return std::thread([lock] {
        Sleep(300);
        CloseHandle(lock);
    });
}

TEST(MemIniFileUpdate, ABriefHoldByAnotherProgramOnlyDelaysTheReadAndTheWrite)
{
    TempFolder folder;
    const std::wstring file = folder / L"Config.ini";
    WriteFileBytes(file, "[Main]\r\nKeep=me\r\n");
    // A write hold of 300 ms, which is shorter than the at least 900 ms the update tries before
    // failing, so the load waits and then succeeds.
    std::thread writing = HoldBriefly(file, GENERIC_WRITE);
    std::unique_ptr<TMemIniFile> ini;
    // If the constructor throws, the failure is reported and ini stays null; ASSERT_TRUE then
    // stops the test.
    EXPECT_NO_THROW(ini = std::make_unique<TMemIniFile>(file));
    writing.join();
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->ReadString(L"Main", L"Keep", L""), L"me");

    ini->WriteString(L"Main", L"New", L"x");
    // A read hold without sharing blocks the replacement for 300 ms; the update has to wait it
    // out.
    std::thread reading = HoldBriefly(file, GENERIC_READ);
    EXPECT_NO_THROW(ini->UpdateFile());
    reading.join();
    EXPECT_EQ(ReadFileBytes(file), Utf16File({Warning, L"[Main]", L"Keep=me", L"New=x", L""}));
    EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{L"Config.ini"});
}

// The companion reads "Config.ini" whenever it likes: while a full write runs, it must find
// the old file or the new one, never a part of either.
TEST(MemIniFileUpdate, AReaderSeesTheWholeOldOrTheWholeNewFile)
{
    TempFolder folder;
    const std::wstring file = folder / L"Config.ini";
    std::vector<std::wstring> oldLines = {L"[Big]"};
    std::vector<std::wstring> newLines = {L"[Big]"};
    // 40000 keys make the files large (each old line is about 62 bytes as UTF-16, about 2.5 MB in
    // all). A write then lasts long enough for the reader to run into it.
    for (int i = 0; i < 40000; ++i) {
        oldLines.push_back(L"Key" + std::to_wstring(i) + L"=old value of the key");
        newLines.push_back(L"Key" + std::to_wstring(i) + L"=new");
    }
    oldLines.emplace_back();
    newLines.emplace_back();
    // Both INIs are made before the file exists, so each starts empty and holds only the lines
    // SetStrings gives it.
    TMemIniFile oldIni(file);
    oldIni.SetStrings(oldLines);
    TMemIniFile newIni(file);
    newIni.SetStrings(newLines);
    // The warning is added only to the expected lines, because the full write adds it to the file.
    oldLines.insert(oldLines.begin(), Warning);
    newLines.insert(newLines.begin(), Warning);
    const std::string oldBytes = Utf16File(oldLines);
    const std::string newBytes = Utf16File(newLines);
    // The first write creates the file, so the reader always has one to find.
    oldIni.UpdateFile();

    std::atomic<bool> writing{true};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (writing) {
            // Opens with full sharing, like a reader that does not get in the writer's way.
            HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
            // An open that fails, for example during the replacement, is retried and not counted.
            if (handle == INVALID_HANDLE_VALUE) continue;
            // The buffer is larger than either file, so a complete read is never cut short by its
            // size.
            std::string bytes(newBytes.size() + oldBytes.size(), '\0');
            DWORD got = 0;
            ReadFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
            CloseHandle(handle);
            bytes.resize(got);
            ++reads;
            // Any read that matches neither complete file counts as torn.
            if (bytes != oldBytes && bytes != newBytes) ++torn;
        }
    });
    // The 16 writes alternate: i = 0 writes the new file and odd i the old. The last write, i =
    // 15, leaves the old bytes that are checked below.
    for (int i = 0; i < 16; ++i) EXPECT_NO_THROW((i % 2 ? oldIni : newIni).UpdateFile());
    writing = false;
    reader.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(ReadFileBytes(file), oldBytes);
    EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{L"Config.ini"});
}

// The companion reads its files on its own schedule: a thread that opens and reads the file
// over and over counts every read that finds it missing, empty or cut short while we save it a
// thousand times by each kind of write. Each write alternates between two known contents,
// so every read must be exactly one of them.
// A settings file of about the companion's size (some 17 KB as UTF-16) with the one value
// that the writes change; as the full write lays it out (the warning line first, a blank line
// after each section), or without blank lines, which the system's own INI writer drops.
std::vector<std::wstring> CompanionLines(const std::wstring& ourSection, const std::wstring& value, bool fullWrite)
{
    std::vector<std::wstring> lines;
    // Only the full-write layout starts with the warning line.
    if (fullWrite) lines.push_back(Warning);
    auto section = [&](const std::wstring& name, const std::vector<std::wstring>& entries) {
        lines.push_back(L"[" + name + L"]");
        lines.insert(lines.end(), entries.begin(), entries.end());
        // Only the full-write layout has a blank line after each section.
        if (fullWrite) lines.emplace_back();
    };
    // Four sections of 50 keys stand for the companion's settings.
    for (const wchar_t* name : {L"Main", L"OSD", L"Hotkeys", L"InterfaceColors"}) {
        std::vector<std::wstring> entries;
        for (int i = 0; i < 50; ++i) entries.push_back(L"Key" + std::to_wstring(i) + L"=companion value " + std::to_wstring(i));
        section(name, entries);
    }
    // The section the saves change comes last, with the one value that alternates.
    section(ourSection, {L"SkinName=" + value, L"Movable=1"});
    return lines;
}

// A read counts only when the open succeeded, so missing is kept apart from reads. Empty and
// partial are counted among the reads.
struct TReadCounts {
    int reads = 0;
    int missing = 0;
    int empty = 0;
    int partial = 0;
};

// Reads the file in a loop, as another program would, until the writer is done. A millisecond
// between reads is as often as the busiest real reader opens the file; a reader that never
// pauses holds it open nearly all the time, and the system refuses a rename onto a file that
// has an open handle, so the saves would wait on the test rather than on any companion.
TReadCounts ReadWhile(const std::wstring& file, const std::string& one, const std::string& other,
                      const std::function<void()>& writer)
{
    std::atomic<bool> writing{true};
    TReadCounts counts;
    std::thread reader([&] {
        for (; writing; Sleep(1)) {
            // One byte more than both files together: content longer than either still fills past
            // them and counts as partial.
            std::string bytes(one.size() + other.size() + 1, '\0');
            DWORD got = 0;
            {
                // The scope closes the handle right after the read, so it is not held during the
                // comparison and the 1 ms pause.
                const FileHandle handle(CreateFileW(file.c_str(), GENERIC_READ,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_EXISTING, 0, nullptr));
                if (!handle) {
                    // Only "not found" counts as missing. Other open failures, such as a sharing
                    // refusal during the replacement, are retried without a count.
                    if (GetLastError() == ERROR_FILE_NOT_FOUND) ++counts.missing;
                    continue;
                }
                ReadFile(handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
            }
            bytes.resize(got);
            ++counts.reads;
            if (bytes.empty()) {
                ++counts.empty;
            } else if (bytes != one && bytes != other) {
                ++counts.partial;
            }
        }
    });
    // The writer runs on the calling thread; the reader stops only after the last save returns.
    writer();
    writing = false;
    reader.join();
    return counts;
}

TEST(ConcurrentReader, FindsTheWholeOldOrNewFileDuringEveryKindOfSave)
{
    constexpr int Saves = 1000;
    enum class TWrite { Full, SingleKey, LanguageKey };
    const struct {
        const char* name;
        TWrite write;
        const wchar_t* file;
        const wchar_t* section;
    } cases[] = {
        {"full write of the settings", TWrite::Full, L"Config.ini", L"PeakMeter"},
        {"stored skin name", TWrite::SingleKey, L"Config.ini", L"PeakMeter"},
        {"missing text into a language file", TWrite::LanguageKey, L"Companion.lng", L"FmMainKs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::wstring file = folder / c.file;
        // The full write's output has the warning line and the blank lines, so the starting file
        // and both expected contents use that layout. The other writes keep whatever layout the
        // file has.
        const bool fullWrite = c.write == TWrite::Full;
        const std::string one = Utf16File(CompanionLines(c.section, L"Alpha", fullWrite));
        const std::string other = Utf16File(CompanionLines(c.section, L"Beta Skin", fullWrite));
        // The file starts as "one", with the value Alpha.
        WriteFileBytes(file, one);

        int failedSaves = 0;
        const TReadCounts counts = ReadWhile(file, one, other, [&] {
            for (int i = 1; i <= Saves; ++i) {
                // Odd saves write Beta Skin. With 1000 saves the last one writes Alpha, so the
                // file must end as "one".
                const std::wstring value = i % 2 ? L"Beta Skin" : L"Alpha";
                try {
                    switch (c.write) {
                    case TWrite::Full: {
                        // Each full-write save loads the file afresh, as a separate save would.
                        TMemIniFile ini(file);
                        ini.WriteString(c.section, L"SkinName", value);
                        ini.UpdateFile();
                        break;
                    }
                    case TWrite::SingleKey:
                        WriteIniString(file, c.section, L"SkinName", value);
                        break;
                    case TWrite::LanguageKey:
                        IniFiles::TInPlaceIniFile(file).WriteString(c.section, L"SkinName", value);
                        break;
                    }
                } catch (const std::exception&) {
                    ++failedSaves;
                }
            }
        });
        std::printf("%s: %d reads, %d missing, %d empty, %d partial, %d saves failed\n", c.name, counts.reads,
                    counts.missing, counts.empty, counts.partial, failedSaves);
        // At least 100 reads, so the zero counts below come from real reads made alongside the
        // saves.
        EXPECT_GT(counts.reads, Saves / 10) << "the reader read along";
        EXPECT_EQ(counts.missing, 0) << "of " << counts.reads << " reads";
        EXPECT_EQ(counts.empty, 0) << "of " << counts.reads << " reads";
        EXPECT_EQ(counts.partial, 0) << "of " << counts.reads << " reads";
        EXPECT_EQ(failedSaves, 0);
        EXPECT_TRUE(ReadFileBytes(file) == (Saves % 2 ? other : one)) << "the last save is kept";
        EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{c.file}) << "no file left behind";
    }
}


// Adds a key to the file by the full write or by the in-place one.
void WriteNewKey(const std::wstring& file, bool fullWrite)
{
    // The full write loads, changes memory and replaces the file. The in-place write changes the
    // file directly.
    if (fullWrite) {
        TMemIniFile ini(file);
        ini.WriteString(L"Main", L"New", L"x");
        ini.UpdateFile();
    } else {
        IniFiles::TInPlaceIniFile(file).WriteString(L"Main", L"New", L"x");
    }
    // A fresh memory INI reads the result, so both writes are checked by the same reader.
    EXPECT_EQ(TMemIniFile(file).ReadString(L"Main", L"New", L""), L"x") << fullWrite;
}

// A file that the companion or its user marked keeps its marks through either write.
TEST(IniFiles, BothWritesKeepTheFilesAttributes)
{
    constexpr DWORD hiddenArchive = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    for (const bool fullWrite : {true, false}) {
        TempFolder folder;
        const std::wstring file = folder / L"Config.ini";
        WriteFileBytes(file, "[Main]\r\nKeep=me\r\n");
        // Marks the file hidden and archive before the write.
        ASSERT_TRUE(SetFileAttributesW(file.c_str(), hiddenArchive));
        WriteNewKey(file, fullWrite);
        // Exact equality: the write must neither add nor drop any attribute.
        EXPECT_EQ(GetFileAttributesW(file.c_str()), hiddenArchive) << fullWrite;
        EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{L"Config.ini"}) << fullWrite;
    }
}

// The access rules of a file's own (here: everyone may change it) go with it through either
// write; a new file would take only its folder's.
std::wstring AccessRulesOf(const std::wstring& file)
{
    // Asks only for the DACL; the owner and the group are not compared.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return L"(unreadable)";
    wchar_t* text = nullptr;
    // Turns the rules into SDDL text, so the rules of two files can be compared as strings.
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                         nullptr);
    // No text gives "(none)", which still compares as a string.
    const std::wstring rules = text ? text : L"(none)";
    LocalFree(text);
    LocalFree(descriptor);
    return rules;
}

TEST(IniFiles, BothWritesKeepTheFilesOwnAccessRules)
{
    for (const bool fullWrite : {true, false}) {
        TempFolder folder;
        const std::wstring file = folder / L"Config.ini";
        // An empty file made in the same folder shows what rules a newly created file gets there.
        WriteFileBytes(folder / L"Fresh.ini", "");
        WriteFileBytes(file, "[Main]\r\nKeep=me\r\n");
        PSECURITY_DESCRIPTOR everyoneMayWrite = nullptr;
        // Builds a security descriptor from the SDDL text that the comment above describes; its
        // DACL is taken out below and put on the file.
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;FA;;;WD)(A;;FA;;;SY)", SDDL_REVISION_1,
                                                                         &everyoneMayWrite, nullptr));
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL rules = nullptr;
        GetSecurityDescriptorDacl(everyoneMayWrite, &present, &rules, &defaulted);
        // Sets only the DACL of Config.ini.
        ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(file.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, rules, nullptr),
                  static_cast<DWORD>(ERROR_SUCCESS));
        LocalFree(everyoneMayWrite);
        const std::wstring before = AccessRulesOf(file);
        // Without this difference, the check after the write could not tell kept rules from
        // inherited ones.
        ASSERT_NE(before, AccessRulesOf(folder / L"Fresh.ini")) << "a new file would get other rules";
        // Removed so that the folder listing after the write holds only Config.ini.
        DeleteFileW((folder / L"Fresh.ini").c_str());

        WriteNewKey(file, fullWrite);
        EXPECT_EQ(AccessRulesOf(file), before) << fullWrite;
        EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{L"Config.ini"}) << fullWrite;
    }
}

TEST(MemIniFileUpdate, ALinkedFileStaysALinkAndItsTargetGetsTheText)
{
    TempFolder folder;
    CreateDirectoryW((folder / L"real").c_str(), nullptr);
    CreateDirectoryW((folder / L"linked").c_str(), nullptr);
    const std::wstring target = folder / L"real\\Shared.ini";
    const std::wstring link = folder / L"linked\\Config.ini";
    WriteFileBytes(target, "[Main]\r\nKeep=me\r\n");
    // Runs a host shell command that makes Config.ini a symbolic link to a file in another folder.
    testing_support::RunHostShell("ln -s '" + testing_support::HostPath(target) + "' '" +
                                  testing_support::HostPath(link) + "'");
    TMemIniFile ini(link);
    ini.WriteString(L"Main", L"New", L"x");
    // The write goes through the link's path.
    ini.UpdateFile();

    // The target file received the new text.
    EXPECT_EQ(ReadFileBytes(target), Utf16File({Warning, L"[Main]", L"Keep=me", L"New=x", L""}));
    WriteFileBytes(target, "[Main]\r\nLater=1\r\n");
    // Writing the target and reading through the link shows that the link still points to it and
    // was not replaced by a plain file.
    EXPECT_EQ(ReadFileBytes(link), "[Main]\r\nLater=1\r\n") << "the link still leads to the target";
    EXPECT_EQ(FilesIn(folder / L"real"), std::vector<std::wstring>{L"Shared.ini"}) << "no file left behind";
    EXPECT_EQ(FilesIn(folder / L"linked"), std::vector<std::wstring>{L"Config.ini"}) << "no file left behind";
    // Removes the link through the host shell.
    testing_support::RunHostShell("rm -f '" + testing_support::HostPath(link) + "'");
}

// A write killed half way leaves a temporary file of ours; the start removes those and no
// other program's files, whatever their names look like.
TEST(IniFiles, LeftoverTemporaryFilesOfOursAreRemovedAndNoOthers)
{
    TempFolder folder;
    // A name of ours: the prefix followed by a name ending in .tmp.
    const std::wstring ours = std::wstring(IniFiles::TempFilePrefix) + L"1F4-7.tmp";
    // None of these may be removed: names that look like other tools' temporary files, and our
    // prefix with another extension.
    const std::vector<std::wstring> others = {L"Config.ini", L"ini12AB.tmp", L"rf3C.tmp", L"~Brimlo.tmp",
                                              std::wstring(IniFiles::TempFilePrefix) + L"1F4-7.ini"};
    WriteFileBytes(folder / ours, "[Main]\r\n");
    WriteFileBytes(folder / (std::wstring(IniFiles::TempFilePrefix) + L"20-0.tmp"), "");
    // A hidden empty file with our prefix must be removed as well.
    SetFileAttributesW((folder / (std::wstring(IniFiles::TempFilePrefix) + L"20-0.tmp")).c_str(), FILE_ATTRIBUTE_HIDDEN);
    for (const auto& name : others) WriteFileBytes(folder / name, "x");

    IniFiles::RemoveLeftoverTempFiles(folder.Path());
    std::vector<std::wstring> left = FilesIn(folder);
    // Both lists are sorted, because the order of directory entries is not what the test checks.
    std::sort(left.begin(), left.end());
    std::vector<std::wstring> expected = others;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

// A killed write of ours never leaves its temporary file under a name of the companion's, and a
// full write leaves nothing beside the file; the temporary file carries our prefix meanwhile.
TEST(MemIniFileUpdate, TheTemporaryFileCarriesOurPrefix)
{
    TempFolder folder;
    const std::wstring file = folder / L"Config.ini";
    WriteFileBytes(file, "[Main]\r\nKeep=me\r\n");
    // Held without delete sharing, the file cannot be replaced: the write fails after its
    // temporary file was made, and a watcher sees that file's name.
    HANDLE watch = FindFirstChangeNotificationW(folder.Path().c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_NE(watch, INVALID_HANDLE_VALUE);
    // Sharing only reading, so the file cannot be deleted or replaced while this handle is open.
    HANDLE lock = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> seen;
    std::atomic<bool> done{false};
    std::thread looking([&] {
        while (!done) {
            // The 100 ms timeout lets the loop notice done soon after the write gives up.
            if (WaitForSingleObject(watch, 100) != WAIT_OBJECT_0) continue;
            for (const auto& name : FilesIn(folder)) {
                // Records each name other than Config.ini once.
                if (name != L"Config.ini" && std::find(seen.begin(), seen.end(), name) == seen.end()) seen.push_back(name);
            }
            // Re-arms the notification for the next change.
            FindNextChangeNotification(watch);
        }
    });
    TMemIniFile ini(file);
    ini.WriteString(L"Main", L"New", L"x");
    // The write fails after its retries, because the hold never lets the file be replaced.
    EXPECT_THROW(ini.UpdateFile(), Exception);
    done = true;
    looking.join();
    CloseHandle(lock);
    FindCloseChangeNotification(watch);
    // At least one temporary name has to be seen, or the prefix check below would pass on nothing.
    ASSERT_FALSE(seen.empty()) << "no temporary file seen";
    for (const auto& name : seen) EXPECT_TRUE(name.starts_with(IniFiles::TempFilePrefix)) << testing::PrintToString(name);
    // After the failure the temporary file is gone again.
    EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{L"Config.ini"});
}

// ---- the companion's writes during ours ----

// The companion's settings file as it may write it, in the ANSI code page, with its own counter.
const std::string CompanionFile = "[Main]\r\nCounter=1\r\n[PeakMeter]\r\nSkinName=Old\r\n";

// A save reads the file, makes its content and replaces the file: what the companion wrote in
// between stays, beside our values.
TEST(CompanionWrites, MadeSinceTheReadAreKeptByTheFullWrite)
{
    // How the INI got its content before the companion wrote.
    enum class TMade { FromTheFile, FromBytesGiven, FromNoFile, GivenWhole };
    const struct {
        const char* name;
        TMade made;
        std::vector<std::wstring> expected;
    } cases[] = {
        {"read from the file", TMade::FromTheFile,
         {Warning, L"[Main]", L"Counter=2", L"", L"[PeakMeter]", L"SkinName=New", L"StayOnTop=1", L""}},
        {"made from bytes the caller read", TMade::FromBytesGiven,
         {Warning, L"[Main]", L"Counter=2", L"", L"[PeakMeter]", L"SkinName=New", L"StayOnTop=1", L""}},
        {"no file at the read, the companion made it", TMade::FromNoFile,
         {Warning, L"[Main]", L"Counter=2", L"", L"[PeakMeter]", L"SkinName=New", L"StayOnTop=1", L""}},
        // Lines given whole are the new file: nothing of the file's is wanted back.
        {"content given whole", TMade::GivenWhole, {Warning, L"[PeakMeter]", L"SkinName=New", L"StayOnTop=1", L""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::wstring file = folder / L"Config.ini";
        // In the FromNoFile case the file is absent at load, and the companion creates it.
        if (c.made != TMade::FromNoFile) WriteFileBytes(file, CompanionFile);
        // FromBytesGiven uses the constructor that takes bytes the caller read, instead of reading
        // the file itself.
        std::unique_ptr<TMemIniFile> ini = c.made == TMade::FromBytesGiven
                                               ? std::make_unique<TMemIniFile>(file, ReadFileBytes(file))
                                               : std::make_unique<TMemIniFile>(file);
        // Replaces the content entirely, so the file's lines are no longer in play.
        if (c.made == TMade::GivenWhole) ini->SetStrings({L"[PeakMeter]", L"SkinName=Old"});

        // The companion writes Counter=2 after the load and before our writes. Only a read made
        // during UpdateFile can bring it into the result.
        ASSERT_TRUE(CompanionWriter(file, L"Main", L"Counter", L"2", CompanionWriter::THold::None).Write());
        ini->WriteString(L"PeakMeter", L"SkinName", L"New");
        ini->WriteBool(L"PeakMeter", L"StayOnTop", true);
        // Our two values end up beside the companion's counter. In the GivenWhole case Main is
        // absent, as the case says.
        ini->UpdateFile();

        EXPECT_EQ(ReadFileBytes(file), Utf16File(c.expected));
        EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{L"Config.ini"});
    }
}

// The companion holds the file while a save waits to replace it, and writes its change once the
// save's temporary file is there: the save's next try sees the change and keeps it. Held for
// writing, the file cannot even be read meanwhile. Held for reading (sharing writing), it can,
// and only the rename is refused; that hold ends once the save has made its content again (a
// new temporary file), as the moment between a look and the rename stays open to a write.
TEST(CompanionWrites, MadeWhileTheSaveWaitsAreKeptByBothWrites)
{
    enum class TWrite { Full, SingleKey };
    const struct {
        const char* name;
        TWrite write;
        CompanionWriter::THold hold;
        std::string expected;
    } cases[] = {
        {"full write, file held for writing", TWrite::Full, CompanionWriter::THold::ForWriting,
         Utf16File({Warning, L"[Main]", L"Counter=2", L"", L"[PeakMeter]", L"SkinName=New", L""})},
        {"full write, file held for reading", TWrite::Full, CompanionWriter::THold::ForReading,
         Utf16File({Warning, L"[Main]", L"Counter=2", L"", L"[PeakMeter]", L"SkinName=New", L""})},
        {"single-key write, file held for reading", TWrite::SingleKey, CompanionWriter::THold::ForReading,
         "[Main]\r\nCounter=2\r\n[PeakMeter]\r\nSkinName=New\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::wstring file = folder / L"Config.ini";
        WriteFileBytes(file, CompanionFile);
        TMemIniFile ini(file);
        ini.WriteString(L"PeakMeter", L"SkinName", L"New");

        // The companion starts holding the file as it is constructed; Holding confirms this before
        // the save starts.
        CompanionWriter companion(file, L"Main", L"Counter", L"2", c.hold);
        ASSERT_TRUE(companion.Holding());
        std::wstring failure;
        // The save runs on its own thread because it waits on the hold. Its message is kept and
        // checked after the join.
        std::thread save([&] {
            try {
                if (c.write == TWrite::Full) {
                    ini.UpdateFile();
                } else {
                    WriteIniString(file, L"PeakMeter", L"SkinName", L"New");
                }
            } catch (const Exception& e) {
                failure = e.Message();
            }
        });
        std::vector<std::wstring> firstTemp;
        // Waits up to 10 s for the save's first temporary file, which shows the save is between
        // making its content and replacing the file.
        const bool tempMade = testing_support::WaitUntil(
            [&] { return !(firstTemp = TempFilesIn(folder)).empty(); }, std::chrono::seconds(10));
        // The companion writes its change while the save is waiting.
        const bool written = companion.Write();
        bool remade = true;
        if (c.hold == CompanionWriter::THold::ForReading) {
            // With a read hold the save can read again, so the test waits for a different
            // temporary file. That is the content made again with the change, and only then is the
            // hold released.
            remade = testing_support::WaitUntil(
                [&] {
                    const std::vector<std::wstring> temp = TempFilesIn(folder);
                    return !temp.empty() && temp != firstTemp;
                },
                std::chrono::seconds(10));
            // Ending the hold lets the save's next try replace the file.
            EXPECT_TRUE(companion.Release());
        }
        // Joined before the assertions, so the thread never outlives the locals it uses.
        save.join();
        ASSERT_TRUE(tempMade) << "the save made no temporary file";
        ASSERT_TRUE(written) << "the companion did not write";
        EXPECT_TRUE(remade) << "the save made its content again from the companion's change";
        EXPECT_EQ(failure, L"");
        EXPECT_EQ(ReadFileBytes(file), c.expected);
        EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{L"Config.ini"});
    }
}

// ---- direct INI ----

TEST(IniFile, ReadsValuesAndIntegersFromTheFile)
{
    TempFolder folder;
    const std::wstring file = folder / L"d.ini";
    // A UTF-16 LE file with the warning line, padded text, several integer forms, an empty value,
    // and a section whose keys are out of alphabetical order.
    WriteFileBytes(file, Utf16File({Warning, L"[Main]", L"Text = some text ", L"Dec=42", L"Hex=0x2A", L"Dollar=$2a",
                                L"Bad=4x2", L"Empty=", L"", L"[List]", L"b=1", L"a=2"}));
    IniFiles::TIniFile ini(file);
    // Section and key are found in any case, and the value loses its padding.
    EXPECT_EQ(ini.ReadString(L"main", L"TEXT", L"-"), L"some text");
    EXPECT_EQ(ini.ReadString(L"Main", L"Missing", L"def"), L"def");
    EXPECT_EQ(ini.ReadString(L"Nope", L"Text", L"def"), L"def");
    // The 0x and $ forms both give 42. "4x2", an empty value and a missing key give the default
    // -1.
    const std::pair<const wchar_t*, int> integers[] = {{L"Dec", 42}, {L"Hex", 42},    {L"Dollar", 42},
                                                       {L"Bad", -1}, {L"Empty", -1}, {L"Missing", -1}};
    for (const auto& [key, expected] : integers) EXPECT_EQ(ini.ReadInteger(L"Main", key, -1), expected) << key;
    // Keys come in file order, not sorted.
    EXPECT_EQ(ini.ReadSection(L"List"), (std::vector<std::wstring>{L"b", L"a"}));
    EXPECT_TRUE(ini.ValueExists(L"List", L"A"));
    EXPECT_FALSE(ini.ValueExists(L"List", L"c"));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::wstring>{L"Main", L"List"}));
}

TEST(IniFile, WriteChangesOneKeyAndKeepsEveryOtherLine)
{
    // Blank lines are left out of the comparison: Windows keeps them, Wine drops them.
    const std::vector<std::wstring> before = {Warning, L"[OSD]", L"OSDMovable=0", L"; keep this comment",
                                              L"Other=x", L"", L"[Main]", L"ShowPeakMeter=1", L""};
    TempFolder folder;
    const std::wstring file = folder / L"Config.ini";
    WriteFileBytes(file, Utf16File(before));

    // Each write goes to the file at once; the direct INI has no UpdateFile step.
    TIniFile ini(file);
    ini.WriteBool(L"OSD", L"OSDMovable", true);
    ini.WriteBool(L"OSD", L"OSDScreenSnap", false);
    ini.WriteString(L"New", L"Key", L"v");

    const std::string bytes = ReadFileBytes(file);
    // The UTF-16 LE mark stays, so the file's encoding is kept.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "encoding kept";
    // OSDMovable is changed on its own line and the comment stays. OSDScreenSnap follows Other=x,
    // the last line of OSD, and New comes last.
    EXPECT_EQ(NonBlankLines(file),
              (std::vector<std::wstring>{Warning, L"[OSD]", L"OSDMovable=1", L"; keep this comment", L"Other=x",
                                         L"OSDScreenSnap=0", L"[Main]", L"ShowPeakMeter=1", L"[New]", L"Key=v"}));
}

TEST(IniFile, WriteCreatesAMissingFileAndRaisesWhenItCannot)
{
    TempFolder folder;
    // The file does not exist yet; the first write creates it.
    TIniFile ini(folder / L"new.ini");
    ini.WriteString(L"S", L"k", L"v");
    EXPECT_EQ(NonBlankLines(folder / L"new.ini"), (std::vector<std::wstring>{L"[S]", L"k=v"}));

    // The folder does not exist, so the write cannot create the file.
    TIniFile nowhere(folder / L"no such folder\\x.ini");
    try {
        nowhere.WriteString(L"S", L"k", L"v");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // The message is "Unable to write to" followed by the full path of the file.
        EXPECT_EQ(e.Message(), L"Unable to write to " + folder.Path() + L"no such folder\\x.ini");
    }
}

TEST(IniFile, RelativeNameIsTakenFromTheCurrentFolder)
{
    TempFolder folder;
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    // The current folder is switched for the constructor and the write, and restored before any
    // assertion.
    SetCurrentDirectoryW(folder.Path().c_str());
    TIniFile ini(L"Config.ini");
    ini.WriteString(L"S", L"k", L"here");
    SetCurrentDirectoryW(previous);
    // FileName reports the absolute path in the test folder even after the previous folder is
    // back.
    EXPECT_EQ(ini.FileName(), folder / L"Config.ini");
    EXPECT_EQ(NonBlankLines(folder / L"Config.ini"), (std::vector<std::wstring>{L"[S]", L"k=here"}));
}

TEST(IniFiles, FullWriteThenDirectWriteThenLoadAgain)
{
    TempFolder folder;
    const std::wstring file = folder / L"Config.ini";
    WriteFileBytes(file, "[Main]\r\nA=1\r\n");
    {
        TMemIniFile ini(file);
        ini.WriteBool(L"OSD", L"OSDStayOnTop", false);
        ini.UpdateFile();
    }
    // The direct write changes the value inside the UTF-16 file that the full write made.
    TIniFile(file).WriteBool(L"OSD", L"OSDStayOnTop", true);
    // The warning line is still first after the direct write.
    EXPECT_EQ(NonBlankLines(file).front(), Warning);
    TMemIniFile again(file);
    EXPECT_TRUE(again.ReadBool(L"OSD", L"OSDStayOnTop", false));
    // A full write after loading again gives the canonical layout with the value from the direct
    // write.
    again.UpdateFile();
    EXPECT_EQ(ReadFileBytes(file), Utf16File({Warning, L"[Main]", L"A=1", L"", L"[OSD]", L"OSDStayOnTop=1", L""}));
}

// ---- in-place INI ----

using testing_support::EncodeTextFile;
using testing_support::TextEncoding;

class InPlaceIniEncodings : public testing::TestWithParam<TextEncoding> {};

TEST_P(InPlaceIniEncodings, WritesOneKeyInTheFilesOwnEncodingAndKeepsEveryOtherByte)
{
    // The ANSI case encodes "naïve" and "café" in code page 1252; under another code page the
    // expected bytes would differ.
    ASSERT_EQ(GetACP(), 1252u) << "the ANSI case expects the test prefix's code page";
    const TextEncoding encoding = GetParam();
    TempFolder folder;
    const std::wstring file = folder / L"Lang.lng";
    // The head has a comment before any section, another section, and a blank line. The tail keeps
    // a comment and a blank line inside Lang before the next section.
    const std::wstring head = L"; comment before any section, naïve\r\n[Other]\r\nA=1\r\n\r\n[Lang]\r\n";
    const std::wstring tail = L"; inside Lang\r\n\r\n[Tail]\r\nZ=9\r\n";
    // EncodeTextFile writes the same text in this case's encoding, and each expectation below is
    // encoded the same way.
    WriteFileBytes(file, EncodeTextFile(head + L"K1=v1\r\n" + tail, encoding));
    IniFiles::TInPlaceIniFile ini(file);

    // A missing key goes after the last key of its section.
    ini.WriteString(L"LANG", L"K2", L"café ü");
    // The whole file is compared byte for byte, so every other byte must be the same.
    EXPECT_EQ(ReadFileBytes(file), EncodeTextFile(head + L"K1=v1\r\nK2=café ü\r\n" + tail, encoding));
    EXPECT_EQ(ini.ReadSection(L"lang"), (std::vector<std::wstring>{L"K1", L"K2"}));
    EXPECT_TRUE(ini.ValueExists(L"Lang", L"k2"));
    EXPECT_EQ(ini.ReadString(L"Lang", L"K2", L"-"), L"café ü");

    // A present key, named in other letter case, is changed on its own line.
    ini.WriteString(L"Lang", L"k1", L"new");
    EXPECT_EQ(ReadFileBytes(file), EncodeTextFile(head + L"k1=new\r\nK2=café ü\r\n" + tail, encoding));

    // A missing section goes at the end, after a blank line.
    ini.WriteString(L"New", L"X", L"y");
    EXPECT_EQ(ReadFileBytes(file),
              EncodeTextFile(head + L"k1=new\r\nK2=café ü\r\n" + tail + L"\r\n[New]\r\nX=y\r\n", encoding));
}

// Each encoding runs as its own instance, named by TextEncodingName.
INSTANTIATE_TEST_SUITE_P(Encodings, InPlaceIniEncodings,
                         testing::Values(TextEncoding::Utf16Le, TextEncoding::Utf16Be, TextEncoding::Utf8,
                                         TextEncoding::Utf8NoMark, TextEncoding::Ansi1252),
                         testing_support::TextEncodingName);

TEST(InPlaceIni, FollowsTheFilesLineBreaksAndTheReadersViewOfRepeatedSections)
{
    TempFolder folder;
    const std::wstring file = folder / L"lf.ini";
    // LF-only breaks, no break at the end, and a repeated header [lang] for Lang.
    WriteFileBytes(file, "[Lang]\nA=1\n[Other]\nB=2\n[lang]\nC=3");
    IniFiles::TInPlaceIniFile ini(file);

    // C stands only under the repeated header, which the reader ignores: it is missing.
    EXPECT_FALSE(ini.ValueExists(L"Lang", L"C"));
    // C is added under the first [Lang], after A, with an LF break like the rest of the file.
    ini.WriteString(L"Lang", L"C", L"x");
    // E goes after B, the last key of Other, before the repeated header.
    ini.WriteString(L"Other", L"E", L"5");
    EXPECT_EQ(ReadFileBytes(file), "[Lang]\nA=1\nC=x\n[Other]\nB=2\nE=5\n[lang]\nC=3");
    // The reader gives x, not 3: the key under the repeated header does not count.
    EXPECT_EQ(ini.ReadString(L"Lang", L"C", L"-"), L"x");

    // A file without a final line break gets one before a new section.
    ini.WriteString(L"New", L"F", L"6");
    EXPECT_EQ(ReadFileBytes(file), "[Lang]\nA=1\nC=x\n[Other]\nB=2\nE=5\n[lang]\nC=3\n\n[New]\nF=6\n");
}

TEST(InPlaceIni, CreatesAMissingFileAsUtf16WithByteOrderMark)
{
    TempFolder folder;
    const std::wstring file = folder / L"New.lng";
    // A missing file reads as empty and is not created by reading.
    IniFiles::TInPlaceIniFile ini(file);
    EXPECT_TRUE(ini.ReadSection(L"S").empty());
    // The first write creates the file as UTF-16 LE with its mark and CR LF breaks.
    ini.WriteString(L"S", L"Caption", L"Настройки");
    EXPECT_EQ(ReadFileBytes(file), Utf16File({L"[S]", L"Caption=Настройки"}));
    // An empty value is written as "Next=".
    ini.WriteString(L"S", L"Next", L"");
    EXPECT_EQ(ReadFileBytes(file), Utf16File({L"[S]", L"Caption=Настройки", L"Next="}));
}

TEST(InPlaceIni, RefusesWhatItCannotWriteSoundlyAndLeavesTheFileAlone)
{
    TempFolder folder;
    const std::wstring ansi = folder / L"ansi.ini";
    const std::string ansiBytes = "[S]\r\nA=1\r\n";
    WriteFileBytes(ansi, ansiBytes);
    const std::wstring utf8 = folder / L"utf8.ini";
    // A UTF-8 file with its mark and one accented character.
    const std::string utf8Bytes = "\xEF\xBB\xBF[S]\r\nA=\xC3\xA9\r\n";
    WriteFileBytes(utf8, utf8Bytes);
    const std::wstring readOnly = folder / L"ro.ini";
    const std::string readOnlyBytes = Utf16File({L"[S]", L"A=1"});
    WriteFileBytes(readOnly, readOnlyBytes);
    // The read-only file must refuse the write and keep its bytes.
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));

    struct Case {
        const char* name;
        std::wstring file;
        std::wstring key;
        std::wstring value;
        std::wstring messageHas;
    };
    // Each case has to throw with a message that contains the given words.
    const Case cases[] = {
        {"letters the code page lacks", ansi, L"B", L"Настройки", L"code page"},
        {"a lone surrogate into utf-8", utf8, L"B", {L'a', static_cast<wchar_t>(0xD800), L'b'}, L"code page"},
        {"a value of two lines", ansi, L"B", L"one\r\n[Evil]", L"single line"},
        {"a key with a line break", ansi, L"B\nC", L"v", L"single line"},
        {"a read-only file", readOnly, L"B", L"v", L"Cannot create file"},
    };
    for (const auto& c : cases) {
        try {
            // A new INI for each case, so nothing carries over from one case to the next.
            IniFiles::TInPlaceIniFile(c.file).WriteString(L"S", c.key, c.value);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(c.messageHas), std::wstring::npos) << c.name << ": " << e.what();
        }
    }
    // After all the refusals the three files still have their original bytes.
    EXPECT_EQ(ReadFileBytes(ansi), ansiBytes);
    EXPECT_EQ(ReadFileBytes(utf8), utf8Bytes);
    EXPECT_EQ(ReadFileBytes(readOnly), readOnlyBytes);
    // Clears the read-only mark the test set, so the file ends up as plain as the others in the
    // folder.
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
