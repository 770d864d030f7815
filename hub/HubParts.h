#pragma once
// The hub's members, and the session, that a model below the hub
// works on together, handed to it by reference: the models never see the
// hub itself.
#include "dppconfig/ConfigWindowParts.h"
#include "dppconfig/ReadbackHandler.h"

class CGlobalData;

// What a configuration read-back reply is taken with: the hub's profile,
// command keys, scope and SCA members.
CReadbackTargets ReadbackTargetsOf(CGlobalData& hub);

// What the configuration window and the gain steps work on.
CConfigWindowParts ConfigWindowPartsOf(CGlobalData& hub);
