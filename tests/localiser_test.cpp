// The form localiser on a small fake form: which texts it adds to a language file and how,
// byte for byte in each encoding; how it applies a language to the form; its message strings;
// and the language files it refuses.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "localisation/LngIniSupport.h"
#include "support/TestSupport.h"
#include "support/uIniFiles.h"
#include "support/uOptions.h"
#include "support/uTools.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

// ---- the fake form ----

class FakeLines : public TStringsProperty {
public:
    // A list property of the fake form; at() throws on an index outside the list. lines_ is public
    // so tests seed and read it directly.
    explicit FakeLines(std::vector<std::wstring> lines) : lines_(std::move(lines)) {}
    int Count() const override { return static_cast<int>(lines_.size()); }
    std::wstring Get(int index) const override { return lines_.at(index); }
    void Set(int index, const std::wstring& text) override { lines_.at(index) = text; }
    std::vector<std::wstring> lines_;
};

// ItemCaption returns an empty string unless the collection is list columns, so status-bar panels
// or tabs show no captions to the localiser even when captions_ holds text.
class FakeCollection : public TCollectionProperty {
public:
    FakeCollection(bool listColumns, std::vector<std::wstring> captions)
        : listColumns_(listColumns), captions_(std::move(captions))
    {
    }
    int Count() const override { return static_cast<int>(captions_.size()); }
    bool IsListColumns() const override { return listColumns_; }
    std::wstring ItemCaption(int index) const override { return listColumns_ ? captions_.at(index) : L""; }
    void SetItemCaption(int index, const std::wstring& text) override { captions_.at(index) = text; }
    bool listColumns_;
    std::vector<std::wstring> captions_;
};

// A component with text properties (strings, and Booleans or numbers as their text), list
// properties and collections, all found by name without regard to case.
class FakeComponent : public TPublishedComponent {
public:
    explicit FakeComponent(std::wstring name) : name_(std::move(name)) {}

    // A property set twice keeps one entry: SetStringProperty finds the first by name, ignoring
    // case, and overwrites it, so tests can set Caption again after FakeForm's constructor did.
    FakeComponent& Text(const std::wstring& property, const std::wstring& value)
    {
        if (!SetStringProperty(property, value)) texts_.push_back({property, value});
        return *this;
    }
    // Lines and Collection always append; with two entries of one name, lookups find the first.
    FakeComponent& Lines(const std::wstring& property, std::vector<std::wstring> lines)
    {
        lines_.push_back({property, std::make_unique<FakeLines>(std::move(lines))});
        return *this;
    }
    FakeComponent& Collection(const std::wstring& property, bool listColumns, std::vector<std::wstring> captions)
    {
        collections_.push_back({property, std::make_unique<FakeCollection>(listColumns, std::move(captions))});
        return *this;
    }
    // Both flags reach the localiser through IsMenuItem and HasAction; components so marked get no
    // keys written and no texts applied.
    FakeComponent& MenuItem()
    {
        menuItem_ = true;
        return *this;
    }
    FakeComponent& LinkedToAction()
    {
        action_ = true;
        return *this;
    }

    std::wstring Name() const override { return name_; }
    bool IsMenuItem() const override { return menuItem_; }
    bool HasAction() const override { return action_; }
    bool HasProperty(std::wstring_view name) const override
    {
        // A property exists when any of the three lists holds its name, compared with SameText.
        return FindText(name) || Find(lines_, name) || Find(collections_, name);
    }
    std::wstring GetPropertyText(std::wstring_view name) const override
    {
        // Only plain text properties have a text; a list or collection property reads as an empty
        // string.
        const auto* text = FindText(name);
        return text ? text->second : L"";
    }
    bool SetStringProperty(std::wstring_view name, const std::wstring& value) override
    {
        // The const_cast drops only the const that FindText adds; the pair belongs to texts_ of
        // this non-const object.
        auto* text = const_cast<std::pair<std::wstring, std::wstring>*>(FindText(name));
        if (!text) return false;
        text->second = value;
        return true;
    }
    TStringsProperty* StringsProperty(std::wstring_view name) override { return Find(lines_, name); }
    TCollectionProperty* CollectionProperty(std::wstring_view name) override { return Find(collections_, name); }

    std::wstring Get(const std::wstring& property) const { return GetPropertyText(property); }
    // Every text it carries: "<property>=<value>", "<property>[<index>]=<line or caption>".
    std::vector<std::wstring> AllTexts() const
    {
        std::vector<std::wstring> all;
        for (const auto& [property, value] : texts_) all.push_back(property + L"=" + value);
        auto items = [&](const std::wstring& property, const std::vector<std::wstring>& values) {
            for (size_t k = 0; k < values.size(); ++k)
                all.push_back(property + L"[" + std::to_wstring(k) + L"]=" + values[k]);
        };
        for (const auto& [property, lines] : lines_) items(property, lines->lines_);
        for (const auto& [property, collection] : collections_) items(property, collection->captions_);
        return all;
    }
    // The property must have been added with Lines or Collection; the pointer Find returns is used
    // without a check.
    FakeLines& LinesOf(const std::wstring& property) { return *Find(lines_, property); }
    FakeCollection& CollectionOf(const std::wstring& property) { return *Find(collections_, property); }

private:
    // Linear search, first match, names compared ignoring case.
    const std::pair<std::wstring, std::wstring>* FindText(std::wstring_view name) const
    {
        for (const auto& text : texts_) {
            if (SameText(text.first, std::wstring(name))) return &text;
        }
        return nullptr;
    }
    template <typename T>
    static T* Find(const std::vector<std::pair<std::wstring, std::unique_ptr<T>>>& list, std::wstring_view name)
    {
        for (const auto& [property, value] : list) {
            if (SameText(property, std::wstring(name))) return value.get();
        }
        return nullptr;
    }

    std::wstring name_;
    bool menuItem_ = false;
    bool action_ = false;
    // Kept as pairs in the order added, which is the order AllTexts reports them.
    std::vector<std::pair<std::wstring, std::wstring>> texts_;
    std::vector<std::pair<std::wstring, std::unique_ptr<FakeLines>>> lines_;
    std::vector<std::pair<std::wstring, std::unique_ptr<FakeCollection>>> collections_;
};

