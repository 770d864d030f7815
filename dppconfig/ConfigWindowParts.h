#pragma once
// What the configuration window and the gain steps work on: the parameter
// table, the profile, the device (the session's door for the window: its
// connection, last decoded status and device record are read there, and
// what the window changes of them goes through its named calls), the SCA
// switch and the spectrum shown in the main window, handed over by
// reference by whoever owns them.
#include "dppconfig/DppParamTable.h"
#include "device/IDeviceSession.h"

#include <string>

class CSProfile;
class CScaSettings;
class CSpectrum;

struct CConfigWindowParts {
    DppParamTable table;
    CSProfile* const& pProfile;
    IDeviceSetup& device;
    int& scaEnabled;
    CScaSettings& scaSettings;
    // The file page's: a configuration file is loaded; the pages are being
    // filled again from the table.
    int& configLoaded;
    int& reloadPages;
    // A page asked to focus the control it remembers when it is shown next.
    int& bFocusRequestPending;
    int& nRememberedControlId;
    // The spectrum the main window shows (the MCA page takes preset
    // channels from its cursor and selected ROI); null when none is.
    CSpectrum* const& activeSpectrum;
};
