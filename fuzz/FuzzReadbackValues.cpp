// Arbitrary bytes as a device's configuration read-back: the value parse must
// stay in bounds and keep the record's invariants.
#include "dppconfig/ReadbackValues.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int deviceType : {0, 8}) {
        CDeviceDataRecord rec;
        rec.bDeltaMode = size % 2;
        int acquireMode = -1;
        ParseReadbackValues(rec, text, deviceType, &acquireMode);
        if (rec.nChannelCount < 1 || rec.nChannelCount > 8192)
            std::abort();
        if (acquireMode < 0 || acquireMode > 2 || rec.strPresetLabels.empty() || rec.bReadbackValuesReady != 1)
            std::abort();
    }
    return 0;
}
