#pragma once
// File-information pieces that the MinGW headers lack, from the documented
// interface. mingw-w64 declares the extended rename's class and flags only for
// builds aimed at Windows 10 1607 and later, and its FILE_RENAME_INFO then
// changes shape; the program is built for older systems too, so it keeps its
// own copy under names of its own.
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
