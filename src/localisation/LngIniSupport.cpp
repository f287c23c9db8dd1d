#include "localisation/LngIniSupport.h"

#include "base/Exception.h"
#include "support/uIniFiles.h"
#include "support/uLogger.h"
#include "base/Win32Helpers.h"
#include "support/uTools.h"

#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace {

const std::wstring kAdvancedStrings = L"AdvancedStrings";
const std::wstring kCaption = L"Caption";

bool Contains(const std::vector<std::wstring>& list, const std::wstring& text)
{
    for (const auto& line : list) {
        if (SameText(line, text)) return true;
    }
    return false;
}

std::wstring ItemKey(const std::wstring& component, const std::wstring& property, int index)
{
    return component + L"_" + property + L"[" + std::to_wstring(index) + L"]";
}

// The names of a section's keys, read once and looked up without regard to case as the
// file's keys are matched: a file may hold thousands of keys in a section.
class TKeyNames {
public:
    explicit TKeyNames(const std::vector<std::wstring>& keys)
    {
        for (const auto& key : keys) FNames.insert(CaseFolded(key));
    }
    bool Has(const std::wstring& key) const { return FNames.contains(CaseFolded(key)); }
    void Add(const std::wstring& key) { FNames.insert(CaseFolded(key)); }

private:
    std::unordered_set<std::wstring> FNames;
};

void LogFailure(const wchar_t* operation, const std::exception& e)
{
    Logger().Error(std::wstring(L"Error ") + operation + L": " + ExceptionMessage(e));
}

// The writes of one pass. A text that the file's encoding cannot hold (a Cyrillic caption in
// a Western ANSI file) skips only its own key; the pass names every such key in one log line
// when it ends. Any other failure ends the pass.
class TPassWriter {
public:
    TPassWriter(const std::wstring& fileName, const wchar_t* operation) : FIni(fileName), FOperation(operation) {}

    IniFiles::TInPlaceIniFile& Ini() { return FIni; }

    void Write(const std::wstring& section, const std::wstring& key, const std::wstring& value)
    {
        try {
            FIni.WriteString(section, key, value);
        } catch (const IniFiles::ETextNotWritable&) {
            FSkipped += (FSkipped.empty() ? L"" : L", ") + key;
        }
    }

    void Finish() const
    {
        if (FSkipped.empty()) return;
        Logger().Error(std::wstring(L"Error ") + FOperation + L": texts not written, the encoding of " +
                       FIni.FileName() + L" cannot hold them: " + FSkipped);
    }

private:
    IniFiles::TInPlaceIniFile FIni;
    const wchar_t* FOperation;
    std::wstring FSkipped;
};

}  // namespace

// One text of the form that a language file may give: its key in the form's section, the form's
// text now, whether the missing-text writer adds it, what the form takes when a language gives
// none (empty: it keeps its text), and how it is set (none where it cannot be).
struct TLngIniSupport::TFormText {
    std::wstring Key;
    std::wstring Value;
    bool Written = false;
    std::wstring Default;
    std::function<void(const std::wstring&)> Set;
};

std::unique_ptr<IniFiles::TMemIniFile> ReadLanguageFile(const std::wstring& FileName)
{
    const std::optional<std::string> bytes = ReadFileBytesIfExists(
        FileName, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0x7FFFFFFF, LanguageHeldWaitMilliseconds);
    return std::make_unique<IniFiles::TMemIniFile>(FileName, bytes.value_or(std::string()));
}

TLngIniSupport::TLngIniSupport(TPublishedForm& AOwner)
    : FOwner(AOwner), FLanguageFolder(GetProgramFolder() + L"Languages\\")
{
}

bool TLngIniSupport::InIgnoreControls(const std::wstring& AName) const
{
    return Contains(FIgnoreControls, AName);
}

void TLngIniSupport::Open()
{
    KeepDesignTexts();
    if (!IsDirectlyInFolder(FLanguageFolder, FFileName)) {
        Logger().Error(L"Error TLngIniSupport.Open: the language file \"" + FFileName + L"\" is not in \"" +
                       FLanguageFolder + L"\"");
        return;
    }
    std::unique_ptr<IniFiles::TMemIniFile> texts;
    bool fallback = false;
    try {
        if (!FileExists(FFileName) || FAutoCreate) {
            // Read before anything is written: a file that cannot be read is left alone.
            ReadLanguageFile(FFileName);
            LeaveFallback();
            try {
                CreateAdvancedStrings(false);
                CreateLngFile(false);
            } catch (const std::exception& e) {
                LogFailure(L"CreateAdvancedStrings", e);
            }
        }
        texts = ReadLanguageFile(FFileName);
    } catch (const std::exception& e) {
        if (FFallbackFile.empty()) throw;
        LogFailure(L"TLngIniSupport.Open", e);
        texts = std::make_unique<IniFiles::TMemIniFile>(FFileName, FFallbackFile);
        fallback = true;
    }
    if (fallback) {
        // Neither the fallback's texts nor its messages are ever the ones a file is completed with.
        EnterFallback();
    } else {
        LeaveFallback();
        ReadAdvancedStrings(*texts);
    }
    ApplyLanguage(*texts);
}

