// Level poll benchmark, run by hand (`make bench`, not a test): drives the
// whole 40 ms path - a 40 ms timer on a message loop, one sample of the fake
// audio endpoint, the whole-percent test, composition and the layered push to
// the meter window - with a moving signal and then with constant levels, and
// prints the process's CPU time per second and the pushes per second. Then the
// program itself runs beside a floor (tools/poll_floor: the same 40 ms poll of
// the same endpoint, pushing a ready-made frame of the meter's size when the
// levels change) over the same seconds, and both CPU times per second are
// printed with their ratio, for moving and for still levels, with the settings
// window hidden and then shown, and how often the program's threads woke per
// second with still levels, where the platform counts that. Then the time from
// the program's start to its meter on screen, with 3 and with 1,000 skins
// installed, beside a floor that shows one ready-made frame in a layered window
// of the meter's kind (tools/start_floor). Last, the program with its settings
// file held by another process (this one) from before its start, so that it runs
// on the defaults and looks for the file every 250 ms, beside the same program
// with the file free: both CPU times, the wakeups per second and the ratio,
// started in turn a few times.
//
//   poll_bench [seconds-per-run] [skin-folder] [program]
//
// The program defaults to the one in dist/; another build of it (an earlier
// commit's) is measured the same way when named. With 0 seconds a run, only the
// start-up is measured.
// The fake endpoint must be registered in the prefix (tools/with-fake-endpoint.sh).
// The skin defaults to the shipped "Divud Erav", which the program shows too.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AudioEndpoint.h"
#include "app/MeterDisplay.h"
#include "app/MeterSettings.h"
#include "base/Handles.h"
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

std::optional<std::wstring> LinuxProcessFolder(const std::wstring& program, const std::wstring& mark);

// A started process that is ended when the object goes.
struct Started {
    PROCESS_INFORMATION Info{};
    std::optional<std::wstring> LinuxFolder;  // under Wine, where its figures are read
    explicit operator bool() const { return Info.hProcess != nullptr; }
    DWORD Id() const { return Info.dwProcessId; }
    HANDLE Handle() const { return Info.hProcess; }
    ~Started()
    {
        if (!Info.hProcess) return;
        if (WaitForSingleObject(Info.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(Info.hProcess, 1);
        CloseHandle(Info.hProcess);
    }
};

bool UnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A word no other process on the machine carries: a new GUID.
std::wstring UniqueMark()
{
    GUID guid{};
    wchar_t text[40] = {};
    if (FAILED(CoCreateGuid(&guid)) || !StringFromGUID2(guid, text, 40)) return {};
    return std::wstring(L"bench-") + text;
}

// Starts the program; under Wine also finds the Linux process that runs it, by a mark of its
// own at the end of its command line (the program and the floors read no such word).
// A Wine process's Windows id names no Linux process, and a path can be the same in every
// prefix: the same copy started by a bench in another prefix has the same command line.
bool Start(const std::wstring& program, const std::wstring& arguments, Started& started, bool readFigures = false)
{
    const std::wstring mark = readFigures && UnderWine() ? UniqueMark() : std::wstring();
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    if (!mark.empty()) commandLine += L" " + mark;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started.Info))
        return false;
    CloseHandle(started.Info.hThread);
    started.Info.hThread = nullptr;
    if (readFigures && UnderWine()) {
        started.LinuxFolder = mark.empty() ? std::nullopt : LinuxProcessFolder(program, mark);
        if (!started.LinuxFolder) {
            std::fwprintf(stderr, L"poll_bench: no Linux process found for %ls\n", program.c_str());
            return false;
        }
    }
    return true;
}

constexpr wchar_t MeterWindowClass[] = L"BrimloOSDWindow8A959E34B66841F0A99539717BEA4817";

bool WaitVisible(const wchar_t* windowClass)
{
    for (int i = 0; i < 400; ++i) {
        const HWND window = FindWindowW(windowClass, nullptr);
        if (window && IsWindowVisible(window)) return true;
        Sleep(50);
    }
    return false;
}

