#pragma once
// The program's view of the audio output: the peak meter of the default render
// endpoint (console role) and a notification client that has that meter
// rebuilt whenever a default audio device changes.
//
// Calling order, all on the main thread (which runs COM):
//   StartAudioEndpointMeter();         // main form creation
//   ... 40 ms level poll: ReadDefaultOutputLevels() ...
//   AudioMeterInfo.Clear();            // shut-down, right after the message loop
//   StopEndpointNotifications();       // main form destruction
//
// The audio system forbids releasing the last reference to one of its objects
// inside a notification and warns of deadlocks there, so the notification only
// marks the meter as outdated; the next sample rebuilds it on the sampling
// thread and releases the old one there.
#include "app/CoreAudioDecls.h"

#include <windows.h>

#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

using AudioMeterPtr = Microsoft::WRL::ComPtr<IAudioMeterInformation>;

// The current meter reference. Every reader takes its own counted reference
// (Load) for the whole of its sample, under a short lock around the pointer, so
// that a reader never sees a half-written pointer and a replaced meter stays
// alive until the last sample that holds it lets go. The old meter is released
// after the lock is left.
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
// when the device enumerator cannot be created. The calling thread runs COM.
AudioMeterPtr GetDefaultAudioMeter();

// Registers NotificationClient with a new enumerator, which is kept for the
// unregistering; raises Exception when the enumerator cannot be created.
void RegisterEndpointNotifications();
// Unregisters NotificationClient through the enumerator that registered it and
// lets that enumerator go; nothing when nothing is registered. A refusal raises
// Exception and keeps the enumerator, so that the client counts as registered.
void UnregisterEndpointNotifications();

// The main form's creation steps for the audio output: AudioMeterInfo gets
// the default output's meter, then NotificationClient is created and
// registered. A failure raises and leaves the later steps undone.
void StartAudioEndpointMeter();

// The main form's destruction step: unregisters NotificationClient, then
// frees it. When unregistering fails, the client may still be called, so it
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
// sample: empty when there is no meter or a query fails. After a default
// device change it first rebuilds the meter; a rebuild that fails keeps the
// old meter and is logged as "Error OnDefaultDeviceChanged: ...".
std::optional<TChannelLevels> ReadDefaultOutputLevels();
