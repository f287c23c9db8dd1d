/*
 * Builds the list of language files a user can choose from and picks one that suits the system's
 * language. Load searches a folder for ".lng" files, sorts them by name ignoring case, and reads
 * each file's [Info] LangId through a memory INI. A file that cannot be read is logged and kept
 * with LangId 0. The finders walk the list in that sorted order, so when names or ids repeat, the
 * first in name order wins. DefaultSystemLang tries the user's default locale first, then the
 * thread locale's ISO country and language names, both taken from the injected locale source.
 */
#include "support/uLanguageManager.h"

#include <algorithm>

#include "base/Exception.h"
#include "support/uIniFiles.h"
#include "support/uLogger.h"
#include "support/uTools.h"

namespace {

std::wstring LocaleText(LCID locale, LCTYPE type)
{
    // The buffer is sized for the short ISO names asked for here. When GetLocaleInfoW returns 0
    // the text is empty, which matches no listed value.
    wchar_t buffer[16] = {};
    const int length = GetLocaleInfoW(locale, type, buffer, static_cast<int>(std::size(buffer)));
    return length > 0 ? std::wstring(buffer) : std::wstring();
}

bool HasExtension(const std::wstring& name, const std::wstring& extension)
{
    // The name must be longer than the extension, so a file named only ".lng" is left out. The
    // ending is compared ignoring case.
    return name.size() > extension.size() && SameText(name.substr(name.size() - extension.size()), extension);
}

}  // namespace

TLocaleSource SystemLocaleSource()
{
    return {[] { return GetUserDefaultLCID(); }, [] { return GetThreadLocale(); }};
}

TLanguageManager::TLanguageManager(TLocaleSource Locales) : FLocales(std::move(Locales)) {}

void TLanguageManager::Load(const std::wstring& ALangPath)
{
    FItems.clear();
    std::wstring folder = ALangPath;
    // A separator is added only when missing, so "Languages" and "Languages\" give the same
    // folder. An empty path stays empty and the search runs in the current folder.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';

    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*.lng").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // The pattern also meets longer extensions through their short names.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && HasExtension(data.cFileName, L".lng"))
                names.push_back(data.cFileName);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    // Ordinal order ignoring case, with the system's upper-case table (every Windows has it).
    auto upper = [](wchar_t c) {
        // Given a value whose high word is zero, CharUpperW converts that one character and
        // returns it in the low word instead of treating the value as a string pointer.
        return reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(c))));
    };
    std::sort(names.begin(), names.end(), [&](const std::wstring& a, const std::wstring& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [&](wchar_t x, wchar_t y) { return upper(x) < upper(y); });
    });

    for (const auto& name : names) {
        // Drops the four characters of ".lng", which HasExtension guarantees are there:
        // "Spanish.lng" gives the name "Spanish".
        auto info = std::make_unique<TLangInfo>(name.substr(0, name.size() - 4));
        info->SetFullPath(folder + name);
        try {
            // The INI is a temporary, so it is gone before the next file is read. A missing file
            // gives an empty INI and LangId 0; a read failure raises and is logged below.
            info->SetLangId(IniFiles::TMemIniFile(info->FullPath()).ReadInteger(L"Info", L"LangId", 0));
        } catch (const std::exception& e) {
            Logger().Error(L"Error TLanguageManager.Load: " + ExceptionMessage(e));
        }
        FItems.push_back(std::move(info));
    }
}

TLangInfo* TLanguageManager::FindByFileName(const std::wstring& AFileName) const
{
    for (const auto& item : FItems) {
        if (SameText(item->FileName(), AFileName)) return item.get();
    }
    return nullptr;
}

TLangInfo* TLanguageManager::Find(int ALangId) const
{
    Logger().Debug(L"TLanguageManager.Find: " + std::to_wstring(ALangId));
    for (const auto& item : FItems) {
        if (item->LangId() == ALangId) return item.get();
    }
    return nullptr;
}

TLangInfo* TLanguageManager::DefaultSystemLang() const
{
    // The LCID is cast to int to compare it with the files' LangId numbers, so a file with
    // LangId=1033 matches a user default locale of 1033.
    if (TLangInfo* own = Find(static_cast<int>(FLocales.UserDefaultLCID()))) return own;
    TLangInfo* spanish = FindByFileName(L"Spanish.lng");
    if (spanish && DefaultSystemLangEquals({L"ES", L"VE", L"MX"})) return spanish;
    return FindByFileName(L"English.lng");
}

bool TLanguageManager::DefaultSystemLangEquals(const std::vector<std::wstring>& AValues) const
{
    const LCID locale = FLocales.ThreadLocale();
    const std::wstring language = LocaleText(locale, LOCALE_SISO639LANGNAME);
    const std::wstring country = LocaleText(locale, LOCALE_SISO3166CTRYNAME);
    Logger().Debug(L"DefaultSystemLangEquals: " + country + L", " + language);
    auto listed = [&AValues](const std::wstring& text) {
        return std::any_of(AValues.begin(), AValues.end(), [&text](const std::wstring& v) { return SameText(v, text); });
    };
    // Both names are compared ignoring case, so the language "es" with the country "US" still
    // matches the listed "ES".
    return listed(country) || listed(language);
}

TLanguageManager& LanguageManager()
{
    // A function-local static made on the first call; its locales come from SystemLocaleSource.
    static TLanguageManager manager;
    return manager;
}
