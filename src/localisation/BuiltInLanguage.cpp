/*
 * Builds the English language file from the executable's embedded text, re-encoded line by line as
 * UTF-16 LE, and writes it only under the default language file name.
 */
#include "localisation/BuiltInLanguage.h"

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
    // Any other language file name answers false without writing.
    if (!SameTextIgnoringCase(ExtractLangFileName(FileName), DefaultLangFileName)) return false;
    return IniFiles::CreateFileContent(FileName, BuiltInLanguageFile());
}