// The form's own properties live in self_ and every property call forwards to it, while the
// children come from components_ in Add order.
class FakeForm : public TPublishedForm {
public:
    // The form starts hidden, yet kFormKeys opens with FmMainKs_Caption: the form's own Visible
    // does not keep its texts out of the file.
    explicit FakeForm(const std::wstring& name) : self_(name) { self_.Text(L"Caption", L"").Text(L"Visible", L"False"); }

    FakeComponent& Add(const std::wstring& name)
    {
        components_.push_back(std::make_unique<FakeComponent>(name));
        return *components_.back();
    }
    FakeComponent& operator[](const std::wstring& name)
    {
        for (auto& component : components_) {
            // Component names match exactly here, unlike property names; an unknown name throws
            // std::out_of_range.
            if (component->Name() == name) return *component;
        }
        throw std::out_of_range("no such component");
    }
    FakeComponent& Self() { return self_; }
    std::wstring Caption() const { return self_.Get(L"Caption"); }
    // The font and every text of the form and its components, each under its component's name.
    std::vector<std::wstring> AllTexts() const
    {
        // The font comes first, then the form's own texts, then each component's, every text
        // prefixed with its component's name.
        std::vector<std::wstring> all{L"Font=" + fontName_ + L" " + std::to_wstring(fontSize_)};
        auto add = [&](const FakeComponent& component) {
            for (const auto& text : component.AllTexts()) all.push_back(component.Name() + L"." + text);
        };
        add(self_);
        for (const auto& component : components_) add(*component);
        return all;
    }

    std::wstring Name() const override { return self_.Name(); }
    bool IsMenuItem() const override { return false; }
    bool HasAction() const override { return false; }
    bool HasProperty(std::wstring_view name) const override { return self_.HasProperty(name); }
    std::wstring GetPropertyText(std::wstring_view name) const override { return self_.GetPropertyText(name); }
    bool SetStringProperty(std::wstring_view name, const std::wstring& value) override
    {
        return self_.SetStringProperty(name, value);
    }
    TStringsProperty* StringsProperty(std::wstring_view name) override { return self_.StringsProperty(name); }
    TCollectionProperty* CollectionProperty(std::wstring_view name) override
    {
        return self_.CollectionProperty(name);
    }
    std::wstring FontName() const override { return fontName_; }
    void SetFontName(const std::wstring& name) override { fontName_ = name; }
    int FontSize() const override { return fontSize_; }
    void SetFontSize(int points) override { fontSize_ = points; }
    int ComponentCount() const override { return static_cast<int>(components_.size()); }
    TPublishedComponent* Component(int index) override { return components_.at(index).get(); }

    // Public, so tests set a font before Open and read what the localiser applied.
    std::wstring fontName_ = L"Tahoma";
    int fontSize_ = 8;

private:
    FakeComponent self_;
    std::vector<std::unique_ptr<FakeComponent>> components_;
};

// A hidden settings form in miniature: labels, a hidden label, tab pages, a control linked to an
// action, actions, a menu item, an ignored list, a list, list-view columns, another collection
// and a grid whose Columns is a number.
void BuildSettingsLikeForm(FakeForm& form)
{
    // The accented caption shows that text outside ASCII reaches the file as written (the first
    // line of kFormKeys).
    form.Self().Text(L"Caption", L"Peak Meter - Réglages");
    form.Add(L"LShowOnScreenNumber").Text(L"Caption", L"Monitor:").Text(L"Hint", L"").Text(L"Visible", L"True");
    form.Add(L"LPercent1").Text(L"Caption", L"%").Text(L"Hint", L"").Text(L"Visible", L"True");
    form.Add(L"LHidden").Text(L"Caption", L"Hidden text").Text(L"Visible", L"False");
    // For tab pages TabVisible decides: TabHidden, though Visible, is left out, and TabShown,
    // though not Visible, is written.
    form.Add(L"TabHidden").Text(L"Caption", L"Hidden tab").Text(L"TabVisible", L"False").Text(L"Visible", L"True");
    form.Add(L"TabShown").Text(L"Caption", L"Shown tab").Text(L"TabVisible", L"True").Text(L"Visible", L"False");
    // An empty Caption yields no key, while the Hint beside it does.
    form.Add(L"LEmpty").Text(L"Caption", L"").Text(L"Hint", L"Empty caption, one hint");
    // SBApply is both linked to an action and in IgnoreControls; BtnLinked is only linked, and its
    // caption is left out all the same.
    form.Add(L"SBApply").Text(L"Caption", L"Apply").LinkedToAction();
    form.Add(L"BtnLinked").Text(L"Caption", L"Linked").LinkedToAction();
    // The action's own caption is written, though SBApply shows the same text.
    form.Add(L"actnApply").Text(L"Caption", L"Apply").Text(L"Visible", L"True");
    form.Add(L"MIStayOnTop").Text(L"Caption", L"Stay on top").MenuItem();
    form.Add(L"LBMeterSkins").Lines(L"Items", {L"Skin A", L"Skin B"});
    // The empty middle line yields no key, so only LBList_Items[0] and [2] are written.
    form.Add(L"LBList").Lines(L"Items", {L"one", L"", L"three"});
    form.Add(L"LVSkins").Collection(L"Columns", true, {L"Name", L"Size"});
    // Neither collection is list columns, so no key comes from them, though Tabs is among the list
    // properties.
    form.Add(L"StatusBar").Collection(L"Panels", false, {L"", L""}).Collection(L"Tabs", false, {L"a", L"b"});
    form.Add(L"Grid").Text(L"Columns", L"2");
}

// The settings form's own values for its localiser.
void UseSettingsFormValues(TLngIniSupport& localiser, const TempFolder& languages)
{
    localiser.SetLanguageFolder(languages.Path());
    // Of these names only LBMeterSkins and SBApply are components of the fake form; the others
    // match nothing here.
    localiser.IgnoreControls() = {L"LBMeterSkins", L"LBottomVersion", L"CBScreenList", L"SBClose", L"SBApply",
                                  L"actnShowSettings"};
    // Only Caption and Hint give plain text keys; the next list names the properties whose items
    // get indexed keys.
    localiser.StringProperties() = {L"Caption", L"Hint"};
    localiser.StringsProperties() = {L"Tabs", L"Items", L"TitleCaptions", L"Columns"};
}

