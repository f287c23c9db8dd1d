/*
 * Win32 helpers for text, time, paths, files, errors and resources. Calls that older Windows
 * versions may lack are looked up in kernel32 once, on first use; each user falls back to an older
 * call or reports the feature as unsupported when one is missing. File reads retry for a while
 * when another process holds the file, and reading failures throw Exception carrying the system's
 * error text.
 */
#include "base/Win32Helpers.h"

#include <shlobj.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/Exception.h"
#include "base/FileInfoDecls.h"
#include "base/Handles.h"

namespace {

using CompareStringOrdinalFn = int(WINAPI*)(LPCWCH, int, LPCWCH, int, BOOL);
using GetTickCount64Fn = ULONGLONG(WINAPI*)();
using GetFinalPathNameByHandleWFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
using SetFileInformationByHandleFn = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

template <typename Entry>
Entry KernelEntry(const char* name)
{
    return LibraryEntry<Entry>(GetModuleHandleW(L"kernel32.dll"), name);
}

// Looked up once, on first use, by whichever thread comes first.
struct KernelEntries {
    CompareStringOrdinalFn compareStringOrdinal = KernelEntry<CompareStringOrdinalFn>("CompareStringOrdinal");
    GetTickCount64Fn getTickCount64 = KernelEntry<GetTickCount64Fn>("GetTickCount64");
    GetFinalPathNameByHandleWFn getFinalPathNameByHandleW =
        KernelEntry<GetFinalPathNameByHandleWFn>("GetFinalPathNameByHandleW");
    SetFileInformationByHandleFn setFileInformationByHandle =
        KernelEntry<SetFileInformationByHandleFn>("SetFileInformationByHandle");
};

const KernelEntries& Kernel()
{
    // A function-local static is built once even when threads race to it.
    static const KernelEntries entries;
    return entries;
}

wchar_t FoldedCase(wchar_t c)
{
    wchar_t folded = c;
    CharUpperBuffW(&folded, 1);
    return folded;
}

// The UNC form is tested first because the shorter prefix also matches it: \\?\UNC\srv\share\f
// becomes \\srv\share\f, and \\?\C:\f becomes C:\f.
std::wstring WithoutLongPathPrefix(std::wstring path)
{
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

}  // namespace

// Different lengths are unequal at once and two empty texts equal; otherwise an ordinal comparison
// ignoring case, or per-character upper-casing when that call is missing.
bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    if (const auto compare = Kernel().compareStringOrdinal)
        return compare(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
               CSTR_EQUAL;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldedCase(a[i]) != FoldedCase(b[i])) return false;
    }
    return true;
}

std::wstring CaseFolded(std::wstring_view text)
{
    std::wstring folded(text);
    if (!folded.empty()) CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
    return folded;
}

ULONGLONG TickCount64()
{
    // Without GetTickCount64 the 32-bit count is used, which wraps after about 49.7 days.
    if (const auto tickCount64 = Kernel().getTickCount64) return tickCount64();
    return GetTickCount();
}

std::wstring FinalPathOf(HANDLE file)
{
    const auto finalPath = Kernel().getFinalPathNameByHandleW;
    if (!finalPath || !file || file == INVALID_HANDLE_VALUE) return {};
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // The DOS-volume form starts with the long-path prefix, which is stripped before
        // returning.
        const DWORD length = finalPath(file, buffer.data(), static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
        if (length == 0) return {};
        // A result that fits gives its length without the closing zero; one that does not gives
        // the size needed with it: a 300-character path returns 301 from a 260 buffer, the buffer
        // grows to 302 and the retry returns 300.
        if (length < buffer.size()) return WithoutLongPathPrefix(std::wstring(buffer.data(), length));
        buffer.resize(length + 1);
    }
}

