#pragma once
// The sample-changer run's state, kept in the settings profile while the
// program runs (never stored).
#include "platform/WinTypes.h"

#include <string>
#include <vector>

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
