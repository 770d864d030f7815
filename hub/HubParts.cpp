#include "hub/HubParts.h"

#include "hub/GlobalData.h"

CReadbackTargets ReadbackTargetsOf(CGlobalData& hub)
{
    return CReadbackTargets{hub.pProfile,
                            hub.commandKeys,
                            hub.deviceData,
                            hub.strReadbackText,
                            hub.strReadbackSaveText,
                            hub.bReadbackTaken,
                            hub.bScopeCaptureReadback,
                            hub.bNoiseTestActive,
                            hub.strSavedScopeSettings,
                            hub.scaConfig,
                            hub.scaSettings};
}

CConnectionLinks ConnectionLinksOf(CGlobalData& hub)
{
    return CConnectionLinks{hub.pProfile,         hub.serialLink,       hub.usbLink,
                            hub.socketLink,       hub.packetIo,         hub.packetBuilder,
                            hub.g_nLinkType,      hub.g_bLinkConnected, hub.bNetFinderBroadcast,
                            hub.strNetDeviceText};
}

CConfigWindowParts ConfigWindowPartsOf(CGlobalData& hub)
{
    return CConfigWindowParts{DppParamTable(hub.dppParams, CGlobalData::kDppParamCount),
                              hub.pProfile,
                              hub.g_bConnected,
                              hub.dppStatus,
                              hub.deviceData,
                              hub.scaEnabled,
                              hub.scaSettings,
                              hub.configLoaded,
                              hub.reloadPages,
                              hub.bFocusRequestPending,
                              hub.nRememberedControlId,
                              hub.spectraList.m_pActive};
}
