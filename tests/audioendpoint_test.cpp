// The default output's meter, its rebuild on default-device changes and the
// level sample, all against the fake endpoint that the test prefix registers
// in place of the system's device enumerator.
#include "app/AudioEndpoint.h"
#include "support/uOptions.h"
#include "base/Exception.h"

#include "support/TestSupport.h"

#include "../tools/fake_endpoint/FakeEndpointControl.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <initializer_list>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Shared by every test in this file. It is opened once by the environment below and released in
// its TearDown, so the optional lets it be built after COM is up and destroyed before the run
// ends.
std::optional<FakeEndpoint> TheFake;

// Every test here needs COM to hand out the fake; without it the run stops
// before any level could come from the machine's audio.
class FakeEndpointEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // COM must be initialised on the main thread before GetDefaultAudioMeter can create a
        // device enumerator. The sampler thread further down joins an apartment of the same kind.
        CoInitialize(nullptr);
        try {
            TheFake.emplace(FakeEndpoint::Open());
        } catch (const std::exception& e) {
            FAIL() << "fake audio endpoint not registered in this prefix: " << e.what();
        }
        // GetDefaultAudioMeter must raise the fake's enumerator count by exactly one. If it does
        // not, COM handed out the machine's own enumerator, and the run stops here before any test
        // reads real levels.
        const LONG before = TheFake->Counters().EnumeratorsCreated;
        ASSERT_NO_THROW(GetDefaultAudioMeter());
        ASSERT_EQ(TheFake->Counters().EnumeratorsCreated, before + 1)
            << "COM does not create the fake device enumerator";
    }
    void TearDown() override { TheFake.reset(); }
};

// The pointer is kept only so that registration runs during static initialisation, before the
// tests start; googletest owns and deletes the environment.
const auto* const RegisteredEnvironment =
    ::testing::AddGlobalTestEnvironment(new FakeEndpointEnvironment);

class AudioEndpointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TheFake.has_value());
        // Resetting the fake at the start of each test gives every test clean switches and
        // counters. The expectations below rely on this, for example MetersActivated being exactly
        // 1 after one call.
        TheFake->Reset();
        // Drops any meter that an earlier test left stored, so each test starts with no meter.
        AudioMeterInfo.Clear();
    }

    void TearDown() override
    {
        TheFake->Reset();
        // StopEndpointNotifications also empties NotificationClient (see
        // StoppedClientGetsNoNotification), so it is called only when a client is still held.
        if (NotificationClient) StopEndpointNotifications();
        AudioMeterInfo.Clear();
    }

    FakeEndpoint& Fake() { return *TheFake; }
    FakeEndpointCounters Counters() { return TheFake->Counters(); }

    void SetPeaks(std::initializer_list<float> peaks)
    {
        // The peaks are copied into a vector so the fake gets a channel count and a contiguous
        // pointer. An empty list sets zero channels.
        const std::vector<float> values(peaks);
        ASSERT_TRUE(Fake().SetPeaks(static_cast<UINT>(values.size()), values.data()));
    }

    // Clients of this process that the change reached, or -1.
    LONG FireDefaultChange(EDataFlow flow = eRender, ERole role = eConsole)
    {
        return Fake().FireDefaultDeviceChanged(GetCurrentProcessId(), flow, role, 10000);
    }
};

TEST_F(AudioEndpointTest, DefaultMeterIsTheConsoleRenderEndpointsMeter)
{
    // Two channels at 0.25 and 0.5 must come back unchanged from the returned meter. The counters
    // must show one render/console query and one activated meter.
    SetPeaks({0.25f, 0.5f});
    const AudioMeterPtr meter = GetDefaultAudioMeter();
    ASSERT_TRUE(meter);
    float peaks[2] = {};
    ASSERT_EQ(meter->GetChannelsPeakValues(2, peaks), S_OK);
    EXPECT_EQ(peaks[0], 0.25f);
    EXPECT_EQ(peaks[1], 0.5f);
    const FakeEndpointCounters counters = Counters();
    EXPECT_EQ(counters.LastQueryFlow, eRender);
    EXPECT_EQ(counters.LastQueryRole, eConsole);
    EXPECT_EQ(counters.MetersActivated, 1);
}

