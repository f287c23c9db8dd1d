/*
 * Checks that each set of version flags follows from the reported major, minor and build numbers
 * alone, one table row per case, and that the process-wide flags filled by InitWinVersions report
 * Windows 10 or later and no WOW64 under the test program's manifest.
 */
#include <gtest/gtest.h>

#include "support/uWinVersions.h"

namespace {
// One row per reported version: the numbers handed to WinVersionFlagsFor and the flags it must
// return, with every flag left out holding the value of a default TWinVersionFlags.
struct VersionCase {
    const char* name;
    std::uint32_t major, minor;
    std::int32_t build;
    TWinVersionFlags expected;
};

// Sets each member named by pointer to true on a default value, so an empty list, as for Major7,
// expects the flags exactly as constructed.
TWinVersionFlags Flags(std::initializer_list<bool TWinVersionFlags::*> set)
{
    TWinVersionFlags f;
    for (auto member : set) f.*member = true;
    return f;
}

using F = TWinVersionFlags;
// The edges in numbers: 10.0 build 21999 is still Windows 10 and 22000 is Windows 11, which also
// sets IsWin10OrLater; 10.1 sets only the OrLater flags; majors 7 and 11 set nothing; 5.2 reads as
// XP; and 0.0.0 falls to NT4 or earlier.
const VersionCase Cases[] = {
    {"NT4", 4, 0, 1381, Flags({&F::IsWinNT4OrEarlier})},
    {"2000", 5, 0, 2195, Flags({&F::IsWin2000})},
    {"XP", 5, 1, 2600, Flags({&F::IsWinXP})},
    {"Server2003", 5, 2, 3790, Flags({&F::IsWinXP})},
    {"Vista", 6, 0, 6002, Flags({&F::IsWinVista, &F::IsWinVistaOrLater})},
    {"Seven", 6, 1, 7601, Flags({&F::IsWin7, &F::IsWin7OrLater, &F::IsWinVistaOrLater})},
    {"Eight", 6, 2, 9200, Flags({&F::IsWin8, &F::IsWin8OrLater, &F::IsWin7OrLater, &F::IsWinVistaOrLater})},
    {"EightOne", 6, 3, 9600, Flags({&F::IsWin8, &F::IsWin8OrLater, &F::IsWin7OrLater, &F::IsWinVistaOrLater})},
    {"Ten", 10, 0, 19045,
     Flags({&F::IsWin10, &F::IsWin10OrLater, &F::IsWin8OrLater, &F::IsWin7OrLater, &F::IsWinVistaOrLater})},
    {"TenLastBuild", 10, 0, 21999,
     Flags({&F::IsWin10, &F::IsWin10OrLater, &F::IsWin8OrLater, &F::IsWin7OrLater, &F::IsWinVistaOrLater})},
    {"Eleven", 10, 0, 22000,
     Flags({&F::IsWin11, &F::IsWin11OrLater, &F::IsWin10OrLater, &F::IsWin8OrLater, &F::IsWin7OrLater,
            &F::IsWinVistaOrLater})},
    {"TenMinorOne", 10, 1, 30000,
     Flags({&F::IsWin10OrLater, &F::IsWin8OrLater, &F::IsWin7OrLater, &F::IsWinVistaOrLater})},
    {"Major7", 7, 0, 0, Flags({})},
    {"Major11", 11, 0, 30000, Flags({})},
    {"Zeroed", 0, 0, 0, Flags({&F::IsWinNT4OrEarlier})},
};

class WinVersionFlags : public testing::TestWithParam<VersionCase> {};

TEST_P(WinVersionFlags, FollowFromReportedVersion)
{
    const VersionCase& c = GetParam();
    const TWinVersionFlags got = WinVersionFlagsFor(c.major, c.minor, c.build);
    const TWinVersionFlags& want = c.expected;
// Streams the flag's name, so a failing check says which flag differs.
#define CHECK_FLAG(flag) EXPECT_EQ(got.flag, want.flag) << #flag
    CHECK_FLAG(IsWinNT4OrEarlier);
    CHECK_FLAG(IsWin2000);
    CHECK_FLAG(IsWinXP);
    CHECK_FLAG(IsWinVista);
    CHECK_FLAG(IsWinVistaOrLater);
    CHECK_FLAG(IsWin7);
    CHECK_FLAG(IsWin7OrLater);
    CHECK_FLAG(IsWin8);
    CHECK_FLAG(IsWin8OrLater);
    CHECK_FLAG(IsWin10);
    CHECK_FLAG(IsWin10OrLater);
    CHECK_FLAG(IsWin11);
    CHECK_FLAG(IsWin11OrLater);
#undef CHECK_FLAG
}

// Each instance is named after its row, for example
// Releases/WinVersionFlags.FollowFromReportedVersion/Eleven, which is why the row names hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Releases, WinVersionFlags, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

// The manifest's compatibility list is what lets the version query report the real version.
TEST(WinVersionsUnderManifest, ReportTenAndNoWow64)
{
    // The flags are globals, and this call must fill them before they are read.
    InitWinVersions();
    EXPECT_TRUE(IsWin10OrLater);
    EXPECT_TRUE(IsWinVistaOrLater);
    EXPECT_GT(WinBuildNumber, 0);
    EXPECT_FALSE(IsWinWow64);  // a 64-bit process
}
}  // namespace
