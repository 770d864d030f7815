/*
 * Keeps the configuration window's parts in one function-local optional and answers every query
 * from whatever is installed at the moment of the call. The queries cover the parameter table, the
 * profile's device type, the connection, and the status and device-record flags copied into a
 * CDeviceFacts or SendContext. Install must run before any other call, since Parts stops the
 * program when nothing is there. KeepFacts writes back only two of the facts a page may change.
 */
#include "dppconfig/pages/CfgHub.h"

#include "core/DeviceDataRecord.h"
#include "core/SProfile.h"
#include "device/DppStatus.h"
#include "ui/help/HelpTopic.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace cfghub {

namespace {

std::optional<CConfigWindowParts>& Installed()
{
    // A function-local static is built on first use, whatever order static objects start in, and
    // stays empty until Install.
    static std::optional<CConfigWindowParts> parts;
    return parts;
}

} // namespace

const CConfigWindowParts& Parts()
{
    const std::optional<CConfigWindowParts>& parts = Installed();
    if (!parts) {
        // A programming error, not a state a user can reach: say so plainly.
        std::fputs("configuration window used before its parts were installed\n", stderr);
        std::abort();
    }
    return *parts;
}

void Install(const CConfigWindowParts& parts)
{
    // emplace replaces parts installed earlier, so the last Install wins.
    Installed().emplace(parts);
}

DppParamTable Table()
{
    return Parts().table;
}

CDppParamInfo& Entry(const std::string& key)
{
    // FindDppParamIndex gives a negative index for a key it does not know.
    const int index = FindDppParamIndex(key);
    // Such a key selects the entry at DPP_PARAM_COUNT, so a caller always gets a reference back
    // rather than a failure.
    return Parts().table[static_cast<std::size_t>(index < 0 ? DPP_PARAM_COUNT : index)];
}

int DeviceType()
{
    const CSProfile* profile = Parts().pProfile;
    return profile ? profile->device_type : 0;
}

bool Connected()
{
    return Parts().device.IsConnected();
}

CDeviceFacts Facts()
{
    const IDeviceSetup& device = Parts().device;
    const CDppStatus& s = device.Status();
    const CDeviceDataRecord& d = device.DeviceData();
    CDeviceFacts f;
    f.nDeviceType = DeviceType();
    f.byFirmwareVersion = s.FirmwareVersion;
    f.byFirmwareBuild = s.FirmwareBuild;
    f.byStatusDeviceType = s.DeviceType;
    f.byOptionCode = s.OptionCode;
    f.byBoardConfig = s.BoardConfig;
    f.bKb7Present = s.KB7Present;
    f.bExtendedGainOption = s.ExtendedGainTQ4;
    f.bTQ4XOption = s.ExtendedGainTQ4X;
    f.bBoardConfigOption = s.ClockChoiceAvailable;
    f.bBlrMode3Option = s.Status35Bit0;
    // Stored as 1 or 0, as the other flags that come straight from the status keep their own
    // values.
    f.bConnected = device.IsConnected() ? 1 : 0;
    f.bConfig80MHz = d.bClock80MHzForSetup;
    f.bHvPositive = d.bHvPositive;
    f.bInputPositive = d.bInputPositive;
    return f;
}

void KeepFacts(const CDeviceFacts& facts)
{
    IDeviceSetup& device = Parts().device;
    // Only the setup clock and the high-voltage polarity go back to the device; the input polarity
    // and every status field in facts are ignored.
    device.SetSetupClock80MHz(facts.bConfig80MHz != 0);
    device.SetHvPolarity(facts.bHvPositive != 0);
}

SendContext SendContextNow()
{
    const CConfigWindowParts& hub = Parts();
    SendContext c;
    c.nModel = DeviceType();
    const CDppStatus& status = hub.device.Status();
    c.bBoard = status.KB7Present != 0;
    c.bExtendedGainOption = status.ExtendedGainTQ4 != 0;
    c.byBoardConfig = status.BoardConfig;
    // Any nonzero scaEnabled counts as enabled.
    c.bScaEnabled = hub.scaEnabled != 0;
    return c;
}

void OpenHelp(unsigned contextId)
{
    OpenHelpTopicOrSay(static_cast<int>(contextId));
}

} // namespace cfghub
