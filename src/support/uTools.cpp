/*
 * Windows helpers used across the program: the program's path and version, a named mutex for a
 * single running instance, a file access check, registry reads that fall back to defaults,
 * trimming of the working set, guarded deletion and INI writes. AppMutexHandle is the only shared
 * state; IsAppAlreadyRunning opens it and CloseAppMutex releases it. Deletion passes
 * ShellDeletePathWithin's checks in order: both paths are made full, the target must lie literally
 * below the root and below it again once links resolve, with no link on the way down and none
 * inside. Only then is the shell asked to delete.
 */
#include "support/uTools.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>

#include "support/uIniFiles.h"
#include "support/uLogger.h"
#include "support/OptionsGlobals.h"
#include "base/Exception.h"
#include "base/Win32Helpers.h"

// Set by IsAppAlreadyRunning and kept open so the named mutex lives on. CloseAppMutex closes it
// and sets it to null, so a second close does nothing.
HANDLE AppMutexHandle = nullptr;

namespace {
// The size test keeps a lone "\". "C:\Skins\\" becomes "C:\Skins", and "C:\" becomes "C:".
std::wstring WithoutTrailingBackslashes(std::wstring path)
{
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

std::wstring Upper(std::wstring text)
{
    // towupper depends on the C locale, unlike SameText, which folds only ASCII letters.
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
    return text;
}
}  // namespace

namespace {
// The full path of the running executable, however long.
std::wstring ProgramFilePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // GetModuleFileNameW returns the buffer size when it cut the path short, so only a shorter
        // length proves the whole path fit. Otherwise the buffer doubles (260, 520, ...) and the
        // call repeats.
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}
}  // namespace

std::wstring GetProgramFolder()
{
    const std::wstring path = ProgramFilePath();
    // Keeps the trailing backslash. With no backslash, npos + 1 wraps to 0 and the result is
    // empty.
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::wstring GetFileVersionText(const std::wstring& fileName)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(fileName.c_str(), &ignored);
    // A zero size means no version resource could be read. Empty text is returned then, and on
    // each later failure.
    if (size == 0) return {};
    std::vector<BYTE> block(size, 0);
    if (!GetFileVersionInfoW(fileName.c_str(), 0, size, block.data())) return {};

    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translation = nullptr;
    UINT length = 0;
    // Only the first language and code-page pair is used.
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof(Translation))
        return {};

    wchar_t query[64];
    // Example: language 0x0409 and code page 0x04B0 give "\StringFileInfo\040904B0\FileVersion".
    swprintf(query, 64, L"\\StringFileInfo\\%04X%04X\\FileVersion", translation->language, translation->codePage);
    wchar_t* text = nullptr;
    if (!VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&text), &length) || !text) return {};
    return std::wstring(text);  // up to the terminating zero
}

std::wstring GetAppVersion() { return GetFileVersionText(ProgramFilePath()); }

bool IsAppAlreadyRunning(const std::wstring& Name)
{
    // When the named mutex already exists, CreateMutexW opens it and sets ERROR_ALREADY_EXISTS.
    // The handle is kept either way, so this process holds the mutex until CloseAppMutex. Any
    // nonzero last error counts as already running.
    AppMutexHandle = CreateMutexW(nullptr, FALSE, Name.c_str());
    return GetLastError() != 0;
}

void CloseAppMutex()
{
    if (AppMutexHandle) CloseHandle(AppMutexHandle);
    AppMutexHandle = nullptr;
}

DWORD CheckFileAccess(const std::wstring& FileName, DWORD DesiredAccess)
{
    constexpr SECURITY_INFORMATION what =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    // This first call only learns the size. needed stays 0 when the file cannot be queried, and 0
    // is returned.
    GetFileSecurityW(FileName.c_str(), what, nullptr, 0, &needed);
    if (needed == 0) return 0;
    std::vector<BYTE> descriptor(needed);
    if (!GetFileSecurityW(FileName.c_str(), what, descriptor.data(), needed, &needed)) return 0;

    // AccessCheck needs an impersonation token, so the thread impersonates itself to get one.
    if (!ImpersonateSelf(SecurityImpersonation)) return 0;
    HANDLE rawToken = nullptr;
    const BOOL opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &rawToken);
    RevertToSelf();  // the token keeps the impersonated context; the thread gets its own back
    if (!opened) return 0;
    KernelHandle token(rawToken);

    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    BYTE privilegesBuffer[20] = {};
    DWORD privilegesLength = sizeof privilegesBuffer;
    DWORD granted = 0;
    BOOL status = FALSE;
    const BOOL checked = AccessCheck(descriptor.data(), token.get(), DesiredAccess, &mapping,
                                     reinterpret_cast<PRIVILEGE_SET*>(privilegesBuffer), &privilegesLength, &granted,
                                     &status);
    // Returns the granted mask only when the check ran and allowed access. Every failure gives 0,
    // so 0 means no access is known.
    return checked && status ? granted : 0;
}

