#pragma once
// The one handler of configuration read-back replies. Replies are not
// matched to requests: a requester sets its purpose flag (in the device
// data record, or the frame's sweep flag, or the hub's scope-capture flag)
// before it asks, and the next reply goes to the first purpose set, in a
// fixed order: the peaking-time sweep, the saved scope settings (besides
// the others), the "DPP Configuration" box, the spectrum file block, the
// printed report, the text requesters, the SCA settings. Most replies also
// refresh the display values of the device data record.
//
// Also the two report texts built from read-backs: the device status text
// of a spectrum file's configuration-and-status block and the oscilloscope
// settings text.
#include "device/IDeviceSession.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CDeviceDataRecord;
class CSProfile;
class CScaConfig;
class CScaSettings;

// What a read-back reply is taken into: the session (its device record is
// read there, and what the reply changes of the record and the read-back
// texts, and whether a requester took it, goes back in one call), and the
// data hub's scope and SCA members (the program gives those; tests give
// theirs).
struct CReadbackTargets {
    CSProfile* const& pProfile;
    const std::vector<std::string>& commandKeys;
    IDeviceReadbacks& device;
    BYTE& bScopeCaptureReadback;
    std::string& strSavedScopeSettings;
    CScaConfig& scaConfig;
    CScaSettings& scaSettings;
};

// What the "DPP Configuration" box shows and copies; the members of the
// configuration message box of the same names.
struct CConfigBoxTexts {
    std::string m_strTitle;
    std::string m_strText;
    std::string m_strSeparator;
    BYTE m_bSplitAtSeparator = 1;
    std::string m_strFileText;
    std::string m_strCommandsText;
    std::string m_strDescriptionText;
};

// Shows the box modally. The DPP menu installs it; without one a reply for
// the box is consumed and nothing is shown.
using ConfigBoxHandler = std::function<void(const CConfigBoxTexts&)>;
void SetConfigBoxHandler(ConfigBoxHandler handler);

// The main frame's peaking-time sweep members: while *pending is set the
// next reply's raw text goes to *text and nothing else happens.
struct CSweepReadback {
    BYTE* pending = nullptr;
    std::string* text = nullptr;
};

// Handles one configuration read-back reply: the reply's data bytes and
// their count. NUL bytes are dropped from the text and end nothing.
void OnConfigReadback(const CReadbackTargets& to, const BYTE* data, std::size_t length,
                      const CSweepReadback& sweep = {});

// The device status lines of a spectrum file's block, for the record's
// model code; each line ends with CR LF.
std::string FormatDeviceStatus(const CDeviceDataRecord& record);

// The SCOT, SCOG, DACO, DACF and AUO1 items of commands, in this order
// (absent items contribute nothing).
std::string GetScopeSettingsText(const std::string& commands);