// What a first Open writes for the fake form, in order.
const std::vector<std::wstring> kFormKeys = {
    L"FmMainKs_Caption=Peak Meter - Réglages",
    L"FmMainKs_FontName=Tahoma",
    L"FmMainKs_FontSize=8",
    L"LShowOnScreenNumber_Caption=Monitor:",
    L"LPercent1_Caption=%",
    L"TabShown_Caption=Shown tab",
    L"LEmpty_Hint=Empty caption, one hint",
    L"actnApply_Caption=Apply",
    L"LBList_Items[0]=one",
    L"LBList_Items[2]=three",
    L"LVSkins_Columns[0]=Name",
    L"LVSkins_Columns[1]=Size",
};

std::string Utf16Lines(const std::vector<std::wstring>& lines)
{
    return IniFiles::EncodeUtf16LeLines(lines);
}

// Takes a by value and returns it with b appended, so neither argument changes.
std::vector<std::wstring> Concat(std::vector<std::wstring> a, const std::vector<std::wstring>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The text of a file as CR LF lines in one of the encodings a language file comes in.
std::string EncodedLines(const std::vector<std::wstring>& lines, testing_support::TextEncoding encoding)
{
    std::wstring text;
    // Every line ends with CR LF, the last one too, so an empty entry at the end becomes a blank
    // line.
    for (const auto& line : lines) text += line + L"\r\n";
    return testing_support::EncodeTextFile(text, encoding);
}

// The error log goes into a folder of the test's own while the object lives.
class LogFolder {
public:
    // OptionsFolder is restored in the destructor body, before folder_ is removed; objects made
    // one inside another put it back in reverse order.
    LogFolder() : saved_(OptionsFolder) { OptionsFolder = folder_.Path(); }
    ~LogFolder() { OptionsFolder = saved_; }
    // The lines of the log that hold the text.
    int LinesWith(const std::string& text) const
    {
        const std::string log = ReadFileBytes(folder_ / L"Errors.log");
        int count = 0;
        // Counts occurrences rather than lines: each search starts one past the last hit.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }

private:
    TempFolder folder_;
    std::wstring saved_;
};

// Members are initialised in declaration order: the folder first, the form before the localiser
// that holds it, and file from languages.
struct Fixture {
    TempFolder languages;
    FakeForm form{L"FmMainKs"};
    TLngIniSupport localiser{form};
    std::wstring file = languages / L"Test.lng";

    Fixture()
    {
        BuildSettingsLikeForm(form);
        UseSettingsFormValues(localiser, languages);
        // The file is named last, inside the language folder the line before set.
        localiser.SetFileName(file);
    }
};

// ---- adding missing texts ----

TEST(LocaliserWriting, FirstOpenCreatesTheFileWithEveryShownTextInOrder)
{
    Fixture f;
    // A Cyrillic caption replaces the designed one, so the expected first key changes with it.
    f.form.Self().Text(L"Caption", L"Пиковый индикатор");
    f.localiser.Open();
    std::vector<std::wstring> expected = kFormKeys;
    expected[0] = L"FmMainKs_Caption=Пиковый индикатор";
    EXPECT_EQ(ReadFileBytes(f.file), Utf16Lines(Concat({L"[FmMainKs]"}, expected)))
        << "UTF-16 LE with byte-order mark; hidden, ignored, action-linked, menu and empty texts left out";

    // A second Open finds every key present and adds nothing.
    f.localiser.Open();
    EXPECT_EQ(ReadFileBytes(f.file), Utf16Lines(Concat({L"[FmMainKs]"}, expected)));
}

class LocaliserEncodings : public testing::TestWithParam<testing_support::TextEncoding> {};

TEST_P(LocaliserEncodings, OnlyMissingKeysAreAddedInTheFilesEncoding)
{
    ASSERT_EQ(GetACP(), 1252u) << "the ANSI case expects the test prefix's code page";
    Fixture f;
    // A comment, another form's section and a blank line come before the form's section; they must
    // come out byte for byte.
    const std::vector<std::wstring> other = {L"; the companion's own language file", L"[TFmMain]",
                                             L"TFmMain_Caption=Volume", L""};
    // Present keys, one in other letter case and one empty, stay as they are.
    const std::vector<std::wstring> present = {L"[fmmainks]", L"fmmainks_caption=Mon titre", L"LPercent1_Caption=",
                                               L"LVSkins_Columns[1]=Taille"};
    const std::vector<std::wstring> after = {L"", L"[AdvancedStrings]", L"Msg0=Zéro"};
    WriteFileBytes(f.file, EncodedLines(Concat(Concat(other, present), after), GetParam()));

    f.localiser.Open();

    std::vector<std::wstring> added;
    // The three keys present, the caption among them through [fmmainks] and fmmainks_caption in
    // other letter case, are dropped from the additions; the rest follow the present keys in
    // kFormKeys order.
    for (const auto& line : kFormKeys) {
        const std::wstring key = line.substr(0, line.find(L'='));
        if (key != L"FmMainKs_Caption" && key != L"LPercent1_Caption" && key != L"LVSkins_Columns[1]")
            added.push_back(line);
    }
    EXPECT_EQ(ReadFileBytes(f.file), EncodedLines(Concat(Concat(Concat(other, present), added), after), GetParam()));
    EXPECT_EQ(f.form.Caption(), L"Mon titre");
    EXPECT_EQ(f.form[L"LPercent1"].Get(L"Caption"), L"%") << "an empty key never blanks a text";
    EXPECT_EQ(f.form[L"LVSkins"].CollectionOf(L"Columns").captions_[1], L"Taille");
    // The list the localiser held is replaced by the [AdvancedStrings] section read from the file.
    EXPECT_EQ(f.localiser.AdvancedStrings(), (std::vector<std::wstring>{L"Msg0=Zéro"}));
}

// Each instance is named by TextEncodingName, so a failure shows the encoding.
INSTANTIATE_TEST_SUITE_P(Encodings, LocaliserEncodings,
                         testing::Values(testing_support::TextEncoding::Utf16Le, testing_support::TextEncoding::Utf16Be,
                                         testing_support::TextEncoding::Utf8, testing_support::TextEncoding::Utf8NoMark,
                                         testing_support::TextEncoding::Ansi1252),
                         testing_support::TextEncodingName);

TEST(LocaliserWriting, FullKeysAndItemLinesOfIgnoreControlsAreLeftOut)
{
    Fixture f;
    // An entry that is a full key leaves out just that key, and "LBList-Items-2" with dashes still
    // leaves out LBList_Items[2].
    f.localiser.IgnoreControls().push_back(L"LShowOnScreenNumber_Caption");
    f.localiser.IgnoreControls().push_back(L"FmMainKs_FontSize");
    f.localiser.IgnoreControls().push_back(L"LBList-Items-2");
    f.localiser.IgnoreControls().push_back(L"LVSkins_Columns");  // names no item: columns are not protected
    f.localiser.Open();

    std::vector<std::wstring> expected;
    for (const auto& line : kFormKeys) {
        if (line.starts_with(L"LShowOnScreenNumber_Caption") || line.starts_with(L"FmMainKs_FontSize") ||
            line.starts_with(L"LBList_Items[2]"))
            continue;
        expected.push_back(line);
    }
    EXPECT_EQ(ReadFileBytes(f.file), Utf16Lines(Concat({L"[FmMainKs]"}, expected)));
}

TEST(LocaliserWriting, ItemIgnoredOnlyByComponentSeparatorPropertySeparatorIndex)
{
    FakeForm form(L"F");
    TLngIniSupport localiser(form);
    // An item entry is component, separator, property, separator, index; '_' and '.' both serve,
    // and "$A" is read in hexadecimal as 10.
    localiser.IgnoreControls() = {L"LBMeterSkins", L"LBList_Items_3", L"Grid.Rows.$A"};
    struct Case {
        const wchar_t* component;
        const wchar_t* property;
        int index;
        bool ignored;
    };
    // Names compare with case here: "lblist" and "items" miss. A bare component name does not make
    // this check true for its items, and another property name (Tabs) misses too.
    const Case cases[] = {
        {L"LBList", L"Items", 3, true},         {L"LBList", L"Items", 2, false},
        {L"lblist", L"Items", 3, false},        {L"LBList", L"items", 3, false},
        {L"LBMeterSkins", L"Items", 0, false},  {L"Grid", L"Rows", 10, true},
        {L"LBList", L"Tabs", 3, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localiser.IsItemIgnored(c.component, c.property, c.index), c.ignored)
            << std::string(c.component, c.component + wcslen(c.component)) << " " << c.index;
    }
}

TEST(LocaliserWriting, ForceWritesEveryKeyAgainAndAutoCreateOffOnlyReads)
{
    Fixture f;
    f.localiser.Open();
    f.form[L"LPercent1"].SetStringProperty(L"Caption", L"pct");
    // With force, keys already in the file are written again from the form: "pct" replaces the "%"
    // the first Open wrote.
    f.localiser.CreateLngFile(true);
    EXPECT_EQ(IniFiles::TMemIniFile(f.file).ReadString(L"FmMainKs", L"LPercent1_Caption", L""), L"pct");

    // With auto-create off, the new label's key is not added to the present file.
    f.localiser.SetAutoCreate(false);
    f.form.Add(L"LNew").Text(L"Caption", L"New label");
    const std::string before = ReadFileBytes(f.file);
    f.localiser.Open();
    EXPECT_EQ(ReadFileBytes(f.file), before) << "a present file is only read";

    // A missing file is written even so.
    Fixture g;
    g.localiser.SetAutoCreate(false);
    g.localiser.Open();
    EXPECT_EQ(ReadFileBytes(g.file), Utf16Lines(Concat({L"[FmMainKs]"}, kFormKeys)));
}

TEST(LocaliserWriting, MissingAdvancedStringsAreAddedInListOrder)
{
    Fixture f;
    WriteFileBytes(f.file, Utf16Lines({L"[AdvancedStrings]", L"Second=present"}));
    // The present value wins over the list's ("present", not "two"); the rest are appended in list
    // order, and a value may hold '=' as "a=b" does.
    f.localiser.AdvancedStrings() = {L"First=one", L"Second=two", L"Third=a=b"};
    f.localiser.Open();
    EXPECT_EQ(IniFiles::TMemIniFile(f.file).ReadSectionValues(L"AdvancedStrings"),
              (std::vector<std::wstring>{L"Second=present", L"First=one", L"Third=a=b"}));
    EXPECT_EQ(f.localiser.AdvancedStrings(),
              (std::vector<std::wstring>{L"Second=present", L"First=one", L"Third=a=b"}))
        << "read back in file order";
}

// A language file with thousands of messages, opened and then opened again as the reload
// command does: the messages are the file's, in its order, with the one it lacked added once;
// the second open changes nothing in the file. A name that stands twice in other letter case
// is the same message.
TEST(LocaliserWriting, ReopeningAFileWithThousandsOfMessagesReadsThemAll)
{
    Fixture f;
    std::vector<std::wstring> lines{L"[AdvancedStrings]"};
    std::vector<std::wstring> expected;
    for (int i = 0; i < 3000; ++i) {
        const std::wstring line = L"Message" + std::to_wstring(i) + L"=Text number " + std::to_wstring(i);
        lines.push_back(line);
        expected.push_back(line);
    }
    WriteFileBytes(f.file, Utf16Lines(lines));
    // MESSAGE7 matches Message7 ignoring case, so the file's text stands; "missing" is the same
    // name as "Missing", so only the first is added.
    f.localiser.AdvancedStrings() = {L"MESSAGE7=built in", L"Missing=added", L"missing=twice"};
    expected.push_back(L"Missing=added");

    f.localiser.Open();
    EXPECT_EQ(f.localiser.AdvancedStrings(), expected);
    const std::string written = ReadFileBytes(f.file);
    f.localiser.Open();
    EXPECT_EQ(f.localiser.AdvancedStrings(), expected);
    EXPECT_EQ(ReadFileBytes(f.file), written) << "nothing is missing at the second open";
}

// Language files in the shapes the companion's users leave them in. The first Open completes
// each in its own encoding and reads it as meant; the second leaves it byte for byte.
TEST(LocaliserWriting, EachFileIsCompletedInItsOwnEncodingOnce)
{
    ASSERT_EQ(GetACP(), 1252u) << "the ANSI case expects the test prefix's code page";
    using testing_support::TextEncoding;
    // kFormKeys without the caption, for files whose caption is already there or cannot be
    // written.
    const std::vector<std::wstring> afterCaption(kFormKeys.begin() + 1, kFormKeys.end());
    const std::wstring designed = L"Peak Meter - Réglages";
    // A high surrogate with no low one after it is not valid UTF-16 and has no UTF-8 form.
    const std::wstring loneSurrogate = {L'a', static_cast<wchar_t>(0xD800), L'b'};
    struct Case {
        const char* name;
        std::wstring caption;  // the form's caption at Open
        std::string before;
        std::string after;
        std::wstring captionAfter;
        int logLines;
    };
    // The stray byte after the UTF-16 text and the undecodable header "[B\xEF]" stay byte for
    // byte, the keys going into the form's section before that header. A Cyrillic caption cannot
    // be written in code page 1252, nor a lone surrogate in UTF-8: each is skipped with one log
    // line and the form keeps it. An empty file becomes UTF-16 LE with every key.
    const Case cases[] = {
        {"utf-16 with a stray last byte", designed, Utf16Lines({L"[Other]", L"A=1"}) + "\n",
         Utf16Lines(Concat({L"[Other]", L"A=1", L"", L"[FmMainKs]"}, kFormKeys)) + "\n", designed, 0},
        {"utf-8 without byte-order mark", designed,
         EncodedLines({L"[FmMainKs]", L"FmMainKs_Caption=Монитор:"}, TextEncoding::Utf8NoMark),
         EncodedLines(Concat({L"[FmMainKs]", L"FmMainKs_Caption=Монитор:"}, afterCaption), TextEncoding::Utf8NoMark),
         L"Монитор:", 0},
        {"ansi and a caption its code page lacks", L"Настройки",
         EncodedLines({L"[Other]", L"Msg=Zéro"}, TextEncoding::Ansi1252),
         EncodedLines(Concat({L"[Other]", L"Msg=Zéro", L"", L"[FmMainKs]"}, afterCaption), TextEncoding::Ansi1252),
         L"Настройки", 1},
        {"an empty file", L"Настройки", "",
         Utf16Lines(Concat({L"[FmMainKs]", L"FmMainKs_Caption=Настройки"}, afterCaption)), L"Настройки", 0},
        {"a header with a broken character", designed,
         "\xEF\xBB\xBF[FmMainKs]\r\nFmMainKs_Caption=T\r\n[B\xEF]\r\nx=1\r\n",
         EncodedLines(Concat({L"[FmMainKs]", L"FmMainKs_Caption=T"}, afterCaption), TextEncoding::Utf8) +
             "[B\xEF]\r\nx=1\r\n",
         L"T", 0},
        {"utf-8 and a caption that is no unicode", loneSurrogate,
         EncodedLines({L"[Other]", L"A=1"}, TextEncoding::Utf8),
         EncodedLines(Concat({L"[Other]", L"A=1", L"", L"[FmMainKs]"}, afterCaption), TextEncoding::Utf8),
         loneSurrogate, 1},
    };
    for (const auto& c : cases) {
        // A fresh log per case, so LinesWith counts only that case's lines.
        LogFolder log;
        Fixture f;
        f.form.Self().Text(L"Caption", c.caption);
        WriteFileBytes(f.file, c.before);
        f.localiser.Open();
        EXPECT_EQ(ReadFileBytes(f.file), c.after) << c.name;
        EXPECT_EQ(f.form.Caption(), c.captionAfter) << c.name;
        EXPECT_EQ(log.LinesWith("Error CreateLngFile: "), c.logLines) << c.name << ": one line for the skipped text";
        f.localiser.Open();
        EXPECT_EQ(ReadFileBytes(f.file), c.after) << c.name << ": the second Open adds nothing";
    }
}

TEST(LocaliserWriting, FailedWriteEndsThePassWithOneLogLineAndTheLanguageIsStillApplied)
{
    LogFolder log;
    // A read-only file.
    Fixture readOnly;
    const std::string roBytes = Utf16Lines({L"[FmMainKs]", L"FmMainKs_Caption=Read only"});
    WriteFileBytes(readOnly.file, roBytes);
    // Open cannot write a read-only file, yet it applies the caption it reads; the attribute is
    // cleared after so the folder can be removed.
    ASSERT_TRUE(SetFileAttributesW(readOnly.file.c_str(), FILE_ATTRIBUTE_READONLY));
    readOnly.localiser.Open();
    SetFileAttributesW(readOnly.file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFileBytes(readOnly.file), roBytes);
    EXPECT_EQ(readOnly.form.Caption(), L"Read only");

    // Failing message strings skip the form's texts; both end one pass with one line.
    Fixture advanced;
    // A value with a line break fails to write; the form's keys are then skipped too, and no file
    // is made.
    advanced.localiser.AdvancedStrings() = {L"Bad=two\nlines"};
    advanced.localiser.Open();
    EXPECT_FALSE(testing_support::PathExists(advanced.file));

    // The shared log holds one line of each kind from the two fixtures, not a line per key
    // skipped.
    EXPECT_EQ(log.LinesWith("Error CreateLngFile: "), 1);
    EXPECT_EQ(log.LinesWith("Error CreateAdvancedStrings: Unable to write to "), 1);
}

TEST(LocaliserWriting, FileOutsideTheLanguageFolderIsNeitherWrittenNorRead)
{
    LogFolder log;
    Fixture f;
    TempFolder elsewhere;
    WriteFileBytes(elsewhere / L"Other.lng", Utf16Lines({L"[FmMainKs]", L"FmMainKs_Caption=Elsewhere"}));
    // Six names are refused: a file in another folder, a ".." escape, a subfolder, the folder
    // itself, an alternate data stream and an empty name.
    const std::wstring names[] = {
        elsewhere / L"Other.lng",           f.languages / L"..\\Escaped.lng",
        f.languages / L"Sub\\Deeper.lng",   f.languages.Path(),
        f.languages / L"Test.lng:stream",   L"",
    };
    // Sub exists, so Deeper.lng is refused for lying in a subfolder, not for a missing folder.
    CreateDirectoryW((f.languages / L"Sub").c_str(), nullptr);
    for (const auto& name : names) {
        f.localiser.SetFileName(name);
        f.localiser.Open();
    }
    EXPECT_EQ(f.form.Caption(), L"Peak Meter - Réglages");
    EXPECT_EQ(ReadFileBytes(elsewhere / L"Other.lng"), Utf16Lines({L"[FmMainKs]", L"FmMainKs_Caption=Elsewhere"}));
    EXPECT_FALSE(testing_support::PathExists(f.languages / L"..\\Escaped.lng"));
    EXPECT_FALSE(testing_support::PathExists(f.languages / L"Sub\\Deeper.lng"));
    EXPECT_FALSE(testing_support::PathExists(f.file));
    EXPECT_EQ(log.LinesWith("Error TLngIniSupport.Open: the language file"), 6);
}

// ---- before the language file is known ----

// The settings form's built-in English in miniature: texts the fake form has (a hidden
// component's too), a font and messages; every text says where it comes from.
std::string FallbackFile()
{
    std::vector<std::wstring> lines = {L"[FmMainKs]",
                                       L"FmMainKs_Caption=Settings (fallback)",
                                       L"FmMainKs_FontName=Segoe UI (fallback)",
                                       L"FmMainKs_FontSize=11",
                                       L"LShowOnScreenNumber_Caption=Monitor (fallback)",
                                       L"LPercent1_Caption=percent (fallback)",
                                       L"LHidden_Caption=Hidden (fallback)",
                                       L"LBList_Items[1]=two (fallback)",
                                       L"LVSkins_Columns[0]=Name (fallback)",
                                       L"[AdvancedStrings]"};
    // Ten messages Msg00 to Msg09; Msg00 shares its name with a design message.
    for (int i = 0; i < 10; ++i)
        lines.push_back(L"Msg0" + std::to_wstring(i) + L"=Message " + std::to_wstring(i) + L" (fallback)");
    return Utf16Lines(lines);
}

// The fake form's localiser with the fallback file and message strings of its own.
struct FallbackFixture : Fixture {
    const std::vector<std::wstring> designMessages{L"Msg00=Design zero", L"Own=design message"};
    FallbackFixture()
    {
        // The fallback is given as the bytes of a file, not as a path.
        localiser.SetFallbackFile(FallbackFile());
        localiser.AdvancedStrings() = designMessages;
    }
};

std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    // The folder must end with a backslash, since "*" is appended directly. Subfolders are listed
    // too, all but "." and ".."; a failed search gives an empty list.
    const HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// The form shows the fallback's texts, font and all; the language file named, present or not, is
// neither read, written nor made, the message strings stay, and nothing goes to the log.
TEST(LocaliserFallback, OpenFallbackAppliesTheFallbackAndTouchesNoFile)
{
    LogFolder log;
    const testing_support::HostReadCount readCount;
    constexpr std::size_t Padding = 8 << 20;  // a read of the file would show in the process's count
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "the language file is there" : "no language file");
        FallbackFixture f;
        // Padding / 2 wide characters take Padding bytes in UTF-16, 8 << 20 = 8,388,608, so
        // reading the file would push the count past Padding.
        const std::string own =
            Utf16Lines({L"[FmMainKs]", L"FmMainKs_Caption=Own file", L"LPercent1_Caption=own",
                        L"; " + std::wstring(Padding / 2, L'x')});
        if (present) WriteFileBytes(f.file, own);
        const unsigned long long before = readCount.Bytes();

        f.localiser.OpenFallback();

        EXPECT_LT(readCount.Bytes() - before, Padding) << "the language file was read";
        EXPECT_EQ(f.form.Caption(), L"Settings (fallback)");
        EXPECT_EQ(f.form.fontName_, L"Segoe UI (fallback)");
        EXPECT_EQ(f.form.fontSize_, 11);
        EXPECT_EQ(f.form[L"LPercent1"].Get(L"Caption"), L"percent (fallback)");
        // The fallback reaches a hidden component too, and only item 1 of the list changes.
        EXPECT_EQ(f.form[L"LHidden"].Get(L"Caption"), L"Hidden (fallback)");
        EXPECT_EQ(f.form[L"LBList"].LinesOf(L"Items").lines_,
                  (std::vector<std::wstring>{L"one", L"two (fallback)", L"three"}));
        EXPECT_EQ(f.form[L"LVSkins"].CollectionOf(L"Columns").captions_,
                  (std::vector<std::wstring>{L"Name (fallback)", L"Size"}));
        // The fallback's messages are not taken; the design messages stay.
        EXPECT_EQ(f.localiser.AdvancedStrings(), f.designMessages);
        EXPECT_EQ(FilesIn(f.languages.Path()), present ? std::vector<std::wstring>{L"Test.lng"} : std::vector<std::wstring>{});
        if (present) {
            EXPECT_EQ(ReadFileBytes(f.file), own);
        }
    }
    EXPECT_EQ(log.LinesWith("Error"), 0);
}

