#pragma once
// How the simulated device's slow parts behave, so that tests can reach
// every branch of the procedures that wait for them: the sample changer
// (ready after a delay, or never), the fast-threshold tuning (done after a
// delay, or never) and the oscilloscope's traces (a pulse, a seeded
// Gaussian of known spread, a constant, bad first samples, or none).
#include <string>

namespace sim {

struct DeviceBehaviour {
    // Seconds from enabling the sample changer ("AU34=2;") until it is
    // ready, and for each move to the next sample.
    double ascReadyDelay = 0.0;
    double ascMoveDelay = 1.5;
    // The changer never reports a sample in place.
    bool ascNeverReady = false;

    // Seconds the fast-threshold tuning takes; it never ends when set.
    double tuneDelay = 1.5;
    bool tuneNeverDone = false;

    enum class Trace {
        Pulse,     // one pulse on a noisy baseline at the trigger position
        Gaussian,  // samples of a normal distribution (traceLevel, traceSigma)
        Constant,  // every sample traceLevel
        BadStart,  // a pulse trace whose first 16 samples are 0
        None,      // the scope never has a trace
    };
    Trace trace = Trace::Pulse;
    double traceLevel = 128.0;
    double traceSigma = 0.0;

    // "SECONDS" or "never" for the changer's delays (both) and the tuning.
    bool ParseAscDelay(const std::string& text, std::string& error);
    bool ParseTuneDelay(const std::string& text, std::string& error);
    // "pulse", "gauss:MEAN:SIGMA", "constant:LEVEL", "bad" or "none".
    bool ParseTrace(const std::string& text, std::string& error);
};

} // namespace sim
