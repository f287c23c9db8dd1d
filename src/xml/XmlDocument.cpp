#include "xml/XmlDocument.h"

#include "base/ComApartment.h"
#include "base/Exception.h"
#include "base/Handles.h"
#include "base/Win32Helpers.h"
#include "xml/MsXml6.h"

#include <oleauto.h>
#include <wrl/client.h>

#include <cstdio>

using Microsoft::WRL::ComPtr;

namespace {

wchar_t FoldAscii(wchar_t c) noexcept
{
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

class OwnedBstr {
public:
    OwnedBstr() = default;
    explicit OwnedBstr(const wchar_t* text) : value_(SysAllocString(text)) {}
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    ~OwnedBstr() { SysFreeString(value_); }
    BSTR get() const noexcept { return value_; }
    BSTR* put() noexcept
    {
        SysFreeString(value_);
        value_ = nullptr;
        return &value_;
    }
    std::wstring str() const { return value_ ? std::wstring(value_, SysStringLen(value_)) : std::wstring(); }

private:
    BSTR value_ = nullptr;
};

class OwnedVariant {
public:
    OwnedVariant() noexcept { VariantInit(&value_); }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;
    ~OwnedVariant() { VariantClear(&value_); }
    VARIANT& get() noexcept { return value_; }

private:
    VARIANT value_;
};

std::string ReadWholeFile(const std::wstring& fileName)
{
    return ReadFileBytes(fileName, FILE_SHARE_READ | FILE_SHARE_WRITE, XmlDocument::MaxFileSize);
}

void Check(HRESULT result, const wchar_t* what) { ThrowIfFailed(result, what); }

void SetProperty(IXMLDOMDocument2& document, const wchar_t* name, VARIANT value)
{
    OwnedBstr property(name);
    Check(document.setProperty(property.get(), value), name);
}

VARIANT BoolVariant(bool value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

VARIANT IntVariant(int value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// A parser that reads the bytes as they stand: no DTD, no external entities or
// schemas, nothing fetched, whitespace kept, nesting bounded.
ComPtr<IXMLDOMDocument2> CreateSafeParser()
{
    ComPtr<IXMLDOMDocument2> document;
    const HRESULT created = CoCreateInstance(msxml6::DOMDocument60, nullptr, CLSCTX_INPROC_SERVER,
                                             msxml6::IXMLDOMDocument2Id,
                                             reinterpret_cast<void**>(document.GetAddressOf()));
    if (FAILED(created)) throw Exception(L"MSXML 6 is not available (" + HResultText(created) + L")");
    Check(document->put_async(VARIANT_FALSE), L"async");
    Check(document->put_validateOnParse(VARIANT_FALSE), L"validateOnParse");
    Check(document->put_resolveExternals(VARIANT_FALSE), L"resolveExternals");
    Check(document->put_preserveWhiteSpace(VARIANT_TRUE), L"preserveWhiteSpace");
    SetProperty(*document.Get(), L"ProhibitDTD", BoolVariant(true));
    // Not every MSXML honours these two; the tree copy bounds the depth anyway.
    OwnedBstr depthName(L"MaxElementDepth");
    document->setProperty(depthName.get(), IntVariant(XmlDocument::MaxDepth + 1));
    OwnedBstr schemaName(L"UseInlineSchema");
    document->setProperty(schemaName.get(), BoolVariant(false));
    return document;
}

std::wstring ParseErrorText(IXMLDOMDocument2& document)
{
    ComPtr<IXMLDOMParseError> error;
    std::wstring reason;
    long line = 0;
    long column = 0;
    long code = 0;
    if (SUCCEEDED(document.get_parseError(error.GetAddressOf())) && error) {
        OwnedBstr text;
        if (SUCCEEDED(error->get_reason(text.put()))) reason = text.str();
        error->get_line(&line);
        error->get_linepos(&column);
        error->get_errorCode(&code);
    }
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' '))
        reason.pop_back();
    // Wine's MSXML reports only the word "error"; say what it means.
    if (reason.empty() || SameXmlName(reason, L"error")) reason = L"the document is not well-formed";
    std::wstring message = L"Malformed XML: " + reason;
    if (line > 0) message += L" (line " + std::to_wstring(line) + L", column " + std::to_wstring(column) + L")";
    else message += L" (" + HResultText(code) + L")";
    return message;
}

void ParseInto(IXMLDOMDocument2& document, std::string_view bytes)
{
    if (bytes.size() > XmlDocument::MaxFileSize)
        throw Exception(L"XML description is too large (" + std::to_wstring(bytes.size()) + L" bytes)");
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (!array) throw Exception(L"Out of memory for the XML description");
    OwnedVariant source;
    source.get().vt = VT_ARRAY | VT_UI1;
    source.get().parray = array;  // freed with the variant
    void* data = nullptr;
    Check(SafeArrayAccessData(array, &data), L"SafeArrayAccessData");
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(data));
    SafeArrayUnaccessData(array);

    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT result = document.load(source.get(), &loaded);
    if (FAILED(result) || loaded != VARIANT_TRUE) throw Exception(ParseErrorText(document));
    // Some MSXML implementations ignore ProhibitDTD; refuse the result just the same.
    ComPtr<IXMLDOMDocumentType> documentType;
    if (SUCCEEDED(document.get_doctype(documentType.GetAddressOf())) && documentType)
        throw Exception(L"Malformed XML: a document type declaration (DTD) is not allowed");
}

std::wstring NodeName(IXMLDOMNode& node)
{
    OwnedBstr name;
    Check(node.get_nodeName(name.put()), L"nodeName");
    return name.str();
}

std::wstring NodeText(IXMLDOMNode& node)
{
    OwnedVariant value;
    Check(node.get_nodeValue(&value.get()), L"nodeValue");
    if (value.get().vt == VT_BSTR && value.get().bstrVal)
        return std::wstring(value.get().bstrVal, SysStringLen(value.get().bstrVal));
    return {};
}

void CopyAttributes(IXMLDOMNode& node, XmlElement& element)
{
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    if (FAILED(node.get_attributes(attributes.GetAddressOf())) || !attributes) return;
    long count = 0;
    Check(attributes->get_length(&count), L"attributes");
    for (long i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> attribute;
        Check(attributes->get_item(i, attribute.GetAddressOf()), L"attribute");
        if (!attribute) continue;
        OwnedBstr value;
        Check(attribute->get_text(value.put()), L"attribute text");
        element.AddAttribute(NodeName(*attribute.Get()), value.str());
    }
}

void CopyContent(IXMLDOMNode& node, XmlElement& element, int depth)
{
    if (depth > XmlDocument::MaxDepth)
        throw Exception(L"XML description nests elements deeper than " + std::to_wstring(XmlDocument::MaxDepth) +
                        L" levels");
    CopyAttributes(node, element);
    ComPtr<IXMLDOMNode> child;
    Check(node.get_firstChild(child.GetAddressOf()), L"firstChild");
    while (child) {
        DOMNodeType type = NODE_INVALID;
        Check(child->get_nodeType(&type), L"nodeType");
        if (type == NODE_ELEMENT) {
            CopyContent(*child.Get(), element.AddChild(NodeName(*child.Get())), depth + 1);
        } else if (type == NODE_TEXT || type == NODE_CDATA_SECTION) {
            element.AppendText(NodeText(*child.Get()));
        }
        ComPtr<IXMLDOMNode> next;
        Check(child->get_nextSibling(next.GetAddressOf()), L"nextSibling");
        child = std::move(next);
    }
}

bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// True when the document says how it is encoded: a byte-order mark, or an
// encoding in its XML declaration.
bool NamesItsEncoding(std::string_view bytes)
{
    for (std::string_view mark : {std::string_view("\xEF\xBB\xBF"), std::string_view("\xFF\xFE"),
                                  std::string_view("\xFE\xFF")}) {
        if (StartsWith(bytes, mark)) return true;
    }
    if (!StartsWith(bytes, "<?xml")) return false;
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    return declaration.find("encoding") != std::string_view::npos;
}

// A document that names no encoding is UTF-8 by the rules of XML, yet skins of
// other makers are often saved in the system's ANSI code page without saying
// so. Such a document, when it is no valid UTF-8, is read in that code page:
// it is handed to the parser as UTF-16 with a byte-order mark.
std::string WithKnownEncoding(std::string_view bytes)
{
    if (NamesItsEncoding(bytes) || IsValidUtf8(bytes)) return std::string(bytes);
    const std::wstring text = FromCodePage(bytes, CP_ACP);
    std::string utf16("\xFF\xFE");
    for (const wchar_t c : text) utf16 += {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF)};
    return utf16;
}

