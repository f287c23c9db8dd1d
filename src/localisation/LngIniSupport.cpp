#include "localisation/LngIniSupport.h"

#include "base/Exception.h"
#include "support/uIniFiles.h"
#include "support/uLogger.h"
#include "base/Win32Helpers.h"
#include "support/uTools.h"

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
    if (!IsDirectlyInFolder(FLanguageFolder, FFileName)) {
        Logger().Error(L"Error TLngIniSupport.Open: the language file \"" + FFileName + L"\" is not in \"" +
                       FLanguageFolder + L"\"");
        return;
    }
    std::unique_ptr<IniFiles::TMemIniFile> texts;
    try {
        if (!FileExists(FFileName) || FAutoCreate) {
            // Read before anything is written: a file that cannot be read is left alone.
            ReadLanguageFile(FFileName);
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
    }
    ReadAdvancedStrings(*texts);
    ApplyLanguage(*texts);
}

void TLngIniSupport::OpenFallback()
{
    const IniFiles::TMemIniFile texts(FFileName, FFallbackFile);
    ApplyLanguage(texts);
}

void TLngIniSupport::CreateLngFile(bool Force)
{
    try {
        TPassWriter writer(FFileName, L"CreateLngFile");
        IniFiles::TInPlaceIniFile& ini = writer.Ini();
        const std::wstring section = FOwner.Name();
        // Present keys as the pass began: a key written now still counts as missing for a
        // later component that yields it too.
        const TKeyNames present(ini.ReadSection(section));
        auto due = [&](const std::wstring& key) { return Force || !present.Has(key); };

        if (FOwner.HasProperty(kCaption)) {
            const std::pair<std::wstring, std::wstring> own[] = {
                {section + L"_Caption", FOwner.GetPropertyText(kCaption)},
                {section + L"_FontName", FOwner.FontName()},
                {section + L"_FontSize", std::to_wstring(FOwner.FontSize())},
            };
            for (const auto& [key, value] : own) {
                if (due(key) && !InIgnoreControls(key)) writer.Write(section, key, value);
            }
        }

        for (int i = 0; i < FOwner.ComponentCount(); ++i) {
            TPublishedComponent* component = FOwner.Component(i);
            if (!component || component->HasAction() || component->IsMenuItem() ||
                !IsComponentVisible(*component))
                continue;
            const std::wstring name = component->Name();
            if (InIgnoreControls(name)) continue;

            for (const auto& property : FStringProperties) {
                if (!component->HasProperty(property)) continue;
                const std::wstring key = name + L"_" + property;
                const std::wstring value = component->GetPropertyText(property);
                if (value.empty() && FIgnoreEmptyString) continue;
                if (due(key) && !InIgnoreControls(key)) writer.Write(section, key, value);
            }

            for (const auto& property : FStringsProperties) {
                if (!component->HasProperty(property)) continue;
                if (TStringsProperty* lines = component->StringsProperty(property)) {
                    for (int k = 0; k < lines->Count(); ++k) {
                        const std::wstring key = ItemKey(name, property, k);
                        const std::wstring value = lines->Get(k);
                        if (value.empty() && FIgnoreEmptyString) continue;
                        if (!IsItemIgnored(name, property, k) && due(key)) writer.Write(section, key, value);
                    }
                } else if (TCollectionProperty* items = component->CollectionProperty(property)) {
                    for (int k = 0; k < items->Count(); ++k) {
                        const std::wstring key = ItemKey(name, property, k);
                        const std::wstring value = items->IsListColumns() ? items->ItemCaption(k) : std::wstring();
                        if (value.empty() && FIgnoreEmptyString) continue;
                        if (due(key)) writer.Write(section, key, value);
                    }
                }
            }
        }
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
        const std::wstring section = FOwner.Name();
        // The section is read once into a table: a lookup per text stays short however many
        // keys the section holds. The first of a repeated key counts, as in a lookup by name.
        std::unordered_map<std::wstring, std::wstring> texts;
        for (const auto& line : Texts.ReadSectionValues(section)) {
            const size_t equals = line.find(L'=');
            texts.try_emplace(CaseFolded(line.substr(0, equals)), line.substr(equals + 1));
        }
        auto text = [&](const std::wstring& key) {
            const auto found = texts.find(CaseFolded(key));
            return found == texts.end() ? std::wstring() : found->second;
        };

        if (FOwner.HasProperty(kCaption)) {
            const std::wstring caption = text(section + L"_Caption");
            if (!caption.empty()) FOwner.SetStringProperty(kCaption, caption);
            const std::wstring fontName = text(section + L"_FontName");
            FOwner.SetFontName(fontName.empty() ? L"Tahoma" : fontName);
            FOwner.SetFontSize(IniFiles::StrToIntDef(text(section + L"_FontSize"), 8));
        }

        const int count = FOwner.ComponentCount();
        for (int i = 0; i < count; ++i) {
            TPublishedComponent* component = FOwner.Component(i);
            if (!component || component->HasAction() || component->IsMenuItem()) continue;
            const std::wstring name = component->Name();
            if (InIgnoreControls(name)) continue;

            for (const auto& property : FStringProperties) {
                if (!component->HasProperty(property)) continue;
                const std::wstring value = text(name + L"_" + property);
                if (!value.empty()) component->SetStringProperty(property, value);
            }

            for (const auto& property : FStringsProperties) {
                if (!component->HasProperty(property)) continue;
                if (TStringsProperty* lines = component->StringsProperty(property)) {
                    const int lineCount = lines->Count();
                    for (int k = 0; k < lineCount; ++k) {
                        const std::wstring value = text(ItemKey(name, property, k));
                        if (!value.empty()) lines->Set(k, value);
                    }
                } else if (TCollectionProperty* items = component->CollectionProperty(property)) {
                    const int itemCount = items->Count();
                    for (int k = 0; k < itemCount; ++k) {
                        const std::wstring value = text(ItemKey(name, property, k));
                        if (!value.empty() && items->IsListColumns()) items->SetItemCaption(k, value);
                    }
                }
            }
        }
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
