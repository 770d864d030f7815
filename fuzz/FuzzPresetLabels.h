#pragma once
// What the info pane's preset texts must say of a device data record,
// whatever read-back built them: the labels name exactly the presets that
// are set, in the pane's order, or read "None" with no value beside them.
#include "core/DeviceDataRecord.h"

#include <string>

inline bool PresetLabelsNameTheSetPresets(const CDeviceDataRecord& r)
{
    const struct {
        bool set;
        const char* label;
    } presets[] = {{r.nPresetCounts != 0, "Cnt"},
                   {r.dPresetTime > 0, "Acq"},
                   {r.dPresetRealTime > 0, "Real"},
                   {r.dPresetLiveTime > 0, "Live"}};
    std::string named;
    for (const auto& p : presets) {
        if (!p.set)
            continue;
        if (!named.empty())
            named += '/';
        named += p.label;
    }
    if (named.empty())
        return r.strPresetLabels == "None" && r.strPresetValues.empty();
    return r.strPresetLabels == named;
}
