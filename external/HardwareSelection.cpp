/*
 * Turns the four device slots into the notes' device list, the serial prefix and the serial name.
 * Each derivation walks the slots in index order, and the first ticked slot alone decides the
 * prefix and the serial.
 */
#include "external/HardwareSelection.h"

#include "core/Format.h"
#include "core/StringUtil.h"
#include "external/AddNoteData.h"

#include <cctype>

int CHardwareSelection::FirstChecked() const
{
    // Returns the lowest ticked index, so with slots 2 and 4 ticked the result is 1; -1 when none
    // is ticked.
    for (int i = 0; i < kSlots; ++i) {
        if (devices[static_cast<std::size_t>(i)].checked)
            return i;
    }
    return -1;
}

BOOL CHardwareSelection::CollectDevices(std::string& list, std::string& message) const
{
    std::string entries;
    bool any = false;
    for (const CHardwareSlot& slot : devices) {
        if (!slot.checked)
            continue;
        any = true;
        const std::string serial = TrimWhite(slot.serial);
        const std::string model = TrimWhite(slot.model);
        // The first ticked slot with a blank serial stops the list and names its model in the
        // message; the no-selection case below leaves list as it was passed in.
        if (serial.empty()) {
            message = CStringFormatter::Format("Please enter serial number for device %s.", model.c_str());
            list.clear();
            return FALSE;
        }
        if (!entries.empty())
            entries += ", ";
        entries += model + " S/N: " + serial;
    }
    if (!any) {
        message = "Please select a device to test.";
        return FALSE;
    }
    if (entries.empty()) {
        message = "Device List Empty Error.";
        return FALSE;
    }
    // Upper-casing covers the serials too: model "jq-1" with serial " ab12 " becomes "JQ-1 S/N:
    // AB12".
    list = CStringFormatter::ToUpper(entries);
    return TRUE;
}

std::string CHardwareSelection::DigitSuffix(const std::string& text)
{
    return !text.empty() && std::isdigit(static_cast<unsigned char>(text.back())) ? "_" : "";
}

std::string CHardwareSelection::GetSerialPrefix() const
{
    switch (FirstChecked()) {
    case 0:
        return "JQ";
    case 1:
        return "Quirn";
    case 2:
    case 3: {
        // The model names come from the designator file and end up in the
        // spectrum's file name.
        const std::string first = devices[static_cast<std::size_t>(FirstChecked())].model.substr(0, 3);
        return CAddNoteData::PathField(first + DigitSuffix(first));
    }
    default:
        return std::string();
    }
}

std::string CHardwareSelection::BuildSerialName(std::string& prefix) const
{
    prefix = GetSerialPrefix();
    const int first = FirstChecked();
    // With nothing ticked both the prefix and the name are empty.
    if (first < 0)
        return std::string();
    // The serial number starts the spectrum's file name.
    return prefix + CAddNoteData::PathField(devices[static_cast<std::size_t>(first)].serial);
}
