#pragma once
// The oscilloscope window's view of the program, faked: the parameter
// table, the hub's scope values and noise-test flags, and the session's
// scope part, whose poll runs a script of the test.
#include "core/AppMessages.h"
#include "platform/MsgTarget.h"
#include "procedures/dialogs/ScopeFrame.h"
#include "tests/procedures/ProcedureFakes.h"

#include <array>
#include <functional>

namespace scopetest {

using Trace = std::array<std::uint8_t, 2048>;

// A pulse on a baseline: the kind of trace a trigger brings.
inline Trace Pulse(std::uint8_t base = 40, std::uint8_t top = 200)
{
    Trace t;
    t.fill(base);
    for (int i = 900; i < 1300; ++i)
        t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(base + (top - base) * (1300 - i) / 400);
    return t;
}

class FakeScopeFrame : public IScopeFrame, public proctest::FakeScopeRecords {
public:
    explicit FakeScopeFrame(CDeviceDataRecord& data) : FakeScopeRecords(data)
    {
        InitDppParamTable(params);
    }

    DppParamTable Params() override { return params; }
    bool ConfigLoaded() override { return configLoaded; }
    bool Config80MHz() override { return clock80; }
    const std::uint8_t* ScopeTrace() override { return trace.data(); }
    // The poll's requests are answered (or not) before it returns.
    void SetScopeWindow(HWND w) override { window = w; }
    void ArmScopeTrigger() override { ++arms; }
    void PollScope() override
    {
        ++polls;
        if (onPoll)
            onPoll(polls);
    }
    bool NoiseTestActive() override { return active; }
    void SetNoiseTestActive(bool on) override { active = on; }
    CNoiseCalibration ActiveCalibration() override { return calibration; }
    void ShowHelp(int id) override { help.push_back(id); }

    // A trace reaches the window as the main window hands it on: read with
    // a re-arm (the trigger waits again), or not.
    void Deliver(const Trace& t, bool rearmed = true)
    {
        trace = t;
        ::SendMessage(window, WM_SCOPE_DATA, 0, rearmed ? 1 : 0);
    }

    std::array<CDppParamInfo, 100> params;
    bool configLoaded = false;
    bool clock80 = false;
    Trace trace{};
    HWND window = nullptr;
    int arms = 0;
    int polls = 0;
    std::function<void(int)> onPoll;
    bool active = false;
    // The scope items of the device's standard read-back (the bench's
    // device answers with them).
    std::string reply = "SCOT=50;SCOG=4;DACO=INPUT;DACF=0;AUO1=ICR;";
    CNoiseCalibration calibration{12.5, false, 2048};
    std::vector<int> help;
};

} // namespace scopetest
