// A fake default render endpoint: an in-process COM server for the device
// enumerator class, registered only in the test prefix. It serves one render
// endpoint whose meter gives scripted peaks, can be told to fail in the ways a
// real device does, fires default-device notifications on demand and counts
// what the program does with it. See FakeEndpointControl.h for the control side.
//
// Meters are never freed while the DLL is loaded: a call into a meter after
// its last release is counted (UseAfterRelease) instead of crashing the test.
#include "FakeEndpointControl.h"

#include "app/CoreAudioDecls.h"

#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- shared state

struct SharedState {
    // Number of meter channels: ResetScript sets 2, and FakeEndpoint_SetPeaks sets anything from 0
    // to FakeEndpointMaxChannels.
    LONG ChannelCount;
    // Slots at and beyond ChannelCount are kept at zero by FakeEndpoint_SetPeaks.
    float Peaks[FakeEndpointMaxChannels];
    // One flag per FakeEndpointSwitch, nonzero meaning on; written and read with interlocked calls
    // rather than under the session lock.
    LONG Switches[fesSwitchCount];
    // Each meter call sleeps this long after its body runs, so a test can overlap a call that is
    // still in progress.
    LONG CallDelayMilliseconds;
    FakeEndpointCounters Counters;
    // The one notification request in flight (controllers take turns).
    LONG FireTarget;
    LONG FireFlow;
    LONG FireRole;
    // Raised by each fire request; the target's notifier copies it into FireDelivered when it is
    // done, which lets the requester tell its own request from an earlier one.
    LONG FireRequested;
    LONG FireDelivered;
    // How many clients the last finished delivery called.
    LONG FireClients;
};

// The Fire fields are left untouched, so request sequence numbers keep rising across resets;
// LastQueryFlow and LastQueryRole of -1 mean no default-endpoint query has been made yet.
void ResetScript(SharedState& state)
{
    state.ChannelCount = 2;
    std::fill(std::begin(state.Peaks), std::end(state.Peaks), 0.0f);
    std::fill(std::begin(state.Switches), std::end(state.Switches), 0);
    state.CallDelayMilliseconds = 0;
    state.Counters = FakeEndpointCounters{};
    state.Counters.LastQueryFlow = -1;
    state.Counters.LastQueryRole = -1;
}

// The variable's value is used when it is set and fits with its terminator in 64 characters; when
// unset or longer, GetEnvironmentVariableW returns 0 or the size it needs, and the process id is
// used, so a lone process gets a session of its own.
std::wstring SessionName()
{
    wchar_t value[64] = {};
    const DWORD length = GetEnvironmentVariableW(FAKE_AUDIO_ENDPOINT_SESSION_VARIABLE, value,
                                                 static_cast<DWORD>(std::size(value)));
    if (length > 0 && length < std::size(value)) return value;
    return std::to_wstring(GetCurrentProcessId());
}

// Closes the handle when the owner goes out of scope; copying is deleted so that a handle is
// closed only once.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = nullptr) noexcept : handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle()
    {
        if (handle_) CloseHandle(handle_);
    }
    HANDLE get() const noexcept { return handle_; }

private:
    HANDLE handle_;
};