void TLngIniSupport::OpenFallback()
{
    KeepDesignTexts();
    if (FFallbackFile.empty()) return;
    EnterFallback();
    ApplyLanguage(IniFiles::TMemIniFile(FFileName, FFallbackFile));
}

void TLngIniSupport::RestoreDesignTexts()
{
    if (!FDesignTexts) return;
    PutTexts(*FDesignTexts);
    FAdvancedStrings = FDesignAdvancedStrings;
    FTextsBeforeFallback.reset();
}

TLngIniSupport::TTexts TLngIniSupport::TakeTexts()
{
    TTexts texts;
    WalkFormTexts([&](const TFormText& text) { texts.try_emplace(text.Key, text.Value); });
    return texts;
}

void TLngIniSupport::PutTexts(const TTexts& Texts)
{
    WalkFormTexts([&](const TFormText& text) {
        const auto kept = Texts.find(text.Key);
        if (kept != Texts.end() && text.Set) text.Set(kept->second);
    });
}

void TLngIniSupport::KeepDesignTexts()
{
    if (FDesignTexts) return;
    FDesignTexts = TakeTexts();
    FDesignAdvancedStrings = FAdvancedStrings;
}

void TLngIniSupport::EnterFallback()
{
    if (!FTextsBeforeFallback) FTextsBeforeFallback = TakeTexts();
}

void TLngIniSupport::LeaveFallback()
{
    if (!FTextsBeforeFallback) return;
    PutTexts(*FTextsBeforeFallback);
    FTextsBeforeFallback.reset();
}

void TLngIniSupport::WalkFormTexts(const std::function<void(const TFormText&)>& Visit)
{
    const std::wstring section = FOwner.Name();
    if (FOwner.HasProperty(kCaption)) {
        const auto own = [&](const std::wstring& key, std::wstring value, std::wstring fallback,
                             std::function<void(const std::wstring&)> set) {
            Visit(TFormText{key, std::move(value), !InIgnoreControls(key), std::move(fallback), std::move(set)});
        };
        own(section + L"_Caption", FOwner.GetPropertyText(kCaption), {},
            [this](const std::wstring& v) { FOwner.SetStringProperty(kCaption, v); });
        own(section + L"_FontName", FOwner.FontName(), L"Tahoma",
            [this](const std::wstring& v) { FOwner.SetFontName(v); });
        own(section + L"_FontSize", std::to_wstring(FOwner.FontSize()), L"8",
            [this](const std::wstring& v) { FOwner.SetFontSize(IniFiles::StrToIntDef(v, 8)); });
    }

    const int count = FOwner.ComponentCount();
    for (int i = 0; i < count; ++i) {
        TPublishedComponent* component = FOwner.Component(i);
        if (!component || component->HasAction() || component->IsMenuItem()) continue;
        const std::wstring name = component->Name();
        if (InIgnoreControls(name)) continue;
        // A hidden component's texts are applied, but not added to a file.
        const bool shown = IsComponentVisible(*component);
        auto written = [&](const std::wstring& value) { return shown && !(value.empty() && FIgnoreEmptyString); };

        for (const auto& property : FStringProperties) {
            if (!component->HasProperty(property)) continue;
            const std::wstring key = name + L"_" + property;
            std::wstring value = component->GetPropertyText(property);
            const bool write = written(value) && !InIgnoreControls(key);
            Visit(TFormText{key, std::move(value), write, {},
                            [component, &property](const std::wstring& v) { component->SetStringProperty(property, v); }});
        }

        for (const auto& property : FStringsProperties) {
            if (!component->HasProperty(property)) continue;
            if (TStringsProperty* lines = component->StringsProperty(property)) {
                const int lineCount = lines->Count();
                for (int k = 0; k < lineCount; ++k) {
                    std::wstring value = lines->Get(k);
                    const bool write = written(value) && !IsItemIgnored(name, property, k);
                    Visit(TFormText{ItemKey(name, property, k), std::move(value), write, {},
                                    [lines, k](const std::wstring& v) { lines->Set(k, v); }});
                }
            } else if (TCollectionProperty* items = component->CollectionProperty(property)) {
                const int itemCount = items->Count();
                const bool columns = items->IsListColumns();
                for (int k = 0; k < itemCount; ++k) {
                    std::wstring value = columns ? items->ItemCaption(k) : std::wstring();
                    const bool write = written(value);
                    std::function<void(const std::wstring&)> set;
                    if (columns) set = [items, k](const std::wstring& v) { items->SetItemCaption(k, v); };
                    Visit(TFormText{ItemKey(name, property, k), std::move(value), write, {}, std::move(set)});
                }
            }
        }
    }
}

