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

// The files of the start, in their order, each waited for until one deadline while another
// program holds it: the colour schemes (the settings name one), the settings, the start skin (a
// changed name written at once). The reader runs in the multithreaded apartment, whose start
// makes no window. The skin it found, read whole, goes to the meter.
TPeakMeterStart ReadStartFiles()
{
    const TComApartment apartment(COINIT_MULTITHREADED);
    const auto deadline = std::chrono::steady_clock::now() + StartFilesWait;
    auto remaining = [&deadline] {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                        std::chrono::milliseconds(0));
    };
    auto heldLine = [](const std::wstring& file, const wchar_t* meanwhile) {
        Logger().Error(L"Error StartPeakMeter: the file \"" + file + L"\" is held by another program; " + meanwhile +
                       L" until it is free");
    };
    TPeakMeterStart start;

    const std::wstring schemesFile = OptionsFolder + ColorSchemesFileName;
    if (const auto schemes = ReadHeldIniFile(schemesFile, remaining())) {
        ThemeManager().LoadSchemesFrom(*schemes);
    } else {
        ThemeManager().LoadSchemesFrom(IniFiles::TMemIniFile(L"", std::string()));
        start.SchemesUnread = true;
        heldLine(schemesFile, L"the built-in colour schemes are used");
    }

    start.Settings = std::make_unique<TSettingsKeeper>(GetOptionsFolder() + ConfigFileName);
    if (!start.Settings->ReadAtStart(remaining()))
        heldLine(start.Settings->FileName(), L"the default settings are used and nothing is written to it");

    const std::wstring named = CurrentSkinInfo->Name();
    TSettledStartSkin settled = SettleStartSkin(MeterSkinsFolder(), *CurrentSkinInfo, deadline);
    // A skin that stands in for a held one keeps the named skin in the settings; the meter takes
    // the named skin once its files are free.
    start.Settings->StartSkinSettled(named, settled.StoredHeld);
    if (!settled.Skin) return start;
    TakePeakMeterSkin(*AudioMeterOSD, std::move(*settled.Skin));
    start.SkinFound = true;
    return start;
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

    // What the reader read; its failure is raised here.
    TPeakMeterStart Wait()
    {
        const HANDLE thread = thread_.get();
        WaitServingSentMessages(1, &thread);
        if (failure_) std::rethrow_exception(failure_);
        return std::move(start_);
    }

private:
    static DWORD WINAPI Run(void* self) noexcept
    {
        auto& reader = *static_cast<TStartFilesReader*>(self);
        try {
            reader.start_ = ReadStartFiles();
        } catch (...) {
            reader.failure_ = std::current_exception();
        }
        return 0;
    }

    KernelHandle thread_;
    TPeakMeterStart start_;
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

TPeakMeterStart StartPeakMeter(const std::function<void()>& Meanwhile)
{
    try {
        // Three things at once: the meter thread makes its window, a reader the files and this
        // thread what its caller asks. The first window starts the display for the process (tens
        // of milliseconds under Wine, more for a session's first program).
        if (!AudioMeterOSD) BeginPeakMeter();
        TPeakMeterStart start;
        {
            TStartFilesReader reader;
            if (Meanwhile) Meanwhile();
            start = reader.Wait();
        }
        AudioMeterOSD->StartThread();  // returns once the meter window exists
        if (start.SkinFound) ShowLoadedPeakMeter(*AudioMeterOSD, true);  // no level timer runs yet
        return start;
    } catch (const std::exception& e) {
        Logger().Error(L"Error StartPeakMeter: " + ExceptionMessage(e));
        throw;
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
