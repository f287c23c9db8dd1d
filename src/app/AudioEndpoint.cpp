#include "app/AudioEndpoint.h"

#include "support/uLogger.h"
#include "base/Exception.h"
#include "base/Win32Helpers.h"

#include <objbase.h>

#include <atomic>

#include <cmath>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

TAudioMeterSlot AudioMeterInfo;
std::unique_ptr<TMMNotificationClient> NotificationClient;

namespace {
// Set by a default-device change, taken by the next sample.
std::atomic<bool> MeterOutdated{false};

// The enumerator through which NotificationClient is registered. It is let go
// only by a successful unregistering: one still held at process end keeps a
// registration alive and is not released.
struct TRegisteringEnumerator {
    ComPtr<IMMDeviceEnumerator> Enumerator;
    ~TRegisteringEnumerator() { Enumerator.Detach(); }
} Registration;
}  // namespace

AudioMeterPtr TAudioMeterSlot::Load() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FMeter;
}

void TAudioMeterSlot::Store(AudioMeterPtr meter)
{
    {
        std::lock_guard<std::mutex> guard(FLock);
        FMeter.Swap(meter);
    }
    // `meter` now holds the previous reference; it is released here, outside the lock.
}

namespace {

// A new device enumerator; raises when it cannot be created.
ComPtr<IMMDeviceEnumerator> CreateDeviceEnumerator()
{
    ComPtr<IUnknown> instance;
    const HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr,
                                        CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                        IID_PPV_ARGS(instance.GetAddressOf()));
    if (FAILED(hr))
        throw Exception(L"Cannot create the audio device enumerator (" + HResultText(hr) + L")");
    ComPtr<IMMDeviceEnumerator> enumerator;
    const HRESULT query = instance.As(&enumerator);
    if (FAILED(query) || !enumerator)
        throw Exception(L"The audio device enumerator lacks IMMDeviceEnumerator (" +
                        HResultText(query) + L")");
    return enumerator;
}

// Logs the exception that the calling catch block handles, as "Error
// <operation>: <message>". Raises nothing, whatever fails on the way.
void LogHandledException(const wchar_t* operation) noexcept
{
    try {
        std::wstring message = L"unknown failure";
        try {
            throw;
        } catch (const std::exception& e) {
            message = ExceptionMessage(e);
        } catch (...) {
        }
        Logger().Error(L"Error " + std::wstring(operation) + L": " + message);
    } catch (...) {
        // Nothing is left to report the failure to.
    }
}

}  // namespace

AudioMeterPtr GetDefaultAudioMeter()
{
    const ComPtr<IMMDeviceEnumerator> enumerator = CreateDeviceEnumerator();
    ComPtr<IMMDevice> device;
    if (FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.GetAddressOf())) || !device)
        return nullptr;

    AudioMeterPtr meter;
    const HRESULT hr = device->Activate(__uuidof(IAudioMeterInformation), CLSCTX_ALL, nullptr,
                                        reinterpret_cast<void**>(meter.GetAddressOf()));
    if (FAILED(hr)) return nullptr;
    return meter;
}

void RegisterEndpointNotifications()
{
    ComPtr<IMMDeviceEnumerator> enumerator = CreateDeviceEnumerator();
    // A refused registration leaves the program without device-change updates, silently.
    if (SUCCEEDED(enumerator->RegisterEndpointNotificationCallback(NotificationClient.get())))
        Registration.Enumerator = std::move(enumerator);
}

void UnregisterEndpointNotifications()
{
    if (!Registration.Enumerator) return;
    const HRESULT hr = Registration.Enumerator->UnregisterEndpointNotificationCallback(NotificationClient.get());
    if (FAILED(hr)) throw Exception(L"Cannot unregister the audio device notifications (" + HResultText(hr) + L")");
    Registration.Enumerator.Reset();
}

void StartAudioEndpointMeter()
{
    AudioMeterInfo.Store(GetDefaultAudioMeter());
    NotificationClient = std::make_unique<TMMNotificationClient>();
    RegisterEndpointNotifications();
}

void StopEndpointNotifications()
{
    try {
        UnregisterEndpointNotifications();
    } catch (...) {
        [[maybe_unused]] TMMNotificationClient* stillRegistered = NotificationClient.release();
        throw;
    }
    NotificationClient.reset();
}

HRESULT STDMETHODCALLTYPE TMMNotificationClient::QueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IMMNotificationClient)) {
        *ppvObject = static_cast<IMMNotificationClient*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

// The count is kept for the audio system's sake only; reaching zero frees nothing.
ULONG STDMETHODCALLTYPE TMMNotificationClient::AddRef()
{
    return ++FRefCount;
}

ULONG STDMETHODCALLTYPE TMMNotificationClient::Release()
{
    ULONG count = FRefCount.load();
    while (count > 0 && !FRefCount.compare_exchange_weak(count, count - 1)) {
    }
    return count > 0 ? count - 1 : 0;
}

HRESULT STDMETHODCALLTYPE TMMNotificationClient::OnDeviceStateChanged(LPCWSTR, DWORD)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TMMNotificationClient::OnDeviceAdded(LPCWSTR)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TMMNotificationClient::OnDeviceRemoved(LPCWSTR)
{
    return S_OK;
}

// Any default change, capture or another role included, has the render meter
// rebuilt by the next sample.
HRESULT STDMETHODCALLTYPE TMMNotificationClient::OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR)
{
    MeterOutdated.store(true);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TMMNotificationClient::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY)
{
    return S_OK;
}

BYTE PeakToLevel(float peak)
{
    const double percent = std::nearbyint(static_cast<double>(peak) * 100.0);
    if (!(percent > 0.0)) return 0;  // also catches NaN
    if (percent >= 100.0) return 100;
    return static_cast<BYTE>(percent);
}

std::optional<TChannelLevels> ReadChannelLevels(IAudioMeterInformation& meter)
{
    UINT count = 0;
    if (FAILED(meter.GetMeteringChannelCount(&count)) || count == 0) return std::nullopt;
    std::vector<float> peaks(count);
    if (meter.GetChannelsPeakValues(count, peaks.data()) != S_OK) return std::nullopt;
    const float right = count > 1 ? peaks[1] : peaks[0];
    return TChannelLevels{PeakToLevel(peaks[0]), PeakToLevel(right)};
}

std::optional<TChannelLevels> ReadDefaultOutputLevels()
{
    // When the rebuild fails, the previous meter stays: a vanished device only
    // makes the sample come back empty, and the next notification tries again.
    if (MeterOutdated.exchange(false)) {
        try {
            AudioMeterInfo.Store(GetDefaultAudioMeter());
        } catch (...) {
            LogHandledException(L"OnDefaultDeviceChanged");
        }
    }
    const AudioMeterPtr meter = AudioMeterInfo.Load();
    if (!meter) return std::nullopt;
    return ReadChannelLevels(*meter.Get());
}