class MutexLock {
public:
    // Waits without a timeout and does not look at the wait result.
    explicit MutexLock(HANDLE mutex) noexcept : mutex_(mutex) { WaitForSingleObject(mutex_, INFINITE); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    ~MutexLock() { ReleaseMutex(mutex_); }

private:
    HANDLE mutex_;
};

// The session's script and counters, shared by every process of the session.
class Session {
public:
    // Every process of a session derives the same object names, e.g. "FakeAudioEndpoint.1234.Lock"
    // and "FakeAudioEndpoint.1234.State" for session "1234", so they all open the same mutexes and
    // the same shared memory.
    Session()
        : name_(L"FakeAudioEndpoint." + SessionName()),
          lock_(CreateMutexW(nullptr, FALSE, (name_ + L".Lock").c_str())),
          fireTurn_(CreateMutexW(nullptr, FALSE, (name_ + L".FireTurn").c_str()))
    {
        // Creating the mapping under the lock means only the process that really created it resets
        // the script; later processes see ERROR_ALREADY_EXISTS and keep the script and counters
        // already there.
        MutexLock guard(lock_.get());
        mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(SharedState), (name_ + L".State").c_str());
        // GetLastError has to be read straight after CreateFileMappingW, before any other call can
        // overwrite it.
        const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
        state_ = static_cast<SharedState*>(
            MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SharedState)));
        // If the view cannot be mapped, state_ stays null and Ready reports false.
        if (state_ && !existed) ResetScript(*state_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session()
    {
        if (state_) UnmapViewOfFile(state_);
        if (mapping_) CloseHandle(mapping_);
    }

    bool Ready() const noexcept { return state_ != nullptr; }
    SharedState& State() noexcept { return *state_; }
    HANDLE Lock() const noexcept { return lock_.get(); }
    HANDLE FireTurn() const noexcept { return fireTurn_.get(); }
    std::wstring EventName(const wchar_t* kind, DWORD processId) const
    {
        return name_ + L"." + kind + L"." + std::to_wstring(processId);
    }

    void Count(LONG FakeEndpointCounters::*counter) noexcept
    {
        // Atomic, so counting needs no lock even when several processes count at once.
        InterlockedIncrement(&(state_->Counters.*counter));
    }
    bool SwitchOn(FakeEndpointSwitch which) noexcept
    {
        // Exchanging 0 for 0 changes nothing and serves as an atomic read of the flag.
        return InterlockedCompareExchange(&state_->Switches[which], 0, 0) != 0;
    }

private:
    std::wstring name_;
    OwnedHandle lock_;
    OwnedHandle fireTurn_;
    HANDLE mapping_ = nullptr;
    SharedState* state_ = nullptr;
};

Session& TheSession()
{
    // Built on first use in each process; the language makes that first construction thread-safe.
    static Session session;
    return session;
}

// ---------------------------------------------------------------- COM objects

template <typename Interface>
class RefCounted : public Interface {
public:
    virtual ~RefCounted() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(Interface)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1, so a newly made object already holds the reference its creator hands
    // out.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The decrement is atomic, so exactly one Release sees 0 and calls LastReleased.
        const ULONG left = --refs_;
        if (left == 0) LastReleased();
        return left;
    }

protected:
    // The default frees the object; FakeMeter overrides this to keep itself alive.
    virtual void LastReleased() { delete this; }
    bool Released() const noexcept { return refs_.load() == 0; }

private:
    std::atomic<ULONG> refs_{1};
};

// ---- meter

