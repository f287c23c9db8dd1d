// Runs the program against the fake audio endpoint and plays a moving signal
// into it until the program ends: `make demo`, so that anyone can watch the
// meter move under Wine.
//
//   demo_signal <program.exe>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "fake_endpoint/DemoSignal.h"
#include "fake_endpoint/FakeEndpointControl.h"

// Only argv[1] is used: it names the program to start, and any further arguments are not passed on
// to it.
int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fwprintf(stderr, L"usage: demo_signal <program.exe>\n");
        return 2;
    }
    FakeEndpoint::ShareSessionWithChildProcesses();
    // If Open throws, the process ends here with exit code 1 through ExitProcess, so the lambda
    // returns a value only on success and the child is never started.
    FakeEndpoint fake = [] {
        try {
            return FakeEndpoint::Open();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "demo_signal: %s\n", e.what());
            ExitProcess(1);
        }
    }();
    // Puts the endpoint's script back to its starting state before the child starts reading it.
    fake.Reset();

    // The path is wrapped in quotes so that one containing spaces still reaches the child as a
    // single argument; the child gets no other arguments.
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fwprintf(stderr, L"demo_signal: cannot start %ls (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    // Only the process handle is kept, for waiting and for reading the exit code.
    CloseHandle(process.hThread);
    std::wprintf(L"Playing a moving signal into the fake endpoint; quit the meter from its popup menu.\n");
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    // The 20 ms wait doubles as the update interval, so the meter gets about 50 new pairs of peaks
    // per second; the loop ends as soon as the wait returns anything but a timeout.
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const DemoPeaks peaks = DemoSignalAt(seconds);
        const float values[] = {peaks.Left, peaks.Right};
        fake.SetPeaks(2, values);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    // The child's exit code becomes this tool's exit code.
    return static_cast<int>(exitCode);
}
