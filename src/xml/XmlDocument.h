#pragma once
// A read-only XML document: the file is parsed by MSXML 6 in its safe form
// (no DTD, nothing external is fetched) and copied into a tree of elements
// that no longer depends on COM. Names are matched without regard to the case
// of ASCII letters.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// True when both names are equal once ASCII letters are folded to one case.
bool SameXmlName(std::wstring_view a, std::wstring_view b) noexcept;

class XmlElement {
public:
    XmlElement(std::wstring name, const XmlElement* parent) : name_(std::move(name)), parent_(parent) {}
    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;

    const std::wstring& Name() const noexcept { return name_; }
    // The element's own text: its direct text and CDATA pieces joined in order,
    // blanks kept, without the text of its descendants.
    const std::wstring& Text() const noexcept { return text_; }
    // Null for the document's root element.
    const XmlElement* Parent() const noexcept { return parent_; }
    const std::vector<std::unique_ptr<XmlElement>>& Children() const noexcept { return children_; }

    bool HasName(std::wstring_view name) const noexcept { return SameXmlName(name_, name); }
    bool HasParentNamed(std::wstring_view name) const noexcept { return parent_ && parent_->HasName(name); }
    // The first child element of that name, or null.
    const XmlElement* FindChild(std::wstring_view name) const noexcept;
    // The value of the first attribute of that name, or null when there is none.
    const std::wstring* FindAttribute(std::wstring_view name) const noexcept;

    // Building the tree (used by the loader).
    void AppendText(const std::wstring& piece) { text_ += piece; }
    void AddAttribute(std::wstring name, std::wstring value);
    XmlElement& AddChild(std::wstring name);

private:
    std::wstring name_;
    std::wstring text_;
    const XmlElement* parent_;
    std::vector<std::pair<std::wstring, std::wstring>> attributes_;
    std::vector<std::unique_ptr<XmlElement>> children_;
};

class XmlDocument {
public:
    // Bounds of what the loader accepts.
    static constexpr std::size_t MaxFileSize = 4 * 1024 * 1024;
    static constexpr int MaxDepth = 64;
    static constexpr int MaxAttributes = 256;  // of one element

    // Reads and parses a file; the encoding comes from the document itself
    // (byte-order mark or XML declaration). A document that names none and is
    // no valid UTF-8 is read in the system's ANSI code page. Throws Exception with a readable
    // reason when the file cannot be read, is too large, nests too deep, has an
    // element with too many attributes or is not well-formed XML.
    static XmlDocument LoadFromFile(const std::wstring& fileName);
    // Parses a document held in memory, exactly as its file would be.
    static XmlDocument LoadFromBytes(std::string_view bytes);

    const XmlElement& Root() const noexcept { return *root_; }

private:
    explicit XmlDocument(std::unique_ptr<XmlElement> root) : root_(std::move(root)) {}
    std::unique_ptr<XmlElement> root_;
};
