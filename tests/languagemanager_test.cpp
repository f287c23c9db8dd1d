// The language list: filling it from a folder, finding entries by file name and identifier,
// and the entry that suits the user's system language for a table of locales.
#include <gtest/gtest.h>
#include <windows.h>

#include "support/TestSupport.h"
#include "support/uIniFiles.h"
#include "support/uLanguageManager.h"
#include "support/uOptions.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

constexpr LCID kSpanishMexico = 0x080A;
constexpr LCID kSpanishUnitedStates = 0x540A;
constexpr LCID kSpanishVenezuela = 0x200A;
constexpr LCID kEnglishUnitedStates = 0x0409;
constexpr LCID kGermanGermany = 0x0407;
constexpr LCID kRussianRussia = 0x0419;

// Builds a locale source whose two callbacks return the given LCIDs, so each manager sees a fixed
// user-default and thread locale whatever the machine is set to.
TLocaleSource Locales(LCID userDefault, LCID thread)
{
    return {[userDefault] { return userDefault; }, [thread] { return thread; }};
}

// Writes a UTF-16 LE language file with one form section; the [Info] LangId key is added only for
// a non-empty langId, so an empty one makes a file without an identifier, which the first test
// reads back as 0.
void WriteLanguage(const TempFolder& folder, const std::wstring& name, const std::wstring& langId)
{
    std::vector<std::wstring> lines = {L"[FmMainKs]", L"FmMainKs_Caption=x"};
    if (!langId.empty()) lines.insert(lines.end(), {L"[Info]", L"LangId=" + langId});
    WriteFileBytes(folder / name, IniFiles::EncodeUtf16LeLines(lines));
}

