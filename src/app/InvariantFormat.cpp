/*
 * Fills the global format record with the invariant culture's locale texts once at start-up. A
 * table pairs each text member of the record with its locale item, so that one loop fills all of
 * them. The month names come from consecutive locale items, and the day names come from reordered
 * tables. The record is built locally and is only moved into the global at the end.
 */
#include "app/InvariantFormat.h"

#include <windows.h>

#include <utility>

TFormatSettings InvariantFormatSettings;

namespace {

// The invariant culture's value of one locale item (LOCALE_INVARIANT answers on every system
// the program starts on, the locale-name functions only from Vista).
std::wstring InvariantLocaleText(LCTYPE item)
{
    wchar_t text[128] = {};
    const int length = GetLocaleInfoW(LOCALE_INVARIANT, item, text, 128);
    // The returned length counts the terminating null, so one is dropped: a one-character answer
    // such as "." gives 2, which yields a string of length 1. A failed call returns 0 and yields
    // an empty text.
    return length > 0 ? std::wstring(text, static_cast<size_t>(length - 1)) : std::wstring();
}

struct TextItem {
    std::wstring TFormatSettings::*member;
    LCTYPE item;
};

const TextItem TextItems[] = {
    {&TFormatSettings::CurrencyString, LOCALE_SCURRENCY},
    {&TFormatSettings::DecimalSeparator, LOCALE_SDECIMAL},
    {&TFormatSettings::ThousandSeparator, LOCALE_STHOUSAND},
    {&TFormatSettings::ListSeparator, LOCALE_SLIST},
    {&TFormatSettings::DateSeparator, LOCALE_SDATE},
    {&TFormatSettings::TimeSeparator, LOCALE_STIME},
    {&TFormatSettings::ShortDateFormat, LOCALE_SSHORTDATE},
    {&TFormatSettings::LongDateFormat, LOCALE_SLONGDATE},
    {&TFormatSettings::LongTimeFormat, LOCALE_STIMEFORMAT},
    {&TFormatSettings::TimeAMString, LOCALE_S1159},
    {&TFormatSettings::TimePMString, LOCALE_S2359},
};

// Windows numbers the days from Monday; the record starts with Sunday.
constexpr LCTYPE ShortDayItems[7] = {LOCALE_SABBREVDAYNAME7, LOCALE_SABBREVDAYNAME1, LOCALE_SABBREVDAYNAME2,
                                     LOCALE_SABBREVDAYNAME3, LOCALE_SABBREVDAYNAME4, LOCALE_SABBREVDAYNAME5,
                                     LOCALE_SABBREVDAYNAME6};
constexpr LCTYPE LongDayItems[7] = {LOCALE_SDAYNAME7, LOCALE_SDAYNAME1, LOCALE_SDAYNAME2, LOCALE_SDAYNAME3,
                                    LOCALE_SDAYNAME4, LOCALE_SDAYNAME5, LOCALE_SDAYNAME6};

}  // namespace

void InvariantFormatStartUp()
{
    TFormatSettings settings;
    for (const TextItem& text : TextItems) settings.*text.member = InvariantLocaleText(text.item);
    for (size_t month = 0; month < 12; ++month) {
        // This takes the twelve month items as numbered in a row from January, so index 0 is
        // January and index 11 is December.
        settings.ShortMonthNames[month] = InvariantLocaleText(LOCALE_SABBREVMONTHNAME1 + static_cast<LCTYPE>(month));
        settings.LongMonthNames[month] = InvariantLocaleText(LOCALE_SMONTHNAME1 + static_cast<LCTYPE>(month));
    }
    for (size_t day = 0; day < 7; ++day) {
        // Index 0 receives Sunday's name through the reordered tables above.
        settings.ShortDayNames[day] = InvariantLocaleText(ShortDayItems[day]);
        settings.LongDayNames[day] = InvariantLocaleText(LongDayItems[day]);
    }
    // Only a fully built record replaces the global one.
    InvariantFormatSettings = std::move(settings);
}
