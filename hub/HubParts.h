#pragma once
// The hub's members that a model below the hub works on together, handed
// to it by reference: the models never see the hub itself.
#include "device/ConnectionLinks.h"
#include "dppconfig/ConfigWindowParts.h"
#include "dppconfig/ReadbackHandler.h"

class CGlobalData;

// Where a configuration read-back reply goes: the hub's own members.
CReadbackTargets ReadbackTargetsOf(CGlobalData& hub);

// The links and connection flags the connection dialog works on.
CConnectionLinks ConnectionLinksOf(CGlobalData& hub);

// What the configuration window and the gain steps work on.
CConfigWindowParts ConfigWindowPartsOf(CGlobalData& hub);