std::wstring GetSpecialFolderPath(int Folder) { return SpecialFolderPath(Folder); }

namespace {
RegKey OpenKeyForReading(HKEY root, const std::wstring& key, REGSAM access)
{
    // Leading and trailing backslashes are stripped, so "\Software\X\" opens "Software\X". An
    // empty RegKey tells callers the key could not be opened.
    std::wstring path = key;
    while (!path.empty() && path.front() == L'\\') path.erase(path.begin());
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, access, &opened) != ERROR_SUCCESS) return {};
    return RegKey(opened);
}

std::wstring ReadStringValue(HKEY key, const std::wstring& name)
{
    DWORD type = 0;
    DWORD size = 0;
    // A missing value gives empty text, which ReadRegString turns into the default.
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw Exception(L"Invalid data type for '" + name + L"'");
    // One character beyond the stored bytes leaves room for a zero when the value was stored
    // without one. The resize then cuts at the first zero.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
        ERROR_SUCCESS)
        return {};
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
}
}  // namespace

std::wstring ReadRegString(HKEY Root, const std::wstring& Key, const std::wstring& Name, const std::wstring& Default,
                           bool Use32BitView)
{
    try {
        const REGSAM access = KEY_READ | (Use32BitView ? KEY_WOW64_32KEY : 0);
        const RegKey key = OpenKeyForReading(Root, Key, access);
        const std::wstring value = key ? ReadStringValue(key.get(), Name) : std::wstring();
        // An empty stored value is treated like a missing one and gives Default.
        return value.empty() ? Default : value;
    } catch (const std::exception& e) {
        Logger().Error(L"Error ReadRegString: " + ExceptionMessage(e));
        // In DebugMode the error propagates; otherwise empty text, not Default, is returned.
        if (DebugMode) throw;
        return {};
    }
}

