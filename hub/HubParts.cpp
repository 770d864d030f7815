/*
 * Packs members of one CGlobalData into the bundles that the read-back handler and the
 * configuration window take, so those models never get the hub itself.
 */
#include "hub/HubParts.h"

#include "hub/GlobalData.h"

CReadbackTargets ReadbackTargetsOf(CGlobalData& hub)
{
    return CReadbackTargets{hub.pProfile, hub.commandKeys, hub.scaConfig, hub.scaSettings};
}

CConfigWindowParts ConfigWindowPartsOf(CGlobalData& hub)
{
    // The DPP parameters go in as a table of kDppParamCount entries.
    return CConfigWindowParts{DppParamTable(hub.dppParams, CGlobalData::kDppParamCount),
                              hub.pProfile,
                              hub.acqSession,
                              hub.scaEnabled,
                              hub.scaSettings,
                              hub.configLoaded,
                              hub.reloadPages,
                              hub.bFocusRequestPending,
                              hub.nRememberedControlId,
                              hub.spectraList.m_pActive};
}
