#pragma once
// The display values of a configuration read-back, taken into the device
// data record.
#include "core/DeviceDataRecord.h"

#include <string>

// Takes the display values of a configuration read-back into the record:
// acquisition mode, channel count, thresholds, peaking and flat-top time,
// high voltage, gain text, presets, clock, input polarity, the oscilloscope
// texts and the MCA mode; sets bReadbackValuesReady. Each value is the
// first item of its key found in the text (GetCommandValue); a key the text
// does not hold leaves its values as they were, so that a read-back of a few
// settings changes those only (the preset texts keep the presets it did not
// name). deviceType is the profile's "device_type";
// acquireMode is the profile's "m_nAcquireMode", set from MCAS and the
// delta mode (untouched when null or without MCAS).
void ParseReadbackValues(CDeviceDataRecord& record, const std::string& readback, int deviceType, int* acquireMode);