// After the fallback and back to the design texts, an Open writes and shows exactly what a first
// Open of a fresh form's localiser does, for files that lack the fallback's texts and messages;
// so it does when another language was shown before the fallback.
TEST(LocaliserFallback, RestoredDesignTextsMakeTheNextOpenAFirstOpen)
{
    const std::string german = Utf16Lines({L"[FmMainKs]", L"FmMainKs_Caption=Einstellungen", L"FmMainKs_FontSize=10",
                                           L"LPercent1_Caption=Prozent", L"LHidden_Caption=Versteckt",
                                           L"LBList_Items[1]=zwei", L"[AdvancedStrings]", L"Msg00=Null",
                                           L"Deutsch=ja"});
    // nullopt writes no file, an empty string an empty one.
    const struct {
        const char* name;
        std::optional<std::string> file;  // none: no file
    } cases[] = {
        {"no file", std::nullopt},
        {"an empty file", std::string()},
        {"a file with texts and messages of its own",
         Utf16Lines({L"[FmMainKs]", L"FmMainKs_Caption=Réglages", L"LShowOnScreenNumber_Caption=Écran :",
                     L"[AdvancedStrings]", L"Msg00=Zéro", L"Autre=x"})},
    };
    for (const auto& c : cases) {
        for (const bool germanBefore : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (germanBefore ? ", German before" : ""));
            // fresh only opens; f goes through the fallback, perhaps after German, and back to the
            // design texts. Their files, forms and messages are then compared whole.
            FallbackFixture fresh, f;
            if (c.file) {
                WriteFileBytes(fresh.file, *c.file);
                WriteFileBytes(f.file, *c.file);
            }
            fresh.localiser.Open();

            if (germanBefore) {
                const std::wstring file = f.languages / L"German.lng";
                WriteFileBytes(file, german);
                f.localiser.SetFileName(file);
                f.localiser.Open();
                // Confirms German was applied before the fallback; the file name then returns to
                // f.file.
                ASSERT_EQ(f.form.Caption(), L"Einstellungen");
                f.localiser.SetFileName(f.file);
            }
            f.localiser.OpenFallback();
            ASSERT_EQ(f.form.Caption(), L"Settings (fallback)");
            f.localiser.RestoreDesignTexts();
            f.localiser.Open();

            EXPECT_EQ(ReadFileBytes(f.file), ReadFileBytes(fresh.file));
            EXPECT_EQ(f.form.AllTexts(), fresh.form.AllTexts());
            EXPECT_EQ(f.localiser.AdvancedStrings(), fresh.localiser.AdvancedStrings());
        }
    }
}

