#pragma once
// Small services through which the program talks to Windows.
#include <windows.h>

#include <string>
#include <vector>

#include "base/Handles.h"

// Handle of the single-instance mutex; the start-up code closes it when the program ends.
extern HANDLE AppMutexHandle;

// The folder of the running executable, with a trailing backslash.
std::wstring GetProgramFolder();

// "FileVersion" of the program's version resource, or empty.
std::wstring GetAppVersion();
// The same for any module file (the program's own when empty).
std::wstring GetFileVersionText(const std::wstring& fileName);

// True when another instance already holds the named mutex (or it cannot be made).
bool IsAppAlreadyRunning(const std::wstring& Name);
// Closes the single-instance mutex, if open, and frees its name for the next start.
void CloseAppMutex();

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
// "Meter Skins" folder is deleted; any other path is refused (False), and so is
// a folder that holds a link anywhere inside, which the deletion would follow.
bool ShellDeletePath(const std::wstring& Path);
// The same check against any root folder.
bool ShellDeletePathWithin(const std::wstring& AllowedRoot, const std::wstring& Path);

// True when Path names a file or folder directly inside Folder, by a name of its own
// (both taken as full paths; letter case ignored).
bool IsDirectlyInFolder(const std::wstring& Folder, const std::wstring& Path);

// Equal texts when the letters a to z are taken as A to Z; other characters must match exactly.
bool SameText(const std::wstring& a, const std::wstring& b);

// Writes one value into an INI file in place (a relative name is taken from the
// current folder); raises "Unable to write to %s" on failure.
void WriteIniString(const std::wstring& FileName, const std::wstring& Section, const std::wstring& Key,
                    const std::wstring& Value);

