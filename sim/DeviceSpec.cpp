/*
 * Gives each model a default unit, works out the gain and board traits from the firmware and board
 * bytes, and turns model names and "major.minor" text into codes. ForModel fills the identity
 * fields from a fixed table. ExtendedGain and Tq4BoardB read those fields, and Traits packs their
 * results for the configuration.
 */
#include "sim/DeviceSpec.h"

#include "sim/DeviceConfig.h"

#include "device/DppConstants.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>

namespace sim {

DeviceSpec DeviceSpec::ForModel(int model)
{
    // A plausible unit of each model: versions, board, options, serial number.
    struct Unit {
        int model;
        std::uint8_t firmware, build, fpga, boardConfig, option;
        bool kb7, blrMode3;
        std::uint32_t serial;
    };
    static const Unit kUnits[] = {
        {MODEL_TQ4, 0x68, 6, 0x66, 0x0A, 0, true, true, 21001},
        {MODEL_VN2, 0x68, 2, 0x65, 0x01, 1, false, false, 62001},
        {MODEL_TQ4G, 0x6A, 1, 0x68, 0x01, 0, false, false, 73001},
        {MODEL_ORVELD, 0x67, 4, 0x60, 0x00, 1, false, false, 84001},
        {MODEL_WK5, 0x6A, 0, 0x68, 0x02, 0, false, false, 95001},
        {MODEL_TQ4X, 0x6A, 1, 0x6A, 0x0B, 2, true, true, 10001},
    };
    // A code missing from the table falls back to the first entry, so the spec then carries that
    // entry's model, not the requested code.
    const Unit* u = &kUnits[0];
    for (const Unit& candidate : kUnits)
        if (candidate.model == model)
            u = &candidate;
    // Fields the table lacks, such as channels, rate, seed, address and title, keep the struct
    // defaults.
    DeviceSpec s;
    s.model = u->model;
    s.firmware = u->firmware;
    s.build = u->build;
    s.fpga = u->fpga;
    s.boardConfig = u->boardConfig;
    s.option = u->option;
    s.kb7 = u->kb7;
    s.blrMode3 = u->blrMode3;
    s.serial = u->serial;
    return s;
}

bool DeviceSpec::ExtendedGain() const
{
    if (model == MODEL_TQ4X)
        return true;
    if (model != MODEL_TQ4)
        return false;
    // Firmware goes in the high byte. The low nibble of build goes in the low byte only when
    // firmware reaches DPP_FW_BUILD_NUMBER. For example, firmware 0x68 with build 0x16 gives
    // 0x6806 if that holds, and 0x6800 if not.
    const unsigned word = static_cast<unsigned>(firmware) * 256u + (firmware >= DPP_FW_BUILD_NUMBER ? (build & 0x0F) : 0);
    return word >= DPP_FW_TQ4_EXTENDED_GAIN && boardConfig != 0xFF;
}

bool DeviceSpec::Tq4BoardB() const
{
    // Only the low nibble of the board byte is tested, so 0x1A matches like 0x0A.
    const int low = boardConfig & 0x0F;
    return model == MODEL_TQ4 && ExtendedGain() && (low == 0x0A || low == 0x0B);
}

ConfigTraits DeviceSpec::Traits() const
{
    ConfigTraits t;
    t.model = model;
    t.kb7 = kb7;
    t.tq4BoardB = Tq4BoardB();
    t.extendedGain = ExtendedGain();
    return t;
}

const char* ModelName(int model)
{
    switch (model) {
    case MODEL_VN2: return "VN2";
    case MODEL_TQ4G: return "TQ4G";
    case MODEL_ORVELD: return "OrvelD";
    case MODEL_WK5: return "WK5";
    case MODEL_TQ4X: return "TQ4-X";
    default: return "TQ4";
    }
}

bool ModelFromName(const std::string& name, int& model)
{
    // Codes are tried in ascending order and the first whose name matches is taken.
    for (int m = MODEL_FIRST_DPP; m <= MODEL_LAST_DPP; ++m)
        if (strcasecmp(name.c_str(), ModelName(m)) == 0) {
            model = m;
            return true;
        }
    // The hyphenless spelling is accepted as an extra alias.
    if (strcasecmp(name.c_str(), "TQ4X") == 0) {
        model = MODEL_TQ4X;
        return true;
    }
    return false;
}

bool ParseVersion(const std::string& text, std::uint8_t& version)
{
    const auto dot = text.find('.');
    // A dot needs at least one character on each side, so "6." and ".8" fail.
    if (dot == std::string::npos || dot == 0 || dot + 1 >= text.size())
        return false;
    // Every other character must be a digit, so a sign, a space or a second dot rejects the text.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != dot && !std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    const long major = std::strtol(text.substr(0, dot).c_str(), nullptr, 10);
    const long minor = std::strtol(text.substr(dot + 1).c_str(), nullptr, 10);
    if (major < 0 || major > 15 || minor < 0 || minor > 15)
        return false;
    // Major goes in the high nibble and minor in the low one: "6.08" gives 6 and 8, so 0x68.
    // "6.16" already failed the range check.
    version = static_cast<std::uint8_t>((major << 4) | minor);
    return true;
}

} // namespace sim
