#include "localisation/BuiltInLanguage.h"

#include "base/Handles.h"
#include "base/Win32Helpers.h"
#include "support/uIniFiles.h"
#include "support/uOptions.h"

std::string BuiltInLanguageFile()
{
    std::wstring text = FromUtf8(RcDataResource(L"BUILTIN_LANGUAGE"));
    if (text.starts_with(L'\uFEFF')) text.erase(0, 1);  // the source text's own byte-order mark
    return IniFiles::EncodeUtf16LeLines(IniFiles::SplitLines(text));
}

bool CreateMissingLanguageFile(const std::wstring& FileName)
{
    if (!SameTextIgnoringCase(ExtractLangFileName(FileName), DefaultLangFileName)) return false;
    const std::string bytes = BuiltInLanguageFile();
    FileHandle file(
        CreateFileW(FileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        if (GetLastError() == ERROR_FILE_EXISTS) return false;
        ThrowLastError(L"Cannot create file " + FileName);
    }
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !FlushFileBuffers(file.get())) {
        const DWORD error = GetLastError();
        file.reset();
        DeleteFileW(FileName.c_str());
        SetLastError(error);
        ThrowLastError(L"Cannot write file " + FileName);
    }
    return true;
}
