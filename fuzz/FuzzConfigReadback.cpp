// Arbitrary bytes as a configuration read-back reply, handled for each
// purpose in turn (the first byte picks it): the handler must stay in
// bounds, take the display values for exactly the purposes that take them,
// leave the sweep's text to the sweep alone, keep the values it takes
// sound, and keep the SCA selection out of the eight slots' way.
#include "dppconfig/CommandKeys.h"
#include "dppconfig/ReadbackHandler.h"
#include "dppconfig/ScaConfig.h"
#include "fuzz/FuzzPresetLabels.h"
#include "hub/GlobalData.h"
#include "hub/HubParts.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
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
    static constexpr ReadbackPurpose kPurposes[] = {ReadbackPurpose::Values, ReadbackPurpose::Display,
                                                    ReadbackPurpose::File,   ReadbackPurpose::Print,
                                                    ReadbackPurpose::Text,   ReadbackPurpose::Sca};
    const ReadbackPurpose purpose = kPurposes[pick % std::size(kPurposes)];
    // A record as a connected device leaves it, through the one call that
    // takes a whole record.
    CReadbackReply scene;
    scene.record.nModelCode = pick % 12;
    scene.record.nChannelCount = 1024;
    g_Data.acqSession.TakeReadbackReply(scene);
    const CDeviceDataRecord& r = g_Data.acqSession.DeviceData();
    g_Data.acqSession.SetNoiseTestActive(((pick >> 7) & 1) != 0);
    g_Data.scaConfig.SetDefaults(g_Data.scaSettings, 8192);

    // The session hands the text over without its NUL bytes.
    std::string raw;
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] != 0)
            raw += static_cast<char>(data[i]);
    OnConfigReadback(ReadbackTargetsOf(g_Data), g_Data.acqSession, purpose, raw);
    const bool takesValues = purpose == ReadbackPurpose::Values || purpose == ReadbackPurpose::Text;
    if ((r.bReadbackValuesReady != 0) != takesValues)
        std::abort();
    if (r.nChannelCount < 1 || r.nChannelCount > 8192)
        std::abort();
    if (!r.strPresetLabels.empty() && !PresetLabelsNameTheSetPresets(r))
        std::abort();

    // The SCA parse on its own, from a selection that is in range.
    CScaSettings s;
    g_Data.scaConfig.SetDefaults(s, 1024);
    g_Data.scaConfig.ParseConfigText(s, std::string(reinterpret_cast<const char*>(data), size));
    g_Data.scaConfig.BuildCommands(s);
    return 0;
}
