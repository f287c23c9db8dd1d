#pragma once
// The program's view of the audio output: the peak meter of the default render
// endpoint (console role) and a notification client that rebuilds that meter
// whenever a default audio device changes.
//
// Calling order, all on the main thread:
//   StartAudioEndpointMeter();         // main form creation
//   ... 40 ms level poll: ReadDefaultOutputLevels() ...
//   AudioMeterInfo.Clear();            // shut-down, before COM goes away
//   StopEndpointNotifications();       // main form destruction
#include "app/CoreAudioDecls.h"

#include <windows.h>

#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

using AudioMeterPtr = Microsoft::WRL::ComPtr<IAudioMeterInformation>;

// The current meter reference, written by the notification thread and read by
// the level poll on the main thread.
//
// Hand-over: a short lock around the pointer itself, and every reader takes
// its own counted reference (Load) for the whole of its sample. The other
// road, posting the change to the main thread and rebuilding the meter there,
// would tie this module to a window and delay the new meter behind the message
// queue; the lock costs one uncontended acquire per 40 ms. With the copy taken
// under the lock, a reader never sees a half-written pointer, and a meter that
// the notification thread replaces stays alive until the last sample that
// holds it lets go. The old meter is released after the lock is left, so a
// slow release inside the audio system never holds up a reader.
class TAudioMeterSlot {
public:
    TAudioMeterSlot() = default;
    TAudioMeterSlot(const TAudioMeterSlot&) = delete;
    TAudioMeterSlot& operator=(const TAudioMeterSlot&) = delete;

    // A counted reference of the current meter, or null.
    AudioMeterPtr Load() const;
    // Puts a new meter (or null) in place; the previous one is released.
    void Store(AudioMeterPtr meter);
    void Clear() { Store(nullptr); }

private:
    mutable std::mutex FLock;
    AudioMeterPtr FMeter;
};

// The default output's peak meter; empty when no meter is available.
extern TAudioMeterSlot AudioMeterInfo;

// Follows default-device changes. Its life belongs to its owner: the counts
// taken and dropped by the audio system never free it.
class TMMNotificationClient final : public IMMNotificationClient {
public:
    TMMNotificationClient() = default;
    TMMNotificationClient(const TMMNotificationClient&) = delete;
    TMMNotificationClient& operator=(const TMMNotificationClient&) = delete;
    ~TMMNotificationClient() = default;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IMMNotificationClient
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR pwstrDeviceId, DWORD dwNewState) override;
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR pwstrDeviceId) override;
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR pwstrDeviceId) override;
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role,
                                                     LPCWSTR pwstrDefaultDeviceId) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR pwstrDeviceId,
                                                     const PROPERTYKEY key) override;

private:
    std::atomic<ULONG> FRefCount{0};
};

// The one notification client; created, registered, unregistered and freed by
// the main form.
extern std::unique_ptr<TMMNotificationClient> NotificationClient;

// The peak meter of the default render endpoint for the console role, or null
// when there is no default output or it cannot be activated. Raises Exception
// when the device enumerator cannot be created.
AudioMeterPtr GetDefaultAudioMeter();

// Register or unregister NotificationClient, each with a fresh enumerator.
// Raise Exception when the enumerator cannot be created.
void RegisterEndpointNotifications();
void UnregisterEndpointNotifications();

// The main form's creation steps for the audio output: AudioMeterInfo gets
// the default output's meter, then NotificationClient is created and
// registered. A failure raises and leaves the later steps undone.
void StartAudioEndpointMeter();

// The main form's destruction step: unregisters NotificationClient, then
// frees it. When unregistering raises, the client may still be called, so it
// is kept alive for the rest of the process and the failure passes on.
void StopEndpointNotifications();

// Whole-percent levels of the first two channels.
struct TChannelLevels {
    BYTE Left = 0;
    BYTE Right = 0;
};

// A peak (0.0 to 1.0) as whole percent, halves to even, kept within 0..100.
BYTE PeakToLevel(float peak);

// One sample of a meter: empty when a query fails. A one-channel meter gives
// its level to both sides.
std::optional<TChannelLevels> ReadChannelLevels(IAudioMeterInformation& meter);

// One sample of AudioMeterInfo, holding its own reference for the whole
// sample: empty when there is no meter or a query fails.
std::optional<TChannelLevels> ReadDefaultOutputLevels();
