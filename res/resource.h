#pragma once
// Every numeric id of the program: commands, controls, dialogs, menus,
// strings and bitmaps. Each area keeps its own list under ids/.
#include "res/ids/ids_common.h"
#include "res/ids/ids_core.h"
#include "res/ids/ids_dppconfig.h"
#include "res/ids/ids_uikit.h"
#include "res/ids/ids_spectrum.h"
#include "res/ids/ids_app.h"
#include "res/ids/ids_device.h"
#include "res/ids/ids_production.h"
#include "res/ids/ids_prefs.h"
#include "res/ids/ids_external.h"
#include "res/ids/ids_procedures.h"
