#pragma once
// The meter's settings as the settings file holds them and as the running program shows them
// (the meter's place, the settings window's fields), for tests that read the file and the
// screen from outside and compare them with what they expect.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// The settings of "PeakMeter", each as its value.
struct FileSettings {
    std::wstring SkinName;
    bool InScreenCenter = false;
    double PositionX = 0;
    double PositionY = 0;
    int MonitorIndex = -1;
    int MeterTransparent = 0;
    bool StayOnTop = false;
    bool SnapToEdge = false;
    bool Movable = false;
};

// The 1280 x 1024 test display.
inline constexpr LONG ScreenWidth = 1280, ScreenHeight = 1024;

// A place as the program writes it: the general format, the user's decimal separator.
std::wstring PlaceText(double percent);
// Each key with its value as the program writes it.
std::vector<std::pair<std::wstring, std::wstring>> KeyValues(const FileSettings& s);

// Where the meter's centre stands for the place in the settings (centred, or on the first
// monitor), and whether it stands there (to the pixels that rounding a percentage gives).
POINT PlaceCentre(const FileSettings& s);
bool MeterStandsAt(POINT centre);
// The meter's place and size as a text, for the messages of failed checks.
std::string MeterState();
bool MeterTopmost();

// What the settings window shows, and what it shows for those settings, as one line each.
std::string WindowShows();
std::string WindowFor(const FileSettings& s);
bool ApplyOn();

}  // namespace testing_support