// A file whose messages differ from the fallback's gains none of the fallback's texts or
// messages: not after the fallback shown before the file was known, nor after an Open that took
// the fallback because another program held the file; the fallback shown after another language
// leaves that language's texts to complete the file with, as if it had not been shown.
TEST(LocaliserFallback, NothingOfTheFallbackReachesALanguageFile)
{
    const std::string french = Utf16Lines({L"[FmMainKs]", L"FmMainKs_Caption=Réglages", L"[AdvancedStrings]",
                                           L"Msg00=Zéro", L"Msg01=Un"});
    // The messages must be the file's two plus "Own", the design message it lacked; Msg00 keeps
    // "Zéro", not the design or fallback text.
    auto expectNoFallback = [](const std::wstring& file) {
        const std::wstring text = IniFiles::DecodeText(ReadFileBytes(file));
        EXPECT_EQ(text.find(L"(fallback)"), std::wstring::npos) << testing::PrintToString(text);
        EXPECT_EQ(IniFiles::TMemIniFile(file).ReadSectionValues(L"AdvancedStrings"),
                  (std::vector<std::wstring>{L"Msg00=Zéro", L"Msg01=Un", L"Own=design message"}));
    };
    {
        SCOPED_TRACE("the fallback before the file was known");
        FallbackFixture f;
        WriteFileBytes(f.file, french);
        f.localiser.OpenFallback();
        f.localiser.RestoreDesignTexts();
        f.localiser.Open();
        expectNoFallback(f.file);
        EXPECT_EQ(f.form.Caption(), L"Réglages");
    }
    {
        SCOPED_TRACE("an Open while another program held the file");
        LogFolder log;
        FallbackFixture f;
        WriteFileBytes(f.file, french);
        f.localiser.Open();
        const std::string completed = ReadFileBytes(f.file);
        const std::vector<std::wstring> messages = f.localiser.AdvancedStrings();
        {
            // While the file is held, Open fails with one log line: the form shows the fallback,
            // and the messages stay those of the previous Open.
            testing_support::FileHolder holder(f.file);
            ASSERT_TRUE(holder.Holding());
            f.localiser.Open();
            EXPECT_EQ(f.form.Caption(), L"Settings (fallback)") << "the form takes the fallback's texts";
            EXPECT_EQ(f.localiser.AdvancedStrings(), messages) << "but not its messages";
            EXPECT_TRUE(holder.Release());
        }
        EXPECT_EQ(log.LinesWith("Error TLngIniSupport.Open: "), 1);
        // Once released, Open reads the file again and finds nothing to add.
        f.localiser.Open();
        EXPECT_EQ(ReadFileBytes(f.file), completed) << "nothing was missing from the file";
        expectNoFallback(f.file);
        EXPECT_EQ(f.form.Caption(), L"Réglages");
    }
    {
        SCOPED_TRACE("the fallback shown after another language");
        FallbackFixture f;
        const std::wstring german = f.languages / L"German.lng";
        // German lacks a caption; after the fallback, the French file gets the German texts still
        // on the form for the keys it lacks.
        WriteFileBytes(german, Utf16Lines({L"[FmMainKs]", L"LPercent1_Caption=Prozent", L"LBList_Items[1]=zwei"}));
        f.localiser.SetFileName(german);
        f.localiser.Open();
        f.localiser.OpenFallback();
        WriteFileBytes(f.file, french);
        f.localiser.SetFileName(f.file);
        f.localiser.Open();
        expectNoFallback(f.file);
        const IniFiles::TMemIniFile completed(f.file);
        EXPECT_EQ(completed.ReadString(L"FmMainKs", L"LPercent1_Caption", L"?"), L"Prozent");
        EXPECT_EQ(completed.ReadString(L"FmMainKs", L"LBList_Items[1]", L"?"), L"zwei");
    }
}

