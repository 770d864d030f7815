#pragma once
// What the configuration window knows of the device it edits for: the model
// chosen in the profile (device_type) and the flags of the last decoded
// status. Device-dependent choices of the pages and the sending filter
// follow these values, never a live query. The window's owner fills one
// from the profile and the status; tests fill their own.
#include "platform/WinTypes.h"

struct CDeviceFacts {
    int nDeviceType = 0;          // model code: 5 TQ4, 6 VN2, 7 TQ4G, 8 OrvelD, 9 WK5, 10 TQ4-X
    BYTE byFirmwareVersion = 0;   // major in the high nibble, minor in the low
    BYTE byFirmwareBuild = 0;
    BYTE byStatusDeviceType = 0;  // DPP_TYPE_* of the status
    BYTE byOptionCode = 0;        // status byte 42, low nibble
    BYTE byBoardConfig = 0;       // status byte 49
    int bKb7Present = 0;          // the KB7 power-supply board
    int bExtendedGainOption = 0;  // TQ4 with the extended gain range 0.75 to 250
    int bTQ4XOption = 0;          // TQ4-X with its option
    int bBoardConfigOption = 0;   // TQ4G or WK5 that offers the clock choice
    int bBlrMode3Option = 0;      // the third BLR mode
    int bConnected = 0;           // a device is connected
    int bConfig80MHz = 0;         // the configuration edited uses the 80 MHz clock
    int bHvPositive = 1;          // the high voltage's polarity as last set
    int bInputPositive = 0;       // the analog input's polarity as last set

    // A firmware version and build at or after the given ones.
    bool FirmwareAtLeast(BYTE version, BYTE build) const
    {
        return byFirmwareVersion > version || (byFirmwareVersion == version && byFirmwareBuild >= build);
    }
};
