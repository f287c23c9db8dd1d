#pragma once
// Small helpers over Win32 that the whole program shares.
//
// Kernel entry points newer than Windows XP x64 are looked up at run time
// here and nowhere else: a static import that the system lacks stops the
// loader before the program's first line, and the program must still start
// on an old system to say that it will not run there.
#include <windows.h>
#include <objidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Exception.h"
#include "base/TextConversion.h"

// ---- errors

// The system's text for an error code, without the line break at its end;
// "System error <code>" when the system has none.
std::wstring SystemErrorText(DWORD code);
// An HRESULT as eight hexadecimal digits: "0x80004005".
std::wstring HResultText(HRESULT hr);
// Raises Exception "<what> failed (0x........)" for a failing HRESULT.
void ThrowIfFailed(HRESULT hr, const std::wstring& what);
// Raises Exception "<what>: <system text>" for the calling thread's last error.
[[noreturn]] void ThrowLastError(const std::wstring& what);

// ---- text

// The text without blanks and control characters (everything up to the space) at either end.
std::wstring Trim(std::wstring_view text);

// ---- files

// How long a file that another program holds is waited for, unless a caller says otherwise.
inline constexpr DWORD HeldFileWaitMilliseconds = 1000;
// Another program holds a file for a short while: the companion, an editor, a sync or backup
// tool. An attempt at a file operation that answers ERROR_SUCCESS or the error it met runs
// again while the error says the file is held (a sharing or lock violation, and the errors
// that `alsoHeld` names), for about `waitMilliseconds`, `pauseMilliseconds` apart. Answers the
// last attempt's code.
DWORD RetryWhileHeld(const std::function<DWORD()>& attempt, std::initializer_list<DWORD> alsoHeld = {},
                     DWORD pauseMilliseconds = 50, DWORD waitMilliseconds = HeldFileWaitMilliseconds);
// True for the errors that RetryWhileHeld waits out.
bool IsHeldError(DWORD code, std::initializer_list<DWORD> alsoHeld = {});
// A file that another program still held when the wait for it ended.
class EFileHeld : public Exception {
public:
    using Exception::Exception;
};
// Whether another program holds the file so that an open of ours with this sharing fails now.
// Answers at once; a missing file is not held.
bool FileHeld(const std::wstring& path, DWORD share);

bool FileExists(const std::wstring& path);       // an existing file, not a folder
bool DirectoryExists(const std::wstring& path);  // an existing folder
// The full path of a relative or absolute path, as the system completes it; the path itself
// when the system cannot.
std::wstring FullPath(const std::wstring& path);
// The whole content of a file opened with the given sharing; a file that another program
// holds is waited for as RetryWhileHeld does, for about heldWaitMilliseconds. Raises Exception
// "Cannot open file ..." (EFileHeld when the file is still held), "Cannot read file ..." or
// "File ... is too large ..." (above maxSize bytes).
std::string ReadFileBytes(const std::wstring& path, DWORD share, std::uint64_t maxSize = 0x7FFFFFFF);
// The same, but nothing (no exception) when the file or its folder does not exist.
std::optional<std::string> ReadFileBytesIfExists(const std::wstring& path, DWORD share,
                                                 std::uint64_t maxSize = 0x7FFFFFFF,
                                                 DWORD heldWaitMilliseconds = HeldFileWaitMilliseconds);
// The whole content of a file the caller has opened for reading (path names it in the errors):
// raises "Cannot read file ..." or "File ... is too large ..." as ReadFileBytes does.
std::string ReadOpenedFile(HANDLE file, const std::wstring& path, std::uint64_t maxSize = 0x7FFFFFFF);

// The bytes of a raw-data resource of the executable; empty when it has none of that name.
std::string_view RcDataResource(const wchar_t* name);

// A special folder (CSIDL) without a trailing backslash, or empty.
std::wstring SpecialFolderPath(int csidl);

// A stream over a private copy of the bytes, freed with the stream.
Microsoft::WRL::ComPtr<IStream> MemoryStream(std::string_view bytes);

// ---- waiting

// Waits for one of the handles while still serving what other threads and programs send to this
// thread's windows (what they post waits in the queue): a thread that sends to this one while it
// waits must not deadlock it, and its windows keep answering. Answers whether a handle was
// signalled within the time.
bool WaitServingSentMessages(DWORD count, const HANDLE* handles, DWORD timeoutMs = INFINITE);

// ---- entry points looked up at run time

// An entry point of a loaded library (a name, or an ordinal through MAKEINTRESOURCEA) as the
// function type it has; nullptr without the library or where the library lacks the entry.
template <typename Entry>
Entry LibraryEntry(HMODULE library, const char* name)
{
    if (!library) return nullptr;
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// Ordinal comparison without regard to case, as the system folds letters.
bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b);
// The text in the one case that SameTextIgnoringCase compares in, for keys of a lookup.
std::wstring CaseFolded(std::wstring_view text);

// Milliseconds since the system started, without the 49-day wrap where the
// system can tell.
ULONGLONG TickCount64();

// The full path of an open file or folder with every link resolved, in its
// plain form (no "\\?\" prefix); empty when the system cannot tell.
std::wstring FinalPathOf(HANDLE file);

// Renames the file From to To in one step, replacing a file of that name, with
// the rename that replaces even a file another program holds open with delete
// sharing (Windows 10 1809 and later). Answers ERROR_SUCCESS, the error met, or
// ERROR_NOT_SUPPORTED where the system or the file system lacks that rename.
DWORD PosixRenameReplacing(const std::wstring& From, const std::wstring& To);