TEST_F(AudioEndpointTest, NoUsableEndpointGivesNoMeterAndNoException)
{
    // With no default endpoint, or with activation failing, the caller gets a null meter and no
    // exception. Compare the next test, where a failed enumerator creation does raise.
    for (const FakeEndpointSwitch failure : {fesNoDefaultEndpoint, fesActivationFails}) {
        SCOPED_TRACE(failure);
        Fake().Reset();
        Fake().SetSwitch(failure, TRUE);
        AudioMeterPtr meter;
        EXPECT_NO_THROW(meter = GetDefaultAudioMeter());
        EXPECT_FALSE(meter);
    }
}

TEST_F(AudioEndpointTest, EnumeratorThatCannotBeCreatedRaises)
{
    Fake().SetSwitch(fesCreateFails, TRUE);
    // A client is installed so that RegisterEndpointNotifications has something to register. With
    // no client it would return without trying (see the end of StoppedClientGetsNoNotification).
    NotificationClient = std::make_unique<TMMNotificationClient>();
    try {
        GetDefaultAudioMeter();
        ADD_FAILURE() << "GetDefaultAudioMeter did not raise";
    } catch (const Exception& e) {
        // The exception text must carry the failing HRESULT in hex.
        EXPECT_NE(e.Message().find(L"0x80004005"), std::wstring::npos) << e.what();
    }
    EXPECT_THROW(RegisterEndpointNotifications(), Exception);
    EXPECT_NO_THROW(UnregisterEndpointNotifications()) << "nothing was registered";
    EXPECT_EQ(Counters().Registrations, 0);
    NotificationClient.reset();
}

TEST_F(AudioEndpointTest, MeterArrivesWithChangeWhenNoEndpointAtStart)
{
    Fake().SetSwitch(fesNoDefaultEndpoint, TRUE);
    // Starting must succeed even with no endpoint. The meter then stays empty and a sample gives
    // nothing, until a default change marks it for rebuilding.
    ASSERT_NO_THROW(StartAudioEndpointMeter());
    EXPECT_FALSE(AudioMeterInfo.Load());
    EXPECT_FALSE(ReadDefaultOutputLevels());

    Fake().SetSwitch(fesNoDefaultEndpoint, FALSE);
    SetPeaks({0.3f, 0.6f});
    ASSERT_EQ(FireDefaultChange(), 1);

    const auto levels = ReadDefaultOutputLevels();
    ASSERT_TRUE(levels);
    // Peaks 0.3 and 0.6 become whole percents 30 and 60 on the first sample after the change.
    EXPECT_EQ(levels->Left, 30);
    EXPECT_EQ(levels->Right, 60);
}

TEST_F(AudioEndpointTest, EveryDefaultChangeRebuildsTheRenderMeter)
{
    struct Change {
        EDataFlow flow;
        ERole role;
    };
    // Capture changes and the non-console roles are included on purpose. Every one of them must
    // still lead to a fresh render/console meter.
    const Change changes[] = {{eCapture, eConsole},     {eCapture, eCommunications},
                              {eRender, eMultimedia},   {eRender, eCommunications},
                              {eCapture, eMultimedia},  {eRender, eConsole}};
    StartAudioEndpointMeter();
    for (const Change& change : changes) {
        SCOPED_TRACE(testing::Message() << "flow " << change.flow << " role " << change.role);
        const AudioMeterPtr before = AudioMeterInfo.Load();
        ASSERT_EQ(FireDefaultChange(change.flow, change.role), 1);
        // Only this sample rebuilds the meter that the change marked, so the meter is loaded after
        // it.
        ReadDefaultOutputLevels();
        const AudioMeterPtr after = AudioMeterInfo.Load();
        EXPECT_TRUE(after);
        EXPECT_NE(after.Get(), before.Get());
        EXPECT_EQ(Counters().LastQueryFlow, eRender);
        EXPECT_EQ(Counters().LastQueryRole, eConsole);
    }
    const FakeEndpointCounters counters = Counters();
    // One meter comes from the start and one from each of the six changes: 7 in all.
    EXPECT_EQ(counters.MetersActivated, 1 + static_cast<LONG>(std::size(changes)));
    EXPECT_EQ(counters.CallbackFailures, 0);
}

