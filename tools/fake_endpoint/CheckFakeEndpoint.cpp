// Confirms that COM in this prefix hands out the fake device enumerator, so
// that no test of the level meter can reach the machine's audio. Exit code 0
// when it does, 1 with a reason otherwise.
#include "FakeEndpointControl.h"

#include <windows.h>

#include <mmdeviceapi.h>
#include <objbase.h>
#include <wrl/client.h>

#include <cstdio>
#include <exception>

int main()
{
    CoInitialize(nullptr);
    try {
        FakeEndpoint fake = FakeEndpoint::Open();
        const LONG before = fake.Counters().EnumeratorsCreated;
        Microsoft::WRL::ComPtr<IMMDeviceEnumerator> enumerator;
        const HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr,
                                            CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                            IID_PPV_ARGS(enumerator.GetAddressOf()));
        if (FAILED(hr) || fake.Counters().EnumeratorsCreated != before + 1) {
            std::fprintf(stderr, "fake audio endpoint: COM does not create it (hr 0x%08lX)\n",
                         static_cast<unsigned long>(hr));
            return 1;
        }
        std::printf("fake audio endpoint in use: %ls\n", FakeEndpoint::RegisteredServerPath().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake audio endpoint: %s\n", e.what());
        return 1;
    }
}
