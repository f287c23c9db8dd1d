#include "support/uIniFiles.h"

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <cstdint>
#include <optional>
#include <iterator>

#include "base/Exception.h"
#include "base/Handles.h"
#include "base/Win32Helpers.h"

namespace IniFiles {
namespace {

bool SameName(const std::wstring& a, const std::wstring& b)
{
    return SameTextIgnoringCase(a, b);
}

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

[[noreturn]] void RaiseCreateError(const std::wstring& fileName, DWORD code)
{
    throw Exception(L"Cannot create file \"" + fileName + L"\". " + SystemErrorText(code));
}

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/:");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// Calls a profile function that fills a buffer, growing the buffer until the
// answer fits. Lists (ending in two zero characters) report a full buffer
// with size - 2, single values with size - 1.
template <typename Fill>
std::wstring ReadProfileBuffer(Fill fill, bool isList)
{
    std::wstring buffer(2048, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD got = fill(buffer.data(), size);
        const DWORD full = isList ? size - 2 : size - 1;
        if (got < full || buffer.size() >= (1u << 24)) {
            buffer.resize(got);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::wstring> SplitZeroList(const std::wstring& list)
{
    std::vector<std::wstring> names;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(L'\0', start);
        if (end == std::wstring::npos) end = list.size();
        if (end > start) names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Reads the file only while nobody else may write it: a file that another
// program is rewriting could be read half written, and a later full write
// would make that half the file. Such a read fails instead. A read that is
// never written back (ReadAlongWithWriters) shares everything, as an editor or
// a sync tool may hold the file open with write access for as long as it likes.
std::string ReadWholeFile(const std::wstring& fileName, bool& exists,
                          TReadSharing sharing = TReadSharing::ExclusiveOfWriters)
{
    const DWORD share = sharing == TReadSharing::AlongWithWriters
                            ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                            : FILE_SHARE_READ;
    std::optional<std::string> bytes = ReadFileBytesIfExists(fileName, share);
    exists = bytes.has_value();
    return exists ? std::move(*bytes) : std::string();
}

// How a text file's bytes are to be read: by its byte-order mark; without one,
// as UTF-8 when they are well-formed UTF-8 beyond plain ASCII (what editors
// save today), else in the ANSI code page.
struct TTextEncoding {
    enum TKind { teAnsi, teUtf8, teUtf16Le, teUtf16Be } Kind;
    size_t MarkLength;

    bool Wide() const { return Kind == teUtf16Le || Kind == teUtf16Be; }
    UINT CodePage() const { return Kind == teUtf8 ? CP_UTF8 : CP_ACP; }
};

TTextEncoding EncodingOf(const std::string& bytes)
{
    auto startsWith = [&bytes](const char* mark, size_t length) { return bytes.compare(0, length, mark, length) == 0; };
    if (startsWith("\xFF\xFE", 2)) return {TTextEncoding::teUtf16Le, 2};
    if (startsWith("\xFE\xFF", 2)) return {TTextEncoding::teUtf16Be, 2};
    if (startsWith("\xEF\xBB\xBF", 3)) return {TTextEncoding::teUtf8, 3};
    const bool beyondAscii =
        std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (beyondAscii && IsValidUtf8(bytes)) return {TTextEncoding::teUtf8, 0};
    return {TTextEncoding::teAnsi, 0};
}

// The end of the text's whole code units: a UTF-16 file may end in one stray byte.
size_t TextEndOf(const std::string& bytes, TTextEncoding encoding)
{
    if (!encoding.Wide() || bytes.size() < encoding.MarkLength) return bytes.size();
    return encoding.MarkLength + ((bytes.size() - encoding.MarkLength) & ~size_t{1});
}

// The UTF-16 code unit at byte position i (i + 1 must lie inside bytes).
wchar_t Utf16Unit(const std::string& bytes, size_t i, TTextEncoding encoding)
{
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<wchar_t>(encoding.Kind == TTextEncoding::teUtf16Be ? (b0 << 8) | b1 : (b1 << 8) | b0);
}

// The text of bytes [begin, end); a lone last byte of a UTF-16 text is dropped.
std::wstring DecodeRange(const std::string& bytes, size_t begin, size_t end, TTextEncoding encoding)
{
    if (end <= begin) return {};
    if (encoding.Wide()) {
        std::wstring text;
        text.reserve((end - begin) / 2);
        for (size_t i = begin; i + 1 < end; i += 2) text.push_back(Utf16Unit(bytes, i, encoding));
        return text;
    }
    return FromCodePage(std::string_view(bytes.data() + begin, end - begin), encoding.CodePage());
}

// Text as bytes of the encoding; raises ETextNotWritable when the ANSI code
// page lacks a character or the text is no well-formed UTF-16 for UTF-8.
std::string EncodeText(const std::wstring& text, TTextEncoding encoding, const std::wstring& fileName)
{
    std::string bytes;
    if (encoding.Wide()) {
        const bool bigEndian = encoding.Kind == TTextEncoding::teUtf16Be;
        for (wchar_t c : text) {
            const auto high = static_cast<char>((c >> 8) & 0xFF);
            const auto low = static_cast<char>(c & 0xFF);
            bytes.push_back(bigEndian ? high : low);
            bytes.push_back(bigEndian ? low : high);
        }
        return bytes;
    }
    if (text.empty()) return bytes;
    const int length = static_cast<int>(text.size());
    const bool ansi = encoding.Kind == TTextEncoding::teAnsi;
    const DWORD flags = ansi ? WC_NO_BEST_FIT_CHARS : WC_ERR_INVALID_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* askDefault = ansi ? &usedDefault : nullptr;
    const int size = WideCharToMultiByte(encoding.CodePage(), flags, text.data(), length, nullptr, 0, nullptr, askDefault);
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        WideCharToMultiByte(encoding.CodePage(), flags, text.data(), length, bytes.data(), size, nullptr, askDefault);
    }
    if (size <= 0 || usedDefault) {
        throw ETextNotWritable(L"Unable to write to " + fileName + L": \"" + text +
                               L"\" cannot be written in the file's code page");
    }
    return bytes;
}

// One line of a text file as byte positions: its text [Begin, End), its line
// break [End, Next).
struct TRawLine {
    size_t Begin;
    size_t End;
    size_t Next;
};

// The lines of bytes [start, end), split at CR LF, CR or LF in the encoding's
// own code units (no lead or trail byte of an ANSI code page or of UTF-8 is CR or LF).
std::vector<TRawLine> SplitRawLines(const std::string& bytes, size_t start, size_t end, TTextEncoding encoding)
{
    const size_t unit = encoding.Wide() ? 2 : 1;
    auto unitAt = [&](size_t i) -> wchar_t {
        if (i + unit > end) return 0;
        return encoding.Wide() ? Utf16Unit(bytes, i, encoding) : static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    };
    std::vector<TRawLine> lines;
    size_t begin = start;
    size_t i = start;
    while (i + unit <= end) {
        const wchar_t c = unitAt(i);
        if (c != L'\r' && c != L'\n') {
            i += unit;
            continue;
        }
        size_t next = i + unit;
        if (c == L'\r' && unitAt(next) == L'\n') next += unit;
        lines.push_back({begin, i, next});
        begin = i = next;
    }
    if (begin < end) lines.push_back({begin, end, end});
    return lines;
}

// A text file as the reader sees it: decoded once, whole, and split into lines,
// with each line's place among the bytes, so that a write changes exactly the
// bytes of the lines it means. A stray last byte of a UTF-16 file lies after
// TextEnd and belongs to no line.
struct TDecodedFile {
    TTextEncoding Encoding;
    size_t TextEnd;
    std::vector<TRawLine> Places;
    std::vector<std::wstring> Lines;
};

TDecodedFile DecodeFile(const std::string& bytes, const std::wstring& fileName)
{
    const TTextEncoding encoding = EncodingOf(bytes);
    const size_t textEnd = TextEndOf(bytes, encoding);
    TDecodedFile file{encoding, textEnd, SplitRawLines(bytes, encoding.MarkLength, textEnd, encoding),
                      SplitLines(DecodeText(bytes))};
    // A decoder that took a line break into a broken character would shift every later line.
    if (file.Places.size() != file.Lines.size()) {
        throw Exception(L"Unable to write to " + fileName + L": its lines cannot be told apart");
    }
    return file;
}

bool SpansLines(const std::wstring& text)
{
    return text.find_first_of(L"\r\n") != std::wstring::npos;
}

// A file's bytes with one key written as TInPlaceIniFile writes it.
std::string WithKeyWritten(std::string bytes, const std::wstring& fileName, const std::wstring& section,
                           const std::wstring& ident, const std::wstring& value)
{
    if (bytes.empty()) bytes = "\xFF\xFE";  // a missing or empty file becomes UTF-16 LE
    const TDecodedFile decoded = DecodeFile(bytes, fileName);
    const TTextEncoding encoding = decoded.Encoding;
    const std::vector<TRawLine>& lines = decoded.Places;
    auto lineText = [&](size_t i) { return Trim(decoded.Lines[i]); };

    // The same walk as the memory INI's load: the first header of the
    // section opens it, any later header closes it.
    bool sectionSeen = false;
    bool inSection = false;
    size_t lastLineOfSection = 0;
    const TRawLine* keyLine = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::wstring text = lineText(i);
        if (text.empty() || text[0] == L';') continue;
        if (text.size() >= 2 && text.front() == L'[' && text.back() == L']') {
            const bool same = SameName(Trim(text.substr(1, text.size() - 2)), section);
            inSection = same && !sectionSeen;
            sectionSeen = sectionSeen || same;
            if (inSection) lastLineOfSection = i;
            continue;
        }
        if (!inSection) continue;
        lastLineOfSection = i;
        if (!keyLine && SameName(Trim(text.substr(0, text.find(L'='))), ident)) keyLine = &lines[i];
    }

    std::string lineBreak = EncodeText(L"\r\n", encoding, fileName);
    if (!lines.empty() && lines.front().Next > lines.front().End) {
        lineBreak = bytes.substr(lines.front().End, lines.front().Next - lines.front().End);
    }
    const std::string entry = EncodeText(ident + L"=" + value, encoding, fileName);

    std::string content;
    if (keyLine) {
        content = bytes.substr(0, keyLine->Begin) + entry + bytes.substr(keyLine->End);
    } else if (sectionSeen) {
        const size_t at = lines[lastLineOfSection].End;
        content = bytes.substr(0, at) + lineBreak + entry + bytes.substr(at);
    } else {
        // A new section goes after the last whole code unit; a stray byte stays last.
        content = bytes.substr(0, decoded.TextEnd);
        if (!lines.empty()) {
            if (lines.back().Next == lines.back().End) content += lineBreak;
            if (!lineText(lines.size() - 1).empty()) content += lineBreak;
        }
        content += EncodeText(L"[" + section + L"]", encoding, fileName) + lineBreak + entry + lineBreak +
                   bytes.substr(decoded.TextEnd);
    }
    return content;
}

// The one-key write of TInPlaceIniFile.
void WriteKeyInPlace(const std::wstring& fileName, const std::wstring& section, const std::wstring& ident,
                     const std::wstring& value)
{
    if (SpansLines(section) || SpansLines(ident) || SpansLines(value)) {
        throw Exception(L"Unable to write to " + fileName + L": an INI value must be a single line");
    }
    bool exists = false;
    const std::string bytes = ReadWholeFile(fileName, exists);
    const auto withKey = [&](const std::string& now) { return WithKeyWritten(now, fileName, section, ident, value); };
    ReplaceFileContent(fileName, withKey(bytes), TMadeFrom{bytes, withKey});
}

}  // namespace

bool TryStrToInt(const std::wstring& Text, int& Value)
{
    size_t i = 0;
    while (i < Text.size() && (Text[i] == L' ' || Text[i] == L'\t')) ++i;
    bool negative = false;
    if (i < Text.size() && (Text[i] == L'+' || Text[i] == L'-')) {
        negative = Text[i] == L'-';
        ++i;
    }
    bool hex = false;
    if (i < Text.size() && Text[i] == L'$') {
        hex = true;
        ++i;
    } else if (i + 1 < Text.size() && Text[i] == L'0' && (Text[i + 1] == L'x' || Text[i + 1] == L'X')) {
        hex = true;
        i += 2;
    }
    if (i == Text.size()) return false;

    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    const unsigned base = hex ? 16 : 10;
    std::uint64_t magnitude = 0;
    for (; i < Text.size(); ++i) {
        const int digit = HexDigit(Text[i]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;
        magnitude = magnitude * base + static_cast<unsigned>(digit);
        if (magnitude > limit) return false;
    }
    auto bits = static_cast<std::uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    Value = static_cast<int>(bits);
    return true;
}

std::string EncodeUtf16LeLines(const std::vector<std::wstring>& Lines)
{
    std::string bytes("\xFF\xFE", 2);
    auto put = [&bytes](wchar_t c) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    };
    for (const auto& line : Lines) {
        for (wchar_t c : line) put(c);
        put(L'\r');
        put(L'\n');
    }
    return bytes;
}

int StrToIntDef(const std::wstring& Text, int Default)
{
    int value = 0;
    return TryStrToInt(Text, value) ? value : Default;
}

std::vector<std::wstring> SplitLines(const std::wstring& Text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < Text.size()) {
        size_t end = Text.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos) {
            lines.push_back(Text.substr(start));
            break;
        }
        lines.push_back(Text.substr(start, end - start));
        start = end + 1;
        if (Text[end] == L'\r' && start < Text.size() && Text[start] == L'\n') ++start;
    }
    return lines;
}

std::wstring DecodeText(const std::string& Bytes)
{
    const TTextEncoding encoding = EncodingOf(Bytes);
    return DecodeRange(Bytes, encoding.MarkLength, Bytes.size(), encoding);
}

namespace {
// The file that a full write replaces: for a link, the file it finally leads to, so that the
// link stays a link and its target gets the new text; else the path itself.
std::wstring ReplacedFile(const std::wstring& fileName)
{
    const std::wstring path = FullPath(fileName);
    const FileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return path;
    const std::wstring finalPath = FinalPathOf(file.get());
    return finalPath.empty() ? path : finalPath;
}
// A target that another program holds open (the companion, a sync or backup
// tool) refuses to be replaced while it does; such holds are short, so the
// step is tried again for about a second. A reader that reads the file over
// and over leaves it free only for moments between its reads, so the rename
// is tried again often.
const std::initializer_list<DWORD> ReplaceHeld = {ERROR_ACCESS_DENIED};
constexpr DWORD RenamePauseMilliseconds = 1;

// A temporary file of ours, removed when it goes out of scope unless it has
// taken its place.
class TTempFile {
public:
    explicit TTempFile(std::wstring path) : FPath(std::move(path)) {}
    ~TTempFile()
    {
        if (!FPath.empty()) DeleteFileW(FPath.c_str());
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    const std::wstring& Path() const { return FPath; }
    void Placed() { FPath.clear(); }

private:
    std::wstring FPath;
};

std::wstring NewTempFileName(const std::wstring& folder)
{
    static std::atomic<unsigned> counter{0};
    wchar_t unique[32] = {};
    std::swprintf(unique, std::size(unique), L"%lX-%X", GetCurrentProcessId(), counter++);
    return folder + TempFilePrefix + unique + L".tmp";
}

// Writes the bytes complete, down to the disk, to a new temporary file of ours
// in the folder; the file gets the creation time given, so that it takes the
// place of the old file as the same file. Raises "Cannot create file
// <fileName> ..." and leaves nothing behind on failure.
std::unique_ptr<TTempFile> WriteTempFile(const std::wstring& folder, const std::string& bytes,
                                         const std::wstring& fileName, const FILETIME* created)
{
    FileHandle file;
    std::wstring path;
    for (int attempt = 0; !file && attempt < 100; ++attempt) {
        path = NewTempFileName(folder);
        file.reset(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file && GetLastError() != ERROR_FILE_EXISTS) RaiseCreateError(fileName, GetLastError());
    }
    if (!file) RaiseCreateError(fileName, ERROR_FILE_EXISTS);
    auto temp = std::make_unique<TTempFile>(path);
    DWORD written = 0;
    const bool ok = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size() && FlushFileBuffers(file.get());
    if (!ok) RaiseCreateError(fileName, GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
    if (created) SetFileTime(file.get(), created, nullptr, nullptr);
    return temp;
}

// The access rules of the target, where it carries rules of its own rather
// than only those it inherits from its folder, go to the new file, which else
// takes its folder's. Answers ERROR_SUCCESS or the error met.
DWORD CopyOwnAccessRules(const std::wstring& target, const std::wstring& written)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        return ERROR_SUCCESS;  // nothing to read: a file system without access rules
    }
    const std::unique_ptr<void, decltype(&LocalFree)> freeDescriptor(descriptor, &LocalFree);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const bool isProtected = (control & SE_DACL_PROTECTED) != 0;
    bool ownRules = isProtected || !dacl;
    for (DWORD i = 0; dacl && !ownRules && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (GetAce(dacl, i, &ace)) ownRules = !(static_cast<ACE_HEADER*>(ace)->AceFlags & INHERITED_ACE);
    }
    if (!ownRules) return ERROR_SUCCESS;
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    return SetNamedSecurityInfoW(const_cast<wchar_t*>(written.c_str()), SE_FILE_OBJECT, what, nullptr, nullptr, dacl,
                                 nullptr);
}

// What makes the target that file goes to the new one before it takes the
// name: its attributes (hidden, system and the like), creation time and own
// access rules. Answers ERROR_SUCCESS or the error met.
DWORD TakeOverIdentity(const std::wstring& target, DWORD attributes, const std::wstring& written)
{
    constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if ((attributes & KeptAttributes) && !SetFileAttributesW(written.c_str(), attributes & KeptAttributes))
        return GetLastError();
    return CopyOwnAccessRules(target, written);
}

// The creation time of an existing file, for its replacement.
std::optional<FILETIME> CreationTimeOf(const std::wstring& path)
{
    const FileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    FILETIME created{};
    if (!file || !GetFileTime(file.get(), &created, nullptr, nullptr)) return std::nullopt;
    return created;
}

// The last folder whose file system refused the rename that replaces a held
// file. It refuses it every time: the plain rename then goes first there, so
// that no refused request lengthens the moment between a write's last look
// at the file and its rename, in which another program's write would be lost.
class TPosixRenameRefusal {
public:
    bool In(const std::wstring& folder)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        return !FFolder.empty() && SameName(FFolder, folder);
    }
    void Note(const std::wstring& folder)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FFolder = folder;
    }

private:
    std::mutex FMutex;
    std::wstring FFolder;
};