int ReadRegInteger(HKEY Root, const std::wstring& Key, const std::wstring& Name, int Default)
{
    const RegKey key = OpenKeyForReading(Root, Key, KEY_READ);
    // A missing key, a missing value or a type other than REG_DWORD all give Default. Values above
    // INT_MAX come back negative.
    if (!key) return Default;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExW(key.get(), Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        return Default;
    return static_cast<int>(value);
}

void TrimWorkingSet()
{
    KernelHandle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, GetCurrentProcessId()));
    // Passing (SIZE_T)-1 as both sizes asks Windows to remove as many pages as it can from the
    // working set.
    if (process) SetProcessWorkingSetSize(process.get(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

namespace {
// The final path of an existing file or folder with every link resolved, or empty.
std::wstring ResolvedPath(const std::wstring& path, bool wantFolder)
{
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open folders as well as files; only attributes
    // are read.
    FileHandle item(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!item) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(item.get(), &info)) return {};
    // A file where a folder is wanted gives empty text, which callers treat as failure.
    if (wantFolder && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    const std::wstring finalPath = FinalPathOf(item.get());
    return finalPath.empty() ? finalPath : WithoutTrailingBackslashes(finalPath);
}

std::wstring ResolvedFolderPath(const std::wstring& path) { return ResolvedPath(path, true); }

// Walks up from the path, cutting one name per step, and stops once the length reaches the root's,
// so the root itself is not tested. Root "C:\A" with path "C:\A\B\C" tests "C:\A\B\C" and then
// "C:\A\B". An item that cannot be read counts as a link.
bool HasReparsePointBelow(const std::wstring& root, const std::wstring& path)
{
    // Every folder from the root down to the path itself must be a plain folder.
    for (std::wstring current = path; current.size() > root.size();) {
        const DWORD attributes = GetFileAttributesW(current.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
        current = current.substr(0, current.find_last_of(L'\\'));
    }
    return false;
}

// True when everything inside the folder is a plain file or folder that lies where its name
// says. The shell's deletion would enter a linked folder and delete what it leads to, so a tree
// holding any link is not deleted at all. A link is known by its reparse attribute, or, where
// the system does not report that attribute (file links under Wine), by its resolved path.
bool HoldsOnlyPlainEntries(const std::wstring& folder, const std::wstring& resolvedFolder)
{
    WIN32_FIND_DATAW entry{};
    const HANDLE found = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    // ERROR_FILE_NOT_FOUND means nothing matched and counts as plain; any other failure gives
    // false.
    if (found == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool plain = true;
    // The walk stops at the first entry that is not plain. FindNextFileW failing at the end of the
    // listing ends it with plain still true.
    do {
        const std::wstring name = entry.cFileName;
        // Inside a do-while, continue jumps to the condition, so the listing still moves past "."
        // and "..".
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const std::wstring resolved = ResolvedPath(path, isFolder);
        // An entry is plain when it lacks the reparse attribute and resolves to the resolved
        // folder plus its own name; a folder must also hold only plain entries. Its resolved path
        // is passed down, so each level compares resolved names.
        plain = !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                SameTextIgnoringCase(resolved, resolvedFolder + L"\\" + name) &&
                (!isFolder || HoldsOnlyPlainEntries(path, resolved));
    } while (plain && FindNextFileW(found, &entry));
    FindClose(found);
    return plain;
}

// The full path without trailing backslashes, or empty when there is none.
std::wstring FullFolderPath(const std::wstring& path)
{
    return path.empty() ? path : WithoutTrailingBackslashes(FullPath(path));
}
}  // namespace

bool ShellDeletePathWithin(const std::wstring& AllowedRoot, const std::wstring& Path)
{
    if (Path.empty()) return false;
    const std::wstring root = FullFolderPath(AllowedRoot);
    const std::wstring target = FullFolderPath(Path);
    // Paths arrive without trailing backslashes. The test below needs root plus a backslash to
    // prefix the target and the target to be longer. This refuses the root itself and a sibling
    // such as "C:\P\Meter SkinsX" for root "C:\P\Meter Skins".
    if (root.empty() || target.empty()) return false;

    // Literally inside the root, then inside it once every link is resolved, and no link on the way.
    if (target.size() <= root.size() + 1 || Upper(target.substr(0, root.size() + 1)) != Upper(root + L"\\"))
        return false;
    const std::wstring resolvedRoot = ResolvedFolderPath(root);
    const std::wstring resolvedTarget = ResolvedFolderPath(target);
    if (resolvedRoot.empty() || resolvedTarget.empty()) return false;
    // The same test runs again after links are resolved, so a target that leads through a link to
    // a place outside the root is refused.
    if (resolvedTarget.size() <= resolvedRoot.size() + 1 ||
        Upper(resolvedTarget.substr(0, resolvedRoot.size() + 1)) != Upper(resolvedRoot + L"\\"))
        return false;
    if (HasReparsePointBelow(root, target) || !HoldsOnlyPlainEntries(target, resolvedTarget)) return false;

    std::wstring from = target;
    // The shell reads pFrom as a list of names ended by an empty one, so the single name is
    // followed by two zeros.
    from.append(2, L'\0');  // the shell's double-zero list form
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // Shows no progress and asks no confirmation. FOF_ALLOWUNDO is not set, so items are not sent
    // to the Recycle Bin.
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
    return SHFileOperationW(&operation) == 0;
}

bool IsDirectlyInFolder(const std::wstring& Folder, const std::wstring& Path)
{
    if (Path.empty() || Folder.empty()) return false;
    const std::wstring folder = FullPath(Folder);
    const std::wstring target = FullFolderPath(Path);
    // The target must be longer than the folder plus one character, so the folder itself never
    // counts.
    if (folder.empty() || target.size() <= folder.size() + 1) return false;
    const std::wstring prefix = folder.back() == L'\\' ? folder : folder + L"\\";
    if (Upper(target.substr(0, prefix.size())) != Upper(prefix)) return false;
    // Only a direct child passes: folder "C:\X" accepts "C:\X\a.txt" but not "C:\X\sub\a.txt",
    // since a separator follows the prefix there.
    return target.find_first_of(L"\\/:", prefix.size()) == std::wstring::npos;
}

bool SameText(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) return false;
    // Only ASCII letters are folded; other characters must match exactly, and different lengths
    // never match.
    auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

bool ShellDeletePath(const std::wstring& Path)
{
    // Deletion is limited to the "Meter Skins" folder beside the executable.
    return ShellDeletePathWithin(GetProgramFolder() + L"Meter Skins", Path);
}

void WriteIniString(const std::wstring& FileName, const std::wstring& Section, const std::wstring& Key,
                    const std::wstring& Value)
{
    // Through the in-place INI: the file is the companion's, and its reader must find it
    // whole at every moment. A bare name is taken from the current folder, like every read.
    try {
        IniFiles::TInPlaceIniFile(FileName).WriteString(Section, Key, Value);
    } catch (const IniFiles::ETextNotWritable&) {
        throw;
    } catch (const Exception&) {
        throw Exception(L"Unable to write to " + FileName);
    }
}
