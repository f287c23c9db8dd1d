#include "app/BrimloPeakMeter.h"

#include "app/AudioEndpoint.h"
#include "app/FmMainKs.h"
#include "app/WindowCommands.h"
#include "support/uOptions.h"
#include "support/uTools.h"
#include "support/uWinVersions.h"
#include "base/Exception.h"
#include "ui/Forms.h"

namespace {
// What every start does before anything else, a refused or second one included.
void ModuleStartUp()
{
    InitWinVersions();
    InitWindowCommands();
}

// An exception that leaves the start-up steps is reported and ends the process.
constexpr int UnhandledExceptionExitCode = 217;
}  // namespace

int RunProgram()
{
    ModuleStartUp();

    if (!IsWinVistaOrLater) {
        Application().MessageBox(L"Your system should be Windows Vista or higher", L"Brimlo", MB_ICONINFORMATION);
        return 0;
    }
    try {
        if (IsAppAlreadyRunning(L"BrimloKs")) {
            PostCommandToRunningInstance(cmdSecondInstanceStarted);
            return 0;
        }

        OptionsFolder = GetOptionsFolder();
        CreateOptions(OptionsFolder + ConfigFileName);

        TApplication& application = Application();
        application.Initialize();
        application.MainFormOnTaskBar = false;
        application.ShowMainForm = false;
        application.Title = L"Brimlo Peak Meter";
        FmMainKs = application.CreateForm<TFmMainKs>();
        TrimWorkingSet();
        application.Run();
        AudioMeterInfo.Clear();  // while COM still runs; no sample comes after the loop
        application.DestroyForms();
        FmMainKs = nullptr;
    } catch (const std::exception& e) {
        MessageBoxW(nullptr, ExceptionMessage(e).c_str(), L"Brimlo Peak Meter", MB_ICONERROR);
        return UnhandledExceptionExitCode;
    }
    return 0;
}
