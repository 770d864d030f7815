#include "sim/DeviceSpec.h"

#include "device/DppConstants.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>

namespace sim {

DeviceSpec DeviceSpec::ForModel(int model)
{
    DeviceSpec s;
    s.model = model;
    switch (model) {
    case MODEL_VN2:
        s.firmware = 0x68; s.build = 2; s.fpga = 0x65; s.boardConfig = 1; s.option = 1;
        s.kb7 = false; s.blrMode3 = false; s.serial = 62001;
        break;
    case MODEL_TQ4G:
        s.firmware = 0x6A; s.build = 1; s.fpga = 0x68; s.boardConfig = 1; s.option = 0;
        s.kb7 = false; s.blrMode3 = false; s.serial = 73001;
        break;
    case MODEL_ORVELD:
        s.firmware = 0x67; s.build = 4; s.fpga = 0x60; s.boardConfig = 0; s.option = 1;
        s.kb7 = false; s.blrMode3 = false; s.serial = 84001;
        break;
    case MODEL_WK5:
        s.firmware = 0x6A; s.build = 0; s.fpga = 0x68; s.boardConfig = 2; s.option = 0;
        s.kb7 = false; s.blrMode3 = false; s.serial = 95001;
        break;
    case MODEL_TQ4X:
        s.firmware = 0x6A; s.build = 1; s.fpga = 0x6A; s.boardConfig = 0x0B; s.option = 2;
        s.kb7 = true; s.blrMode3 = true; s.serial = 10001;
        break;
    default:
        s.model = MODEL_TQ4;
        break;
    }
    return s;
}

bool DeviceSpec::Tq4BoardB() const
{
    if (model != MODEL_TQ4)
        return false;
    const unsigned word = static_cast<unsigned>(firmware) * 256u + (firmware >= DPP_FW_BUILD_NUMBER ? (build & 0x0F) : 0);
    const bool extended = word >= DPP_FW_TQ4_EXTENDED_GAIN && boardConfig != 0xFF;
    const int low = boardConfig & 0x0F;
    return extended && (low == 0x0A || low == 0x0B);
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
    for (int m = MODEL_FIRST_DPP; m <= MODEL_LAST_DPP; ++m)
        if (strcasecmp(name.c_str(), ModelName(m)) == 0) {
            model = m;
            return true;
        }
    if (strcasecmp(name.c_str(), "TQ4X") == 0) {
        model = MODEL_TQ4X;
        return true;
    }
    return false;
}

bool ParseVersion(const std::string& text, std::uint8_t& version)
{
    const auto dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= text.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != dot && !std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    const long major = std::strtol(text.substr(0, dot).c_str(), nullptr, 10);
    const long minor = std::strtol(text.substr(dot + 1).c_str(), nullptr, 10);
    if (major < 0 || major > 15 || minor < 0 || minor > 15)
        return false;
    version = static_cast<std::uint8_t>((major << 4) | minor);
    return true;
}

} // namespace sim