DWORD PosixRenameReplacing(const std::wstring& From, const std::wstring& To)
{
    const auto setInformation = Kernel().setFileInformationByHandle;
    if (!setInformation) return ERROR_NOT_SUPPORTED;
    // DELETE access is what a rename needs; sharing everything lets the open succeed while others
    // have the file open.
    const FileHandle file(CreateFileW(From.c_str(), DELETE | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return GetLastError();
    const std::size_t nameBytes = To.size() * sizeof(wchar_t);
    // Room for the header, the name and one zeroed character after it: a 10-character target needs
    // 20 name bytes plus 2.
    std::vector<unsigned char> buffer(offsetof(TFileRenameInfoEx, FileName) + nameBytes + sizeof(wchar_t));
    auto* info = reinterpret_cast<TFileRenameInfoEx*>(buffer.data());
    // Replace an existing target, with POSIX semantics so the replacement goes ahead even while
    // the target has open handles.
    info->Flags = RenameFlagReplaceIfExists | RenameFlagPosixSemantics;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, To.data(), nameBytes);
    if (setInformation(file.get(), FileRenameInfoExClass, info, static_cast<DWORD>(buffer.size()))) return ERROR_SUCCESS;
    const DWORD code = GetLastError();
    // An older system knows no such class; a file system without the rename refuses the request.
    const bool unsupported = code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
                             code == ERROR_INVALID_FUNCTION || code == ERROR_CALL_NOT_IMPLEMENTED;
    return unsupported ? ERROR_NOT_SUPPORTED : code;
}

std::wstring SystemErrorText(DWORD code)
{
    wchar_t buffer[512] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    // System text ends in a line break, which Trim removes; a code the system cannot describe
    // gives text such as "System error 123456".
    const std::wstring text = length ? Trim(std::wstring_view(buffer, length)) : std::wstring();
    return text.empty() ? L"System error " + std::to_wstring(code) : text;
}

std::wstring HResultText(HRESULT hr)
{
    wchar_t code[16];
    // Eight uppercase hex digits after 0x, so E_FAIL reads 0x80004005; its 11 characters with the
    // zero fit the buffer of 16.
    std::swprintf(code, std::size(code), L"0x%08lX", static_cast<unsigned long>(hr));
    return code;
}

void ThrowIfFailed(HRESULT hr, const std::wstring& what)
{
    // Success codes, S_FALSE included, pass; E_FAIL with what "Loading" throws "Loading failed
    // (0x80004005)".
    if (FAILED(hr)) throw Exception(what + L" failed (" + HResultText(hr) + L")");
}

void ThrowLastError(const std::wstring& what)
{
    // Reads the last error itself, so call it straight after the failing call, before anything
    // that may overwrite it.
    throw Exception(what + L": " + SystemErrorText(GetLastError()));
}

std::wstring Trim(std::wstring_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && text[first] <= L' ') ++first;
    while (last > first && text[last - 1] <= L' ') --last;
    return std::wstring(text.substr(first, last - first));
}

bool FileExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring FullPath(const std::wstring& path)
{
    if (path.empty()) return path;
    // The first call, with no buffer, gives the size needed with the closing zero, the second the
    // length without it; a failure, a result that no longer fits or an empty path returns the path
    // as given.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    return full;
}

bool IsHeldError(DWORD code, std::initializer_list<DWORD> alsoHeld)
{
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
           std::find(alsoHeld.begin(), alsoHeld.end(), code) != alsoHeld.end();
}

DWORD RetryWhileHeld(const std::function<DWORD()>& attempt, std::initializer_list<DWORD> alsoHeld,
                     DWORD pauseMilliseconds, DWORD waitMilliseconds)
{
    const ULONGLONG giveUp = TickCount64() + waitMilliseconds;
    for (;;) {
        const DWORD code = attempt();
        // Stops on success, on an error that is not a hold, or once the deadline has passed,
        // returning the last code; the first attempt always runs, and with a 50 ms pause and 200
        // ms wait there are about five.
        if (code == ERROR_SUCCESS || !IsHeldError(code, alsoHeld) || TickCount64() >= giveUp) return code;
        Sleep(pauseMilliseconds);
    }
}

