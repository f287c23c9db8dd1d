#pragma once
// File-information pieces that the MinGW headers lack, from the documented
// interface. mingw-w64 10 leaves FileRenameInfoEx out of
// FILE_INFO_BY_HANDLE_CLASS (its guard compares _WIN32_WINNT with a
// Windows 10 1607 NTDDI value, which never holds), and the shape of its
// FILE_RENAME_INFO hangs on a version macro it does not define; so the
// program keeps its own copy, under names of its own.
#include <windows.h>

// FILE_INFO_BY_HANDLE_CLASS FileRenameInfoEx (Windows 10 1809 and later).
inline constexpr auto FileRenameInfoExClass = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Flags of the extended rename.
inline constexpr DWORD RenameFlagReplaceIfExists = 0x00000001;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
inline constexpr DWORD RenameFlagPosixSemantics = 0x00000002;   // FILE_RENAME_FLAG_POSIX_SEMANTICS

// FILE_RENAME_INFO as the extended rename reads it: the flags take the place
// of the one-byte ReplaceIfExists of the plain rename.
struct TFileRenameInfoEx {
    DWORD Flags;
    HANDLE RootDirectory;
    DWORD FileNameLength;  // in bytes, without a closing zero
    WCHAR FileName[1];
};