TEST_F(AudioEndpointTest, OtherNotificationsAnswerOkAndChangeNothing)
{
    AudioMeterInfo.Store(GetDefaultAudioMeter());
    const AudioMeterPtr before = AudioMeterInfo.Load();
    const FakeEndpointCounters countersBefore = Counters();
    TMMNotificationClient client;
    // An all-zero key is enough here: the handler must answer S_OK whatever property changed.
    const PROPERTYKEY key{};

    EXPECT_EQ(client.OnDeviceStateChanged(L"device", DEVICE_STATE_UNPLUGGED), S_OK);
    EXPECT_EQ(client.OnDeviceAdded(L"device"), S_OK);
    EXPECT_EQ(client.OnDeviceRemoved(L"device"), S_OK);
    EXPECT_EQ(client.OnPropertyValueChanged(L"device", key), S_OK);

    // Same meter pointer and unchanged counters: these four callbacks do no COM work at all.
    EXPECT_EQ(AudioMeterInfo.Load().Get(), before.Get());
    const FakeEndpointCounters countersAfter = Counters();
    EXPECT_EQ(countersAfter.EnumeratorsCreated, countersBefore.EnumeratorsCreated);
    EXPECT_EQ(countersAfter.MetersActivated, countersBefore.MetersActivated);
    EXPECT_EQ(countersAfter.MetersReleased, countersBefore.MetersReleased);
}

// The notification runs on the audio system's thread, where no reference of the
// audio system may be dropped for the last time: it only marks the meter, and
// the next sample rebuilds it, once however many changes came in between.
TEST_F(AudioEndpointTest, ADefaultChangeOnlyMarksTheMeterForTheNextSample)
{
    SetPeaks({0.25f, 0.75f});
    StartAudioEndpointMeter();
    const AudioMeterPtr before = AudioMeterInfo.Load();
    const FakeEndpointCounters start = Counters();
    // Three changes in a row. The counters must not move, which shows the callback neither creates
    // an enumerator nor activates or releases a meter.
    for (int change = 0; change < 3; ++change) ASSERT_EQ(FireDefaultChange(), 1);

    FakeEndpointCounters now = Counters();
    EXPECT_EQ(now.EnumeratorsCreated, start.EnumeratorsCreated);
    EXPECT_EQ(now.DefaultEndpointQueries, start.DefaultEndpointQueries);
    EXPECT_EQ(now.MetersActivated, start.MetersActivated);
    EXPECT_EQ(now.MetersReleased, start.MetersReleased);
    EXPECT_EQ(AudioMeterInfo.Load().Get(), before.Get());

    // The first sample after the changes does the single rebuild and reads 0.25 as 25.
    const auto levels = ReadDefaultOutputLevels();
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->Left, 25);
    now = Counters();
    EXPECT_EQ(now.MetersActivated, start.MetersActivated + 1);
    EXPECT_NE(AudioMeterInfo.Load().Get(), before.Get());
    // A second sample finds the mark already cleared and activates nothing more.
    ReadDefaultOutputLevels();
    EXPECT_EQ(Counters().MetersActivated, start.MetersActivated + 1) << "rebuilt once";
}

