// Meter paint benchmark, run by hand (not a test). For every skin in a skins
// folder, over a few thousand paints with changing levels, in microseconds per
// paint: a whole level paint of the meter object (compose and push), the push
// alone, the composition of the whole picture with GDI+ ("whole"), the
// composition of a level frame from the kept pictures ("compose"), and a copy of
// the frame's pixels; then compose / copy, the time to make the kept pictures,
// and the memory kept (kept pictures and push surface). With a third argument,
// the meter is then painted with moving levels 25 times a second for that many
// seconds, and the process's CPU time per second is printed.
//
//   meter_bench [skins-folder] [paints] [seconds]
//
// The skins folder defaults to the shipped "Meter Skins" of dist/.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "meter/MeterFrames.h"
#include "meter/uOSDImagesPro.h"
#include "meter/SkinReader.h"

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsPer(Clock::duration total, int count)
{
    return std::chrono::duration<double, std::micro>(total).count() / count;
}

void SetLevels(TOSDImagesPro& meter, int i)
{
    meter.SetAudioMeteLeftPercent(static_cast<std::uint8_t>((i * 7) % 101));
    meter.SetAudioMeteRightPercent(static_cast<std::uint8_t>((i * 13 + 50) % 101));
}

double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// The paint path as the level poll drives it: a level change, then a repaint,
// 25 times a second; answers the process's CPU milliseconds per second.
double PacedPaintCpu(TOSDImagesPro& meter, double seconds)
{
    const auto period = std::chrono::milliseconds(40);
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = Clock::now();
    auto next = start;
    for (int i = 0; Clock::now() - start < std::chrono::duration<double>(seconds); ++i) {
        SetLevels(meter, i);
        meter.Repaint();
        next += period;
        const auto now = Clock::now();
        if (next > now) Sleep(static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()));
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return (ProcessCpuSeconds() - cpuBefore) * 1000.0 / elapsed;
}

template <typename Step>
double TimePer(int count, Step&& step)
{
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) step(i);
    return MicrosecondsPer(Clock::now() - start, count);
}

void BenchSkin(const std::filesystem::path& folder, int paints, double pacedSeconds)
{
    TOSDImagesPro meter;
    meter.StartThread();
    const std::wstring path = folder.wstring() + L"\\";
    meter.LoadAudioMeterImages(path);
    bool loaded = false;
    if (!LoadParamsFromXMLPro(path + L"Skin.xml", meter.OsdOptions(), loaded, SkinReadMeter)) {
        std::wprintf(L"%-16ls  no readable Skin.xml\n", folder.filename().c_str());
        return;
    }
    meter.SetOsdStyle(osAudioMeter);
    meter.SetMonitor(0);
    meter.SetLocation(olCenter);
    meter.SetTransparent(230);
    meter.ShowAudioMeter();
    Sleep(200);  // lets a paint of the window's first fade ticks end, so every paint below runs here
    const int width = meter.Width();
    const int height = meter.Height();
    if (width <= 0 || height <= 0) {
        std::wprintf(L"%-16ls  no background picture\n", folder.filename().c_str());
        return;
    }

    // The steps of a paint, apart: the same pictures and settings as the meter's.
    const TSkinPictures skin = LoadSkinPictures(path);
    const TAudioMeterPictures pictures = skin.View();
    TPeakMeterDrawState state = SkinDrawState(meter.OsdOptions().PeakMeter);
    const TScreenTraits screen = ReadScreenTraits();

    TMeterFrames frames;
    const auto buildStart = Clock::now();
    const bool served = frames.Prepare(pictures, state, TMeterFrameContext{std::nullopt, 230, screen});
    const double build = MicrosecondsPer(Clock::now() - buildStart, 1000);
    TLayeredSurface surface;
    const double compose = !served ? 0.0 : TimePer(paints, [&](int i) {
        frames.Compose(static_cast<std::uint8_t>((i * 7) % 101), static_cast<std::uint8_t>((i * 13 + 50) % 101),
                       surface.Pixels(width, height));
    });
    const double whole = TimePer(paints, [&](int i) {
        state.LeftPercent = (i * 7) % 101;
        state.RightPercent = (i * 13 + 50) % 101;
        surface.Fill(*ComposeAudioMeter(pictures, state));
    });
    const double push = TimePer(paints, [&](int) { surface.Push(meter.WinHandle(), 230, screen.BitsPerPixel); });
    const double paint = TimePer(paints, [&](int i) {
        SetLevels(meter, i);
        meter.Repaint();
    });

    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    std::vector<unsigned char> from(bytes, 0x5A), to(bytes);
    const double copy = TimePer(paints, [&](int i) {
        from[static_cast<size_t>(i) % bytes] = static_cast<unsigned char>(i);
        std::memcpy(to.data(), from.data(), bytes);
    });
    volatile unsigned char keep = to[bytes / 2];
    (void)keep;

    std::wprintf(L"%-14ls %4d x %-4d %9.1f %9.1f %9.1f %9.2f %9.2f %9.1f %8.1f %8zu\n", folder.filename().c_str(), width,
                 height, paint, push, whole, compose, copy, served ? compose / copy : 0.0, build,
                 (frames.BytesKept() + surface.Bytes()) / 1024);
    if (pacedSeconds > 0)
        std::wprintf(L"%-14ls 25 Hz level paints for %.0f s: %.1f ms CPU per s\n", folder.filename().c_str(),
                     pacedSeconds, PacedPaintCpu(meter, pacedSeconds));
    std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::filesystem::path skins = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(BRIMLO_SKINS_DIR);
    const int paints = argc > 2 ? _wtoi(argv[2]) : 3000;
    const double pacedSeconds = argc > 3 ? _wtof(argv[3]) : 0;
    if (paints <= 0 || !std::filesystem::is_directory(skins)) {
        std::fwprintf(stderr, L"usage: meter_bench [skins-folder] [paints] [seconds]\n");
        return 2;
    }
    TGdiplusSession gdiplus;
    std::wprintf(L"%d paints per figure; times in microseconds per paint\n", paints);
    std::wprintf(L"%-14ls %11ls %9ls %9ls %9ls %9ls %9ls %9ls %8ls %8ls\n", L"skin", L"size", L"paint", L"push",
                 L"whole", L"compose", L"copy", L"ratio", L"make ms", L"kept KB");
    for (const auto& entry : std::filesystem::directory_iterator(skins)) {
        if (entry.is_directory()) BenchSkin(entry.path(), paints, pacedSeconds);
    }
    return 0;
}