TPosixRenameRefusal& PosixRenameRefusal()
{
    static TPosixRenameRefusal refusal;
    return refusal;
}

// Renames the written file onto the target in one step: the name leads to the
// old file until it leads to the new one, so a reader or a kill at any moment
// finds one of them whole. Where the system has it, the rename that also
// replaces a file held open with delete sharing; else a plain rename, which
// fails while the target is held. Answers ERROR_SUCCESS or the error met.
DWORD RenameOnto(const std::wstring& written, const std::wstring& target)
{
    const std::wstring folder = FolderOf(target);
    if (!PosixRenameRefusal().In(folder)) {
        const DWORD code = PosixRenameReplacing(written, target);
        if (code != ERROR_NOT_SUPPORTED) return code;
        PosixRenameRefusal().Note(folder);
    }
    return MoveFileExW(written.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? ERROR_SUCCESS
               : GetLastError();
}

// What the file holds at a look right before a rename: ERROR_SUCCESS and its
// bytes (none for a file that is gone), or the error that kept it from being
// opened. The file is open only while it is read, shared for reading alone: a
// writer of the companion's is kept out no longer than that, and none is
// caught half way. A file opened but not read raises as a read does.
struct TLook {
    DWORD Code = ERROR_SUCCESS;
    std::optional<std::string> Bytes;
};

TLook LookAt(const std::wstring& target)
{
    const FileHandle file(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
        return {code, std::nullopt};
    }
    return {ERROR_SUCCESS, ReadOpenedFile(file.get(), target)};
}

// ReplaceFileContent, with the looks of a content made from the file where From is given.
void Replace(const std::wstring& fileName, const std::string& bytes, const TMadeFrom* from)
{
    const std::wstring target = ReplacedFile(fileName);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool targetExists = attributes != INVALID_FILE_ATTRIBUTES;
    if (targetExists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
        RaiseCreateError(fileName, ERROR_ACCESS_DENIED);
    }
    const std::optional<FILETIME> created = targetExists ? CreationTimeOf(target) : std::nullopt;
    const auto writeTemp = [&](const std::string& content) {
        auto temp = WriteTempFile(FolderOf(target), content, fileName, created ? &*created : nullptr);
        if (targetExists) {
            const DWORD code = TakeOverIdentity(target, attributes, temp->Path());
            if (code != ERROR_SUCCESS) RaiseCreateError(fileName, code);
        }
        return temp;
    };
    auto temp = writeTemp(bytes);
    std::string madeFrom = from ? from->Bytes : std::string();
    // A writer that changes the file again between every look and the content made anew only
    // delays the rename for as long as a hold would.
    const ULONGLONG lookedLongEnough = TickCount64() + HeldFileWaitMilliseconds;
    const DWORD code = RetryWhileHeld(
        [&] {
            while (from) {
                TLook look = LookAt(target);
                if (look.Code != ERROR_SUCCESS) return look.Code;
                if (!look.Bytes || *look.Bytes == madeFrom) break;
                madeFrom = std::move(*look.Bytes);
                temp = writeTemp(from->Remake(madeFrom));
                if (TickCount64() >= lookedLongEnough) break;
            }
            return RenameOnto(temp->Path(), target);
        },
        ReplaceHeld, RenamePauseMilliseconds);
    if (code != ERROR_SUCCESS) RaiseCreateError(fileName, code);
    temp->Placed();
}
}  // namespace

