#pragma once
// What the hardware page of the hardware-under-test wizard makes of its four
// device slots (ticked, model, serial number as typed): the device list of
// the "General" notes, the serial-number prefix and the serial name that
// starts the spectrum file name.
#include "platform/WinTypes.h"

#include <array>
#include <string>

struct CHardwareSlot {
    bool checked = false;
    std::string model;
    std::string serial;
};

class CHardwareSelection {
public:
    static constexpr int kSlots = 4;

    // The upper-cased list "MODEL S/N: serial, ..." of the ticked slots in
    // slot order. FALSE with message set ("Please enter serial number for
    // device %s.", "Please select a device to test." or "Device List Empty
    // Error.") and list emptied when it cannot be made.
    BOOL CollectDevices(std::string& list, std::string& message) const;
    // By the first ticked slot: "JQ", "Quirn", or for slots 3 and 4 the
    // model's first three characters (and "_" when the third is a digit);
    // "" when none is ticked.
    std::string GetSerialPrefix() const;
    // "_" when text ends in a digit.
    static std::string DigitSuffix(const std::string& text);
    // The prefix followed by the first ticked slot's serial number as typed
    // (blanks kept, but confined to one file name: it starts the spectrum's
    // file name); also returns the prefix.
    std::string BuildSerialName(std::string& prefix) const;

    // Slots 1..4 at index 0..3.
    std::array<CHardwareSlot, kSlots> devices;

private:
    int FirstChecked() const;
};
