#include "app/BrimloPeakMeter.h"

#include <utility>

#include "app/AudioEndpoint.h"
#include "app/FmMainKs.h"
#include "app/InvariantFormat.h"
#include "app/StartUp.h"
#include "app/VoicemeeterRemote.h"
#include "app/WindowCommands.h"
#include "support/DwmApiEx.h"
#include "support/uIniFiles.h"
#include "support/uOptions.h"
#include "support/uTools.h"
#include "support/uWinVersions.h"
#include "base/Exception.h"
#include "base/GdiplusSession.h"
#include "ui/Forms.h"
#include "ui/XTools.h"

namespace {
// What every start does before anything else, a refused or second one included.
void ModuleStartUp()
{
    InitWinVersions();
    DwmApiEx::LoadEntryPoints();
    InitXTools();
    InvariantFormatStartUp();
}

// An exception that leaves the start-up steps is reported and ends the process.
constexpr int UnhandledExceptionExitCode = 217;

// The options, freed on every way out of the scope, after the forms that use them.
struct TOptionsOwner {
    TOptionsOwner() = default;
    TOptionsOwner(const TOptionsOwner&) = delete;
    TOptionsOwner& operator=(const TOptionsOwner&) = delete;
    ~TOptionsOwner() { FreeOptions(); }
};

// Holds the single-instance mutex to the end, a failed start's message included.
struct TAppMutexOwner {
    TAppMutexOwner() = default;
    TAppMutexOwner(const TAppMutexOwner&) = delete;
    TAppMutexOwner& operator=(const TAppMutexOwner&) = delete;
    ~TAppMutexOwner() { CloseAppMutex(); }
};

// Frees the forms, and with them every picture they hold, on every way out of
// the scope: before anything made ahead of it (GDI+) goes.
struct TFormsOwner {
    TFormsOwner() = default;
    TFormsOwner(const TFormsOwner&) = delete;
    TFormsOwner& operator=(const TFormsOwner&) = delete;
    ~TFormsOwner()
    {
        Application().DestroyForms();
        FmMainKs = nullptr;
    }
};

// Ends the meter thread on a start that fails before the main form takes the meter over (the
// form's end stops it otherwise, and this finds nothing left).
struct TPeakMeterOwner {
    TPeakMeterOwner() = default;
    TPeakMeterOwner(const TPeakMeterOwner&) = delete;
    TPeakMeterOwner& operator=(const TPeakMeterOwner&) = delete;
    ~TPeakMeterOwner() { StopPeakMeter(); }
};

// A write of ours that was killed half way leaves its temporary file beside the file it was
// for: the settings file (in either folder it may live in) or a language file.
void RemoveLeftoverTempFiles()
{
    for (const std::wstring& folder : {OptionsFolder, GetProgramFolder(), GetProgramFolder() + L"Languages\\"}) {
        if (!folder.empty()) IniFiles::RemoveLeftoverTempFiles(folder);
    }
}
}  // namespace

int RunProgram()
{
    const VoicemeeterRemote::TLifetime mixerLibrary;  // freed on every way out, after everything below
    ModuleStartUp();
    const TAppMutexOwner appMutex;

    if (!IsWinVistaOrLater) {
        Application().MessageBox(L"Your system should be Windows Vista or higher", L"Brimlo", MB_ICONINFORMATION);
        return 0;
    }
    try {
        if (IsAppAlreadyRunning(L"BrimloKs")) {
            PostCommandToRunningInstance(cmdSecondInstanceStarted);
            return 0;
        }

        const TGdiplusSession gdiplus;  // one session for every picture of the forms, to the last one freed
        const TPeakMeterOwner meter;
        // The start, in its order. Nothing waits on a file another program holds for longer than
        // one bounded wait: what the start cannot read it runs without, and the main form reads
        // it once it is free (the settings file's keeper and the start's value say what).
        // 1. The meter thread makes its window: the first window starts the display for the process.
        BeginPeakMeter();
        OptionsFolder = GetOptionsFolder();
        RemoveLeftoverTempFiles();
        // 2. While a reader thread reads the colour schemes, the settings and the start skin, this
        //    thread makes the window the companion and a second start address: what they post
        //    from then on waits in its queue for the form. Then the meter shows.
        std::unique_ptr<TEarlyFormWindow> formWindow;
        TPeakMeterStart start = StartPeakMeter([&formWindow] {
            formWindow = MakeMainFormWindowEarly();
        });
        // 3. This thread's COM, then the companion's options with the language file's name.
        TApplication& application = Application();
        application.Initialize();
        start.Settings->ReadCompanionOptions();
        const TOptionsOwner options;
        const TFormsOwner forms;
        // 4. The main form takes the window over: the level poll, the language, the skin list,
        //    the commands kept meanwhile; and what the start read, with the settings file's keeper.
        application.MainFormOnTaskBar = false;
        application.ShowMainForm = false;
        application.Title = L"Brimlo Peak Meter";
        FmMainKs = application.CreateForm<TFmMainKs>(formWindow.get(), std::move(start));
        TrimWorkingSet();
        application.Run();
        AudioMeterInfo.Clear();  // while COM still runs; no sample comes after the loop
    } catch (const std::exception& e) {
        AudioMeterInfo.Clear();
        MessageBoxW(nullptr, ExceptionMessage(e).c_str(), L"Brimlo Peak Meter", MB_ICONERROR);
        return UnhandledExceptionExitCode;
    }
    return 0;
}