// Asks the program to quit as the companion does, and waits for it to end.
// The quit command goes to the program's main form, which is made after its meter shows.
bool QuitProgram(const Started& program)
{
    const DWORD id = GetProcessId(program.Handle());
    HWND form = nullptr;
    for (int wait = 0; wait < 10000 && WaitForSingleObject(program.Handle(), 0) == WAIT_TIMEOUT; ++wait) {
        DWORD owner = 0;
        form = FindWindowW(L"TFmMainKs", nullptr);
        if (form && GetWindowThreadProcessId(form, &owner) && owner == id) break;
        form = nullptr;
        Sleep(1);
    }
    if (form) PostMessageW(form, WM_COMMAND, 1131, 0);
    return WaitForSingleObject(program.Handle(), 20000) == WAIT_OBJECT_0;
}

// What a started process has used: CPU seconds, and how often its threads went to sleep and
// were woken again (empty where the platform does not tell).
struct Usage {
    double CpuSeconds = 0;
    std::optional<unsigned long long> Wakeups;
};

std::string ReadWholeFile(const std::wstring& path)
{
    std::ifstream file{std::filesystem::path(path), std::ios::binary};
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Under Wine every Windows process is a Linux process whose command line is the Windows one,
// and the Linux counts are read through the Z: drive: the time each thread ran from
// /proc/<pid>/task/*/schedstat (in nanoseconds; CPU ticks from /proc/<pid>/stat, 100 a second,
// where that is missing), and the voluntary context switches of each thread, a sleep each. A
// thread that ends between two readings takes its time with it: the runs measured here keep
// their threads.
// The process started with the mark: its first argument is the program and its last the mark
// (the bench's own command line may name the program too, never the mark). Wine leaves the
// room of the arguments it dropped as zeros after the last one.
std::optional<std::wstring> LinuxProcessFolder(const std::wstring& program, const std::wstring& mark)
{
    const std::string first(program.begin(), program.end());  // the paths and the mark are ASCII
    const std::string last = '\0' + std::string(mark.begin(), mark.end());
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::wstring> folder;
    do {
        if (!iswdigit(found.cFileName[0])) continue;
        const std::wstring candidate = std::wstring(L"Z:\\proc\\") + found.cFileName;
        std::string line = ReadWholeFile(candidate + L"\\cmdline");
        line.erase(line.find_last_not_of('\0') + 1);
        if (line.rfind(first + '\0', 0) == 0 && line.ends_with(last)) folder = candidate;
    } while (!folder && FindNextFileW(search, &found));
    FindClose(search);
    return folder;
}

std::optional<Usage> LinuxUsage(const std::wstring& folder)
{
    const std::string stat = ReadWholeFile(folder + L"\\stat");
    const size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(afterName + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {  // utime and stime are fields 14 and 15
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    Usage usage;
    usage.CpuSeconds = (user + system) / 100.0;
    unsigned long long switches = 0, runNanoseconds = 0;
    bool runCounted = true;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\task\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return usage;
    do {
        if (!iswdigit(found.cFileName[0])) continue;
        const std::wstring task = folder + L"\\task\\" + found.cFileName;
        std::istringstream status(ReadWholeFile(task + L"\\status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) switches += std::stoull(line.substr(24));
        // The time each thread ran, in nanoseconds: the ticks above are too coarse for a program
        // that runs a few milliseconds a second (one tick is a twentieth of such a run's time).
        unsigned long long ran = 0;
        if (std::istringstream(ReadWholeFile(task + L"\\schedstat")) >> ran)
            runNanoseconds += ran;
        else
            runCounted = false;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    usage.Wakeups = switches;
    if (runCounted) usage.CpuSeconds = runNanoseconds / 1e9;
    return usage;
}

// On Windows: the process's CPU time, and the context switches of its threads as the system
// counts them.
Usage WindowsUsage(const Started& process)
{
    Usage usage;
    usage.CpuSeconds = ProcessCpuSeconds(process.Handle());
    using QueryFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    static const auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return usage;
    std::vector<unsigned char> buffer(1 << 20);
    ULONG needed = 0;
    constexpr ULONG SystemProcessInformation = 5;
    while (query(SystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) != 0) {
        if (buffer.size() > (64u << 20)) return usage;
        buffer.resize(buffer.size() * 2);
    }
    for (size_t offset = 0;;) {
        const auto& info = *reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + offset);
        if (reinterpret_cast<ULONG_PTR>(info.UniqueProcessId) == process.Id()) {
            const auto* threads = reinterpret_cast<const SYSTEM_THREAD_INFORMATION*>(&info + 1);
            unsigned long long switches = 0;
            for (ULONG i = 0; i < info.NumberOfThreads; ++i) switches += threads[i].Reserved3;  // ContextSwitches
            usage.Wakeups = switches;
            return usage;
        }
        if (info.NextEntryOffset == 0) return usage;
        offset += info.NextEntryOffset;
    }
}

Usage UsageOf(const Started& process)
{
    if (process.LinuxFolder)
        if (const std::optional<Usage> usage = LinuxUsage(*process.LinuxFolder)) return *usage;
    return WindowsUsage(process);
}

struct SideBySide {
    double ProgramCpu = 0;  // ms per s
    double FloorCpu = 0;
    std::optional<double> ProgramWakeups;  // per s
    std::optional<double> FloorWakeups;
};

// CPU time per second of the program and the floor over the same seconds, while the fake
// endpoint plays moving or still levels.
SideBySide MeasureSideBySide(const Started& program, const Started& floor, FakeEndpoint& fake, double seconds,
                             bool moving)
{
    const float constant[] = {0.42f, 0.58f};
    fake.SetPeaks(2, constant);
    Sleep(500);  // both have seen the still levels and pushed them
    const Usage programBefore = UsageOf(program), floorBefore = UsageOf(floor);
    const auto start = Clock::now();
    for (;;) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed >= seconds) break;
        if (moving) PlaySignal(fake, elapsed);
        Sleep(moving ? 10 : 100);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    SideBySide figures;
    const Usage programAfter = UsageOf(program), floorAfter = UsageOf(floor);
    figures.ProgramCpu = (programAfter.CpuSeconds - programBefore.CpuSeconds) * 1000.0 / elapsed;
    figures.FloorCpu = (floorAfter.CpuSeconds - floorBefore.CpuSeconds) * 1000.0 / elapsed;
    if (programBefore.Wakeups && programAfter.Wakeups)
        figures.ProgramWakeups = (*programAfter.Wakeups - *programBefore.Wakeups) / elapsed;
    if (floorBefore.Wakeups && floorAfter.Wakeups)
        figures.FloorWakeups = (*floorAfter.Wakeups - *floorBefore.Wakeups) / elapsed;
    return figures;
}

void PrintSideBySide(const wchar_t* levels, const SideBySide& figures, double goal)
{
    const double ratio = figures.FloorCpu > 0 ? figures.ProgramCpu / figures.FloorCpu : 0;
    std::wprintf(L"%-16ls %14.1f %12.1f %8.2f %8.2f\n", levels, figures.ProgramCpu, figures.FloorCpu, ratio, goal);
    std::fflush(stdout);
}

std::optional<std::wstring> MakeProgramFolder(const std::wstring& programFile, const std::wstring& root, int count);

// Where the bench keeps its program folders.
std::wstring BenchRoot()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"brimlo-start-bench";
}

// The program and the floor side by side against the same levels: their CPU per second and
// the ratio, with moving and with still levels, then the wakeups per second with still levels.
// The program runs from a folder of its own with the shipped skins, so that what it writes (its
// settings, the English language file) never lands beside the program measured.
void BenchProgram(const std::wstring& programFile, FakeEndpoint& fake, double seconds, SIZE meterSize)
{
    const std::optional<std::wstring> copy = MakeProgramFolder(programFile, BenchRoot(), 3);
    Started program;
    if (!copy || !Start(*copy, L"", program, true)) {
        std::fwprintf(stderr, L"poll_bench: cannot start the program\n");
        return;
    }
    if (!WaitVisible(MeterWindowClass)) {
        std::fwprintf(stderr, L"poll_bench: the program shows no meter\n");
        return;
    }
    Started floor;
    if (!Start(BRIMLO_POLL_FLOOR, std::to_wstring(meterSize.cx) + L" " + std::to_wstring(meterSize.cy), floor, true) ||
        !WaitVisible(L"BrimloPollFloor")) {
        std::fwprintf(stderr, L"poll_bench: the floor did not start\n");
        return;
    }
    std::wprintf(L"\nthe program beside the floor (40 ms poll, a ready-made push on a change), %.0f s each\n",
                 seconds);
    std::wprintf(L"%-24ls %14ls %12ls %8ls %8ls\n", L"levels", L"program ms/s", L"floor ms/s", L"ratio", L"goal");
    for (const bool settingsShown : {false, true}) {
        if (settingsShown) {
            // The companion's command that shows the settings window.
            if (const HWND form = FindWindowW(L"TFmMainKs", nullptr)) PostMessageW(form, WM_COMMAND, 1225, 0);
            if (!WaitVisible(L"TFmMainKs")) {
                std::fwprintf(stderr, L"poll_bench: the settings window did not show\n");
                break;
            }
        }
        const wchar_t* window = settingsShown ? L"settings shown" : L"settings hidden";
        const SideBySide moving = MeasureSideBySide(program, floor, fake, seconds, true);
        PrintSideBySide((std::wstring(L"moving, ") + window).c_str(), moving, 1.25);
        const SideBySide still = MeasureSideBySide(program, floor, fake, seconds, false);
        PrintSideBySide((std::wstring(L"still, ") + window).c_str(), still, 1.2);
        if (still.ProgramWakeups)
            std::wprintf(L"  wakeups per s with still levels: program %.1f, floor %.1f\n", *still.ProgramWakeups,
                         still.FloorWakeups.value_or(0));
        else
            std::wprintf(L"  wakeups per s: this platform does not count thread switches\n");
    }

    QuitProgram(program);
    if (const HWND window = FindWindowW(L"BrimloPollFloor", nullptr)) PostMessageW(window, WM_CLOSE, 0, 0);
}

// ---------------------------------------------------------------- start-up time

// A program folder of its own: the program, its language files, "Meter Skins" with Count skins
// (the shipped ones, then copies of them under numbered names), and a settings file beside the
// program that names the shipped skin the program shows first. The skins are kept for the next
// run; the program is copied afresh.
std::optional<std::wstring> MakeProgramFolder(const std::wstring& programFile, const std::wstring& root, int count)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::path(root) / std::to_wstring(count);
    const fs::path skins = folder / L"Meter Skins";
    const fs::path shipped = fs::path(BRIMLO_SKINS_DIR);
    std::vector<fs::path> originals;
    for (const auto& entry : fs::directory_iterator(shipped, error))
        if (entry.is_directory()) originals.push_back(entry.path());
    if (originals.empty()) return std::nullopt;
    std::sort(originals.begin(), originals.end());
    fs::create_directories(skins, error);
    for (int i = 0; i < count; ++i) {
        const fs::path& original = originals[static_cast<size_t>(i) % originals.size()];
        const fs::path target = i < static_cast<int>(originals.size())
                                    ? skins / original.filename()
                                    : skins / (L"Copy " + std::to_wstring(i) + L" of " + original.filename().wstring());
        if (fs::exists(target / L"skin.xml")) continue;
        fs::copy(original, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        if (error) return std::nullopt;
    }
    const fs::path program = fs::path(programFile);
    fs::copy_file(program, folder / program.filename(), fs::copy_options::overwrite_existing, error);
    fs::copy(program.parent_path() / L"Languages", folder / L"Languages",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    std::ofstream settings(folder / L"Config.ini", std::ios::binary | std::ios::trunc);
    settings << "[PeakMeter]\r\nSkinName=Divud Erav\r\nInScreenCenter=1\r\nStayOnTop=1\r\n";
    if (!settings) return std::nullopt;
    return (folder / program.filename()).wstring();
}

// Milliseconds from the process's start to its window of that class on screen; none when it
// did not show within 30 s. The process is then ended: the program by its quit command,
// the floor by closing its window.
std::optional<double> StartTime(const std::wstring& program, const std::wstring& arguments, const wchar_t* windowClass)
{
    const auto begin = Clock::now();
    Started started;
    if (!Start(program, arguments, started)) return std::nullopt;
    std::optional<double> shown;
    while (Clock::now() - begin < std::chrono::seconds(30)) {
        const HWND window = FindWindowW(windowClass, nullptr);
        if (window && IsWindowVisible(window)) {
            shown = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
            break;
        }
        if (WaitForSingleObject(started.Handle(), 1) == WAIT_OBJECT_0) break;
    }
    if (const HWND floor = FindWindowW(L"BrimloStartFloor", nullptr)) PostMessageW(floor, WM_CLOSE, 0, 0);
    QuitProgram(started);
    return shown;
}

struct Spread {
    double Median = 0, Low = 0, High = 0;
};

Spread SpreadOf(std::vector<double> values)
{
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    const double median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return Spread{median, values.front(), values.back()};
}

// The time to the meter on screen with few and with many skins, beside the floor's, over a few
// starts of each taken in turn.
void BenchStart(const std::wstring& programFile, SIZE meterSize, int starts)
{
    const std::wstring root = BenchRoot();
    const int counts[] = {3, 1000};
    std::vector<std::wstring> programs;
    for (const int count : counts) {
        const std::optional<std::wstring> program = MakeProgramFolder(programFile, root, count);
        if (!program) {
            std::fwprintf(stderr, L"poll_bench: cannot make a program folder with %d skins in %ls\n", count, root.c_str());
            return;
        }
        programs.push_back(*program);
    }
    const std::wstring floorArguments = std::to_wstring(meterSize.cx) + L" " + std::to_wstring(meterSize.cy);
    std::vector<double> floorTimes, programTimes[2];
    for (int i = 0; i < starts; ++i) {
        if (const auto t = StartTime(BRIMLO_START_FLOOR, floorArguments, L"BrimloStartFloor")) floorTimes.push_back(*t);
        for (size_t p = 0; p < programs.size(); ++p)
            if (const auto t = StartTime(programs[p], L"", MeterWindowClass)) programTimes[p].push_back(*t);
    }
    const Spread floor = SpreadOf(floorTimes);
    std::wprintf(L"\nstart to the meter on screen, median (lowest-highest) of %d starts, ms\n", starts);
    std::wprintf(L"%-24ls %20ls %20ls %8ls %8ls\n", L"installed skins", L"program", L"floor", L"ratio", L"goal");
    for (size_t p = 0; p < programs.size(); ++p) {
        const Spread program = SpreadOf(programTimes[p]);
        wchar_t programText[64], floorText[64];
        std::swprintf(programText, 64, L"%.0f (%.0f-%.0f)", program.Median, program.Low, program.High);
        std::swprintf(floorText, 64, L"%.0f (%.0f-%.0f)", floor.Median, floor.Low, floor.High);
        std::wprintf(L"%-24d %20ls %20ls %8.2f %8.2f\n", counts[p], programText, floorText,
                     floor.Median > 0 ? program.Median / floor.Median : 0, 1.5);
    }
    const double few = SpreadOf(programTimes[0]).Median, many = SpreadOf(programTimes[1]).Median;
    std::wprintf(L"%d skins against %d: %.2f (goal at most 1.20)\n", counts[1], counts[0], few > 0 ? many / few : 0);
    std::fflush(stdout);
}

// ---------------------------------------------------------------- a held settings file

// Holds a file as a sync or backup tool may: open for reading and writing without sharing. An
// open that another refuses (the last run's program letting go of the file) is tried again for a
// few seconds; an invalid handle when the file cannot be had.
FileHandle HoldFile(const std::wstring& path)
{
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        const DWORD error = GetLastError();
        const bool refused =
            error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
        if (file || !refused || Clock::now() >= giveUp) return file;
        Sleep(10);
    }
}

// Whether the process shows its meter, waiting up to 20 s: a window of the meter's class that
// another program (an instance not yet ended) shows is not it.
bool WaitMeterOf(const Started& program)
{
    for (int i = 0; i < 400 && WaitForSingleObject(program.Handle(), 0) == WAIT_TIMEOUT; ++i) {
        for (HWND window = FindWindowW(MeterWindowClass, nullptr); window;
             window = FindWindowExW(nullptr, window, MeterWindowClass, nullptr)) {
            DWORD owner = 0;
            if (GetWindowThreadProcessId(window, &owner) && owner == program.Id() && IsWindowVisible(window))
                return true;
        }
        Sleep(50);
    }
    return false;
}

struct RunUsage {
    double CpuMillisecondsPerSecond = 0;
    std::optional<double> WakeupsPerSecond;
};

// One start of the program measured with still levels once its start is over, its settings file
// held by this process from before the start until the program has ended, or free. Held, the
// start waits for the file, gives way to the default settings, and the program then looks for
// the file every 250 ms for the whole measured time.
std::optional<RunUsage> MeasureRun(const std::wstring& programFile, const std::wstring& settingsFile, bool held,
                                   FakeEndpoint& fake, double seconds)
{
    FileHandle hold;
    if (held && !(hold = HoldFile(settingsFile))) {
        std::fwprintf(stderr, L"poll_bench: cannot hold %ls (%lu)\n", settingsFile.c_str(), GetLastError());
        return std::nullopt;
    }
    const float constant[] = {0.42f, 0.58f};
    fake.SetPeaks(2, constant);
    Started program;
    if (!Start(programFile, L"", program, true) || !WaitMeterOf(program)) {
        std::fwprintf(stderr, L"poll_bench: the program shows no meter (settings file %ls)\n",
                      held ? L"held" : L"free");
        return std::nullopt;
    }
    Sleep(1000);  // the form made after the meter, its first frame pushed, the skin list read
    const Usage before = UsageOf(program);
    const auto start = Clock::now();
    Sleep(static_cast<DWORD>(seconds * 1000));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const Usage after = UsageOf(program);
    if (!QuitProgram(program)) {
        std::fwprintf(stderr, L"poll_bench: the program did not quit (settings file %ls)\n", held ? L"held" : L"free");
        return std::nullopt;
    }
    RunUsage usage;
    usage.CpuMillisecondsPerSecond = (after.CpuSeconds - before.CpuSeconds) * 1000.0 / elapsed;
    if (before.Wakeups && after.Wakeups) usage.WakeupsPerSecond = (*after.Wakeups - *before.Wakeups) / elapsed;
    return usage;
}

std::wstring WakeupsText(const std::optional<double>& wakeups)
{
    wchar_t text[32] = L"-";
    if (wakeups) std::swprintf(text, 32, L"%.1f", *wakeups);
    return text;
}

// The same program with its settings file held by another process and with it free, started
// in turn (held first, then free first, and so on, so that a drift of the machine falls on
// both), each over the same seconds with still levels: CPU per second, wakeups per second and
// the ratio held to free of each pair, then the median and range of the ratios. Both runs read
// settings that are the defaults, so that held and free the meter shows the same skin in the
// same place and only the looks for the held file differ.
void BenchHeldSettingsFile(const std::wstring& programFile, FakeEndpoint& fake, double seconds)
{
    constexpr int Pairs = 4;
    constexpr double Goal = 1.1;
    const std::optional<std::wstring> copy = MakeProgramFolder(programFile, BenchRoot(), 3);
    if (!copy) {
        std::fwprintf(stderr, L"poll_bench: cannot make a program folder for the held settings file\n");
        return;
    }
    const std::wstring settingsFile = (std::filesystem::path(*copy).parent_path() / L"Config.ini").wstring();
    {
        std::ofstream settings(std::filesystem::path(settingsFile), std::ios::binary | std::ios::trunc);
        settings << "[PeakMeter]\r\nSkinName=Divud Erav\r\n";
        if (!settings) {
            std::fwprintf(stderr, L"poll_bench: cannot write %ls\n", settingsFile.c_str());
            return;
        }
    }
    std::wprintf(L"\nthe program with its Config.ini held by another process from before its start (a look "
                 L"every 250 ms) and free, still levels, %.0f s each, in turn\n",
                 seconds);
    std::wprintf(L"%-8ls %12ls %12ls %8ls %16ls %16ls %8ls\n", L"pair", L"held ms/s", L"free ms/s", L"ratio",
                 L"held wakeups/s", L"free wakeups/s", L"goal");
    std::fflush(stdout);
    std::vector<double> ratios, extraWakeups;
    for (int pair = 0; pair < Pairs; ++pair) {
        std::optional<RunUsage> runs[2];  // held, free
        const bool heldFirst = pair % 2 == 0;
        for (const bool holding : {heldFirst, !heldFirst}) {
            std::optional<RunUsage>& run = runs[holding ? 0 : 1];
            run = MeasureRun(*copy, settingsFile, holding, fake, seconds);
            if (!run) return;
        }
        const RunUsage& heldRun = *runs[0];
        const RunUsage& freeRun = *runs[1];
        const double ratio = freeRun.CpuMillisecondsPerSecond > 0
                                 ? heldRun.CpuMillisecondsPerSecond / freeRun.CpuMillisecondsPerSecond
                                 : 0;
        ratios.push_back(ratio);
        if (heldRun.WakeupsPerSecond && freeRun.WakeupsPerSecond)
            extraWakeups.push_back(*heldRun.WakeupsPerSecond - *freeRun.WakeupsPerSecond);
        wchar_t name[16];
        std::swprintf(name, 16, L"%d %ls", pair + 1, heldFirst ? L"(h-f)" : L"(f-h)");
        std::wprintf(L"%-8ls %12.1f %12.1f %8.2f %16ls %16ls %8.2f\n", name, heldRun.CpuMillisecondsPerSecond,
                     freeRun.CpuMillisecondsPerSecond, ratio, WakeupsText(heldRun.WakeupsPerSecond).c_str(),
                     WakeupsText(freeRun.WakeupsPerSecond).c_str(), Goal);
        std::fflush(stdout);
    }
    const Spread spread = SpreadOf(ratios);
    std::wprintf(L"held against free: median %.2f (%.2f-%.2f) of %d pairs (goal at most %.2f)\n", spread.Median,
                 spread.Low, spread.High, Pairs, Goal);
    if (!extraWakeups.empty()) {
        const Spread extra = SpreadOf(extraWakeups);
        std::wprintf(L"  wakeups per s held beyond free: median %.1f (%.1f to %.1f)\n", extra.Median, extra.Low,
                     extra.High);
    }
    std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const double seconds = argc > 1 ? _wtof(argv[1]) : 60.0;
    const std::wstring skin = argc > 2 && *argv[2] ? argv[2] : std::wstring(BRIMLO_SKINS_DIR) + L"\\Divud Erav\\";
    const std::wstring programFile = argc > 3 ? argv[3] : BRIMLO_PROGRAM;
    if (!(seconds >= 0)) {
        std::fwprintf(stderr, L"usage: poll_bench [seconds-per-run] [skin-folder] [program]\n");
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

    // With 0 seconds only the start-up is measured.
    if (seconds > 0) {
        std::wprintf(L"40 ms level poll, %.0f s per run, skin %ls (%d x %d)\n", seconds, skin.c_str(), meter.Width(),
                     meter.Height());
        std::wprintf(L"%-16ls %14ls %12ls %12ls\n", L"levels", L"CPU ms per s", L"pushes/s", L"samples/s");
        Print(L"moving", RunPoll(meter, fake, seconds, true));
        Print(L"constant", RunPoll(meter, fake, seconds, false));
    }

    const SIZE meterSize{meter.Width(), meter.Height()};
    meterPointer.reset();
    AudioMeterInfo.Clear();
    CurrentSkinInfo.reset();
    if (seconds > 0) BenchProgram(programFile, fake, seconds, meterSize);
    BenchStart(programFile, meterSize, 15);
    if (seconds > 0) BenchHeldSettingsFile(programFile, fake, seconds);
    return 0;
}
