#pragma once
// One parameter of the DPP configuration table: what it is (command key,
// page, controls, description, unit, limits) and, while a configuration is
// edited, its value and control texts. The hub holds the table as
// `dppParams`; its index is the parameter's command index.
#include <string>

// Control kinds (bit mask of nControlKind).
inline constexpr int PARAM_COMBO = 1;
inline constexpr int PARAM_EDIT = 2;

// Pages of the configuration window, in the order of its page buttons.
inline constexpr int PAGE_FILE = 0;
inline constexpr int PAGE_MCA = 1;
inline constexpr int PAGE_SHAPING = 2;
inline constexpr int PAGE_GAINPZ = 3;
inline constexpr int PAGE_POWER = 4;
inline constexpr int PAGE_MISC = 5;

// Slots of the table and the parameters that use them (indexes 0..59).
inline constexpr int DPP_PARAM_SLOTS = 100;
inline constexpr int DPP_PARAM_COUNT = 60;

class CDppParamInfo {
public:
    CDppParamInfo() = default;
    CDppParamInfo(const CDppParamInfo&) = default;
    CDppParamInfo& operator=(const CDppParamInfo&) = default;
    ~CDppParamInfo() = default;

    std::string strKey;
    int nComboId = 0;       // 0 = no combo box
    int nEditId = 0;        // 0 = no edit box
    int nControlKind = 0;   // PARAM_COMBO | PARAM_EDIT
    int nPage = 0;          // PAGE_*
    std::string strDescription;
    std::string strUnit;    // also the suffix cut from values read in
    std::string strLimits;
    std::string strValue;   // sent after "KEY="
    std::string strEditText;
    std::string strComboText;
    int nComboIndex = 0;    // -1 = none once the entry is set up
    std::string strFileComment;
    std::string strValuesComment;
    int bUnitStripped = 0;
};
