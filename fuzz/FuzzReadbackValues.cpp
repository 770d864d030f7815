// Arbitrary bytes as a device's configuration read-back, taken into a record
// that no read-back filled yet, and their second half then as a reply of its
// own into the record the first one left (a partial read-back after a full
// one): the value parse must stay in bounds and keep the record's
// invariants.
#include "dppconfig/ReadbackValues.h"
#include "fuzz/FuzzPresetLabels.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(const CDeviceDataRecord& rec, int acquireMode)
{
    if (rec.bReadbackValuesReady != 1)
        std::abort();
    // The record came with a valid count: a reply holds it or replaces it
    // with another valid one.
    if (rec.nChannelCount < 1 || rec.nChannelCount > 8192)
        std::abort();
    // Untouched (-1) without MCAS; otherwise MCA or MCS, and 2 in the delta
    // mode whatever MCAS said.
    if (acquireMode != -1 && (rec.bDeltaMode ? acquireMode != 2 : acquireMode != 0 && acquireMode != 1))
        std::abort();
    if ((rec.AcqMode == 1) != (rec.strMcaMode == "MCS") || rec.AcqMode > 1)
        std::abort();
    // Empty only while no reply named a preset.
    if (!rec.strPresetLabels.empty() && !PresetLabelsNameTheSetPresets(rec))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int deviceType : {0, 8}) {
        CDeviceDataRecord rec;
        rec.nChannelCount = 1024;
        rec.bDeltaMode = size % 2;
        int acquireMode = -1;
        ParseReadbackValues(rec, text, deviceType, &acquireMode);
        Check(rec, acquireMode);
        // Its second half as a reply of its own, over the texts the first
        // one left.
        rec.bReadbackValuesReady = 0;
        ParseReadbackValues(rec, text.substr(size / 2), deviceType, &acquireMode);
        Check(rec, acquireMode);
    }
    return 0;
}
