#pragma once
// What the oscilloscope window needs of the program besides the procedure
// host and the session's scope part (IDeviceScope): the parameter table it
// edits with the configuration window, the hub's scope values and
// noise-test flags. The application implements it over the hub; tests over
// fakes or a simulated device.
#include "dppconfig/DppParamTable.h"
#include "platform/WinTypes.h"
#include "procedures/NoiseTest.h"

#include <cstdint>
#include <string>

class IScopeFrame {
public:
    virtual ~IScopeFrame() = default;

    // The configuration table (entries 0..59) the window's settings live in.
    virtual DppParamTable Params() = 0;
    // A configuration has been loaded into the table (otherwise the window
    // sets the table up with its defaults when it opens).
    virtual bool ConfigLoaded() = 0;
    // The configuration uses the 80 MHz clock (the timebase follows it).
    virtual bool Config80MHz() = 0;

    // The 2048 samples of the trace that WM_SCOPE_DATA announces.
    virtual const std::uint8_t* ScopeTrace() = 0;

    // The hub's noise-test flag.
    virtual bool NoiseTestActive() = 0;
    virtual void SetNoiseTestActive(bool active) = 0;
    // The active spectrum's calibration (the main window's summary of it).
    virtual CNoiseCalibration ActiveCalibration() = 0;

    // The help topic of a context id.
    virtual void ShowHelp(int contextId) = 0;
};
