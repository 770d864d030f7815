#include "hub/HubParts.h"

#include "hub/GlobalData.h"

CReadbackTargets ReadbackTargetsOf(CGlobalData& hub)
{
    return CReadbackTargets{hub.pProfile,
                            hub.commandKeys,
                            hub.deviceData,
                            hub.strReadbackText,
                            hub.strReadbackSaveText,
                            hub.bPendingConfigFull,
                            hub.bScopeCaptureReadback,
                            hub.bNoiseTestActive,
                            hub.strSavedScopeSettings,
                            hub.scaConfig,
                            hub.scaSettings};
}
