/*
 * Turns the text options that shape the simulated device into DeviceBehaviour's fields. Each
 * parser either sets its fields and returns true, or leaves them as they were and returns false
 * with a message that names the accepted forms.
 */
#include "sim/DeviceBehaviour.h"

#include "sim/Text.h"

namespace sim {

namespace {

bool Number(const std::string& text, double low, double high, double& out)
{
    double v = 0;
    // The range is inclusive at both ends; out is left untouched on failure.
    if (!ParseDouble(text, v) || v < low || v > high)
        return false;
    out = v;
    return true;
}

// A delay in seconds (0 .. one day) or "never".
bool Delay(const std::string& text, double& seconds, bool& never)
{
    // Only the exact lowercase word "never" counts; "NEVER" falls through to the number check and
    // fails.
    if (text == "never") {
        never = true;
        return true;
    }
    double v = 0;
    if (!Number(text, 0, 86400, v))
        return false;
    seconds = v;
    never = false;
    return true;
}

} // namespace

bool DeviceBehaviour::ParseAscDelay(const std::string& text, std::string& error)
{
    double seconds = 0;
    bool never = false;
    if (!Delay(text, seconds, never)) {
        error = "bad sample-changer delay: " + text + " (seconds or never)";
        return false;
    }
    // "never" leaves the stored delays as they are. A number sets both the ready and the move
    // delay to the same value: "3" gives ascReadyDelay = ascMoveDelay = 3 and clears
    // ascNeverReady.
    ascNeverReady = never;
    if (!never)
        ascReadyDelay = ascMoveDelay = seconds;
    return true;
}

bool DeviceBehaviour::ParseTuneDelay(const std::string& text, std::string& error)
{
    double seconds = 0;
    bool never = false;
    if (!Delay(text, seconds, never)) {
        error = "bad tuning delay: " + text + " (seconds or never)";
        return false;
    }
    tuneNeverDone = never;
    // As with the changer, "never" keeps the old tuneDelay and only sets the flag.
    if (!never)
        tuneDelay = seconds;
    return true;
}

bool DeviceBehaviour::ParseTrace(const std::string& text, std::string& error)
{
    const auto fail = [&] {
        error = "bad scope trace: " + text + " (pulse, gauss:MEAN:SIGMA, constant:LEVEL, bad or none)";
        return false;
    };
    if (text == "pulse") {
        trace = Trace::Pulse;
    } else if (text == "bad") {
        trace = Trace::BadStart;
    } else if (text == "none") {
        trace = Trace::None;
    } else if (text.rfind("constant:", 0) == 0) {
        double level = 0;
        if (!Number(text.substr(9), 0, 255, level))
            return fail();
        trace = Trace::Constant;
        traceLevel = level;
    } else if (text.rfind("gauss:", 0) == 0) {
        const std::string rest = text.substr(6);
        const std::size_t colon = rest.find(':');
        double mean = 0, sigma = 0;
        // "gauss:100:5" gives mean 100 (allowed 0..255) and sigma 5 (allowed 0..128). A text
        // without the second colon, such as "gauss:100", fails.
        if (colon == std::string::npos || !Number(rest.substr(0, colon), 0, 255, mean) ||
            !Number(rest.substr(colon + 1), 0, 128, sigma))
            return fail();
        trace = Trace::Gaussian;
        traceLevel = mean;
        traceSigma = sigma;
    } else {
        return fail();
    }
    return true;
}

} // namespace sim
