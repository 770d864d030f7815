/*
 * Turns the configuration text read back from a device into what each purpose needs: the
 * configuration box, a file block with a status section, a printed text, SCA settings or parsed
 * values. OnConfigReadback copies the device's data record into a reply, fills the reply by
 * purpose and hands it back through TakeReadbackReply on every path. The Display purpose hands it
 * back first and only then shows the box through the handler stored by SetConfigBoxHandler.
 * CReadbackHandler forwards both of its calls with its stored targets.
 */
#include "dppconfig/ReadbackHandler.h"

#include "core/DeviceDataRecord.h"
#include "core/Format.h"
#include "core/SProfile.h"
#include "device/DeviceModelName.h"
#include "device/DppStatus.h"
#include "dppconfig/CommandKeys.h"
#include "dppconfig/PageRules.h"
#include "dppconfig/ReadbackValues.h"
#include "dppconfig/ScaConfig.h"
#include "res/StringTable.h"
#include "res/resource.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

ConfigBoxHandler& BoxHandler()
{
    // One handler for the whole program, replaced by SetConfigBoxHandler; when it tests false,
    // OnConfigReadback shows no box.
    static ConfigBoxHandler handler;
    return handler;
}

// Markers that frame a file block's two sections: the configuration first, then the status.
const char* const kConfigBegin = "<<TQ4 CONFIGURATION>>\r\n";
const char* const kConfigEnd = "<<TQ4 CONFIGURATION END>>\r\n";
const char* const kStatusBegin = "<<DPP STATUS>>\r\n";
const char* const kStatusEnd = "<<DPP STATUS END>>\r\n";

// The display text with each key's first item followed by its description.
std::string AppendDescriptions(const std::vector<std::string>& commandKeys, std::string text)
{
    for (const std::string& key : commandKeys) {
        if (!key.empty())
            text = AppendCommandDescription(key, text);
    }
    return text;
}

// The models whose status carries high voltage and detector temperature.
bool HasHighVoltage(int model)
{
    // Model 8 and every model not listed here show neither line.
    switch (model) {
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
        return true;
    default:
        return false;
    }
}

// The text with a line end after every item.
std::string DisplayText(const std::string& raw)
{
    std::string display;
    display.reserve(raw.size() + raw.size() / 4);
    for (const char c : raw) {
        display += c;
        // A line end follows each ';', so "A=1;B=2;" becomes "A=1;\r\nB=2;\r\n"; text after the
        // last ';' stays as it is.
        if (c == ';')
            display += "\r\n";
    }
    return display;
}

} // namespace

void SetConfigBoxHandler(ConfigBoxHandler handler)
{
    BoxHandler() = std::move(handler);
}

std::string GetScopeSettingsText(const std::string& commands)
{
    return CommandItemsOf(kScopeSettingKeys, commands);
}

std::string FormatDeviceStatus(const CDeviceDataRecord& r)
{
    const int model = r.nModelCode;
    std::string text = "Device Type: " + DeviceModelName(static_cast<unsigned>(model)) + "\r\n";
    // Passed through unsigned so that the serial number prints without a sign.
    text += CStringFormatter::Format("Serial Number: %lu\r\n",
                                     static_cast<unsigned long>(static_cast<unsigned>(r.nSerialNumber)));
    text += "Firmware: " + CDppStatus::FormatVersion(r.nFirmwareVersion);
    if (model >= 5 && r.nFirmwareVersion >= 0x66)
        text += CStringFormatter::Format("  Build:  %d\r\n", r.nFirmwareBuild);
    else
        text += "\r\n";
    text += "FPGA: " + CDppStatus::FormatVersion(r.nFpgaVersion) + "\r\n";
    // The pocket MCA counts no fast pulses and keeps live time instead of
    // accumulation and dead time.
    if (model != 8)
        text += CStringFormatter::Format("Fast Count: %.0f\r\n", r.dFastCount);
    text += CStringFormatter::Format("Slow Count: %.0f\r\n", r.dSlowCount);
    text += CStringFormatter::Format("GP Count: %.0f\r\n", r.dGpCount);
    if (model != 8)
        text += CStringFormatter::Format("Accumulation Time: %f\r\n", r.dAccumulationTime);
    text += CStringFormatter::Format("Real Time: %f\r\n", r.dRealTime);
    if (model == 8)
        text += CStringFormatter::Format("Live Time: %f\r\n", r.dLiveTime);
    if (model != 8)
        text += "Dead Time: " + r.strDeadTime + "\r\n";
    if (HasHighVoltage(model)) {
        text += "HV Volt: " + r.strHighVoltage + "\r\n";
        text += "TEC Temp: " + r.strDetectorTemp + "\r\n";
    }
    text += "Board Temp: " + r.strBoardTemp + "\r\n";
    return text;
}

