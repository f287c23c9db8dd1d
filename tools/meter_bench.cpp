// Meter paint benchmark, run by hand (not a test): for every skin in a skins
// folder, the time of one full level paint (compose and push to the layered
// window) and of composition alone, over a few thousand paints with changing
// levels, beside the time of copying the picture's pixels once.
//
//   meter_bench [skins-folder] [paints]
//
// The skins folder defaults to the shipped "Meter Skins" of dist/.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

void BenchSkin(const std::filesystem::path& folder, int paints)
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

    auto start = Clock::now();
    for (int i = 0; i < paints; ++i) {
        SetLevels(meter, i);
        meter.Repaint();
    }
    const double full = MicrosecondsPer(Clock::now() - start, paints);

    start = Clock::now();
    for (int i = 0; i < paints; ++i) {
        SetLevels(meter, i);
        const auto composed = meter.ComposeAudioMeterPicture();
        if (!composed) break;
    }
    const double compose = MicrosecondsPer(Clock::now() - start, paints);

    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    std::vector<unsigned char> from(bytes, 0x5A), to(bytes);
    start = Clock::now();
    for (int i = 0; i < paints; ++i) {
        from[static_cast<size_t>(i) % bytes] = static_cast<unsigned char>(i);
        std::memcpy(to.data(), from.data(), bytes);
    }
    const double copy = MicrosecondsPer(Clock::now() - start, paints);
    volatile unsigned char keep = to[bytes / 2];
    (void)keep;

    std::wprintf(L"%-16ls %5d x %-5d %8d %12.1f %12.1f %10.2f\n", folder.filename().c_str(), width, height, paints,
                 full, compose, copy);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::filesystem::path skins = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(BRIMLO_SKINS_DIR);
    const int paints = argc > 2 ? _wtoi(argv[2]) : 3000;
    if (paints <= 0 || !std::filesystem::is_directory(skins)) {
        std::fwprintf(stderr, L"usage: meter_bench [skins-folder] [paints]\n");
        return 2;
    }
    TGdiplusSession gdiplus;
    std::wprintf(L"%-16ls %13ls %8ls %12ls %12ls %10ls\n", L"skin", L"size", L"paints", L"paint us",
                 L"compose us", L"copy us");
    for (const auto& entry : std::filesystem::directory_iterator(skins)) {
        if (entry.is_directory()) BenchSkin(entry.path(), paints);
    }
    return 0;
}
