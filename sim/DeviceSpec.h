#pragma once
// What a simulated device is: its model, identity, hardware options and the
// source it sees. Defaults per model give a plausible unit of each kind.
#include <cstdint>
#include <string>

namespace sim {

struct ConfigTraits;

struct DeviceSpec {
    int model = 5;                    // model code 5..10 (MODEL_*)
    std::uint32_t serial = 21001;
    std::uint8_t firmware = 0x68;     // nibbles major.minor
    std::uint8_t build = 6;
    std::uint8_t fpga = 0x66;
    std::uint8_t boardConfig = 0x0A;
    std::uint8_t option = 0;          // option code (low nibble of status byte 42)
    bool kb7 = true;                  // KB7 power-supply board fitted
    bool blrMode3 = true;             // status byte 35 bit 0
    bool inhibitHigh = false;         // VN2 option 1: inhibit input active high
    bool noSerial = false;            // report "no serial number"
    int channels = 1024;
    double rate = 5000;               // input counts per second
    double deadTime = 4e-6;           // seconds lost per event
    std::uint64_t seed = 1;
    bool presetClearsEnable = false;  // a reached preset clears "MCA enabled" instead of keeping it
    std::uint32_t ipv4 = 0x7F000001;  // address in the identity record, host order
    std::string title;                // first text of the misc-data area ("" = model and serial)

    // A unit of the given model code with that model's usual options.
    static DeviceSpec ForModel(int model);

    int DeviceType() const { return model - 5; }
    // The extended gain steps: a TQ4 with firmware 6.08 build 6 or later on
    // any board but 0xFF, and every TQ4-X (status byte 42 bit 1).
    bool ExtendedGain() const;
    // TQ4 extended-gain board (the extended gain with board A or B).
    bool Tq4BoardB() const;
    // What the device's configuration depends on.
    ConfigTraits Traits() const;
};

// "TQ4", "VN2", "TQ4G", "OrvelD", "WK5", "TQ4-X".
const char* ModelName(int model);
// Accepts the names above in any case (and "TQ4X"); false for others.
bool ModelFromName(const std::string& name, int& model);
// "6.08" -> 0x68; false when the text is not major.minor with both 0..15.
bool ParseVersion(const std::string& text, std::uint8_t& version);

} // namespace sim