void TLngIniSupport::CreateLngFile(bool Force)
{
    try {
        TPassWriter writer(FFileName, L"CreateLngFile");
        const std::wstring section = FOwner.Name();
        // Present keys as the pass began: a key written now still counts as missing for a
        // later component that yields it too.
        const TKeyNames present(writer.Ini().ReadSection(section));
        WalkFormTexts([&](const TFormText& text) {
            if (text.Written && (Force || !present.Has(text.Key))) writer.Write(section, text.Key, text.Value);
        });
        writer.Finish();
    } catch (const std::exception& e) {
        LogFailure(L"CreateLngFile", e);
    }
}

void TLngIniSupport::CreateAdvancedStrings(bool Force)
{
    TPassWriter writer(FFileName, L"CreateAdvancedStrings");
    // The section's keys are read once; a key written in this pass counts as present after.
    TKeyNames present(Force ? std::vector<std::wstring>() : writer.Ini().ReadSection(kAdvancedStrings));
    for (const auto& entry : FAdvancedStrings) {
        const size_t equals = entry.find(L'=');
        const std::wstring name = entry.substr(0, equals);
        const std::wstring value = equals == std::wstring::npos ? std::wstring() : entry.substr(equals + 1);
        if (!Force && present.Has(name)) continue;
        writer.Write(kAdvancedStrings, name, value);
        present.Add(name);
    }
    writer.Finish();
}

void TLngIniSupport::ReadAdvancedStrings(const IniFiles::TMemIniFile& Texts)
{
    if (Texts.SectionExists(kAdvancedStrings)) FAdvancedStrings = Texts.ReadSectionValues(kAdvancedStrings);
}

void TLngIniSupport::ApplyLanguage(const IniFiles::TMemIniFile& Texts)
{
    // Nothing else runs during the pass: no message is let through between components, so
    // no command can act on a half-changed form.
    try {
        // The section is read once into a table: a lookup per text stays short however many
        // keys the section holds. The first of a repeated key counts, as in a lookup by name.
        std::unordered_map<std::wstring, std::wstring> texts;
        for (const auto& line : Texts.ReadSectionValues(FOwner.Name())) {
            const size_t equals = line.find(L'=');
            texts.try_emplace(CaseFolded(line.substr(0, equals)), line.substr(equals + 1));
        }
        WalkFormTexts([&](const TFormText& text) {
            const auto found = texts.find(CaseFolded(text.Key));
            const std::wstring& value =
                found == texts.end() || found->second.empty() ? text.Default : found->second;
            if (!value.empty() && text.Set) text.Set(value);
        });
    } catch (const std::exception&) {
        // A failed pass leaves the texts set so far; the form stays usable in any language.
    }
}

bool TLngIniSupport::IsComponentVisible(const TPublishedComponent& AComponent)
{
    if (AComponent.HasProperty(L"TabVisible")) return AComponent.GetPropertyText(L"TabVisible") != L"False";
    if (AComponent.HasProperty(L"Visible")) return AComponent.GetPropertyText(L"Visible") != L"False";
    return true;
}

bool TLngIniSupport::IsItemIgnored(const std::wstring& AComponentName, const std::wstring& APropertyName,
                                   int AIndex) const
{
    auto dropFirst = [](const std::wstring& text, size_t count) {
        return count < text.size() ? text.substr(count) : std::wstring();
    };
    for (const auto& line : FIgnoreControls) {
        if (line.find(AComponentName) == std::wstring::npos) continue;
        const std::wstring rest = dropFirst(line, AComponentName.size() + 1);
        if (rest.find(APropertyName) == std::wstring::npos) continue;
        int index = 0;
        if (IniFiles::TryStrToInt(dropFirst(rest, APropertyName.size() + 1), index) && index == AIndex) return true;
    }
    return false;
}