void ReplaceFileContent(const std::wstring& FileName, const std::string& Bytes)
{
    Replace(FileName, Bytes, nullptr);
}

void ReplaceFileContent(const std::wstring& FileName, const std::string& Bytes, const TMadeFrom& From)
{
    Replace(FileName, Bytes, &From);
}

bool CreateFileContent(const std::wstring& FileName, const std::string& Bytes)
{
    const std::wstring target = ReplacedFile(FileName);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const bool exists = GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data) != FALSE;
    if (exists && ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || data.nFileSizeLow || data.nFileSizeHigh))
        return false;
    if (exists) {  // an empty file: what a write cut short by a kill or a power cut leaves
        ReplaceFileContent(target, Bytes);
        return true;
    }
    const auto temp = WriteTempFile(FolderOf(target), Bytes, FileName, nullptr);
    // Without replacing: a file made meanwhile by someone else stays as it is.
    if (!MoveFileExW(temp->Path().c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return false;
        RaiseCreateError(FileName, code);
    }
    temp->Placed();
    return true;
}

void RemoveLeftoverTempFiles(const std::wstring& Folder)
{
    std::wstring folder = Folder;
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + TempFilePrefix + L"*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const std::unique_ptr<void, decltype(&FindClose)> closeSearch(search, &FindClose);
    do {
        // The long name itself must carry the prefix: a pattern also matches short names.
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !name.starts_with(TempFilePrefix)) continue;
        const std::wstring path = folder + name;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &found));
}

