#pragma once
// The last known state of the connected device, for every subsystem: copies
// of the decoded status, the values of the last configuration read-back,
// the texts the panes show and the acquisition start time. (What a
// read-back is for goes with its request, not here.) A plain record
// the acquisition session owns (`deviceData`): others read it through the
// session and change what they must through its named calls.
// UI thread only.
#include "platform/WinTypes.h"

#include <cstdint>
#include <ctime>
#include <string>

class CDeviceDataRecord {
public:
    CDeviceDataRecord() = default;

    // Its status says that a preset ended the acquisition (in multichannel
    // scaling: that the scan is done).
    bool PresetReached() const
    {
        return AcqMode == 1 ? MCSDone != 0 : PresetCountExpired || PresetRtDone || PresetLtDone;
    }

    // Device values.
    double dSlowCount = 0.0;
    double dGpCount = 0.0;
    double dFastCount = 0.0;
    double dAccumulationTime = 0.0;
    double dRealTime = 0.0;
    double dLiveTime = 0.0;
    BYTE nFirmwareVersion = 0; // high nibble major, low nibble minor
    BYTE nFirmwareBuild = 0;
    int nSerialNumber = 0;     // 0 until a status has arrived
    double dPresetRealTime = 0.0;
    double dPresetLiveTime = 0.0;
    double dPresetTime = 0.0;
    std::string strPresetLabels;
    std::string strPresetValues;
    double dFlatTopTime = 0.0;
    BYTE nSlowThresholdStep = 0;
    double dSlowThreshold = 0.0;
    BYTE nFastThreshold = 0;   // integer part, low 8 bits
    double dFastThreshold = -1.0; // as read back; -1: not read back
    int nChannelCount = 0;
    double dPeakingTime = 0.0;
    BYTE nFpgaVersion = 0;
    BYTE AcqMode = 0;          // 1 in multichannel scaling
    int MCSDone = 0;
    int PresetRtDone = 0;
    int PresetLtDone = 0;
    int bPresetTimeSet = 0;
    double dDetectorTemp = 0.0;
    std::string strDetectorTemp;
    double dHighVoltage = 0.0;
    std::string strHighVoltage;
    // Preset counts can exceed the signed range, so the count is unsigned.
    std::uint32_t nPresetCounts = 0;
    int nBoardTemp = 0;
    std::string strBoardTemp;
    int StatMcaEnabled = 0;
    int nModelCode = 0;
    BYTE bDeltaMode = 0;
    double dGainStep = 1.0;
    std::string strGainA;
    int PresetCountExpired = 0;
    BYTE bStartTimePending = 0;
    std::string strDeadTime;
    std::string strStartTime;
    int nScopeSelection = 2;
    int bReadbackValuesReady = 0;
    int bFastThresholdDone = 0;
    int bClock80MHz = 0;
    int bClock80MHzForSetup = 0;
    int bStatusB36Bit0 = 0;
    int bTQ4G = 0;
    int bHvPositive = 1;
    double dHvSetting = 0.0;
    int bKB7Present = 0;
    int bKB7B38Bit6 = 0;
    int bInputPositive = 0;
    std::string strScopeDACO;
    std::string strScopeINOF;
    std::string strScopeDACF;
    std::string strScopeSCOG;
    std::string strScopeAUO1;
    std::string strScopeSCOT;
    std::string strScopeSCOE;
    std::string strMcaMode;
};

// The local time now as an acquisition's start time is kept (strStartTime):
// "%m/%d/%Y %H:%M:%S".
inline std::string StartTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
    return text;
}
