/*
 * Turns a snapshot into the about box's information lines and its view settings, with no window
 * involved. DeviceLine chooses the first line and may rewrite the remembered model name, which
 * BuildLines returns for the caller to keep. ViewFor maps the connection state and mode to control
 * visibility.
 */
#include "app/about/AboutInfo.h"

#include "core/Format.h"

#include <strings.h>

std::string CAboutInfo::DeviceLine(const CAboutSnapshot& s, std::string& rememberedName)
{
    // A file spectrum in slot 1 or higher with a device class uses its stored name and serial.
    // "%7s" pads the serial to seven columns.
    if (s.activeIndex >= 1 && s.activeDeviceClass >= 1)
        return CStringFormatter::Format("%s (s/n %7s)          ", s.activeDeviceName.c_str(),
                                        s.activeDeviceSerial.c_str());
    // Without a device the first line is empty, and BuildLines still puts it in the list.
    if (s.deviceType <= 0)
        return {};
    // The remembered name survives only if it is 1 to 8 characters long and equals the model name
    // ignoring case. For example, "abc" against "ABC" stays "abc". Any other name is replaced,
    // falling back to "DPP".
    if (rememberedName.empty() || rememberedName.size() > 8 ||
        ::strcasecmp(rememberedName.c_str(), s.modelName.c_str()) != 0)
        rememberedName = s.modelName;
    if (rememberedName.empty() || rememberedName.size() > 8)
        rememberedName = "DPP";
    if (s.deviceSerial != 0)
        return CStringFormatter::Format("%s (s/n %7i)", rememberedName.c_str(), s.deviceSerial);
    return rememberedName;
}

CAboutLines CAboutInfo::BuildLines(const CAboutSnapshot& s, const std::function<std::string(BYTE)>& usbDriverInfo)
{
    CAboutLines out;
    out.rememberedModelName = s.rememberedModelName;
    out.lines.push_back(DeviceLine(s, out.rememberedModelName));

    if (s.deviceType > 0) {
        std::string firmware =
            CStringFormatter::Format("Firmware Version:  %d.%02d", s.firmwareVersion >> 4, s.firmwareVersion & 0x0F);
        // The build number is appended only for firmware versions above 101.
        if (s.firmwareVersion > 101)
            firmware += CStringFormatter::Format("  Build:  %d", s.firmwareBuild);
        out.lines.push_back(firmware);
        out.lines.push_back(
            CStringFormatter::Format("FPGA Version:  %d.%02d", s.fpgaVersion >> 4, s.fpgaVersion & 0x0F));
        out.lines.push_back("Board Temp: " + s.boardTempText);
    }
    if (s.analysisProgramPresent) {
        out.lines.push_back("FP DLL Version:  " + s.fpDllVersion);
        out.lines.push_back("Qalix Version:  " + s.analysisProgramVersion);
    }
    if (s.tubeCtrlPresent)
        out.lines.push_back("Selka Version:  " + s.tubeCtrlVersion);
    if (s.gammaWPresent)
        out.lines.push_back("Gamma-W/Sodigam Installed");
    // The driver lines are asked for only when connected over USB, one per selector in table
    // order.
    if (s.connected && s.linkType == kLinkUsb && usbDriverInfo) {
        for (BYTE selector : kDriverSelectors) {
            std::string line = usbDriverInfo(selector);
            if (!line.empty())
                out.lines.push_back(std::move(line));
        }
    }
    if (s.deviceType == kModelVN2 && s.optionCode == 1)
        out.lines.push_back("VN2 HPGe HVPS Installed");
    return out;
}

CAboutView CAboutInfo::ViewFor(bool connected, int mode)
{
    CAboutView v;
    // A disconnected device gets the default view: the list alone, with the label unchanged.
    if (!connected)
        return v; // the list alone, whatever the mode
    if (mode == kModeDiagnostics) {
        v.list = false;
        v.diagnostics = true;
        v.additionalButton = true;
        v.label = "Diagnostics:";
    } else {
        v.requestButton = true;
        v.label = "Additional Information:";
    }
    return v;
}
