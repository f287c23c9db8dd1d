/*
 * Tests the XML loader from bytes and from files. Names and attributes are matched with ASCII-only
 * case folding. Each element keeps its own text, joined across its children. The encoding is found
 * from a byte-order mark, a declaration or the ANSI code page. Input that is malformed, declares
 * entities, nests too deep, has too many attributes or has comments holding "--" is refused with
 * an exception whose message names the reason, and oversized or missing files are explained the
 * same way.
 */
#include "xml/XmlDocument.h"

#include "support/TestSupport.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using namespace testing_support;

// Narrows each wide character to one char, only so that gtest's narrow failure output can show
// names and messages.
std::string Utf8(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Returns the message of the Exception a load throws, or a marker that holds none of the expected
// reasons, so a load that succeeds fails the caller's check.
std::wstring FailureOf(std::string_view bytes)
{
    try {
        XmlDocument::LoadFromBytes(bytes);
    } catch (const Exception& e) {
        return e.Message();
    }
    return L"(no failure)";
}

TEST(XmlNames, FoldOnlyAsciiLetters)
{
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    };
    // Folding is ASCII only: "INFO" and "INF" differ by length, and the accented pair stays
    // different even though the two are the same word in different case.
    const Case cases[] = {
        {L"METERMAX", L"MeterMax", true},
        {L"metermax", L"METERMAX", true},
        {L"Info", L"INFO", true},
        {L"INFO", L"INF", false},
        {L"X", L"Y", false},
        {L"\u00e9t\u00e9", L"\u00c9T\u00c9", false},  // accented letters keep their case
        {L"a_1", L"A_1", true},
        {L"", L"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(SameXmlName(c.a, c.b), c.same) << Utf8(c.a) << " / " << Utf8(c.b);
}

TEST(XmlDocument, BuildsTheElementTree)
{
    // The CDATA content comes through unescaped, the comment adds no text, and the text of a is
    // split around its child b.
    const auto document = XmlDocument::LoadFromBytes(
        "<Skin version=\"2\" Kind='meter'>"
        "<Info><Author>  Ann <![CDATA[<&>]]> Lee  </Author><Author>second</Author></Info>"
        "<a>one<b>two</b>three<!-- note --></a>"
        "<empty/>"
        "</Skin>");
    const XmlElement& root = document.Root();
    EXPECT_EQ(root.Name(), L"Skin");
    EXPECT_EQ(root.Parent(), nullptr);
    ASSERT_EQ(root.Children().size(), 3u);
    EXPECT_EQ(root.Children()[0]->Name(), L"Info");
    EXPECT_EQ(root.Children()[1]->Name(), L"a");
    EXPECT_EQ(root.Children()[2]->Name(), L"empty");

    // Lookup folds case and returns the first match, so of the two Author elements the first is
    // found.
    const XmlElement* info = root.FindChild(L"INFO");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Parent(), &root);
    const XmlElement* author = info->FindChild(L"author");
    ASSERT_NE(author, nullptr);
    EXPECT_EQ(author->Text(), L"  Ann <&> Lee  ");  // first of the name, blanks kept
    EXPECT_EQ(author->Parent(), info);
    EXPECT_TRUE(author->HasParentNamed(L"info"));
    // The root has no parent, so no name can match.
    EXPECT_FALSE(root.HasParentNamed(L"info"));

    const XmlElement* a = root.FindChild(L"A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Text(), L"onethree");  // own text only, no comment
    EXPECT_EQ(a->Children()[0]->Text(), L"two");
    EXPECT_EQ(root.FindChild(L"empty")->Text(), L"");
    EXPECT_EQ(root.FindChild(L"missing"), nullptr);

    // Attribute names fold case as well, and values in single or double quotes both load.
    ASSERT_NE(root.FindAttribute(L"VERSION"), nullptr);
    EXPECT_EQ(*root.FindAttribute(L"VERSION"), L"2");
    EXPECT_EQ(*root.FindAttribute(L"kind"), L"meter");
    // A child element's name is not an attribute.
    EXPECT_EQ(root.FindAttribute(L"Author"), nullptr);
}

TEST(XmlDocument, DetectsTheEncodingFromTheDocument)
{
    const std::wstring expected = L"Jos\u00e9 \u20ac";
    struct Case {
        const char* label;
        std::string bytes;
    };
    const std::string body = "<r><n>Jos\xc3\xa9 \xe2\x82\xac</n></r>";
    const std::wstring wideBody = L"<r><n>Jos\u00e9 \u20ac</n></r>";
    std::string utf16le = "\xff\xfe";
    // UTF-16 little-endian puts each character's low byte first after the FF FE mark, so the euro
    // sign U+20AC becomes AC 20, while the big-endian copy below gives 20 AC after FE FF.
    for (wchar_t c : wideBody) utf16le += {static_cast<char>(c & 0xff), static_cast<char>(c >> 8)};
    std::string utf16be = "\xfe\xff";
    for (wchar_t c : wideBody) utf16be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xff)};
    const Case cases[] = {
        {"utf-8 without declaration", body},
        {"utf-8 with byte-order mark", "\xef\xbb\xbf" + body},
        {"declared utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body},
        {"declared windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><n>Jos\xe9 \x80</n></r>"},
        {"utf-16 little-endian", utf16le},
        {"utf-16 big-endian", utf16be},
        // In the ANSI code page of the test system, 1252, without saying so.
        {"ansi without declaration", "<r><n>Jos\xe9 \x80</n></r>"},
        {"ansi with a declaration naming no encoding", "<?xml version=\"1.0\"?><r><n>Jos\xe9 \x80</n></r>"},
    };
    // The undeclared ANSI cases only spell the expected text in code page 1252, so any other
    // system ends the test here instead of reporting false decoding failures.
    ASSERT_EQ(GetACP(), 1252u) << "the ANSI cases are written in code page 1252";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto document = XmlDocument::LoadFromBytes(c.bytes);
        ASSERT_EQ(document.Root().Children().size(), 1u);
        EXPECT_EQ(document.Root().Children()[0]->Text(), expected);
    }
}

