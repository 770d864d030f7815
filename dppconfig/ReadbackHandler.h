#pragma once
// The one handler of configuration read-back replies. The session matches
// each reply to the request it answers and hands it over with what that
// request was for: the "DPP Configuration" box, the spectrum file block,
// the printed report, the read-back text a window takes, the SCA settings,
// or the display values alone. Most replies also refresh the display
// values of the device data record. (A requester's own answer goes to it
// from the session.)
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

// What a read-back reply is taken with besides the session: the profile in
// use, the command keys (for descriptions) and the configuration's SCA
// settings, which an SCA read-back fills (the program gives the data hub's;
// tests give theirs).
struct CReadbackTargets {
    CSProfile* const& pProfile;
    const std::vector<std::string>& commandKeys;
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

// Handles one configuration read-back reply (its raw text, NUL bytes
// dropped) for its purpose; what it changes of the device's record and
// texts goes back through device.TakeReadbackReply before anything can
// wait.
void OnConfigReadback(const CReadbackTargets& to, IDeviceReadbacks& device, ReadbackPurpose purpose,
                      const std::string& raw);

// The configuration-and-status block of a spectrum file: the configuration
// read back (raw text) with each key's description, and the status lines
// of the record (whose high-voltage text a model that reports no high
// voltage takes from the configuration's HVSE).
std::string FileBlock(const CReadbackTargets& to, const std::string& raw, CDeviceDataRecord& record);

// The handler the session is given, with its targets.
class CReadbackHandler : public IReadbackHandler {
public:
    explicit CReadbackHandler(const CReadbackTargets& targets) : m_targets(targets) {}

    void OnReadback(ReadbackPurpose purpose, const std::string& raw, IDeviceReadbacks& device) override;
    std::string FileBlock(const std::string& raw, const CDeviceDataRecord& record) override;

private:
    CReadbackTargets m_targets;
};

// The device status lines of a spectrum file's block, for the record's
// model code; each line ends with CR LF.
std::string FormatDeviceStatus(const CDeviceDataRecord& record);

// The oscilloscope settings a noise test sets and puts back.
inline const std::vector<std::string> kScopeSettingKeys{"SCOT", "SCOG", "DACO", "DACF", "AUO1"};
// The items of those keys in commands, in this order (absent items
// contribute nothing).
std::string GetScopeSettingsText(const std::string& commands);
