#pragma once
// What the about box says, without its window: the lines of its information
// list from a snapshot of the program's state, which of its lower controls
// each view shows, and the device it asks for diagnostics.
#include "platform/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

// The state the information list is made from.
struct CAboutSnapshot {
    // The active spectrum: its slot, and for a file spectrum its device
    // class and the device name and serial texts stored with it.
    int activeIndex = 0;
    int activeDeviceClass = 0;
    std::string activeDeviceName;
    std::string activeDeviceSerial;

    // The device in use (the profile's device type and remembered model
    // name, the model name of that type) and its last status.
    int deviceType = 0;
    std::string rememberedModelName;
    std::string modelName;
    int deviceSerial = 0;
    BYTE firmwareVersion = 0;
    BYTE firmwareBuild = 0;
    BYTE fpgaVersion = 0;
    std::string boardTempText;
    int optionCode = 0;

    // The outside programs found beside the program.
    bool analysisProgramPresent = false;
    std::string fpDllVersion;
    std::string analysisProgramVersion;
    bool tubeCtrlPresent = false;
    std::string tubeCtrlVersion;
    bool gammaWPresent = false;

    // The link.
    bool connected = false;
    int linkType = 0;
};

struct CAboutLines {
    std::vector<std::string> lines;
    // The profile's remembered model name afterwards.
    std::string rememberedModelName;
};

// The about box's view of its lower area.
struct CAboutView {
    bool list = true;
    bool diagnostics = false;
    bool requestButton = false;
    bool additionalButton = false;
    // The text over the list or the box; null: left as it is.
    const char* label = nullptr;
    bool operator==(const CAboutView&) const = default;
};

class CAboutInfo {
public:
    static constexpr int kModeInformation = 0;
    static constexpr int kModeDiagnostics = 1;
    static constexpr BYTE kDriverSelectors[3] = {0x84, 0x88, 0x90};
    static constexpr int kLinkUsb = 1;
    static constexpr int kModelVN2 = 6;

    // The information list. usbDriverInfo gives the USB driver's line for a
    // selector; it is asked only while connected over USB, and lines it
    // leaves empty (facts the USB library does not have) are left out.
    static CAboutLines BuildLines(const CAboutSnapshot& s, const std::function<std::string(BYTE)>& usbDriverInfo);
    // The first line: the device of the active file spectrum or the device
    // in use; rememberedName is updated as the line chooses the name.
    static std::string DeviceLine(const CAboutSnapshot& s, std::string& rememberedName);
    // Which controls the view shows.
    static CAboutView ViewFor(bool connected, int mode);
};

// What the about box needs of the device for its diagnostics.
class IAboutDevice {
public:
    virtual ~IAboutDevice() = default;
    virtual bool IsConnected() = 0;
    // Forgets the last diagnostics (the ready flag and the text).
    virtual void ClearDiagnostics() = 0;
    // Hears, from the program's message loop, whether the diagnostics came
    // (with their text) or the request was given up (it has the time this
    // link's replies take).
    using DiagnosticsDone = std::function<void(bool came, const std::string& text)>;
    // Asks the device for its diagnostics; done is told once.
    virtual void RequestDiagnostics(DiagnosticsDone done) = 0;
    // Has the device's notes read again.
    virtual void ReadDeviceNotes() = 0;
};