TEST(XmlDocument, RefusesUnsafeOrMalformedInput)
{
    std::string deep;
    // One level past MaxDepth, counting the root as the first level.
    for (int i = 0; i <= XmlDocument::MaxDepth; ++i) deep += "<e>";
    for (int i = 0; i <= XmlDocument::MaxDepth; ++i) deep += "</e>";
    std::string dashes = "<Skin><!--";  // unterminated, 180 KB: seconds in the platform's parser
    for (int i = 0; i < 60000; ++i) dashes += "-- ";
    std::string wideDashes = "\xff\xfe";
    for (const char c : std::string("<r><!-- a -- b --></r>")) wideDashes += {c, '\0'};
    std::string wideDashesWithoutMark;
    // A zero before each ASCII byte is big-endian UTF-16 with no mark, which must still be
    // recognised so that its comment is checked.
    for (const char c : std::string("<r><!-- a -- b --></r>")) wideDashesWithoutMark += {'\0', c};
    const wchar_t* const commentDashes = L"a comment holds \"--\"";
    // Each value holds "=", a double quote and ">" inside single quotes, so the attribute count
    // must follow the quoting and not the raw characters.
    const auto withAttributes = [](int count) {
        std::string element = "<Skin";
        for (int i = 0; i < count; ++i) element += " a" + std::to_string(i) + "='x=\">'";
        return element + "/>";
    };
    struct Case {
        const char* label;
        std::string bytes;
        const wchar_t* reason;
    };
    // Reasons are matched as substrings. The wrongly declared UTF-8 case must be refused rather
    // than read as ANSI, and any entity declaration, internal or external, counts as malformed.
    const Case cases[] = {
        {"unterminated comment full of dashes", dashes, commentDashes},
        {"closed comment holding dashes", "<r><!-- a -- b --></r>", commentDashes},
        {"comment ending in a dash", "<r><!-- a ---></r>", commentDashes},
        {"utf-16 comment holding dashes", wideDashes, commentDashes},
        {"utf-16 big-endian without a mark", wideDashesWithoutMark, commentDashes},
        {"too many attributes", withAttributes(XmlDocument::MaxAttributes + 1), L"more than 256 attributes"},
        {"thousands of attributes", withAttributes(20000), L"more than 256 attributes"},
        {"mismatched end tag", "<Skin><Info><Author>x</Info></Skin>", L"Malformed XML"},
        {"empty file", "", L"Malformed XML"},
        {"two roots", "<a/><b/>", L"Malformed XML"},
        {"text only", "just words", L"Malformed XML"},
        {"internal entity", "<!DOCTYPE r [<!ENTITY e \"boom\">]><r>&e;</r>", L"Malformed XML"},
        {"external entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///c:/windows/win.ini\">]><r>&e;</r>",
         L"Malformed XML"},
        {"undeclared entity", "<r>&nothing;</r>", L"Malformed XML"},
        {"declared utf-8 but not", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>Jos\xe9</r>", L"Malformed XML"},
        {"too deep", deep, L"deeper than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::wstring failure = FailureOf(c.bytes);
        EXPECT_NE(failure.find(c.reason), std::wstring::npos) << Utf8(failure);
    }
}

// "<!--" and "--" in character data, a processing instruction or around a sound comment are text.
TEST(XmlDocument, AcceptsCommentMarksWhereTheyAreText)
{
    // The processing instruction, the empty comment and the comments are not text, and neither is
    // the top-level comment before r; only the CDATA gives r its own text, and n is its only
    // child.
    const auto document = XmlDocument::LoadFromBytes(
        "<?xml version=\"1.0\"?><!-- a - b --><r><![CDATA[<!-- -- ]]><?note <!-- -- ?><!----><!-- x-y -->"
        "<n>1 -- 2</n></r>");
    ASSERT_EQ(document.Root().Children().size(), 1u);
    EXPECT_EQ(document.Root().Text(), L"<!-- -- ");
    EXPECT_EQ(document.Root().Children()[0]->Text(), L"1 -- 2");
}

// The most attributes an element may have, their values holding "=" and ">" in quotes.
TEST(XmlDocument, AcceptsAttributesUpToTheBound)
{
    std::string element = "<Skin><Info";
    // Names run from a0 to the last one allowed, a255, which is read back below.
    for (int i = 0; i < XmlDocument::MaxAttributes; ++i) element += " a" + std::to_string(i) + "=\"b=c>d\"";
    const auto document = XmlDocument::LoadFromBytes(element + "/><n a='1'>x = y</n></Skin>");
    ASSERT_EQ(document.Root().Children().size(), 2u);
    ASSERT_NE(document.Root().Children()[0]->FindAttribute(L"a255"), nullptr);
    EXPECT_EQ(*document.Root().Children()[0]->FindAttribute(L"a255"), L"b=c>d");
    EXPECT_EQ(document.Root().Children()[1]->Text(), L"x = y");
}

TEST(XmlDocument, AcceptsNestingUpToTheBound)
{
    std::string deep;
    for (int i = 0; i < XmlDocument::MaxDepth; ++i) deep += "<e>";
    deep += "bottom";
    for (int i = 0; i < XmlDocument::MaxDepth; ++i) deep += "</e>";
    // MaxDepth nested elements, counting the root as level 1, is the deepest accepted, one level
    // fewer than the refused case.
    const auto document = XmlDocument::LoadFromBytes(deep);
    const XmlElement* element = &document.Root();
    int depth = 1;
    while (!element->Children().empty()) {
        element = element->Children()[0].get();
        ++depth;
    }
    EXPECT_EQ(depth, XmlDocument::MaxDepth);
    EXPECT_EQ(element->Text(), L"bottom");
}

TEST(XmlDocument, LoadsFilesAndExplainsFileFailures)
{
    // The test data file is read in its UTF-16 form.
    const auto document = XmlDocument::LoadFromFile(TestData(L"skin-utf16.xml"));
    EXPECT_EQ(document.Root().FindChild(L"info")->FindChild(L"author")->Text(), L"\u00c7a va \u2014 \u00f1and\u00fa");

    const std::wstring missing = TestData(L"no-such-file.xml");
    try {
        XmlDocument::LoadFromFile(missing);
        ADD_FAILURE() << "a missing file loaded";
    } catch (const Exception& e) {
        // The message must carry the missing path.
        EXPECT_NE(e.Message().find(missing), std::wstring::npos) << Utf8(e.Message());
    }

    TempFolder folder;
    const std::wstring large = folder / L"large.xml";
    std::string bytes = "<r>";
    // The content is padded with blanks to one byte over MaxFileSize; it is malformed too, so
    // finding "too large" shows the size refusal is the one reported.
    bytes.resize(XmlDocument::MaxFileSize + 1, ' ');
    WriteFileBytes(large, bytes);
    try {
        XmlDocument::LoadFromFile(large);
        ADD_FAILURE() << "an oversized file loaded";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(L"too large"), std::wstring::npos) << Utf8(e.Message());
    }
}

}  // namespace
