#pragma once
// The hub's members, and the session, that a model below the hub
// works on together, handed to it by reference: the models never see the
// hub itself.
#include "dppconfig/ConfigWindowParts.h"
#include "dppconfig/ReadbackHandler.h"

class CGlobalData;

// Where a configuration read-back reply goes: the session and the
// hub's scope and SCA members.
CReadbackTargets ReadbackTargetsOf(CGlobalData& hub);

// What the configuration window and the gain steps work on.
CConfigWindowParts ConfigWindowPartsOf(CGlobalData& hub);