class FakeMeter final : public RefCounted<IAudioMeterInformation> {
public:
    HRESULT STDMETHODCALLTYPE GetPeakValue(float* peak) override
    {
        return Call([&](const float* peaks, UINT count) {
            if (!peak) return E_POINTER;
            *peak = count ? *std::max_element(peaks, peaks + count) : 0.0f;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetMeteringChannelCount(UINT* channelCount) override
    {
        return Call([&](const float*, UINT count) {
            if (!channelCount) return E_POINTER;
            *channelCount = count;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetChannelsPeakValues(UINT32 channelCount, float* values) override
    {
        return Call([&](const float* peaks, UINT count) {
            if (!values) return E_POINTER;
            // The caller has to ask for exactly the scripted channel count; there is no partial
            // copy.
            if (channelCount != count) return E_INVALIDARG;
            std::copy(peaks, peaks + count, values);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD* mask) override
    {
        return Call([&](const float*, UINT) {
            if (!mask) return E_POINTER;
            *mask = 0;
            return S_OK;
        });
    }

protected:
    // Kept for late-call counting; see the file's head.
    void LastReleased() override { TheSession().Count(&FakeEndpointCounters::MetersReleased); }

private:
    // Shared by all four meter methods: it counts the call, refuses calls on a released meter,
    // copies the script under the lock, then runs the body, or fails every call while fesCallsFail
    // is on.
    template <typename Body>
    HRESULT Call(Body body)
    {
        Session& session = TheSession();
        session.Count(&FakeEndpointCounters::MeterCalls);
        if (Released()) {
            session.Count(&FakeEndpointCounters::UseAfterRelease);
            return AUDCLNT_E_DEVICE_INVALIDATED;
        }
        // The whole array is copied under the lock, so the body works on one consistent snapshot
        // and the lock is not held while the body runs or during the delay.
        float peaks[FakeEndpointMaxChannels];
        UINT count = 0;
        DWORD delay = 0;
        bool fail = false;
        {
            MutexLock guard(session.Lock());
            const SharedState& state = session.State();
            count = static_cast<UINT>(state.ChannelCount);
            std::copy(std::begin(state.Peaks), std::end(state.Peaks), peaks);
            delay = static_cast<DWORD>(state.CallDelayMilliseconds);
            fail = state.Switches[fesCallsFail] != 0;
        }
        const HRESULT hr = fail ? AUDCLNT_E_DEVICE_INVALIDATED : body(peaks, count);
        // The delay comes after the body and outside the lock, so a slow call holds up only its
        // own caller.
        if (delay) Sleep(delay);
        // Released while the call was running: the caller held no reference of its own.
        if (Released()) session.Count(&FakeEndpointCounters::UseAfterRelease);
        return hr;
    }
};

// Every meter ever made, so that none is freed under a late caller.
class MeterKeeper {
public:
    // Each meter is kept in a deque of unique_ptr that is never shrunk, so a pointer handed out
    // stays valid for as long as the keeper exists.
    FakeMeter* Make()
    {
        std::lock_guard<std::mutex> guard(lock_);
        meters_.push_back(std::make_unique<FakeMeter>());
        return meters_.back().get();
    }

private:
    std::mutex lock_;
    std::deque<std::unique_ptr<FakeMeter>> meters_;
};

MeterKeeper& Meters()
{
    static MeterKeeper keeper;
    return keeper;
}

// ---- device

const wchar_t FakeDeviceId[] = L"{0.0.0.00000000}.{fake-render-endpoint}";

class FakeDevice final : public RefCounted<IMMDevice> {
public:
    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (iid != __uuidof(IAudioMeterInformation)) return E_NOINTERFACE;
        Session& session = TheSession();
        if (session.SwitchOn(fesActivationFails)) return AUDCLNT_E_DEVICE_INVALIDATED;
        *ppv = static_cast<IAudioMeterInformation*>(Meters().Make());
        session.Count(&FakeEndpointCounters::MetersActivated);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore** store) override
    {
        if (store) *store = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override
    {
        if (!id) return E_POINTER;
        *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(FakeDeviceId)));
        if (!*id) return E_OUTOFMEMORY;
        std::copy(std::begin(FakeDeviceId), std::end(FakeDeviceId), *id);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD* state) override
    {
        if (!state) return E_POINTER;
        *state = DEVICE_STATE_ACTIVE;
        return S_OK;
    }
};

// ---- notification clients of this process

class Clients {
public:
    // clients_ and registrars_ are parallel vectors: entry i of each belongs to the same
    // registration, and a client registered twice is simply kept twice.
    HRESULT Add(IMMNotificationClient* client, const void* enumerator)
    {
        if (!client) return E_POINTER;
        std::lock_guard<std::mutex> guard(lock_);
        // The first registration in a process starts its notifier thread.
        StartNotifier();
        // The list holds its own reference until Remove releases it.
        client->AddRef();
        clients_.push_back(client);
        registrars_.push_back(enumerator);
        TheSession().Count(&FakeEndpointCounters::Registrations);
        return S_OK;
    }

    // Waits for a delivery in progress: once this returns, the client is not called again.
    HRESULT Remove(IMMNotificationClient* client, const void* enumerator)
    {
        if (!client) return E_POINTER;
        // While fesUnregisterFails is on, the client stays registered and goes on receiving
        // notifications.
        if (TheSession().SwitchOn(fesUnregisterFails)) return E_FAIL;
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = std::find(clients_.begin(), clients_.end(), client);
        if (found == clients_.end()) return E_NOTFOUND;
        // The same index in the parallel vector gives the enumerator that made this registration.
        const auto registrar = registrars_.begin() + (found - clients_.begin());
        // Removing through a different enumerator is counted, yet the removal still goes ahead.
        if (*registrar != enumerator) TheSession().Count(&FakeEndpointCounters::ForeignUnregistrations);
        registrars_.erase(registrar);
        clients_.erase(found);
        client->Release();
        TheSession().Count(&FakeEndpointCounters::Unregistrations);
        return S_OK;
    }

private:
    // Runs under lock_, so each process gets at most one notifier thread; its auto-reset events
    // are named after the process id so that a controller in another process can open them.
    void StartNotifier()
    {
        if (notifier_) return;
        const Session& session = TheSession();
        const DWORD self = GetCurrentProcessId();
        fire_ = CreateEventW(nullptr, FALSE, FALSE, session.EventName(L"Fire", self).c_str());
        done_ = CreateEventW(nullptr, FALSE, FALSE, session.EventName(L"Done", self).c_str());
        notifier_ = CreateThread(nullptr, 0, &Clients::NotifierMain, this, 0, nullptr);
    }

    // Never returns; each time Fire is signalled it serves whatever request is in the shared
    // state.
    static DWORD WINAPI NotifierMain(void* self)
    {
        // The system's notification thread lives in the multithreaded apartment.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        auto& clients = *static_cast<Clients*>(self);
        for (;;) {
            WaitForSingleObject(clients.fire_, INFINITE);
            clients.DeliverRequest();
        }
    }

    void DeliverRequest()
    {
        Session& session = TheSession();
        SharedState& state = session.State();
        LONG target, flow, role, sequence;
        {
            MutexLock guard(session.Lock());
            target = state.FireTarget;
            flow = state.FireFlow;
            role = state.FireRole;
            sequence = state.FireRequested;
        }
        // A request addressed to another process is dropped without touching FireDelivered or
        // setting Done.
        if (static_cast<DWORD>(target) != GetCurrentProcessId()) return;
        LONG notified = 0;
        {
            // lock_ is held across the callbacks, which is what makes Remove wait for a delivery
            // in progress.
            std::lock_guard<std::mutex> guard(lock_);
            for (IMMNotificationClient* client : clients_) {
                const HRESULT hr = client->OnDefaultDeviceChanged(static_cast<EDataFlow>(flow),
                                                                  static_cast<ERole>(role), FakeDeviceId);
                session.Count(&FakeEndpointCounters::NotificationsDelivered);
                if (hr != S_OK) session.Count(&FakeEndpointCounters::CallbackFailures);
                ++notified;
            }
        }
        {
            MutexLock guard(session.Lock());
            // Both fields are written together under the session lock, so a requester that sees
            // its sequence also sees the matching client count.
            state.FireClients = notified;
            state.FireDelivered = sequence;
        }
        SetEvent(done_);
    }

    std::mutex lock_;
    std::vector<IMMNotificationClient*> clients_;
    std::vector<const void*> registrars_;  // the enumerator that registered each client
    HANDLE fire_ = nullptr;
    HANDLE done_ = nullptr;
    HANDLE notifier_ = nullptr;
};

Clients& ProcessClients()
{
    static Clients clients;
    return clients;
}

// ---- enumerator

class FakeEnumerator final : public RefCounted<IMMDeviceEnumerator> {
public:
    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow, DWORD, IMMDeviceCollection** devices) override
    {
        if (devices) *devices = nullptr;
        return E_NOTIMPL;
    }
    // Flow and role are stored together under the lock, and the query is counted even when
    // fesNoDefaultEndpoint then turns it down.
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role,
                                                      IMMDevice** endpoint) override
    {
        if (!endpoint) return E_POINTER;
        *endpoint = nullptr;
        Session& session = TheSession();
        {
            MutexLock guard(session.Lock());
            session.State().Counters.LastQueryFlow = flow;
            session.State().Counters.LastQueryRole = role;
        }
        session.Count(&FakeEndpointCounters::DefaultEndpointQueries);
        if (session.SwitchOn(fesNoDefaultEndpoint)) return E_NOTFOUND;
        *endpoint = new FakeDevice;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice** device) override
    {
        if (device) *device = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient* client) override
    {
        // The enumerator's address identifies who registered, so Remove can spot an unregistration
        // made through another enumerator.
        return ProcessClients().Add(client, this);
    }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override
    {
        return ProcessClients().Remove(client, this);
    }
};

// A single static instance with fixed reference counts, so it is never freed.
class EnumeratorFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // A static object: counts mean nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        Session& session = TheSession();
        // Ready is false when the shared memory could not be mapped; refusing here stops any
        // enumerator from being made that would use that state.
        if (!session.Ready() || session.SwitchOn(fesCreateFails)) return E_FAIL;
        auto* enumerator = new FakeEnumerator;
        // QueryInterface adds the caller's reference and Release drops the construction reference,
        // so on success the caller holds the only one, and on failure the enumerator is deleted.
        const HRESULT hr = enumerator->QueryInterface(riid, ppv);
        enumerator->Release();
        if (SUCCEEDED(hr)) session.Count(&FakeEndpointCounters::EnumeratorsCreated);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

EnumeratorFactory TheFactory;

}  // namespace

// ---------------------------------------------------------------- exports

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Only the device enumerator class is served; any other class id is refused.
    if (rclsid != __uuidof(MMDeviceEnumerator)) return CLASS_E_CLASSNOTAVAILABLE;
    return TheFactory.QueryInterface(riid, ppv);
}

// Stays loaded: it keeps every meter and runs the notifier thread.
HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // S_FALSE tells COM never to unload the DLL.
    return S_FALSE;
}

void WINAPI FakeEndpoint_Reset()
{
    Session& session = TheSession();
    MutexLock guard(session.Lock());
    ResetScript(session.State());
}

BOOL WINAPI FakeEndpoint_SetPeaks(UINT channelCount, const float* peaks)
{
    // Zero channels with null peaks is allowed and leaves a silent meter; more than
    // FakeEndpointMaxChannels, or peaks missing for a nonzero count, changes nothing and returns
    // FALSE.
    if (channelCount > FakeEndpointMaxChannels || (channelCount && !peaks)) return FALSE;
    Session& session = TheSession();
    MutexLock guard(session.Lock());
    SharedState& state = session.State();
    state.ChannelCount = static_cast<LONG>(channelCount);
    // Clearing first zeroes the slots beyond the new count, e.g. going from four channels to two
    // leaves slots 2 and 3 at 0.
    std::fill(std::begin(state.Peaks), std::end(state.Peaks), 0.0f);
    std::copy(peaks, peaks + channelCount, state.Peaks);
    return TRUE;
}

void WINAPI FakeEndpoint_SetSwitch(LONG which, BOOL on)
{
    // A switch number out of range is ignored.
    if (which < 0 || which >= fesSwitchCount) return;
    InterlockedExchange(&TheSession().State().Switches[which], on ? 1 : 0);
}

void WINAPI FakeEndpoint_SetCallDelay(DWORD milliseconds)
{
    InterlockedExchange(&TheSession().State().CallDelayMilliseconds, static_cast<LONG>(milliseconds));
}

void WINAPI FakeEndpoint_GetCounters(FakeEndpointCounters* counters)
{
    if (!counters) return;
    Session& session = TheSession();
    // Copying under the lock gives a snapshot in which LastQueryFlow and LastQueryRole come from
    // the same query.
    MutexLock guard(session.Lock());
    *counters = session.State().Counters;
}

// Returns how many clients the target process called, or -1 when the target has no notifier (its
// events cannot be opened, e.g. it never registered a client) or the deadline passes first.
LONG WINAPI FakeEndpoint_FireDefaultDeviceChanged(DWORD processId, LONG flow, LONG role,
                                                  DWORD timeoutMilliseconds)
{
    Session& session = TheSession();
    const OwnedHandle fire(
        OpenEventW(EVENT_MODIFY_STATE, FALSE, session.EventName(L"Fire", processId).c_str()));
    const OwnedHandle done(OpenEventW(SYNCHRONIZE, FALSE, session.EventName(L"Done", processId).c_str()));
    if (!fire.get() || !done.get()) return -1;

    // The shared state holds only one request, so the FireTurn mutex makes controllers take turns
    // from setting a request until it has its answer.
    MutexLock turn(session.FireTurn());
    SharedState& state = session.State();
    LONG sequence;
    {
        MutexLock guard(session.Lock());
        state.FireTarget = static_cast<LONG>(processId);
        state.FireFlow = flow;
        state.FireRole = role;
        // The pre-increment gives each request its own sequence number, which the notifier copies
        // back into FireDelivered.
        sequence = ++state.FireRequested;
    }
    SetEvent(fire.get());
    const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
    for (;;) {
        {
            MutexLock guard(session.Lock());
            // Comparing sequence numbers keeps a delivery for an earlier request from being taken
            // as this one's answer.
            if (state.FireDelivered == sequence) return state.FireClients;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return -1;
        // Waits only for the time that is left; a wake-up from a stale Done signal just leads back
        // to the sequence check.
        WaitForSingleObject(done.get(), static_cast<DWORD>(deadline - now));
    }
}

}  // extern "C"
