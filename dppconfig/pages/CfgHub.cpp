#include "dppconfig/pages/CfgHub.h"

#include "hub/GlobalData.h"
#include "core/SProfile.h"
#include "ui/HelpTopic.h"


namespace cfghub {

DppParamTable Table()
{
    return DppParamTable(g_Data.dppParams, CGlobalData::kDppParamCount);
}

CDppParamInfo& Entry(const std::string& key)
{
    const int index = FindDppParamIndex(key);
    return g_Data.dppParams[index < 0 ? DPP_PARAM_COUNT : index];
}

int DeviceType()
{
    return g_Data.pProfile ? g_Data.pProfile->device_type : 0;
}

bool Connected()
{
    return g_Data.g_bConnected != 0;
}

CDeviceFacts Facts()
{
    const CGlobalData& hub = g_Data;
    const CDppStatus& s = hub.dppStatus;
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
    f.bConnected = hub.g_bConnected;
    f.bConfig80MHz = hub.deviceData.bClock80MHzForSetup;
    f.bHvPositive = hub.deviceData.bHvPositive;
    f.bInputPositive = hub.deviceData.bInputPositive;
    return f;
}

void KeepFacts(const CDeviceFacts& facts)
{
    g_Data.deviceData.bClock80MHzForSetup = facts.bConfig80MHz;
    g_Data.deviceData.bHvPositive = facts.bHvPositive;
}

CPendingConfig Pending()
{
    CGlobalData& hub = g_Data;
    return CPendingConfig(hub.strPendingConfig, hub.bPendingConfigFull, hub.bPendingConfigPartial);
}

SendContext SendContextNow()
{
    const CGlobalData& hub = g_Data;
    SendContext c;
    c.nModel = DeviceType();
    c.bBoard = hub.dppStatus.KB7Present != 0;
    c.bExtendedGainOption = hub.dppStatus.ExtendedGainTQ4 != 0;
    c.byBoardConfig = hub.dppStatus.BoardConfig;
    c.bScaEnabled = hub.scaEnabled != 0;
    return c;
}

void OpenHelp(unsigned contextId)
{
    OpenHelpTopicOrSay(static_cast<int>(contextId));
}

} // namespace cfghub
