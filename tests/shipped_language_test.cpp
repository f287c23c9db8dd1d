// The language file we ship beside the program: its encoding, its message strings in their
// fixed order, its place in the language list, and its keys against the settings form's own.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "app/FmMainKs.h"
#include "support/MainFormEnvironment.h"
#include "support/TestSupport.h"
#include "support/uIniFiles.h"
#include "support/uLanguageManager.h"

namespace {

const auto* const FormEnvironment = testing::AddGlobalTestEnvironment(new testing_support::MainFormEnvironment);

std::wstring ShippedFolder()
{
    return std::wstring(BRIMLO_DIST_DIR) + L"Languages\\";
}

std::wstring ShippedFile()
{
    return ShippedFolder() + L"English.lng";
}

TEST(ShippedLanguage, IsUtf16LittleEndianWithByteOrderMarkAndCrLfLines)
{
    const std::string bytes = testing_support::ReadFileBytes(ShippedFile());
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
}

TEST(ShippedLanguage, MessageStringsStandInTheirFixedOrderForBothReaders)
{
    // The form takes messages by position: 19 asks before closing with changes, 47 starts the
    // question before a skin is deleted. Both INI readers must see the same order.
    const IniFiles::TMemIniFile memory(ShippedFile());
    const IniFiles::TIniFile direct(ShippedFile());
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

TEST(ShippedLanguage, IsTheEnglishEntryOfTheLanguageList)
{
    TLanguageManager manager({[] { return LCID(0x0419); }, [] { return LCID(0x0409); }});
    manager.Load(ShippedFolder());
    const TLangInfo* english = manager.FindByFileName(L"English.lng");
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->LangId(), 1033);
    EXPECT_EQ(manager.DefaultSystemLang(), english);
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

TEST_F(SettingsFormLanguage, ShippedFileHoldsExactlyTheKeysTheFormWrites)
{
    const std::wstring fresh = folder / L"Fresh.lng";
    Open(fresh);
    EXPECT_EQ(SortedKeys(ShippedFile(), L"FmMainKs"), SortedKeys(fresh, L"FmMainKs"));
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

TEST_F(SettingsFormLanguage, ShippedEnglishIsAppliedAndNothingIsAddedToIt)
{
    const std::wstring english = folder / L"English.lng";
    ASSERT_TRUE(CopyFileW(ShippedFile().c_str(), english.c_str(), FALSE));
    const std::string before = testing_support::ReadFileBytes(english);
    Open(english);
    EXPECT_EQ(testing_support::ReadFileBytes(english), before);

    const IniFiles::TMemIniFile shipped(ShippedFile());
    EXPECT_EQ(form->Caption(), shipped.ReadString(L"FmMainKs", L"FmMainKs_Caption", L"?"));
    EXPECT_EQ(form->LOSDTransparent.GetPropertyText(L"Caption"),
              shipped.ReadString(L"FmMainKs", L"LOSDTransparent_Caption", L"?"));
    EXPECT_EQ(form->actnSnapToEdges.GetPropertyText(L"Caption"),
              shipped.ReadString(L"FmMainKs", L"actnSnapToEdges_Caption", L"?"));
    EXPECT_EQ(form->FormLangRes1.AdvancedStrings(), shipped.ReadSectionValues(L"AdvancedStrings"));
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