// Of the seven entries only four count: notes.txt, Backup.lngx and the folder named Folder.lng are
// passed over, while SPANISH.LNG counts although its extension is in capitals.
TEST(LanguageList, LoadTakesEveryLanguageFileOfTheFolderInNameOrder)
{
    TempFolder folder;
    WriteLanguage(folder, L"SPANISH.LNG", L"");
    WriteLanguage(folder, L"English.lng", L"1033");
    // "$0407" is written in hexadecimal and is expected back as 0x0407, while "1033" is decimal.
    WriteLanguage(folder, L"German.lng", L"$0407");
    WriteLanguage(folder, L"Twin.lng", L"1033");
    WriteLanguage(folder, L"notes.txt", L"7");
    WriteLanguage(folder, L"Backup.lngx", L"7");
    CreateDirectoryW((folder / L"Folder.lng").c_str(), nullptr);

    TLanguageManager manager(Locales(kRussianRussia, kRussianRussia));
    std::wstring path = folder.Path();
    // Load gets the folder without its trailing backslash, yet FullPath of SPANISH.LNG still
    // equals folder / name, so Load adds the separator itself.
    path.pop_back();  // no trailing backslash
    manager.Load(path);

    ASSERT_EQ(manager.Items().size(), 4u);
    // Names are the file names without extension, sorted by name whatever order the files were
    // written in.
    const std::pair<const wchar_t*, int> expected[] = {
        {L"English", 1033}, {L"German", 0x0407}, {L"SPANISH", 0}, {L"Twin", 1033}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(manager.Items()[i]->Name(), expected[i].first);
        EXPECT_EQ(manager.Items()[i]->LangId(), expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(manager.Items()[2]->FullPath(), folder / L"SPANISH.LNG");

    // FindByFileName ignores letter case but needs the extension: "Spanish.lng" finds SPANISH.LNG,
    // "Spanish" finds nothing.
    EXPECT_EQ(manager.FindByFileName(L"Spanish.lng"), manager.Items()[2].get());
    EXPECT_EQ(manager.FindByFileName(L"Spanish"), nullptr);
    // English and Twin both carry 1033; Find returns the first in list order.
    EXPECT_EQ(manager.Find(1033), manager.Items()[0].get()) << "the first of two";
    EXPECT_EQ(manager.Find(5), nullptr);

    // Loading again replaces the list.
    manager.Load(folder / L"Folder.lng");
    // Folder.lng is an empty directory, so the reload leaves no entries at all rather than keeping
    // the earlier four.
    EXPECT_TRUE(manager.Items().empty());
}

TEST(LanguageList, EmptyListFindsNothingAndAsksOnlyForTheUserLocale)
{
    TempFolder logFolder;
    const std::wstring savedFolder = OptionsFolder;
    // Errors.log goes to the temporary folder while DebugMode is on; both globals are put back
    // before the log is read, so later tests log elsewhere.
    OptionsFolder = logFolder.Path();
    DebugMode = true;
    TLanguageManager manager(Locales(kGermanGermany, kSpanishMexico));
    EXPECT_EQ(manager.FindByFileName(L"English.lng"), nullptr);
    EXPECT_EQ(manager.DefaultSystemLang(), nullptr);
    DebugMode = false;
    OptionsFolder = savedFolder;

    const std::string log = ReadFileBytes(logFolder / L"Errors.log");
    // 1031 is kGermanGermany (0x0407) in decimal: on an empty list the user locale is looked up,
    // and no DefaultSystemLangEquals line may follow, so the thread locale's country and language
    // are never tried.
    EXPECT_NE(log.find("TLanguageManager.Find: 1031"), std::string::npos) << log;
    EXPECT_EQ(log.find("DefaultSystemLangEquals"), std::string::npos) << log;
}

TEST(LanguageList, DefaultSystemLanguageByLocale)
{
    TempFolder folder;
    WriteLanguage(folder, L"Spanish.lng", L"3082");
    WriteLanguage(folder, L"English.lng", L"2057");
    WriteLanguage(folder, L"German.lng", L"1031");

    struct Case {
        const char* name;
        LCID userDefault;
        LCID thread;
        const wchar_t* expected;  // file name, or nullptr
    };
    // Russian has no file of its own and falls back to English; a German user default with a
    // German file wins over a Spanish thread locale.
    const Case cases[] = {
        {"Spanish (Mexico) by country", kRussianRussia, kSpanishMexico, L"Spanish.lng"},
        {"Spanish (Venezuela) by country", kRussianRussia, kSpanishVenezuela, L"Spanish.lng"},
        {"Spanish with country US by language", kRussianRussia, kSpanishUnitedStates, L"Spanish.lng"},
        {"English (United States)", kRussianRussia, kEnglishUnitedStates, L"English.lng"},
        {"Russian falls back to English", kRussianRussia, kRussianRussia, L"English.lng"},
        {"user's own language wins over the thread's", kGermanGermany, kSpanishMexico, L"German.lng"},
    };
    for (const auto& c : cases) {
        TLanguageManager manager(Locales(c.userDefault, c.thread));
        manager.Load(folder.Path());
        const TLangInfo* found = manager.DefaultSystemLang();
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->FileName(), c.expected) << c.name;
    }

    // Without a Spanish file a Spanish system gets English; without English, nothing.
    DeleteFileW((folder / L"Spanish.lng").c_str());
    TLanguageManager withoutSpanish(Locales(kRussianRussia, kSpanishMexico));
    withoutSpanish.Load(folder.Path());
    ASSERT_NE(withoutSpanish.DefaultSystemLang(), nullptr);
    EXPECT_EQ(withoutSpanish.DefaultSystemLang()->FileName(), L"English.lng");
    DeleteFileW((folder / L"English.lng").c_str());
    // The same manager reloads after English is deleted, so only German is left, which matches
    // neither a Russian user nor a Spanish thread locale.
    withoutSpanish.Load(folder.Path());
    EXPECT_EQ(withoutSpanish.DefaultSystemLang(), nullptr);
}

// DefaultSystemLangEquals compares the thread locale's country or language code with each value,
// ignoring case; an empty list never matches.
TEST(LanguageList, SystemLanguageMatchesCountryOrLanguageIgnoringCase)
{
    struct Case {
        LCID thread;
        std::vector<std::wstring> values;
        bool matches;
    };
    const Case cases[] = {
        {kSpanishMexico, {L"mx"}, true},
        {kSpanishMexico, {L"ES"}, true},
        {kSpanishUnitedStates, {L"us"}, true},
        {kEnglishUnitedStates, {L"ES", L"VE", L"MX"}, false},
        {kEnglishUnitedStates, {L"EN"}, true},
        {kGermanGermany, {}, false},
    };
    for (const auto& c : cases) {
        TLanguageManager manager(Locales(kRussianRussia, c.thread));
        // The LCID is printed in hexadecimal, as the constants are written.
        EXPECT_EQ(manager.DefaultSystemLangEquals(c.values), c.matches) << std::hex << c.thread;
    }
}

}  // namespace
