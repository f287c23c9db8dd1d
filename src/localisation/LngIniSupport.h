#pragma once
// The form localiser: a helper owned by a form that makes the form speak the language of a
// language file (an INI text file of the companion's).
//
// Open first adds to the file every text of the form that the file lacks: in the section named
// after the form, the form's caption and font and, per component, the string properties and the
// lines of the list properties named in the property lists, keyed "<component>_<property>" and
// "<component>_<property>[<index>]"; and, in "AdvancedStrings", the entries of AdvancedStrings
// that the section lacks. Then it reads "AdvancedStrings" back and applies the form's section to
// the form. Only keys the file lacks are added, one by one in the file's own encoding, so the
// companion's file is never rewritten as a whole (IniFiles::TInPlaceIniFile).
//
// The form is reached only through its published view (ui/Components.h), so the localiser
// works on any form and can be tested on a small fake one.
//
// A language file that another program holds without sharing is waited for only briefly: the
// form is localised on the thread that answers the companion, and it has texts to go on with.
// Until the form knows its language file at all, it shows the fallback's texts without touching
// any file (OpenFallback). The texts it had before are kept: a file is completed with the form's
// own texts and messages, never with the fallback's (RestoreDesignTexts).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/Components.h"

namespace IniFiles {
class TMemIniFile;
}

// How long a language file that another program holds is waited for, per read.
inline constexpr unsigned LanguageHeldWaitMilliseconds = 100;

// A language file's texts, read along with any writer; a missing file gives none. A file that
// is still held after LanguageHeldWaitMilliseconds, or cannot be read for another reason,
// raises Exception.
std::unique_ptr<IniFiles::TMemIniFile> ReadLanguageFile(const std::wstring& FileName);

class TLngIniSupport {
public:
    // The owner is the form whose components are localised; it must outlive the localiser.
    explicit TLngIniSupport(TPublishedForm& AOwner);

    // Full path of the language file. Open only accepts a file directly inside
    // LanguageFolder: the name comes from the companion's settings, which are outside input.
    const std::wstring& FileName() const { return FFileName; }
    void SetFileName(const std::wstring& Value) { FFileName = Value; }
    // The folder that language files must lie in; the program's "Languages" folder at creation.
    const std::wstring& LanguageFolder() const { return FLanguageFolder; }
    void SetLanguageFolder(const std::wstring& Value) { FLanguageFolder = Value; }

    // The bytes of a language file whose texts the form takes when its own file cannot be read;
    // none at first.
    void SetFallbackFile(std::string Bytes) { FFallbackFile = std::move(Bytes); }

    // When set, missing texts are added at every Open, not only when the file is missing.
    bool AutoCreate() const { return FAutoCreate; }
    void SetAutoCreate(bool Value) { FAutoCreate = Value; }
    // When set, empty texts of components are not written into the file.
    bool IgnoreEmptyString() const { return FIgnoreEmptyString; }
    void SetIgnoreEmptyString(bool Value) { FIgnoreEmptyString = Value; }

    // Plain lists: order kept, duplicates allowed, searched without regard to letter case.
    // Component names, full keys ("LOSDLeft_Caption") or list items ("LBMeterSkins_Items_3")
    // that are left alone.
    std::vector<std::wstring>& IgnoreControls() { return FIgnoreControls; }
    // Names of string properties to localise ("Caption", "Hint").
    std::vector<std::wstring>& StringProperties() { return FStringProperties; }
    // Names of list properties whose lines or column captions are localised ("Items", "Columns").
    std::vector<std::wstring>& StringsProperties() { return FStringsProperties; }
    // Named message strings as "name=value" lines; after Open, the file's "AdvancedStrings"
    // section when it has one.
    std::vector<std::wstring>& AdvancedStrings() { return FAdvancedStrings; }

    // Adds the missing texts (when the file is missing or AutoCreate is set), then reads the
    // message strings and applies the language to the form. A text that the file's encoding
    // cannot hold skips only its own key; any other failed write ends the adding. Either way a
    // pass adds at most one line to the error log. A file that exists but cannot be read (see
    // ReadLanguageFile) is not written: the form takes the fallback file's texts, with one line
    // in the error log, or without a fallback file Open raises before anything is applied. A
    // fallback never becomes the previous language: AdvancedStrings stay as they are, and the
    // next Open that reads its file first puts back the texts the form had before the fallback,
    // so that what it adds to the file is what it would have added without the fallback. A file
    // name outside LanguageFolder is refused with a line in the error log, and the form is left
    // as it is.
    void Open();
    // The fallback file's texts and messages for the form, without reading or writing any file: the
    // language file is not known yet. The localiser's AdvancedStrings stay as they are. As after
    // an Open that took the fallback, the next Open that reads its file puts back the texts the
    // form had before. Without a fallback file the form is left as it is.
    void OpenFallback();
    // The form's texts as they were before the first Open or OpenFallback (its design texts) and the
    // localiser's AdvancedStrings as they were then: the next Open adds to its file exactly what a
    // first Open of it would. Nothing before the first of them.
    void RestoreDesignTexts();

    // The steps of Open. Force writes every key again, present or not.
    void CreateLngFile(bool Force);
    void CreateAdvancedStrings(bool Force);
    void ReadAdvancedStrings(const IniFiles::TMemIniFile& Texts);
    void ApplyLanguage(const IniFiles::TMemIniFile& Texts);

    // False when the component's TabVisible, or else its Visible, reads "False".
    static bool IsComponentVisible(const TPublishedComponent& AComponent);
    // True when a line of IgnoreControls names item AIndex of the component's property: the
    // component name, any one character, the property name, any one character, the index
    // (names matched with case).
    bool IsItemIgnored(const std::wstring& AComponentName, const std::wstring& APropertyName, int AIndex) const;

private:
    struct TFormText;
    // Texts of the form by key, as WalkFormTexts gives them.
    using TTexts = std::unordered_map<std::wstring, std::wstring>;

    bool InIgnoreControls(const std::wstring& AName) const;
    // Every text of the form that a language file may give, in the order the writer adds them:
    // the form's caption and font, then per component its string properties and the lines or
    // list-view column captions of its list properties. Components linked to an action, menu
    // items and those IgnoreControls names are left out; hidden ones are visited, marked as
    // texts the writer does not add. One walk for adding, applying and restoring texts, so that
    // all three see the same texts.
    void WalkFormTexts(const std::function<void(const TFormText&)>& Visit);
    TTexts TakeTexts();
    void PutTexts(const TTexts& Texts);
    // Takes the design texts and AdvancedStrings, once.
    void KeepDesignTexts();
    // Before the fallback's texts are applied: keeps the texts the form shows, unless it shows the
    // fallback's already.
    void EnterFallback();
    // Once a language file is read: the texts kept before the fallback back on the form.
    void LeaveFallback();

    TPublishedForm& FOwner;
    std::wstring FFileName;
    std::wstring FLanguageFolder;
    std::vector<std::wstring> FIgnoreControls;
    bool FIgnoreEmptyString = true;
    std::vector<std::wstring> FStringsProperties;
    std::vector<std::wstring> FStringProperties;
    std::vector<std::wstring> FAdvancedStrings;
    std::string FFallbackFile;
    bool FAutoCreate = true;
    // The texts and AdvancedStrings before the first Open or OpenFallback.
    std::optional<TTexts> FDesignTexts;
    std::vector<std::wstring> FDesignAdvancedStrings;
    // The texts the form had before it took the fallback's; none while it shows a file's.
    std::optional<TTexts> FTextsBeforeFallback;
};