// The document's code units: UTF-16 (by its byte-order mark, or its first
// character "<" in two bytes) or bytes, for the single- and multi-byte
// encodings, none of whose lead or trail bytes is one of the marks looked for.
class TCodeUnits {
public:
    explicit TCodeUnits(std::string_view bytes) : bytes_(bytes)
    {
        if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, std::string_view("<\0", 2))) width_ = 2, little_ = true;
        if (StartsWith(bytes, "\xFE\xFF") || StartsWith(bytes, std::string_view("\0<", 2))) width_ = 2, little_ = false;
    }
    std::size_t Size() const { return bytes_.size() / width_; }
    wchar_t At(std::size_t i) const
    {
        if (width_ == 1) return static_cast<unsigned char>(bytes_[i]);
        const auto first = static_cast<unsigned char>(bytes_[2 * i]);
        const auto second = static_cast<unsigned char>(bytes_[2 * i + 1]);
        return static_cast<wchar_t>(little_ ? first | (second << 8) : (first << 8) | second);
    }
    // Whether the text at i reads as the ASCII mark.
    bool Has(std::size_t i, std::string_view mark) const
    {
        if (i + mark.size() > Size()) return false;
        for (std::size_t k = 0; k < mark.size(); ++k)
            if (At(i + k) != static_cast<unsigned char>(mark[k])) return false;
        return true;
    }
    // The first position from i where the mark starts; Size() when none.
    std::size_t Find(std::size_t i, std::string_view mark) const
    {
        for (; i < Size(); ++i)
            if (Has(i, mark)) return i;
        return Size();
    }

