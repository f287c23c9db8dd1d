#pragma once
// Number, date and time formats of the invariant culture, held for the life of the process for
// text that must read the same on every system whatever the user's regional settings.
// Filled by the module start-up; released with the rest of the process's static data at its end.
#include <array>
#include <string>

struct TFormatSettings {
    std::wstring CurrencyString;
    std::wstring DecimalSeparator;
    std::wstring ThousandSeparator;
    std::wstring ListSeparator;
    std::wstring DateSeparator;
    std::wstring TimeSeparator;
    std::wstring ShortDateFormat;
    std::wstring LongDateFormat;
    std::wstring LongTimeFormat;
    std::wstring TimeAMString;
    std::wstring TimePMString;
    std::array<std::wstring, 12> ShortMonthNames;  // January first
    std::array<std::wstring, 12> LongMonthNames;
    std::array<std::wstring, 7> ShortDayNames;  // Sunday first
    std::array<std::wstring, 7> LongDayNames;
};

// Empty until the module start-up.
extern TFormatSettings InvariantFormatSettings;

void InvariantFormatStartUp();
