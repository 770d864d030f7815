#pragma once
// The simulator's command line:
//   pivlar-devsim [--model NAME] [--serial N] [--firmware X.YY] [--channels N]
//                 [--rate CPS] [--seed N] [--time-scale F] [--udp ADDR[:PORT]]
//                 [--discovery ADDR[:PORT]] [--pty PATH] [--baud N]
//                 [--pocket PATH] [--log FILE] [--fault SPEC]
//                 [--preset-action keep|clear] [--asc-delay S|never]
//                 [--tune-delay S|never] [--scope-trace KIND] [--spectrum-out PATH]
// --udp may be given more than once: each address is one more device (the
// serial numbers count up from --serial). Without any transport option the
// simulator serves UDP on 127.0.0.1:10001 and discovery on 127.0.0.1:3040.
#include "sim/DeviceBehaviour.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct SimOptions {
    int model = 5;
    bool serialGiven = false;
    std::uint32_t serial = 0;
    bool firmwareGiven = false;
    std::uint8_t firmware = 0;
    int channels = 1024;
    double rate = 5000;
    std::uint64_t seed = 1;
    double timeScale = 1.0;
    std::vector<std::string> udp;        // ADDR[:PORT], default port 10001
    std::string discovery;               // ADDR[:PORT], default port 3040
    std::string pty;
    int baud = 115200;
    std::string pocket;
    std::string log;
    std::string fault;
    // Where each device writes its spectrum when the simulator stops.
    std::string spectrumOut;
    bool presetClearsEnable = false;
    DeviceBehaviour behaviour;
    bool help = false;

    // Parses argv; false with a message on a bad option or value.
    static bool Parse(const std::vector<std::string>& args, SimOptions& out, std::string& error);
    static const char* Usage();
};

} // namespace sim
