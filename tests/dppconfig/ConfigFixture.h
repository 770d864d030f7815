#pragma once
// Shared pieces of the configuration tests: a parameter table of their own,
// the device facts of each model as a connected device of that model reports
// them, and the fixture folder.
#include "device/DppConstants.h"
#include "dppconfig/DeviceFacts.h"
#include "dppconfig/DppParamTable.h"

#include <array>
#include <string>

namespace cfgtest {

using Table = std::array<CDppParamInfo, DPP_PARAM_SLOTS>;

inline Table FreshTable()
{
    Table t;
    InitDppParamTable(t);
    return t;
}

inline CDppParamInfo& At(Table& t, const std::string& key)
{
    return t[static_cast<std::size_t>(FindDppParamIndex(key))];
}

// A connected device of the model with a current firmware; of the two that
// can carry it, the TQ4-X has the KB7 board and the TQ4 has not.
inline CDeviceFacts FactsFor(int model)
{
    CDeviceFacts f;
    f.nDeviceType = model;
    f.byStatusDeviceType = static_cast<BYTE>(model - DPP_MODEL_CODE_OFFSET);
    f.byFirmwareVersion = 0x6B;
    f.byFirmwareBuild = 3;
    f.bKb7Present = model == MODEL_TQ4X ? 1 : 0;
    f.bConnected = 1;
    return f;
}

struct Model {
    const char* name; // fixture name
    int code;
};
inline constexpr Model kModels[] = {
    {"tq4", MODEL_TQ4},   {"vn2", MODEL_VN2}, {"tq4g", MODEL_TQ4G},
    {"orveld", MODEL_ORVELD}, {"wk5", MODEL_WK5}, {"tq4x", MODEL_TQ4X},
};

inline std::string Fixture(const std::string& name)
{
    return std::string(DPPCONFIG_FIXTURES) + "/" + name;
}

} // namespace cfgtest
