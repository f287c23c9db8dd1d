// Level poll benchmark, run by hand (`make bench`, not a test): drives the
// whole 40 ms path - a 40 ms timer on a message loop, one sample of the fake
// audio endpoint, the whole-percent test, composition and the layered push to
// the meter window - with a moving signal and then with constant levels, and
// prints the process's CPU time per second and the pushes per second. Then the
// program itself runs against the same signals, and its CPU time per second is
// printed (its pushes cannot be counted from outside).
//
//   poll_bench [seconds-per-run] [skin-folder]
//
// The fake endpoint must be registered in the prefix (tools/with-fake-endpoint.sh).
// The skin defaults to the shipped "Divud Erav", which the program shows too.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/AudioEndpoint.h"
#include "app/MeterDisplay.h"
#include "app/MeterSettings.h"
#include "meter/uOSDImagesPro.h"
#include "support/uCustomInfo.h"

#include "fake_endpoint/DemoSignal.h"
#include "fake_endpoint/FakeEndpointControl.h"

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds(HANDLE process = GetCurrentProcess())
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(process, &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// The moving signal's peaks at a moment, scripted into the fake endpoint.
void PlaySignal(FakeEndpoint& fake, double seconds)
{
    const DemoPeaks peaks = DemoSignalAt(seconds);
    const float values[] = {peaks.Left, peaks.Right};
    fake.SetPeaks(2, values);
}

struct RunFigures {
    double CpuMillisecondsPerSecond;
    double PushesPerSecond;
    double SamplesPerSecond;
};

// Runs the 40 ms poll for the given time; Moving scripts new peaks before every sample.
RunFigures RunPoll(TOSDImagesPro& meter, FakeEndpoint& fake, double seconds, bool moving)
{
    const float constant[] = {0.42f, 0.58f};
    fake.SetPeaks(2, constant);
    const UINT_PTR timer = SetTimer(nullptr, 0, 40, nullptr);
    const double cpuBefore = ProcessCpuSeconds();
    const unsigned long long pushesBefore = LayeredPushCount();
    const auto start = Clock::now();
    long samples = 0;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == timer) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (elapsed >= seconds) break;
            if (moving) PlaySignal(fake, elapsed);
            ShowAudioMeterInfo(meter);
            ++samples;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, timer);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return RunFigures{(ProcessCpuSeconds() - cpuBefore) * 1000.0 / elapsed,
                      static_cast<double>(LayeredPushCount() - pushesBefore) / elapsed, samples / elapsed};
}

void Print(const wchar_t* name, const RunFigures& figures)
{
    std::wprintf(L"%-16ls %14.1f %12.1f %12.1f\n", name, figures.CpuMillisecondsPerSecond, figures.PushesPerSecond,
                 figures.SamplesPerSecond);
    std::fflush(stdout);
}

// The program's CPU time per second while the fake endpoint plays the levels for the given time.
double ProgramCpuPerSecond(HANDLE program, FakeEndpoint& fake, double seconds, bool moving)
{
    const float constant[] = {0.42f, 0.58f};
    fake.SetPeaks(2, constant);
    const double cpuBefore = ProcessCpuSeconds(program);
    const auto start = Clock::now();
    for (;;) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed >= seconds) break;
        if (moving) PlaySignal(fake, elapsed);
        Sleep(10);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return (ProcessCpuSeconds(program) - cpuBefore) * 1000.0 / elapsed;
}

void BenchProgram(FakeEndpoint& fake, double seconds)
{
    std::wstring commandLine = L"\"" + std::wstring(BRIMLO_PROGRAM) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(BRIMLO_PROGRAM, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fwprintf(stderr, L"poll_bench: cannot start the program\n");
        return;
    }
    CloseHandle(process.hThread);
    const auto meterShown = [] {
        const HWND meter = FindWindowW(L"BrimloOSDWindow8A959E34B66841F0A99539717BEA4817", nullptr);
        return meter && IsWindowVisible(meter);
    };
    for (int i = 0; i < 400 && !meterShown(); ++i) Sleep(50);
    if (meterShown()) {
        std::wprintf(L"%-16ls %14.1f\n", L"program moving", ProgramCpuPerSecond(process.hProcess, fake, seconds, true));
        std::wprintf(L"%-16ls %14.1f\n", L"program constant", ProgramCpuPerSecond(process.hProcess, fake, seconds, false));
    } else {
        std::fwprintf(stderr, L"poll_bench: the program shows no meter\n");
    }
    if (const HWND form = FindWindowW(L"TFmMainKs", nullptr)) PostMessageW(form, WM_COMMAND, 1131, 0);
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const double seconds = argc > 1 ? _wtof(argv[1]) : 60.0;
    const std::wstring skin = argc > 2 ? argv[2] : std::wstring(BRIMLO_SKINS_DIR) + L"\\Divud Erav\\";
    if (seconds <= 0) {
        std::fwprintf(stderr, L"usage: poll_bench [seconds-per-run] [skin-folder]\n");
        return 2;
    }
    FakeEndpoint::ShareSessionWithChildProcesses();
    CoInitialize(nullptr);
    TGdiplusSession gdiplus;

    FakeEndpoint fake = [] {
        try {
            return FakeEndpoint::Open();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "poll_bench: %s\n", e.what());
            ExitProcess(1);
        }
    }();
    fake.Reset();
    AudioMeterInfo.Store(GetDefaultAudioMeter());

    auto meterPointer = std::make_unique<TOSDImagesPro>();
    TOSDImagesPro& meter = *meterPointer;
    meter.StartThread();
    CurrentSkinInfo = std::make_unique<TOSDSkinInfo>(L"bench");
    CurrentSkinInfo->SetFullPath(skin.back() == L'\\' ? skin : skin + L"\\");
    InScreenCenter = true;
    StayOnTop = true;
    MonitorIndex = 0;
    MeterTransparent = 10;
    if (!ShowPeakMeterOn(meter, [](bool) {})) {
        std::fwprintf(stderr, L"poll_bench: no readable skin in %ls\n", skin.c_str());
        return 1;
    }

    std::wprintf(L"40 ms level poll, %.0f s per run, skin %ls (%d x %d)\n", seconds, skin.c_str(), meter.Width(),
                 meter.Height());
    std::wprintf(L"%-16ls %14ls %12ls %12ls\n", L"levels", L"CPU ms per s", L"pushes/s", L"samples/s");
    Print(L"moving", RunPoll(meter, fake, seconds, true));
    Print(L"constant", RunPoll(meter, fake, seconds, false));

    meterPointer.reset();
    AudioMeterInfo.Clear();
    CurrentSkinInfo.reset();
    BenchProgram(fake, seconds);
    return 0;
}
