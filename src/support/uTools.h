#pragma once
// Small services through which the program talks to Windows.
#include <windows.h>

#include <string>
#include <vector>

#include "ui/Handles.h"

// Handle of the single-instance mutex; open for the life of the process.
extern HANDLE AppMutexHandle;

// The folder of the running executable, with a trailing backslash.
std::wstring GetProgramFolder();

// "FileVersion" of the program's version resource, or empty.
std::wstring GetAppVersion();
// The same for any module file (the program's own when empty).
std::wstring GetFileVersionText(const std::wstring& fileName);

// True when another instance already holds the named mutex (or it cannot be made).
bool IsAppAlreadyRunning(const std::wstring& Name);

// Access granted to the current user on the file or folder for the specific rights asked, 0 when not.
DWORD CheckFileAccess(const std::wstring& FileName, DWORD DesiredAccess);

// A special folder (CSIDL) without a trailing backslash, or empty.
std::wstring GetSpecialFolderPath(int Folder);

std::wstring ReadRegString(HKEY Root, const std::wstring& Key, const std::wstring& Name, const std::wstring& Default,
                           bool Use32BitView = false);
int ReadRegInteger(HKEY Root, const std::wstring& Key, const std::wstring& Name, int Default);

// Asks Windows to take as many pages as it can out of the process's working set.
void TrimWorkingSet();

// Deletes a skin folder for good. Only an existing folder strictly inside the program's
// "Meter Skins" folder is deleted; any other path is refused (False).
bool ShellDeletePath(const std::wstring& Path);
// The same check against any root folder.
bool ShellDeletePathWithin(const std::wstring& AllowedRoot, const std::wstring& Path);

// Writes one value into an INI file in place; raises "Unable to write to %s" on failure.
void WriteIniString(const std::wstring& FileName, const std::wstring& Section, const std::wstring& Key,
                    const std::wstring& Value);

// An owning list of icons.
class TIconsList {
public:
    void Add(IconHandle icon) { items_.push_back(std::move(icon)); }
    void Clear() { items_.clear(); }
    size_t Count() const { return items_.size(); }
    HICON operator[](size_t index) const { return items_[index].get(); }

private:
    std::vector<IconHandle> items_;
};
