#include "app/StartUp.h"

#include <windows.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "app/FmMainKs.h"
#include "app/MeterDisplay.h"
#include "app/MeterSettings.h"
#include "app/SkinCatalogue.h"
#include "app/UnreadSettings.h"
#include "meter/uOSDImagesPro.h"
#include "support/uCustomInfo.h"
#include "support/uIniFiles.h"
#include "support/uLogger.h"
#include "support/uOptions.h"
#include "support/uThemeManager.h"
#include "base/ComApartment.h"
#include "base/Exception.h"
#include "base/Handles.h"
#include "base/Win32Helpers.h"

namespace {
// How long the quit waits for the meter thread to end.
constexpr DWORD MeterThreadStopMs = 3000;

bool SkinFound = false;
std::wstring StartSaveFailure;

// What the start reads before the meter can show: whether a skin was found, and whether it
// describes a meter (its pictures and description are then in the meter).
struct TStartSkin {
    bool Found = false;
    bool Described = false;
};

// The files of the start, in their order, each waited for until one deadline while another
// program holds it: the colour schemes (the settings name one), the settings, the start skin
// (a changed name written at once). The reader runs in the multithreaded apartment, whose start
// makes no window.
TStartSkin ReadStartFiles()
{
    const TComApartment apartment(COINIT_MULTITHREADED);
    const auto deadline = std::chrono::steady_clock::now() + StartFilesWait;
    auto remaining = [&deadline] {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                        std::chrono::milliseconds(0));
    };
    TUnreadSettings& unread = UnreadSettings();
    auto heldLine = [](const std::wstring& file, const wchar_t* meanwhile) {
        Logger().Error(L"Error StartPeakMeter: the file \"" + file + L"\" is held by another program; " + meanwhile +
                       L" until it is free");
    };

    const std::wstring schemesFile = OptionsFolder + ColorSchemesFileName;
    if (const auto schemes = ReadHeldIniFile(schemesFile, remaining())) {
        ThemeManager().LoadSchemesFrom(*schemes);
    } else {
        ThemeManager().LoadSchemesFrom(IniFiles::TMemIniFile(L"", std::string()));
        unread.SchemesHeld();
        heldLine(schemesFile, L"the built-in colour schemes are used");
    }

    const std::wstring settingsFile = GetOptionsFolder() + ConfigFileName;
    const auto settings = ReadHeldIniFile(settingsFile, remaining());
    bool settingsHeld = !settings;
    if (settings) {
        LoadPeakMeterSettingsFrom(*settings);
    } else {
        LoadPeakMeterDefaults();
        heldLine(settingsFile, L"the default settings are used and nothing is written to it");
    }

    TStartSkin skin;
    const std::wstring stored = CurrentSkinInfo->Name();
    TSettledStartSkin settled = SettleStartSkin(MeterSkinsFolder(), *CurrentSkinInfo, deadline);
    // A skin that stands in for a held one keeps the stored name; the meter takes the stored
    // skin once its files are free.
    if (settled.StoredHeld) unread.StoredSkinHeld(stored, CurrentSkinInfo->Name());
    TMeterSettingsValues base = TMeterSettingsValues::Take();
    if (settled.Skin && !settled.StoredHeld && !settingsHeld && CurrentSkinInfo->Name() != stored) {
        // The file follows at once, so that it never names a skin the meter does not show. Held
        // meanwhile, it gets the name with the rest once it is free; a failed write waits for the
        // next save.
        try {
            SaveSkinName(CurrentSkinInfo->Name());
        } catch (const std::exception& e) {
            if (FileHeld(settingsFile, FILE_SHARE_READ)) {
                settingsHeld = true;
                base.SkinName = stored;
                heldLine(settingsFile, L"the name of the skin shown is written to it");
            } else {
                StartSaveFailure = ExceptionMessage(e);
                Logger().Error(L"Error SettleStartSkin: " + StartSaveFailure);
            }
        }
    }
    if (settingsHeld) unread.SettingsFileHeld(base);
    if (!settled.Skin) return skin;
    TakePeakMeterSkin(*AudioMeterOSD, std::move(*settled.Skin));
    skin.Found = skin.Described = true;
    return skin;
}

