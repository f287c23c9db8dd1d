#pragma once
// Small types shared by the settings, the meter object and the main form:
// where a display sits on a monitor, the per-application settings pair and
// the rectangle helpers.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Persistent.h"

enum TOSDLocation : std::uint8_t {
    olCenter,
    olExact,
    olTopLeft,
    olTopCenter,
    olTopRight,
    olCenterLeft,
    olCenterRight,
    olBottomLeft,
    olBottomCenter,
    olBottomRight,
    olNearCursor,
    olNone
};

enum TSortDirection : std::uint8_t { sdNone, sdAsc, sdDesc };

// A point of two doubles; where it places a display, both are percent of the monitor.
struct TPointEx {
    double FX = 0.0;
    double FY = 0.0;

    void SetX(double Value) { FX = Value; }
    void SetY(double Value) { FY = Value; }
};

// The placement of a display on one monitor.
class TOSDSettings : public TPersistent {
public:
    TOSDSettings() = default;

    void Assign(const TPersistent* Source) override;
    std::wstring ClassName() const override { return L"TOSDSettings"; }

    TOSDLocation Location() const { return FLocation; }
    void SetLocation(TOSDLocation Value) { FLocation = Value; }
    TPointEx Coordinates() const { return FCoordinates; }
    void SetCoordinates(const TPointEx& Value);
    int StretchPercent() const { return FStretchPercent; }
    void SetStretchPercent(int Value) { FStretchPercent = Value; }
    bool Changed() const { return FChanged; }
    void SetChanged(bool Value) { FChanged = Value; }
    bool ExcludeTaskbar() const { return FExcludeTaskbar; }
    void SetExcludeTaskbar(bool Value) { FExcludeTaskbar = Value; }

private:
    TOSDLocation FLocation = olExact;
    TPointEx FCoordinates{50.0, 90.0};
    int FStretchPercent = 100;
    bool FChanged = false;
    bool FExcludeTaskbar = false;
};

// A list of applications and, by the same index, the setting of each.
class TAppSettings {
public:
    std::vector<std::wstring> AppName;
    std::vector<std::wstring> AppSettings;

    int Count() const { return static_cast<int>(AppName.size()); }
    void Clear();
    // Both lists equal line by line, case-sensitive; an absent object is never equal.
    bool Equals(const TAppSettings* Obj) const;
};

int RectWidth(const RECT& R);
int RectHeight(const RECT& R);