bool FileHeld(const std::wstring& path, DWORD share)
{
    const FileHandle file(
        CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // True only when the open failed because of a hold; a missing file gives false, and a
    // successful open is closed again at once.
    return !file && IsHeldError(GetLastError());
}

std::optional<std::string> ReadFileBytesIfExists(const std::wstring& path, DWORD share, std::uint64_t maxSize,
                                                 DWORD heldWaitMilliseconds)
{
    FileHandle file;
    const DWORD code = RetryWhileHeld(
        [&] {
            file.reset(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
            return file ? ERROR_SUCCESS : GetLastError();
        },
        {}, 50, heldWaitMilliseconds);
    if (!file) {
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME)
            return std::nullopt;
        const std::wstring message = L"Cannot open file \"" + path + L"\". " + SystemErrorText(code);
        // A hold that outlasted the wait throws EFileHeld so callers can tell it apart from other
        // failures.
        if (IsHeldError(code)) throw EFileHeld(message);
        throw Exception(message);
    }
    return ReadOpenedFile(file.get(), path, maxSize);
}

std::string ReadOpenedFile(HANDLE file, const std::wstring& path, std::uint64_t maxSize)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        throw Exception(L"Cannot read file \"" + path + L"\". " + SystemErrorText(GetLastError()));
    // The size is checked before allocating, so a file beyond maxSize is refused without reading.
    if (static_cast<std::uint64_t>(size.QuadPart) > maxSize)
        throw Exception(L"File \"" + path + L"\" is too large (" + std::to_wstring(size.QuadPart) + L" bytes, at most " +
                        std::to_wstring(maxSize) + L")");
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // One ReadFile from the handle's current position; a short read counts as a failure, and an
    // empty file skips the read.
    if (!bytes.empty() && (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        throw Exception(L"Cannot read file \"" + path + L"\". " + SystemErrorText(GetLastError()));
    return bytes;
}

std::string ReadFileBytes(const std::wstring& path, DWORD share, std::uint64_t maxSize)
{
    std::optional<std::string> bytes = ReadFileBytesIfExists(path, share, maxSize);
    if (!bytes) throw Exception(L"Cannot open file \"" + path + L"\". " + SystemErrorText(ERROR_FILE_NOT_FOUND));
    return std::move(*bytes);
}

// Waits for any one handle while still answering messages that other threads send to this thread,
// so a sender blocked on this thread is not kept waiting; the time left is recomputed each round.
bool WaitServingSentMessages(DWORD count, const HANDLE* handles, DWORD timeoutMs)
{
    const ULONGLONG start = TickCount64();
    for (;;) {
        DWORD left = INFINITE;
        if (timeoutMs != INFINITE) {
            const ULONGLONG spent = TickCount64() - start;
            left = spent >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - spent);
        }
        const DWORD woken = MsgWaitForMultipleObjects(count, handles, FALSE, left, QS_SENDMESSAGE);
        // WAIT_OBJECT_0 + count means a sent message arrived; a value below it is a signalled
        // handle and gives true, while a timeout, failure or abandoned wait lies above and gives
        // false.
        if (woken != WAIT_OBJECT_0 + count) return woken < WAIT_OBJECT_0 + count;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

std::string_view RcDataResource(const wchar_t* name)
{
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceW(module, name, RT_RCDATA);
    const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    // The view points into the loaded executable's image, needs no freeing and has no closing
    // zero; a missing resource gives an empty view.
    return bytes ? std::string_view(bytes, SizeofResource(module, found)) : std::string_view();
}

Microsoft::WRL::ComPtr<IStream> MemoryStream(std::string_view bytes)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
    if (!memory) throw Exception(L"Out of memory");
    if (void* target = GlobalLock(memory)) {
        if (!bytes.empty()) std::memcpy(target, bytes.data(), bytes.size());
        GlobalUnlock(memory);
    }
    Microsoft::WRL::ComPtr<IStream> stream;
    // TRUE hands the block to the stream, which frees it on release; only a failed creation leaves
    // freeing to this code.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        throw Exception(L"Out of memory");
    }
    return stream;
}

std::wstring SpecialFolderPath(int csidl)
{
    wchar_t buffer[MAX_PATH] = {};
    // SHGFP_TYPE_CURRENT gives the folder's present, possibly redirected location; a failure gives
    // an empty path.
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
    return std::wstring(buffer);
}