// The firmware shortens some choices (a trigger edge reads "RI"): the
// operator reads the choice the configuration window offers for it, when
// exactly one begins so.
static std::string ReadableValue(const std::string& key, const std::string& value)
{
    // Only words are shortened; a number stands for itself.
    const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    // Digits, signs or any other non-letter give "" at once.
    if (value.empty() || !std::all_of(value.begin(), value.end(), letter))
        return {};
    std::string match;
    for (const std::string& item : PageRules::TemplateItems(key)) {
        // An item equal to the value means nothing was shortened. An item containing '#' anywhere
        // in the list also gives "", whatever its position.
        if (item == value || item.find('#') != std::string::npos)
            return {};
        if (item.compare(0, value.size(), value) == 0) {
            // A second item with the same beginning makes the short form ambiguous, so none is
            // chosen.
            if (!match.empty())
                return {};
            match = item;
        }
    }
    return match;
}

std::string FileBlock(const CReadbackTargets& to, const std::string& raw, CDeviceDataRecord& rec)
{
    const std::string display = DisplayText(raw);
    std::string block = kConfigBegin + AppendDescriptions(to.commandKeys, display) + kConfigEnd + kStatusBegin;
    const int deviceType = to.pProfile ? to.pProfile->device_type : 0;
    // For models 7 and 9, the readback's HVSE value replaces the record's high-voltage setting and
    // text: "-150" gives -150 and "-150V". Without HVSE the record keeps its values. rec is
    // changed in place, so the caller's reply carries the new values.
    if (deviceType == 7 || deviceType == 9) {
        const std::string hv = GetCommandValue("HVSE", display);
        if (!hv.empty()) {
            rec.dHvSetting = std::strtod(hv.c_str(), nullptr);
            rec.strHighVoltage = CStringFormatter::Format("%.0fV", rec.dHvSetting);
        }
    }
    return block + FormatDeviceStatus(rec) + kStatusEnd;
}

void OnConfigReadback(const CReadbackTargets& to, IDeviceReadbacks& device, ReadbackPurpose purpose,
                      const std::string& raw)
{
    // The display text has a line end after every item.
    const std::string display = DisplayText(raw);

    // The record is worked on as a copy and handed back whole before
    // anything can wait.
    CReadbackReply reply;
    reply.record = device.DeviceData();
    CDeviceDataRecord& rec = reply.record;
    const int deviceType = to.pProfile ? to.pProfile->device_type : 0;

    switch (purpose) {
    case ReadbackPurpose::Display: {
        // This purpose parses no values, so the record goes back as it was read.
        device.TakeReadbackReply(reply);
        std::string described = display;
        for (const std::string& key : to.commandKeys) {
            if (key.empty())
                continue;
            // Each step works on the text already changed for the earlier keys.
            described = ReplaceCommandValue(key, described, ReadableValue(key, GetCommandValue(key, described)));
            described = ReplaceKeyWithDescription(key, described);
        }
        CConfigBoxTexts box;
        box.m_strTitle = res::LoadString(IDS_DPP_CONFIGURATION);
        box.m_strText = described;
        box.m_strSeparator = ";";
        box.m_bSplitAtSeparator = 1;
        // The box keeps three forms of the text: the line-broken one for a file, the raw commands,
        // and the described one.
        box.m_strFileText = display;
        box.m_strCommandsText = raw;
        box.m_strDescriptionText = described;
        // A copy: the box pumps messages and may see the handler replaced.
        const ConfigBoxHandler show = BoxHandler();
        if (show)
            show(box);
        return;
    }
    case ReadbackPurpose::File: {
        // FileBlock updates the record before the reply goes back, so an HVSE value reaches the
        // device's data.
        const std::string block = FileBlock(to, raw, rec);
        reply.text = block;
        reply.saveText = block;
        reply.taken = true;
        device.TakeReadbackReply(reply);
        return;
    }
    case ReadbackPurpose::Print:
        reply.text = AppendDescriptions(to.commandKeys, display);
        reply.taken = true;
        device.TakeReadbackReply(reply);
        return;
    case ReadbackPurpose::Text:
        reply.text = display;
        reply.taken = true;
        // Unlike Print, Text goes on to the value parsing below.
        break;
    case ReadbackPurpose::Sca:
        // The SCA settings' own items; the display values stay.
        to.scaConfig.ParseConfigText(to.scaSettings, raw);
        reply.taken = true;
        device.TakeReadbackReply(reply);
        return;
    case ReadbackPurpose::None:
    case ReadbackPurpose::Values:
    case ReadbackPurpose::Requester:
        break;
    }
    // Without a profile the model counts as 0 and no acquire mode is passed.
    ParseReadbackValues(rec, display, deviceType, to.pProfile ? &to.pProfile->m_nAcquireMode : nullptr);
    device.TakeReadbackReply(reply);
}

void CReadbackHandler::OnReadback(ReadbackPurpose purpose, const std::string& raw, IDeviceReadbacks& device)
{
    ::OnConfigReadback(m_targets, device, purpose, raw);
}

std::string CReadbackHandler::FileBlock(const std::string& raw, const CDeviceDataRecord& record)
{
    // A copy, so the caller's record keeps its high-voltage values.
    CDeviceDataRecord copy = record;
    return ::FileBlock(m_targets, raw, copy);
}