TEST_F(AudioEndpointTest, FailedRebuildInsideNotificationKeepsMeterAndLogs)
{
    const testing_support::TempFolder folder;
    // The error log is written into OptionsFolder, so it points at a temporary folder for this
    // test and is cleared again at the end.
    OptionsFolder = folder.Path();

    StartAudioEndpointMeter();
    const AudioMeterPtr before = AudioMeterInfo.Load();
    // With enumerator creation failing, the rebuild triggered by the next sample cannot get a new
    // meter.
    Fake().SetSwitch(fesCreateFails, TRUE);

    EXPECT_EQ(FireDefaultChange(), 1);
    ReadDefaultOutputLevels();
    Fake().SetSwitch(fesCreateFails, FALSE);

    // The notification still answered without failure, the old meter stays in place, and the error
    // goes to Errors.log under the OnDefaultDeviceChanged prefix.
    EXPECT_EQ(Counters().CallbackFailures, 0);
    EXPECT_EQ(AudioMeterInfo.Load().Get(), before.Get());
    EXPECT_NE(testing_support::ReadFileBytes(folder / L"Errors.log").find("Error OnDefaultDeviceChanged: "),
              std::string::npos);
    OptionsFolder.clear();
}

TEST_F(AudioEndpointTest, StoppedClientGetsNoNotification)
{
    StartAudioEndpointMeter();
    ASSERT_EQ(FireDefaultChange(), 1);
    StopEndpointNotifications();
    EXPECT_FALSE(NotificationClient);
    const FakeEndpointCounters counters = Counters();
    // One registration and one unregistration, both through the same enumerator. After that the
    // fake reaches no client of this process.
    EXPECT_EQ(counters.Registrations, 1);
    EXPECT_EQ(counters.Unregistrations, 1);
    EXPECT_EQ(counters.ForeignUnregistrations, 0) << "through the enumerator that registered";
    EXPECT_EQ(FireDefaultChange(), 0);
    EXPECT_TRUE(AudioMeterInfo.Load());  // released only at shut-down

    EXPECT_NO_THROW(RegisterEndpointNotifications());  // no client: nothing to register
    EXPECT_EQ(Counters().Registrations, 1);
}

TEST_F(AudioEndpointTest, ClientThatCannotBeUnregisteredStaysAlive)
{
    StartAudioEndpointMeter();
    // The raw pointer is kept because a failed Stop gives up ownership without freeing the client.
    // The test hands it back at the end.
    TMMNotificationClient* const client = NotificationClient.get();
    Fake().SetSwitch(fesUnregisterFails, TRUE);
    // The failure is reported as an Exception, and NotificationClient is empty afterwards even
    // though the client is still registered with the fake.
    EXPECT_THROW(StopEndpointNotifications(), Exception);
    EXPECT_FALSE(NotificationClient);
    Fake().SetSwitch(fesUnregisterFails, FALSE);

    // Still registered, so a change still reaches it: it must not have been freed.
    EXPECT_EQ(FireDefaultChange(), 1);
    EXPECT_EQ(Counters().CallbackFailures, 0);
    // Handing the pointer back lets TearDown, with the unregister switch now off, stop and free
    // the client.
    NotificationClient.reset(client);  // TearDown unregisters and frees it
}

TEST_F(AudioEndpointTest, SampleTakesFirstTwoChannelsAsWholePercent)
{
    struct Case {
        std::initializer_list<float> peaks;
        BYTE left;
        BYTE right;
    };
    // Each peak is scaled to a whole percent. 0.125 gives 12.5, which rounds to even 12; 0.995f
    // lies just above 0.995 and gives 100. A single channel fills both sides, and of six channels
    // only the first two count.
    const Case cases[] = {
        {{0.125f, 0.375f}, 12, 38},                    // halves to even
        {{0.625f, 0.875f}, 62, 88},                    // halves to even
        {{0.995f, 0.994f}, 100, 99},
        {{0.0f, 1.0f}, 0, 100},
        {{0.5f}, 50, 50},                              // one channel feeds both sides
        {{0.1f, 0.2f, 0.9f, 0.9f, 0.9f, 0.9f}, 10, 20},  // 5.1: the front pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first peak " << *c.peaks.begin());
        SetPeaks(c.peaks);
        // A fresh meter is stored for each case so the sample reads the peaks just set.
        AudioMeterInfo.Store(GetDefaultAudioMeter());
        const auto levels = ReadDefaultOutputLevels();
        ASSERT_TRUE(levels);
        EXPECT_EQ(levels->Left, c.left);
        EXPECT_EQ(levels->Right, c.right);
    }
}

