// Arbitrary bytes as a configuration read-back reply, routed to each purpose
// in turn (the first byte picks the purpose flags): the handler must stay in
// bounds, serve exactly one stopping purpose and keep the SCA selection out
// of the eight slots' way.
#include "dppconfig/CommandKeys.h"
#include "dppconfig/ReadbackHandler.h"
#include "dppconfig/ScaConfig.h"
#include "fuzz/FuzzPresetLabels.h"
#include "hub/GlobalData.h"
#include "hub/HubParts.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool hub = [] {
        CGlobalData::Create();
        InitCommandTable(g_Data.commandKeys);
        SetConfigBoxHandler([](const CConfigBoxTexts& box) {
            if (box.m_strCommandsText.find('\0') != std::string::npos)
                std::abort();
        });
        return true;
    }();
    (void)hub;

    const BYTE pick = size ? data[0] : 0;
    // The purposes set as requesters leave them, through the one call that
    // takes a whole record.
    CReadbackReply scene;
    CDeviceDataRecord& set = scene.record;
    set.nModelCode = pick % 12;
    set.nChannelCount = 1024;
    set.bReadbackToDisplay = (pick >> 1) & 1;
    set.bReadbackForFile = (pick >> 2) & 1;
    set.bReadbackForPrint = (pick >> 3) & 1;
    set.bReadbackToText = (pick >> 4) & 1;
    set.bScaReadback = (pick >> 5) & 1;
    g_Data.acqSession.TakeReadbackReply(scene);
    const CDeviceDataRecord& r = g_Data.acqSession.DeviceData();
    g_Data.bScopeCaptureReadback = (pick >> 6) & 1;
    g_Data.acqSession.SetNoiseTestActive(((pick >> 7) & 1) != 0);
    g_Data.scaConfig.SetDefaults(g_Data.scaSettings, 8192);

    BYTE sweepPending = pick == 0xFF;
    std::string sweepText;
    OnConfigReadback(ReadbackTargetsOf(g_Data), data, size, {&sweepPending, &sweepText});
    if (sweepPending != 0)
        std::abort();
    // The values are taken only by a reply no stopping purpose took, and
    // none the SCA settings took.
    const bool toValues = pick != 0xFF && ((pick >> 1) & 0x7) == 0 && ((pick >> 5) & 1) == 0;
    if (r.bReadbackValuesReady != (toValues ? 1 : 0))
        std::abort();
    if (r.nChannelCount < 1 || r.nChannelCount > 8192)
        std::abort();
    if (!r.strPresetLabels.empty() && !PresetLabelsNameTheSetPresets(r))
        std::abort();
    if (r.bReadbackValuesReady && (r.bReadbackToText || r.bScaReadback || r.bReadbackForFile))
        std::abort();

    // The SCA parse on its own, from a selection that is in range.
    CScaSettings s;
    g_Data.scaConfig.SetDefaults(s, 1024);
    g_Data.scaConfig.ParseConfigText(s, std::string(reinterpret_cast<const char*>(data), size));
    g_Data.scaConfig.BuildCommands(s);
    return 0;
}
