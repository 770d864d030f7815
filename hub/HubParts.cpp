#include "hub/HubParts.h"

#include "hub/GlobalData.h"

CReadbackTargets ReadbackTargetsOf(CGlobalData& hub)
{
    const CAcqSession::SharedRecords device = hub.acqSession.RecordsForWiring();
    return CReadbackTargets{hub.pProfile,
                            hub.commandKeys,
                            device.deviceData,
                            device.readbackText,
                            device.readbackSaveText,
                            device.readbackTaken,
                            hub.bScopeCaptureReadback,
                            device.noiseTestActive,
                            hub.strSavedScopeSettings,
                            hub.scaConfig,
                            hub.scaSettings};
}

CConfigWindowParts ConfigWindowPartsOf(CGlobalData& hub)
{
    const CAcqSession::SharedRecords device = hub.acqSession.RecordsForWiring();
    return CConfigWindowParts{DppParamTable(hub.dppParams, CGlobalData::kDppParamCount),
                              hub.pProfile,
                              device.connected,
                              device.status,
                              device.deviceData,
                              hub.scaEnabled,
                              hub.scaSettings,
                              hub.configLoaded,
                              hub.reloadPages,
                              hub.bFocusRequestPending,
                              hub.nRememberedControlId,
                              hub.spectraList.m_pActive};
}