// ReadStartFiles on a thread of its own, so that the caller's thread makes its windows
// meanwhile. The caller waits for it serving what other threads and programs send to its
// windows; what they post waits in its queue. The reader ends on every way out: its waits for
// held files are bounded.
class TStartFilesReader {
public:
    TStartFilesReader()
    {
        thread_.reset(CreateThread(nullptr, 0, &TStartFilesReader::Run, this, 0, nullptr));
        if (!thread_) ThrowLastError(L"Cannot start the thread that reads the skin");
    }
    ~TStartFilesReader() { WaitForSingleObject(thread_.get(), INFINITE); }
    TStartFilesReader(const TStartFilesReader&) = delete;
    TStartFilesReader& operator=(const TStartFilesReader&) = delete;

    // The skin read; the reader's failure is raised here.
    TStartSkin Wait()
    {
        const HANDLE thread = thread_.get();
        WaitServingSentMessages(1, &thread);
        if (failure_) std::rethrow_exception(failure_);
        return skin_;
    }

private:
    static DWORD WINAPI Run(void* self) noexcept
    {
        auto& reader = *static_cast<TStartFilesReader*>(self);
        try {
            reader.skin_ = ReadStartFiles();
        } catch (...) {
            reader.failure_ = std::current_exception();
        }
        return 0;
    }

    KernelHandle thread_;
    TStartSkin skin_;
    std::exception_ptr failure_;
};
}  // namespace

void BeginPeakMeter()
{
    CurrentSkinInfo = std::make_unique<TOSDSkinInfo>();
    AudioMeterOSD = std::make_unique<TOSDImagesPro>();
    SkinImagesLoaded = false;  // a new meter object holds no pictures yet
    AudioMeterOSD->BeginThread(true);
}

void StartPeakMeter(const std::function<void()>& Meanwhile)
{
    try {
        StartSaveFailure.clear();
        UnreadSettings().Reset();
        // Three things at once: the meter thread makes its window, a reader the files and this
        // thread what its caller asks. The first window starts the display for the process (tens
        // of milliseconds under Wine, more for a session's first program).
        if (!AudioMeterOSD) BeginPeakMeter();
        TStartSkin skin;
        {
            TStartFilesReader reader;
            if (Meanwhile) Meanwhile();
            skin = reader.Wait();
        }
        SkinFound = skin.Found;
        AudioMeterOSD->StartThread();  // returns once the meter window exists
        if (skin.Described) ShowLoadedPeakMeter(*AudioMeterOSD, true);  // no level timer runs yet
    } catch (const std::exception& e) {
        Logger().Error(L"Error StartPeakMeter: " + ExceptionMessage(e));
        throw;
    }
}

bool StartSkinFound() { return SkinFound; }

std::wstring TakeStartSaveFailure() { return std::exchange(StartSaveFailure, {}); }

void CreateStartOptions()
{
    const std::wstring file = OptionsFolder + ConfigFileName;
    TUnreadSettings& unread = UnreadSettings();
    if (!unread.SettingsFile()) {
        try {
            CreateOptions(file);
            ReadLanguageFileName();
            return;
        } catch (const EFileHeld& e) {
            // Held since the meter's settings were read: the form reads both once the file is free.
            Logger().Error(L"Error CreateOptions: " + ExceptionMessage(e) +
                           L" The default options are used until the file is free");
            unread.SettingsFileHeld(TMeterSettingsValues::Take());
        }
    }
    CreateOptions(file, false);
}

void ReadLanguageFileName()
{
    try {
        Options().LangFileName();
    } catch (const EFileHeld&) {
        throw;
    } catch (const std::exception& e) {
        Logger().Error(L"Error CreateOptions: " + ExceptionMessage(e));
    }
}

void StopPeakMeter()
{
    if (!AudioMeterOSD) return;
    // The wait serves what the meter thread sends, so a command the thread is sending meanwhile
    // does not hold either thread up; it takes the thread out of a drag or its menu. A thread
    // that still does not end keeps its object to the end of the process: the quit goes on
    // without it.
    AudioMeterOSD->StopThread();
    if (AudioMeterOSD->WaitFor(MeterThreadStopMs)) {
        AudioMeterOSD.reset();
        return;
    }
    // Whatever the thread still runs (a modal loop it is in, the rest of a handler) must find
    // none of the form's handlers or its menu: the form goes now.
    AudioMeterOSD->DetachEvents();
    Logger().Error(L"Error FormDestroy: the meter thread did not end within " +
                   std::to_wstring(MeterThreadStopMs / 1000) + L" s; the program ends without it");
    static_cast<void>(AudioMeterOSD.release());
}
