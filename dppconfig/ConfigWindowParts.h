#pragma once
// What the configuration window and the gain steps work on: the parameter
// table, the profile, the last decoded status, the device data record, the
// SCA switch and the spectrum shown in the main
// window, handed over by reference by whoever owns them.
#include "dppconfig/DppParamTable.h"

#include <string>

class CSProfile;
class CDppStatus;
class CDeviceDataRecord;
class CScaSettings;
class CSpectrum;

struct CConfigWindowParts {
    DppParamTable table;
    CSProfile* const& pProfile;
    const int& g_bConnected;
    CDppStatus& dppStatus;
    CDeviceDataRecord& deviceData;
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
