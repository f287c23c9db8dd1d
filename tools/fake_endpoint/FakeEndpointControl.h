#pragma once
// Control of the fake audio endpoint (fakeaudioendpoint.dll), a stand-in for
// the system's device enumerator that only the test prefix registers.
//
// The script (channel count, peaks, failure switches) and the counters live in
// shared memory, so a test can drive a program started in another process: the
// session name is the value of FAKE_AUDIO_ENDPOINT_SESSION when set, else the
// process id. A test that starts the program calls
// FakeEndpoint::ShareSessionWithChildProcesses() before it first touches the
// fake, then fires changes at the program's process id.
//
// FakeEndpoint::Open() loads the DLL that the registry names for the device
// enumerator class, so a test always drives the very module COM gives it.
#include <windows.h>

#include <mmdeviceapi.h>

#include <stdexcept>
#include <string>
#include <utility>

#define FAKE_AUDIO_ENDPOINT_SESSION_VARIABLE L"FAKE_AUDIO_ENDPOINT_SESSION"

enum FakeEndpointSwitch : LONG {
    fesNoDefaultEndpoint = 0,  // GetDefaultAudioEndpoint answers E_NOTFOUND
    fesActivationFails = 1,    // IMMDevice::Activate answers AUDCLNT_E_DEVICE_INVALIDATED
    fesCallsFail = 2,          // every meter call answers AUDCLNT_E_DEVICE_INVALIDATED
    fesCreateFails = 3,        // creating the enumerator answers E_FAIL
    fesUnregisterFails = 4,    // UnregisterEndpointNotificationCallback answers E_FAIL and keeps the client
    fesSwitchCount = 5
};

struct FakeEndpointCounters {
    LONG EnumeratorsCreated;
    LONG DefaultEndpointQueries;
    LONG LastQueryFlow;  // EDataFlow and ERole of the last default endpoint query, -1 before any
    LONG LastQueryRole;
    LONG MetersActivated;
    LONG MetersReleased;        // meters whose last reference was dropped
    LONG MeterCalls;            // calls into meters
    LONG UseAfterRelease;       // calls into a meter during or after its last release
    LONG Registrations;         // successful RegisterEndpointNotificationCallback calls
    LONG Unregistrations;       // successful UnregisterEndpointNotificationCallback calls
    LONG ForeignUnregistrations;  // of those, through another enumerator than the one that registered
    LONG NotificationsDelivered;
    LONG CallbackFailures;  // notifications a client answered with anything but S_OK
};

extern "C" {
typedef void(WINAPI* FakeEndpointResetFn)();
typedef BOOL(WINAPI* FakeEndpointSetPeaksFn)(UINT channelCount, const float* peaks);
typedef void(WINAPI* FakeEndpointSetSwitchFn)(LONG which, BOOL on);
typedef void(WINAPI* FakeEndpointSetCallDelayFn)(DWORD milliseconds);
typedef void(WINAPI* FakeEndpointGetCountersFn)(FakeEndpointCounters* counters);
// Fires OnDefaultDeviceChanged at every client registered in the process and
// waits until they have returned; answers the number of clients, or -1 when
// that process has never registered a client or did not answer in time.
typedef LONG(WINAPI* FakeEndpointFireDefaultDeviceChangedFn)(DWORD processId, LONG flow, LONG role,
                                                            DWORD timeoutMilliseconds);
}

// The largest channel count the fake keeps.
constexpr UINT FakeEndpointMaxChannels = 32;

class FakeEndpoint {
public:
    // Loads the registered fake; raises std::runtime_error when the enumerator
    // class is not registered to it.
    static FakeEndpoint Open()
    {
        FakeEndpoint fake;
        const std::wstring path = RegisteredServerPath();
        fake.module_ = LoadLibraryW(path.c_str());
        if (!fake.module_) throw std::runtime_error("cannot load the registered device enumerator");
        if (!fake.Bind()) throw std::runtime_error("the registered device enumerator is not the fake");
        return fake;
    }

    // Lets programs that this process starts from now on share its script and
    // counters. Call it before the fake is first used in this process.
    static void ShareSessionWithChildProcesses()
    {
        SetEnvironmentVariableW(FAKE_AUDIO_ENDPOINT_SESSION_VARIABLE,
                                std::to_wstring(GetCurrentProcessId()).c_str());
    }

    FakeEndpoint(FakeEndpoint&& other) noexcept { *this = std::move(other); }
    FakeEndpoint& operator=(FakeEndpoint&& other) noexcept
    {
        if (this != &other) {
            if (module_) FreeLibrary(module_);
            module_ = std::exchange(other.module_, nullptr);
            Reset = other.Reset;
            SetPeaks = other.SetPeaks;
            SetSwitch = other.SetSwitch;
            SetCallDelay = other.SetCallDelay;
            GetCountersFn = other.GetCountersFn;
            FireDefaultDeviceChanged = other.FireDefaultDeviceChanged;
        }
        return *this;
    }
    FakeEndpoint(const FakeEndpoint&) = delete;
    FakeEndpoint& operator=(const FakeEndpoint&) = delete;
    ~FakeEndpoint()
    {
        if (module_) FreeLibrary(module_);
    }

    FakeEndpointCounters Counters() const
    {
        FakeEndpointCounters counters{};
        GetCountersFn(&counters);
        return counters;
    }

    // The DLL path under the machine-wide class key of the device enumerator.
    static std::wstring RegisteredServerPath()
    {
        const wchar_t* key =
            L"Software\\Classes\\CLSID\\{BCDE0395-E52F-467C-8E3D-C4579291692E}\\InprocServer32";
        wchar_t path[MAX_PATH] = {};
        DWORD size = sizeof(path);
        if (RegGetValueW(HKEY_LOCAL_MACHINE, key, nullptr, RRF_RT_REG_SZ, nullptr, path, &size) !=
            ERROR_SUCCESS)
            return {};
        return path;
    }

    FakeEndpointResetFn Reset = nullptr;
    FakeEndpointSetPeaksFn SetPeaks = nullptr;
    FakeEndpointSetSwitchFn SetSwitch = nullptr;
    FakeEndpointSetCallDelayFn SetCallDelay = nullptr;
    FakeEndpointFireDefaultDeviceChangedFn FireDefaultDeviceChanged = nullptr;

private:
    FakeEndpoint() = default;

    template <typename Fn>
    bool Find(Fn& target, const char* name)
    {
        target = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
        return target != nullptr;
    }

    bool Bind()
    {
        return Find(Reset, "FakeEndpoint_Reset") && Find(SetPeaks, "FakeEndpoint_SetPeaks") &&
               Find(SetSwitch, "FakeEndpoint_SetSwitch") &&
               Find(SetCallDelay, "FakeEndpoint_SetCallDelay") &&
               Find(GetCountersFn, "FakeEndpoint_GetCounters") &&
               Find(FireDefaultDeviceChanged, "FakeEndpoint_FireDefaultDeviceChanged");
    }

    HMODULE module_ = nullptr;
    FakeEndpointGetCountersFn GetCountersFn = nullptr;
};