private:
    std::string_view bytes_;
    std::size_t width_ = 1;
    bool little_ = true;
};

// Two shapes cost the platform's parser time growing with the square of their
// size, seconds for a few hundred kilobytes, minutes within the size limit: a
// comment that holds "--" (which is not well-formed, nor is one that ends in
// "-"), and an element with thousands of attributes. Both are refused here in
// one pass over the text, before the parser sees it. Character data sections
// and processing instructions, where "<!--" and "=" are only text, are stepped
// over; in a tag, an "=" outside quotes stands for an attribute.
void CheckCostlyShapes(std::string_view bytes)
{
    const TCodeUnits text(bytes);
    const auto skipTo = [&](std::size_t from, std::string_view end) {
        const std::size_t found = text.Find(from, end);
        return found == text.Size() ? found : found + end.size();
    };
    for (std::size_t i = text.Find(0, "<"); i < text.Size(); i = text.Find(i, "<")) {
        if (text.Has(i, "<![CDATA[")) {
            i = skipTo(i + 9, "]]>");
        } else if (text.Has(i, "<?")) {
            i = skipTo(i + 2, "?>");
        } else if (text.Has(i, "<!--")) {
            const std::size_t dashes = text.Find(i + 4, "--");
            if (dashes < text.Size() && !text.Has(dashes, "-->"))
                throw Exception(L"Malformed XML: a comment holds \"--\" (the document is not well-formed)");
            i = dashes == text.Size() ? dashes : dashes + 3;
        } else if (text.Has(i, "<!")) {
            i += 2;
        } else {
            int attributes = 0;
            wchar_t quote = 0;
            for (++i; i < text.Size(); ++i) {
                const wchar_t c = text.At(i);
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == L'"' || c == L'\'') {
                    quote = c;
                } else if (c == L'=') {
                    ++attributes;
                } else if (c == L'>' || c == L'<') {
                    break;
                }
            }
            if (attributes > XmlDocument::MaxAttributes)
                throw Exception(L"XML description has an element with more than " +
                                std::to_wstring(XmlDocument::MaxAttributes) + L" attributes");
        }
    }
}

}  // namespace

bool SameXmlName(std::wstring_view a, std::wstring_view b) noexcept
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

const XmlElement* XmlElement::FindChild(std::wstring_view name) const noexcept
{
    for (const auto& child : children_) {
        if (child->HasName(name)) return child.get();
    }
    return nullptr;
}

const std::wstring* XmlElement::FindAttribute(std::wstring_view name) const noexcept
{
    for (const auto& [key, value] : attributes_) {
        if (SameXmlName(key, name)) return &value;
    }
    return nullptr;
}

void XmlElement::AddAttribute(std::wstring name, std::wstring value)
{
    attributes_.emplace_back(std::move(name), std::move(value));
}

XmlElement& XmlElement::AddChild(std::wstring name)
{
    children_.push_back(std::make_unique<XmlElement>(std::move(name), this));
    return *children_.back();
}

XmlDocument XmlDocument::LoadFromFile(const std::wstring& fileName)
{
    return LoadFromBytes(ReadWholeFile(fileName));
}

XmlDocument XmlDocument::LoadFromBytes(std::string_view bytes)
{
    const TComApartment apartment;  // the parser works on threads that never started COM
    ComPtr<IXMLDOMDocument2> document = CreateSafeParser();
    const std::string known = WithKnownEncoding(bytes);
    CheckCostlyShapes(known);
    ParseInto(*document.Get(), known);

    ComPtr<IXMLDOMElement> rootElement;
    Check(document->get_documentElement(rootElement.GetAddressOf()), L"documentElement");
    if (!rootElement) throw Exception(L"Malformed XML: the document has no root element");
    IXMLDOMNode& rootNode = *rootElement.Get();
    auto root = std::make_unique<XmlElement>(NodeName(rootNode), nullptr);
    CopyContent(rootNode, *root, 1);
    return XmlDocument(std::move(root));
}