// ---- TCustomIniFile ----

bool TCustomIniFile::ValueExists(const std::wstring& Section, const std::wstring& Ident) const
{
    for (const auto& key : ReadSection(Section)) {
        if (SameName(key, Ident)) return true;
    }
    return false;
}

std::vector<std::wstring> TCustomIniFile::ReadSectionValues(const std::wstring& Section) const
{
    std::vector<std::wstring> lines;
    for (const auto& key : ReadSection(Section)) lines.push_back(key + L"=" + ReadString(Section, key, L""));
    return lines;
}

bool TCustomIniFile::SectionExists(const std::wstring& Section) const
{
    return !ReadSection(Section).empty();
}

int TCustomIniFile::ReadInteger(const std::wstring& Section, const std::wstring& Ident, int Default) const
{
    return StrToIntDef(ReadString(Section, Ident, L""), Default);
}

bool TCustomIniFile::ReadBool(const std::wstring& Section, const std::wstring& Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteInteger(const std::wstring& Section, const std::wstring& Ident, int Value)
{
    WriteString(Section, Ident, std::to_wstring(Value));
}

void TCustomIniFile::WriteBool(const std::wstring& Section, const std::wstring& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? L"1" : L"0");
}

// ---- TIniFile ----

TIniFile::TIniFile(const std::wstring& FileName) : TCustomIniFile(FullPath(FileName)) {}

