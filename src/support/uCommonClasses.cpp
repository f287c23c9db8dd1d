/*
 * Copies a display placement, clears and compares the per-application settings pair, and measures
 * rectangles.
 */
#include "support/uCommonClasses.h"

void TOSDSettings::SetCoordinates(const TPointEx& Value)
{
    FCoordinates.SetX(Value.FX);
    FCoordinates.SetY(Value.FY);
}

void TOSDSettings::Assign(const TPersistent* Source)
{
    const auto* other = dynamic_cast<const TOSDSettings*>(Source);
    if (!other) {
        // A source of any other class is handed to the base Assign.
        TPersistent::Assign(Source);
        return;
    }
    SetLocation(other->Location());
    SetCoordinates(other->Coordinates());
    SetStretchPercent(other->StretchPercent());
    SetExcludeTaskbar(other->ExcludeTaskbar());
    // Changed is copied as well, so the copy reports the same state as its source.
    SetChanged(other->Changed());
}

void TAppSettings::Clear()
{
    AppName.clear();
    AppSettings.clear();
}

bool TAppSettings::Equals(const TAppSettings* Obj) const
{
    if (!Obj) return false;
    // Vector equality compares the lengths and then each string, with case.
    return AppName == Obj->AppName && AppSettings == Obj->AppSettings;
}

int RectWidth(const RECT& R)
{
    // An inverted rectangle gives a negative width.
    return R.right - R.left;
}

int RectHeight(const RECT& R)
{
    return R.bottom - R.top;
}
