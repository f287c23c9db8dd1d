// The English language file the program carries and writes where a fresh install has none:
// its encoding, its message strings in their fixed order, its place in the language list, its
// keys against the settings form's own; and dist/, which carries none of the companion's files.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/FmMainKs.h"
#include "base/Win32Helpers.h"
#include "localisation/BuiltInLanguage.h"
#include "support/MainFormEnvironment.h"
#include "support/TestSupport.h"
#include "support/uIniFiles.h"
#include "support/uLanguageManager.h"

namespace {

const auto* const FormEnvironment = testing::AddGlobalTestEnvironment(new testing_support::MainFormEnvironment);

// The built-in English file written into a folder of the test's own.
class BuiltInEnglish {
public:
    BuiltInEnglish() { testing_support::WriteFileBytes(File(), BuiltInLanguageFile()); }
    const std::wstring& Folder() const { return folder_.Path(); }
    std::wstring File() const { return folder_ / L"English.lng"; }

private:
    testing_support::TempFolder folder_;
};

TEST(BuiltInLanguage, IsTheSourceTextAsUtf16LittleEndianWithByteOrderMarkAndCrLfLines)
{
    const std::string bytes = BuiltInLanguageFile();
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::wstring text = IniFiles::DecodeText(bytes);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == L'\r') << "bare LF at " << i;
        }
        if (text[i] == L'\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == L'\n') << "bare CR at " << i;
        }
    }
    EXPECT_TRUE(text.ends_with(L"\r\n"));
    EXPECT_EQ(IniFiles::SplitLines(text), testing_support::EnglishSourceLines());
}

TEST(BuiltInLanguage, MessageStringsStandInTheirFixedOrderForBothReaders)
{
    // The form takes messages by position: 19 asks before closing with changes, 47 starts the
    // question before a skin is deleted. Both INI readers must see the same order.
    const BuiltInEnglish english;
    const IniFiles::TMemIniFile memory(english.File());
    const IniFiles::TIniFile direct(english.File());
    const std::vector<std::wstring> values = memory.ReadSectionValues(L"AdvancedStrings");
    const std::vector<std::wstring> names = direct.ReadSection(L"AdvancedStrings");
    ASSERT_GE(values.size(), 48u);
    ASSERT_EQ(names.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        wchar_t name[16];
        swprintf(name, 16, L"Msg%02zu", i);
        EXPECT_EQ(names[i], name);
        EXPECT_TRUE(values[i].starts_with(std::wstring(name) + L"=")) << i;
    }
    const std::wstring question = direct.ReadString(L"AdvancedStrings", names[19], L"");
    EXPECT_TRUE(question.ends_with(L"?")) << "position 19 is a question";
    const std::wstring deleteStart = direct.ReadString(L"AdvancedStrings", names[47], L"");
    EXPECT_TRUE(deleteStart.ends_with(L"\u00A0")) << "the skin's name follows after a space that both readers keep";
    EXPECT_EQ(memory.ReadString(L"AdvancedStrings", names[47], L""), deleteStart);
}

TEST(BuiltInLanguage, IsTheEnglishEntryOfTheLanguageList)
{
    const BuiltInEnglish english;
    TLanguageManager manager({[] { return LCID(0x0419); }, [] { return LCID(0x0409); }});
    manager.Load(english.Folder());
    const TLangInfo* entry = manager.FindByFileName(L"English.lng");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->LangId(), 1033);
    EXPECT_EQ(manager.DefaultSystemLang(), entry);
}

// Only a missing English file is written; a file that exists, the companion's above all, keeps
// its bytes, and another language's missing file is the localiser's to create.
TEST(BuiltInLanguage, IsWrittenOnlyWhereTheEnglishFileIsMissing)
{
    const struct {
        const wchar_t* name;
        const char* existing;  // none: no file
        bool written;
    } cases[] = {
        {L"English.lng", nullptr, true},
        {L"ENGLISH.LNG", nullptr, true},
        {L"English.lng", "\xFF\xFE[\0F\0]\0", false},
        {L"German.lng", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::filesystem::path(c.name).string() << (c.existing ? " present" : ""));
        testing_support::TempFolder folder;
        const std::wstring file = folder / c.name;
        const std::string existing = c.existing ? std::string(c.existing, 8) : std::string();
        if (c.existing) testing_support::WriteFileBytes(file, existing);
        EXPECT_EQ(CreateMissingLanguageFile(file), c.written);
        if (c.written) {
            EXPECT_EQ(testing_support::ReadFileBytes(file), BuiltInLanguageFile());
        } else if (c.existing) {
            EXPECT_EQ(testing_support::ReadFileBytes(file), existing);
        } else {
            EXPECT_FALSE(testing_support::PathExists(file));
        }
    }
}