std::wstring TIniFile::ReadString(const std::wstring& Section, const std::wstring& Ident,
                                  const std::wstring& Default) const
{
    return ReadProfileBuffer(
        [&](wchar_t* buffer, DWORD size) {
            return GetPrivateProfileStringW(Section.c_str(), Ident.c_str(), Default.c_str(), buffer, size,
                                            FFileName.c_str());
        },
        false);
}

void TIniFile::WriteString(const std::wstring& Section, const std::wstring& Ident, const std::wstring& Value)
{
    if (!WritePrivateProfileStringW(Section.c_str(), Ident.c_str(), Value.c_str(), FFileName.c_str())) {
        throw Exception(L"Unable to write to " + FFileName);
    }
}

std::vector<std::wstring> TIniFile::ReadSection(const std::wstring& Section) const
{
    return SplitZeroList(ReadProfileBuffer(
        [&](wchar_t* buffer, DWORD size) {
            return GetPrivateProfileStringW(Section.c_str(), nullptr, L"", buffer, size, FFileName.c_str());
        },
        true));
}

std::vector<std::wstring> TIniFile::ReadSections() const
{
    return SplitZeroList(ReadProfileBuffer(
        [&](wchar_t* buffer, DWORD size) { return GetPrivateProfileSectionNamesW(buffer, size, FFileName.c_str()); },
        true));
}

