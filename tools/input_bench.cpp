// Outside input benchmark, run by hand (`make input-bench`), not a test. Prints, in
// milliseconds of processor time of this thread:
// - opening a language file with N messages as the program does at start, and opening it
//   again as the reload command does (the messages are the file's "AdvancedStrings"), for
//   2,000 and 20,000 messages: both grow with N, not with its square;
// - parsing skin descriptions of several shapes limit the size limit with the platform's XML
//   parser behind our document class, and whether each is refused.
//
//   input_bench                  everything
//   input_bench <text>           the description shapes whose names hold the text
//   input_bench <messages>...    the language file at these numbers of messages
#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/ComApartment.h"
#include "base/Exception.h"
#include "localisation/LngIniSupport.h"
#include "support/uIniFiles.h"
#include "xml/XmlDocument.h"

namespace {

// Adds this thread's kernel and user FILETIMEs, which count in 100 ns units, so dividing by 10,000
// gives milliseconds: 25,000,000 units are 2,500 ms. Work done on other threads is not counted.
double ThreadMilliseconds()
{
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    const auto ticks = [](FILETIME t) { return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

// Processor time of this thread around the work, not wall time, so waits and sleeps inside the
// work add nothing.
double Time(const std::function<void()>& work)
{
    const double start = ThreadMilliseconds();
    work();
    return ThreadMilliseconds() - start;
}

// A form with a caption and no components: the language file's messages are what is measured.
class BareForm : public TPublishedForm {
public:
    std::wstring Name() const override { return L"FmMainKs"; }
    bool IsMenuItem() const override { return false; }
    bool HasAction() const override { return false; }
    // Caption is the only property, so the localiser can apply only the file's FmMainKs_Caption
    // line to this form.
    bool HasProperty(std::wstring_view name) const override { return name == L"Caption"; }
    std::wstring GetPropertyText(std::wstring_view name) const override { return name == L"Caption" ? FCaption : L""; }
    bool SetStringProperty(std::wstring_view name, const std::wstring& value) override
    {
        if (name != L"Caption") return false;
        FCaption = value;
        return true;
    }
    TStringsProperty* StringsProperty(std::wstring_view) override { return nullptr; }
    TCollectionProperty* CollectionProperty(std::wstring_view) override { return nullptr; }
    std::wstring FontName() const override { return L"Tahoma"; }
    void SetFontName(const std::wstring&) override {}
    int FontSize() const override { return 8; }
    void SetFontSize(int) override {}
    int ComponentCount() const override { return 0; }
    TPublishedComponent* Component(int) override { return nullptr; }

private:
    std::wstring FCaption = L"Settings";
};

// Writes a UTF-16LE language file with one caption and the given number of messages under
// [AdvancedStrings], then opens it twice on the same localiser: the first open is timed as the
// start, the second as the reload.
void LanguageReload(const std::filesystem::path& folder, int messages)
{
    const std::wstring file = (folder / L"Bench.lng").wstring();
    std::vector<std::wstring> lines{L"[FmMainKs]", L"FmMainKs_Caption=Einstellungen", L"[AdvancedStrings]"};
    for (int i = 0; i < messages; ++i)
        lines.push_back(L"Message" + std::to_wstring(i) + L"=Text of message number " + std::to_wstring(i));
    DeleteFileW(file.c_str());
    IniFiles::ReplaceFileContent(file, IniFiles::EncodeUtf16LeLines(lines));

    BareForm form;
    TLngIniSupport localiser(form);
    localiser.SetLanguageFolder(folder.wstring() + L"\\");
    localiser.SetFileName(file);
    // Two built-in messages exist before the open, so the check below passes only if the file's
    // list replaces them rather than being added to them.
    localiser.AdvancedStrings() = {L"Message0=built in", L"Message1=built in"};
    const double first = Time([&] { localiser.Open(); });
    const double reload = Time([&] { localiser.Open(); });
    // Both the count and the last entry must match: for 2,000 messages the last entry must be
    // "Message1999=Text of message number 1999".
    const bool right = localiser.AdvancedStrings().size() == static_cast<size_t>(messages) &&
                       localiser.AdvancedStrings().back() == lines.back();
    std::printf("language file, %6d messages: first open %9.1f ms, reload %9.1f ms, %s\n", messages, first, reload,
                right ? "messages right" : "MESSAGES WRONG");
}

// Appends whole pieces only while they fit, so the result never exceeds bytes: "- " with 5 bytes
// gives "- - ", 4 bytes. The reserve leaves room for one extra piece.
std::string Repeat(const std::string& piece, size_t bytes)
{
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() + piece.size() <= bytes) text += piece;
    return text;
}

// An empty filter matches every shape, since find of an empty string answers 0.
std::wstring Only;  // a shape name must hold this to be measured

void XmlShape(const char* name, const std::string& bytes)
{
    // Copies each wide character of the filter into a char, so the comparison holds as expected
    // only for ASCII text.
    if (std::string(name).find(std::string(Only.begin(), Only.end())) == std::string::npos) return;
    std::wstring outcome = L"parsed";
    // The time includes the parser's refusal and the exception's unwinding. The outcome column
    // shows the first 60 characters of the message.
    const double ms = Time([&] {
        try {
            XmlDocument::LoadFromBytes(bytes);
        } catch (const std::exception& e) {
            outcome = ExceptionMessage(e).substr(0, 60);
        }
    });
    std::printf("%-44s %8zu bytes %9.1f ms  %ls\n", name, bytes.size(), ms, outcome.c_str());
}

void XmlShapes(const std::wstring& only)
{
    Only = only;
    // Kept 1,024 bytes under the size bound so the short prefixes and suffixes still fit.
    // "<Skin><!--" plus at most limit bytes is 10 bytes over limit, still below MaxFileSize.
    const size_t limit = XmlDocument::MaxFileSize - 1024;
    // 180,000 bytes of "-- " are 60,000 pieces, the count in the name.
    XmlShape("unterminated comment of 60,000 \"-- \"", "<Skin><!--" + Repeat("-- ", 180000));
    XmlShape("closed comment, 180 KB, no \"--\"", "<Skin><!--" + Repeat("- ", 180000) + "--></Skin>");
    XmlShape("unterminated comment, 4 MB, no \"--\"", "<Skin><!--" + Repeat("- ", limit));
    XmlShape("comment of 4 MB \"- \", closed", "<Skin><!--" + Repeat("- ", limit) + "--></Skin>");
    // Counts double from 2,000 to 8,000, so the times show whether the cost grows with the count
    // or with its square.
    for (const int count : {2000, 4000, 8000, 350000}) {
        std::string a = "<Skin ";
        for (int i = 0; i < count; ++i) a += "a" + std::to_string(i) + "=\"\" ";
        XmlShape(("attributes on one element: " + std::to_string(count)).c_str(), a + "/>");
    }
    XmlShape("one attribute repeated (duplicate)", "<Skin " + Repeat("a=\"\" ", limit) + "/>");
    XmlShape("one attribute with a 4 MB value", "<Skin a=\"" + Repeat("x", limit) + "\"/>");
    XmlShape("many sibling elements", "<Skin>" + Repeat("<e/>", limit) + "</Skin>");
    XmlShape("many sibling elements with text", "<Skin>" + Repeat("<e>1</e>", limit) + "</Skin>");
    // limit / 2 bytes of "<e>", each start tag left open.
    XmlShape("nesting far past the bound", Repeat("<e>", limit / 2));
    XmlShape("long text", "<Skin>" + Repeat("x", limit) + "</Skin>");
    XmlShape("many character references", "<Skin>" + Repeat("&#x41;", limit) + "</Skin>");
    XmlShape("many predefined entity references", "<Skin>" + Repeat("&amp;", limit) + "</Skin>");
    XmlShape("many CDATA sections", "<Skin>" + Repeat("<![CDATA[x]]>", limit) + "</Skin>");
    XmlShape("unterminated CDATA section", "<Skin><![CDATA[" + Repeat("]] ", limit));
    XmlShape("many comments", "<Skin>" + Repeat("<!---->", limit) + "</Skin>");
    XmlShape("many processing instructions", "<Skin>" + Repeat("<?p?>", limit) + "</Skin>");
    XmlShape("long element name", "<" + Repeat("n", limit) + "/>");
    for (const int count : {2000, 4000, 8000, 350000}) {
        std::string a = "<Skin ";
        for (int i = 0; i < count; ++i) a += "xmlns:p" + std::to_string(i) + "=\"u" + std::to_string(i) + "\" ";
        XmlShape(("namespace declarations on one element: " + std::to_string(count)).c_str(), a + "/>");
    }
    XmlShape("unterminated attribute value", "<Skin a=\"" + Repeat("x", limit));
    XmlShape("unterminated start tag with spaces", "<Skin" + Repeat(" ", limit));
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Keeps COM initialised on this thread for the whole run, since the XML shapes go through the
    // platform's parser.
    const TComApartment apartment;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::filesystem::path folder =
        std::filesystem::path(temp) / (L"input-bench-" + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // each figure shows as it is measured
    // A first argument that starts with a digit selects the language benchmark only, and every
    // argument is then read as a message count. Otherwise the first argument filters the XML
    // shapes.
    if (argc > 1 && std::iswdigit(argv[1][0])) {
        for (int i = 1; i < argc; ++i) LanguageReload(folder, std::stoi(argv[i]));
    } else {
        // With no arguments both parts run; with a text filter only the XML shapes run.
        if (argc < 2) for (const int messages : {2000, 20000}) LanguageReload(folder, messages);
        XmlShapes(argc > 1 ? argv[1] : L"");
    }
    // The error_code form keeps a failed removal from throwing at exit.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
