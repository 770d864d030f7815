#pragma once
// The sample-changer run's state, kept by the run itself while it goes
// (never stored).
#include "core/StringUtil.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

// The device setting that enables its sample changer, as it is sent and
// as a read-back of it answers while the changer is enabled.
inline constexpr const char* kAscEnableCommand = "AU34=2;";
// Whether a read-back of the changer's enable says it is enabled.
inline bool AscEnabledIn(const std::string& readback)
{
    return TrimWhite(readback) == kAscEnableCommand;
}

// Values of CAscRunState::state (0: no run).
constexpr int ASC_STATE_WAITING_FOR_READY = 1;
constexpr int ASC_STATE_READY = 2;
constexpr int ASC_STATE_REQUEST_NEXT_SAMPLE = 3;
constexpr int ASC_STATE_WAITING_FOR_SAMPLE = 4;
constexpr int ASC_STATE_SAMPLE_READY = 5;
constexpr int ASC_STATE_ACQUISITION_DELAY = 6;
constexpr int ASC_STATE_RUNNING = 7;
constexpr int ASC_STATE_DONE = 8;
// The run ended before its last sample; `failure` says why.
constexpr int ASC_STATE_FAILED = 9;

struct CAscRunState {
    std::vector<std::string> sampleCommands;
    BYTE running = 0;
    int state = 0;
    BYTE timedOut = 0;
    int roundsLeft = 0;
    std::string failure;
};