// ---- TMemIniFile ----

TMemIniFile::TMemIniFile(const std::wstring& FileName, TReadSharing Sharing) : TCustomIniFile(FileName)
{
    bool exists = false;
    FMadeFrom = ReadWholeFile(FFileName, exists, Sharing);
    Load(SplitLines(DecodeText(FMadeFrom)));
}

TMemIniFile::TMemIniFile(const std::wstring& FileName, const std::string& Bytes)
    : TCustomIniFile(FileName), FMadeFrom(Bytes)
{
    Load(SplitLines(DecodeText(Bytes)));
}

void TMemIniFile::SetStrings(const std::vector<std::wstring>& Lines)
{
    Load(Lines);
    FGivenWhole = true;
    FWrites.clear();
}

void TMemIniFile::Load(const std::vector<std::wstring>& Lines)
{
    FSections.clear();
    TSection* current = nullptr;
    bool skipping = true;  // lines before the first section, or under a repeated header
    for (const auto& raw : Lines) {
        const std::wstring line = Trim(raw);
        if (line.empty() || line[0] == L';') continue;
        if (line.front() == L'[' && line.back() == L']' && line.size() >= 2) {
            const std::wstring name = Trim(line.substr(1, line.size() - 2));
            skipping = FindSection(name) != nullptr;
            if (!skipping) {
                FSections.push_back({name, {}});
                current = &FSections.back();
            }
            continue;
        }
        if (skipping || !current) continue;
        const size_t equals = line.find(L'=');
        if (equals == std::wstring::npos) {
            current->Entries.push_back({line, L"", raw, true});
        } else {
            current->Entries.push_back({Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), L"", false});
        }
    }
}