// ---- applying a language ----

TEST(LocaliserApplying, CaptionFontAndTextsComeFromTheFile)
{
    struct FontCase {
        const wchar_t* name;
        const wchar_t* size;
        const wchar_t* expectedName;
        int expectedSize;
    };
    // A font name or size that is missing, empty or not whole ("8.5") gives the form's font from
    // before the test set Courier 20, which is Tahoma 8.
    const FontCase fonts[] = {
        {L"Segoe UI", L"12", L"Segoe UI", 12},
        {L"", L"8.5", L"Tahoma", 8},
        {L"Arial", L"", L"Arial", 8},
        {nullptr, nullptr, L"Tahoma", 8},
    };
    for (const auto& font : fonts) {
        Fixture f;
        f.localiser.SetAutoCreate(false);
        f.form.fontName_ = L"Courier";
        f.form.fontSize_ = 20;
        std::vector<std::wstring> lines = {L"[FmMainKs]", L"FmMainKs_Caption=Einstellungen"};
        if (font.name) {
            lines.push_back(std::wstring(L"FmMainKs_FontName=") + font.name);
            lines.push_back(std::wstring(L"FmMainKs_FontSize=") + font.size);
        }
        // Out-of-range items (LBList_Items[5]), collections that are not list columns and
        // Grid_Columns, which is not among the text properties, leave the form as it was.
        lines.insert(lines.end(), {
                                      L"LShowOnScreenNumber_Caption=Monitor zeigen:",
                                      L"LShowOnScreenNumber_Hint=Welcher Monitor",
                                      L"LHidden_Caption=Versteckt",
                                      L"TabHidden_Caption=Verborgene Seite",
                                      L"SBApply_Caption=Ignoriert",
                                      L"BtnLinked_Caption=Nicht von der Aktion",
                                      L"MIStayOnTop_Caption=Kein Menüpunkt",
                                      L"LBMeterSkins_Items[0]=Ignoriert",
                                      L"LBList_Items[1]=zwei",
                                      L"LBList_Items[5]=nirgends",
                                      L"LVSkins_Columns[1]=Größe",
                                      L"StatusBar_Tabs[0]=keine Spalten",
                                      L"Grid_Columns=3",
                                      L"actnApply_Caption=Anwenden",
                                  });
        WriteFileBytes(f.file, Utf16Lines(lines));
        f.localiser.Open();

        EXPECT_EQ(f.form.Caption(), L"Einstellungen");
        EXPECT_EQ(f.form.fontName_, font.expectedName);
        EXPECT_EQ(f.form.fontSize_, font.expectedSize);
        EXPECT_EQ(f.form[L"LShowOnScreenNumber"].Get(L"Caption"), L"Monitor zeigen:");
        EXPECT_EQ(f.form[L"LShowOnScreenNumber"].Get(L"Hint"), L"Welcher Monitor");
        EXPECT_EQ(f.form[L"LHidden"].Get(L"Caption"), L"Versteckt") << "hidden components are applied";
        EXPECT_EQ(f.form[L"TabHidden"].Get(L"Caption"), L"Verborgene Seite");
        // Ignored, action-linked and menu components keep their design texts though the file has
        // keys for them.
        EXPECT_EQ(f.form[L"SBApply"].Get(L"Caption"), L"Apply");
        EXPECT_EQ(f.form[L"BtnLinked"].Get(L"Caption"), L"Linked") << "a control linked to an action";
        EXPECT_EQ(f.form[L"MIStayOnTop"].Get(L"Caption"), L"Stay on top");
        EXPECT_EQ(f.form[L"LBMeterSkins"].LinesOf(L"Items").lines_, (std::vector<std::wstring>{L"Skin A", L"Skin B"}));
        EXPECT_EQ(f.form[L"LBList"].LinesOf(L"Items").lines_, (std::vector<std::wstring>{L"one", L"zwei", L"three"}));
        EXPECT_EQ(f.form[L"LVSkins"].CollectionOf(L"Columns").captions_, (std::vector<std::wstring>{L"Name", L"Größe"}));
        EXPECT_EQ(f.form[L"StatusBar"].CollectionOf(L"Tabs").captions_, (std::vector<std::wstring>{L"a", L"b"}));
        EXPECT_EQ(f.form[L"Grid"].Get(L"Columns"), L"2");
        EXPECT_EQ(f.form[L"actnApply"].Get(L"Caption"), L"Anwenden");
    }
}