// dist/ is copied over the companion's folder: it must bring nothing of the companion's.
TEST(Dist, CarriesNoFileTheCompanionOwns)
{
    const std::filesystem::path dist(BRIMLO_DIST_DIR);
    ASSERT_TRUE(std::filesystem::exists(dist / L"BrimloPeakMeter.exe"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file()) continue;
        const std::wstring relative = entry.path().lexically_relative(dist).wstring();
        const std::wstring name = entry.path().filename().wstring();
        EXPECT_FALSE(relative.starts_with(L"Languages\\")) << entry.path().string() << ": the language files are the companion's";
        for (const wchar_t* owned : {L"Config.ini", L"ColorSchemes.ini", L"Errors.log"})
            EXPECT_FALSE(SameTextIgnoringCase(name, owned)) << entry.path().string();
    }
}

// The settings form's localiser pointed at a language file in a folder of the test's own.
class SettingsFormLanguage : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TFmMainKs>();
        form->FormLangRes1.SetLanguageFolder(folder.Path());
    }
    void Open(const std::wstring& file)
    {
        form->FormLangRes1.SetFileName(file);
        form->FormLangRes1.Open();
    }
    testing_support::TempFolder folder;
    std::unique_ptr<TFmMainKs> form;
};

// Keys as a sorted list: their order in a file does not matter to a reader.
std::vector<std::wstring> SortedKeys(const std::wstring& file, const std::wstring& section)
{
    std::vector<std::wstring> keys = IniFiles::TMemIniFile(file).ReadSection(section);
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST_F(SettingsFormLanguage, BuiltInFileHoldsExactlyTheKeysTheFormWrites)
{
    const std::wstring fresh = folder / L"Fresh.lng";
    Open(fresh);
    EXPECT_EQ(SortedKeys(BuiltInEnglish().File(), L"FmMainKs"), SortedKeys(fresh, L"FmMainKs"));
    EXPECT_EQ(IniFiles::TMemIniFile(fresh).ReadSections(), std::vector<std::wstring>{L"FmMainKs"})
        << "the form has no message strings of its own to write";
}

TEST_F(SettingsFormLanguage, AFreshFileGainsTheFormsKeysInTheFormsOrder)
{
    const std::wstring fresh = folder / L"Fresh.lng";
    Open(fresh);
    const std::vector<std::wstring> expected = {
        L"FmMainKs_Caption",        L"FmMainKs_FontName",        L"FmMainKs_FontSize",
        L"LShowOnScreenNumber_Caption", L"LPercent1_Caption",    L"LPercent2_Caption",
        L"LOSDTransparent_Caption", L"LPercent3_Caption",        L"XiPanel4_Caption",
        L"LOSDLeft_Caption",        L"LOSDTop_Caption",          L"RBOSDCenterPosition_Caption",
        L"RBOSDCoordinates_Caption", L"actnApply_Caption",       L"actnCancel_Caption",
        L"actnStayOnTop_Caption",   L"actnClose_Caption",        L"actnDeleteSkin_Caption",
        L"actnMovable_Caption",     L"actnSnapToEdges_Caption"};
    EXPECT_EQ(IniFiles::TMemIniFile(fresh).ReadSection(L"FmMainKs"), expected);
}

TEST_F(SettingsFormLanguage, BuiltInEnglishIsAppliedAndNothingIsAddedToIt)
{
    const std::wstring english = folder / L"English.lng";
    testing_support::WriteFileBytes(english, BuiltInLanguageFile());
    const std::string before = testing_support::ReadFileBytes(english);
    Open(english);
    EXPECT_EQ(testing_support::ReadFileBytes(english), before);

    const IniFiles::TMemIniFile builtIn(english);
    EXPECT_EQ(form->Caption(), builtIn.ReadString(L"FmMainKs", L"FmMainKs_Caption", L"?"));
    EXPECT_EQ(form->LOSDTransparent.GetPropertyText(L"Caption"),
              builtIn.ReadString(L"FmMainKs", L"LOSDTransparent_Caption", L"?"));
    EXPECT_EQ(form->actnSnapToEdges.GetPropertyText(L"Caption"),
              builtIn.ReadString(L"FmMainKs", L"actnSnapToEdges_Caption", L"?"));
    EXPECT_EQ(form->FormLangRes1.AdvancedStrings(), builtIn.ReadSectionValues(L"AdvancedStrings"));
}

// A language file that cannot be read, held by another handle without sharing or with all but
// read sharing: the form leaves the language it had for the built-in English, texts and
// messages, and writes nothing to the file. The localiser's own message list, which completes
// the next file it opens, stays the last file's.
TEST_F(SettingsFormLanguage, AFileThatCannotBeReadGivesTheBuiltInEnglish)
{
    const std::wstring french = folder / L"French.lng";
    const std::string frenchBytes = IniFiles::EncodeUtf16LeLines(
        {L"[FmMainKs]", L"FmMainKs_Caption=Réglages", L"LOSDTransparent_Caption=Transparence :",
         L"[AdvancedStrings]", L"Msg00=Zéro"});
    const BuiltInEnglish english;
    const IniFiles::TMemIniFile builtIn(english.File());
    std::vector<std::wstring> builtInMessages;
    for (const std::wstring& line : builtIn.ReadSectionValues(L"AdvancedStrings"))
        builtInMessages.push_back(line.substr(line.find(L'=') + 1));
    ASSERT_GE(builtInMessages.size(), 48u);

    for (const DWORD sharing : {DWORD{0}, DWORD{FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        SCOPED_TRACE(testing::Message() << "held with sharing " << sharing);
        form.reset();
        SetUp();
        testing_support::WriteFileBytes(french, frenchBytes);
        Open(french);
        form->LoadAdvancedStrings(french);
        ASSERT_EQ(form->Caption(), L"Réglages");
        ASSERT_EQ(AdvancedStrings, std::vector<std::wstring>{L"Zéro"});
        // Without the form's other texts again, which an open that could read the file would add.
        testing_support::WriteFileBytes(french, frenchBytes);
        {
            const FileHandle held(CreateFileW(french.c_str(), GENERIC_READ | GENERIC_WRITE, sharing, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(held);
            EXPECT_NO_THROW(Open(french));
            form->LoadAdvancedStrings(french);
        }
        EXPECT_EQ(testing_support::ReadFileBytes(french), frenchBytes);
        EXPECT_EQ(form->Caption(), builtIn.ReadString(L"FmMainKs", L"FmMainKs_Caption", L"?"));
        EXPECT_EQ(form->LOSDTransparent.GetPropertyText(L"Caption"),
                  builtIn.ReadString(L"FmMainKs", L"LOSDTransparent_Caption", L"?"));
        EXPECT_EQ(form->FormLangRes1.AdvancedStrings(), std::vector<std::wstring>{L"Msg00=Zéro"})
            << "the localiser keeps the messages a later file is completed with";
        EXPECT_EQ(AdvancedStrings, builtInMessages);
    }
}

// The form's own reading of the message strings: values in file order, the key names dropped.
struct MessageFileCase {
    const char* name;
    std::vector<std::wstring> lines;  // the file, UTF-16 LE; none at all: no file
    std::vector<std::wstring> expected;
};

TEST_F(SettingsFormLanguage, MessageStringsAreTheSectionsValuesInFileOrder)
{
    const MessageFileCase cases[] = {
        {"order, empty value", {L"[AdvancedStrings]", L"B=two", L"A=one", L"C=", L"D=a=b"}, {L"two", L"one", L"", L"a=b"}},
        {"blanks, comments, other sections",
         {L"[Other]", L"X=no", L"; note", L"[advancedstrings]", L"  K  =  value  ", L"", L"L=\u00A0kept\u00A0"},
         {L"value", L"\u00A0kept\u00A0"}},
        {"a key twice, in other case", {L"[AdvancedStrings]", L"Msg=first", L"MSG=second", L"Other=x"},
         {L"first", L"first", L"x"}},
        {"a line without equals sign: a name without value", {L"[AdvancedStrings]", L"A=1", L"Lonely", L"B=2"},
         {L"1", L"", L"2"}},
        {"a repeated header", {L"[AdvancedStrings]", L"A=1", L"[Other]", L"[AdvancedStrings]", L"B=2"}, {L"1"}},
        {"no section", {L"[Other]", L"A=1"}, {}},
        {"no file", {}, {}},
    };
    for (const MessageFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring file = folder / L"Messages.lng";
        DeleteFileW(file.c_str());
        if (!c.lines.empty()) testing_support::WriteFileBytes(file, IniFiles::EncodeUtf16LeLines(c.lines));
        AdvancedStrings = {L"left over"};
        form->LoadAdvancedStrings(file);
        EXPECT_EQ(AdvancedStrings, c.expected);
    }
}

}  // namespace