void TMemIniFile::WriteToFile(const std::function<std::string(const TMemIniFile&)>& Encode)
{
    std::string content = Encode(*this);
    if (FGivenWhole) {
        ReplaceFileContent(FFileName, content);
        return;
    }
    const auto remake = [&](const std::string& now) {
        Load(SplitLines(DecodeText(now)));
        for (const TWrite& write : FWrites) Set(write);
        FMadeFrom = now;
        content = Encode(*this);
        return content;
    };
    ReplaceFileContent(FFileName, content, TMadeFrom{FMadeFrom, remake});
    FMadeFrom = std::move(content);
    FWrites.clear();
}

std::vector<std::wstring> TMemIniFile::GetStrings() const
{
    std::vector<std::wstring> lines;
    for (const auto& section : FSections) {
        lines.push_back(L"[" + section.Name + L"]");
        for (const auto& entry : section.Entries)
            lines.push_back(entry.Bare ? entry.BareLine : entry.Key + L"=" + entry.Value);
        lines.emplace_back();
    }
    return lines;
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const std::wstring& Name) const
{
    for (const auto& section : FSections) {
        if (SameName(section.Name, Name)) return &section;
    }
    return nullptr;
}

TMemIniFile::TSection* TMemIniFile::FindSection(const std::wstring& Name)
{
    return const_cast<TSection*>(std::as_const(*this).FindSection(Name));
}