TEST_F(AudioEndpointTest, SampleGivesNothingWhenTheMeterCannotAnswer)
{
    // With no stored meter the sample gives nothing without calling any meter method.
    EXPECT_FALSE(ReadDefaultOutputLevels());
    EXPECT_EQ(Counters().MeterCalls, 0);

    AudioMeterInfo.Store(GetDefaultAudioMeter());
    Fake().SetSwitch(fesCallsFail, TRUE);  // the device has gone away
    EXPECT_FALSE(ReadDefaultOutputLevels());

    Fake().SetSwitch(fesCallsFail, FALSE);
    // A meter that reports zero channels also gives no levels.
    SetPeaks({});
    EXPECT_FALSE(ReadDefaultOutputLevels());
}

TEST(PeakToLevelTest, KeepsLevelsInWholePercent)
{
    const struct {
        float peak;
        BYTE level;
    } cases[] = {
        {-0.5f, 0},
        {1.5f, 100},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 100},
        {-std::numeric_limits<float>::infinity(), 0},
        {0.004f, 0},
        {0.006f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peak);
        EXPECT_EQ(PeakToLevel(c.peak), c.level);
    }
}

// Changes come in on the notification thread while another thread samples
// without pause and rebuilds the meter. Each fake meter call lasts a
// millisecond, so a sample that did not hold its own reference would be caught
// calling a released meter.
TEST_F(AudioEndpointTest, ChangesWhileSamplingNeverTouchAReleasedMeter)
{
    // The loop runs until both minimums are reached, or for at most 30 seconds of tick count.
    constexpr int MinChanges = 300;
    constexpr int MinSamples = 100;
    SetPeaks({0.25f, 0.75f});
    // A one-millisecond delay in each fake meter call widens the window in which a sample is
    // inside a meter that a rebuild could replace.
    Fake().SetCallDelay(1);
    StartAudioEndpointMeter();

    std::atomic<bool> stop{false};
    std::atomic<int> samples{0}, wrong{0}, missed{0};
    std::thread sampler([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // as the main thread runs COM
        while (!stop) {
            const auto levels = ReadDefaultOutputLevels();
            if (!levels)
                ++missed;
            else if (levels->Left != 25 || levels->Right != 75)
                ++wrong;
            ++samples;
        }
        CoUninitialize();
    });
    int fired = 0, delivered = 0;
    const ULONGLONG giveUp = GetTickCount64() + 30000;
    // Both totals must be reached, so the test covers many changes and many samples interleaved.
    while ((fired < MinChanges || samples < MinSamples) && GetTickCount64() < giveUp) {
        ++fired;
        if (FireDefaultChange() == 1) ++delivered;
    }
    stop = true;
    sampler.join();

    // Every change must reach the client, and each sample must either read 25/75 or count as
    // missed or wrong; both of those counts must stay zero.
    EXPECT_EQ(delivered, fired);
    EXPECT_GE(samples, MinSamples);
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(wrong, 0);
    const FakeEndpointCounters counters = Counters();
    EXPECT_EQ(counters.UseAfterRelease, 0);
    EXPECT_EQ(counters.CallbackFailures, 0);
    // Changes were followed, and every replaced meter was released.
    EXPECT_GT(counters.MetersActivated, 1);
    // There can be at most one rebuild per delivered change plus the first meter. Every meter
    // except the current one must have been released.
    EXPECT_LE(counters.MetersActivated, delivered + 1);
    EXPECT_EQ(counters.MetersReleased, counters.MetersActivated - 1);
}

}  // namespace