TEST(LocaliserApplying, SecondLanguageOverTheFirstKeepsWhatItLacks)
{
    Fixture f;
    f.localiser.SetAutoCreate(false);
    WriteFileBytes(f.file, Utf16Lines({L"[FmMainKs]", L"FmMainKs_Caption=Premier", L"LPercent1_Caption=pour cent",
                                       L"LShowOnScreenNumber_Caption=Écran :", L"[AdvancedStrings]", L"A=un",
                                       L"B=deux"}));
    f.localiser.Open();
    const std::wstring second = f.languages / L"Second.lng";
    // Section and key names match ignoring case, spaces around key and value are trimmed, and an
    // empty value leaves "Écran :" from the first file.
    WriteFileBytes(second, Utf16Lines({L"[FMMAINKS]", L"fmmainks_caption=Zweite", L"LShowOnScreenNumber_Caption=",
                                       L"  lpercent1_caption  =  Prozent  "}));
    f.localiser.SetFileName(second);
    f.localiser.Open();

    EXPECT_EQ(f.form.Caption(), L"Zweite");
    EXPECT_EQ(f.form[L"LPercent1"].Get(L"Caption"), L"Prozent");
    EXPECT_EQ(f.form[L"LShowOnScreenNumber"].Get(L"Caption"), L"Écran :");
    EXPECT_EQ(f.localiser.AdvancedStrings(), (std::vector<std::wstring>{L"A=un", L"B=deux"}))
        << "a file without the section keeps the strings read before";
}

TEST(LocaliserApplying, RepeatedSectionAndCommentsFollowTheReadingRules)
{
    Fixture f;
    f.localiser.SetAutoCreate(false);
    // Lines starting with ';' are comments, and tabs and spaces around the value are trimmed.
    WriteFileBytes(f.file, Utf16Lines({L"; FmMainKs_Caption=comment", L"[FmMainKs]", L"\tFmMainKs_Caption = First \t",
                                       L";LPercent1_Caption=commented", L"[Other]", L"x=1", L"[fmMainKs]",
                                       L"LPercent1_Caption=from the repeated section"}));
    f.localiser.Open();
    EXPECT_EQ(f.form.Caption(), L"First");
    // A second section of the same name, in other letter case, is not read: LPercent1 keeps its
    // design "%".
    EXPECT_EQ(f.form[L"LPercent1"].Get(L"Caption"), L"%");
}

}  // namespace