std::wstring TMemIniFile::ReadString(const std::wstring& Section, const std::wstring& Ident,
                                     const std::wstring& Default) const
{
    if (const TSection* section = FindSection(Section)) {
        for (const auto& entry : section->Entries) {
            if (SameName(entry.Key, Ident)) return entry.Value;
        }
    }
    return Default;
}

void TMemIniFile::WriteString(const std::wstring& Section, const std::wstring& Ident, const std::wstring& Value)
{
    TWrite write{Section, Ident, Value};
    Set(write);
    if (!FGivenWhole) FWrites.push_back(std::move(write));
}

void TMemIniFile::Set(const TWrite& Write)
{
    TSection* section = FindSection(Write.Section);
    if (!section) {
        FSections.push_back({Write.Section, {}});
        section = &FSections.back();
    }
    for (auto& entry : section->Entries) {
        if (SameName(entry.Key, Write.Ident)) {
            entry.Value = Write.Value;
            entry.Bare = false;
            return;
        }
    }
    section->Entries.push_back({Write.Ident, Write.Value, {}, false});
}

std::vector<std::wstring> TMemIniFile::ReadSection(const std::wstring& Section) const
{
    std::vector<std::wstring> keys;
    if (const TSection* section = FindSection(Section)) {
        for (const auto& entry : section->Entries) keys.push_back(entry.Key);
    }
    return keys;
}

std::vector<std::wstring> TMemIniFile::ReadSections() const
{
    std::vector<std::wstring> names;
    for (const auto& section : FSections) names.push_back(section.Name);
    return names;
}

std::vector<std::wstring> TMemIniFile::ReadSectionValues(const std::wstring& Section) const
{
    std::vector<std::wstring> lines;
    if (const TSection* section = FindSection(Section)) {
        for (const auto& entry : section->Entries) lines.push_back(entry.Key + L"=" + entry.Value);
    }
    return lines;
}

bool TMemIniFile::ValueExists(const std::wstring& Section, const std::wstring& Ident) const
{
    if (const TSection* section = FindSection(Section)) {
        for (const auto& entry : section->Entries) {
            if (SameName(entry.Key, Ident)) return true;
        }
    }
    return false;
}

// ---- TInPlaceIniFile ----

TInPlaceIniFile::TInPlaceIniFile(const std::wstring& FileName) : TCustomIniFile(FullPath(FileName)) {}

std::wstring TInPlaceIniFile::ReadString(const std::wstring& Section, const std::wstring& Ident,
                                         const std::wstring& Default) const
{
    return TMemIniFile(FFileName).ReadString(Section, Ident, Default);
}

void TInPlaceIniFile::WriteString(const std::wstring& Section, const std::wstring& Ident, const std::wstring& Value)
{
    WriteKeyInPlace(FFileName, Section, Ident, Value);
}

std::vector<std::wstring> TInPlaceIniFile::ReadSection(const std::wstring& Section) const
{
    return TMemIniFile(FFileName).ReadSection(Section);
}

std::vector<std::wstring> TInPlaceIniFile::ReadSections() const
{
    return TMemIniFile(FFileName).ReadSections();
}

bool TInPlaceIniFile::ValueExists(const std::wstring& Section, const std::wstring& Ident) const
{
    return TMemIniFile(FFileName).ValueExists(Section, Ident);
}

}  // namespace IniFiles

void TMemIniFile::UpdateFile()
{
    WriteToFile([](const IniFiles::TMemIniFile& ini) {
        std::vector<std::wstring> lines = ini.GetStrings();
        lines.insert(lines.begin(), IniWarningLine);
        return IniFiles::EncodeUtf16LeLines(lines);
    });
}
