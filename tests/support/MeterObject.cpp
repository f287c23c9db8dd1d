/*
 * Builds and frees the global AudioMeterOSD for form tests, loading a skin's images and answering
 * the meter's size.
 */
#include "support/MeterObject.h"

#include <memory>

#include "app/MeterSettings.h"
#include "meter/uOSDImagesPro.h"

namespace testing_support {

SIZE CreateMeterObject(const std::wstring& skinFolder)
{
    AudioMeterOSD = std::make_unique<TOSDImagesPro>();
    AudioMeterOSD->LoadAudioMeterImages(skinFolder);
    return SIZE{AudioMeterOSD->Width(), AudioMeterOSD->Height()};
}

void FreeMeterObject() { AudioMeterOSD.reset(); }

}  // namespace testing_support
