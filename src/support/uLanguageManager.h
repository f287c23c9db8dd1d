#pragma once
// The language files a user can choose from, and which of them suits the user's system
// language. The program itself takes its language from the companion's options; this list
// is the shared settings code's way of offering the choice.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/uCustomInfo.h"

// Where the manager takes the user's locales from: Windows, or whatever a test puts in.
struct TLocaleSource {
    std::function<LCID()> UserDefaultLCID;
    std::function<LCID()> ThreadLocale;
};
TLocaleSource SystemLocaleSource();

class TLanguageManager {
public:
    explicit TLanguageManager(TLocaleSource Locales = SystemLocaleSource());
    TLanguageManager(const TLanguageManager&) = delete;
    TLanguageManager& operator=(const TLanguageManager&) = delete;

    const std::vector<std::unique_ptr<TLangInfo>>& Items() const { return FItems; }

    // Replaces the list by one entry per ".lng" file of the folder, in name order: Name is
    // the file name without extension, LangId the file's [Info] LangId (0 without one).
    void Load(const std::wstring& ALangPath);

    // The first entry whose file name matches, letters a to z in either case; or nullptr.
    TLangInfo* FindByFileName(const std::wstring& AFileName) const;
    // The first entry of the language identifier; or nullptr.
    TLangInfo* Find(int ALangId) const;
    // The entry of the user's default locale; else "Spanish.lng" for a Spanish-speaking
    // system (by country ES, VE or MX, or by the language itself); else "English.lng".
    TLangInfo* DefaultSystemLang() const;
    // True when the thread locale's ISO 3166 country name, or else its ISO 639 language
    // name, is one of the values (letter case ignored).
    bool DefaultSystemLangEquals(const std::vector<std::wstring>& AValues) const;

private:
    TLocaleSource FLocales;
    std::vector<std::unique_ptr<TLangInfo>> FItems;
};

// The one language list of the program, made on first use.
TLanguageManager& LanguageManager();
