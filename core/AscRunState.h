#pragma once
// The sample-changer run's state, kept in the settings profile while the
// program runs (never stored).
#include "platform/WinTypes.h"

#include <string>
#include <vector>

struct CAscRunState {
    std::vector<std::string> sampleCommands;
    BYTE running = 0;
    int state = 0;
    BYTE timedOut = 0;
    int roundsLeft = 0;
};
