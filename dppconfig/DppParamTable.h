#pragma once
// The descriptive rows of the 60 DPP configuration parameters, in command
// index order. The data hub's InitDppParams writes them into its `dppParams`.
#include <array>

struct DppParamRow {
    const char* key;
    int comboId;
    int editId;
    int controlKind;
    int page;
    const char* description;
    const char* unit;
    const char* limits;
};

extern const std::array<DppParamRow, 60> kDppParamRows;
