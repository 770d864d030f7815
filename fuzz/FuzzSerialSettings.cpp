// Arbitrary text as serial settings ("baud=115200 parity=N data=8 stop=1"):
// a refused text leaves the settings as they were, an accepted one gives
// values a port can be opened with, and writing those back as a text and
// reading it again gives the same settings.
#include "platform/SerialPort.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool Same(const platform::SerialSettings& a, const platform::SerialSettings& b)
{
    return a.baud == b.baud && a.parity == b.parity && a.dataBits == b.dataBits && a.stopBits == b.stopBits
           && a.modemLinesOn == b.modemLinesOn;
}

std::string Text(const platform::SerialSettings& s)
{
    const char* stop = s.stopBits == platform::SerialStopBits::One            ? "1"
                       : s.stopBits == platform::SerialStopBits::OnePointFive ? "1.5"
                                                                               : "2";
    char buf[96];
    std::snprintf(buf, sizeof buf, "baud=%d parity=%c data=%d stop=%s", s.baud, s.parity, s.dataBits, stop);
    return buf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Start from settings unlike the defaults, so that a partial change shows.
    platform::SerialSettings start;
    start.baud = 9600;
    start.parity = 'E';
    start.dataBits = 7;
    start.stopBits = platform::SerialStopBits::Two;
    platform::SerialSettings s = start;
    if (!platform::BuildSerialSettings(text, s)) {
        if (!Same(s, start))
            std::abort();
        return 0;
    }
    if (s.baud <= 0 || s.dataBits < 5 || s.dataBits > 8 || std::string("NOEMS").find(s.parity) == std::string::npos
        || s.modemLinesOn != start.modemLinesOn)
        std::abort();
    platform::SerialSettings again;
    if (!platform::BuildSerialSettings(Text(s), again) || !Same(again, s))
        std::abort();
    return 0;
}
