#pragma once
// The descriptive rows of the 60 DPP configuration parameters, in command
// index order, and the operations that set a table of entries up from them.
// The hub's `dppParams` is one such table; tests and tools hold their own.
#include "dppconfig/DppParamInfo.h"

#include <array>
#include <span>
#include <string>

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

// A table of parameter entries: the hub's 100 slots, or any array holding at
// least the 60 parameters.
using DppParamTable = std::span<CDppParamInfo>;

// Writes the descriptive fields of one entry and clears its editing state:
// empty value, control texts and comments, combo index -1, unit not stripped.
void SetDppParamEntry(CDppParamInfo& entry, const std::string& key, int comboId, int editId, int controlKind,
                      int page, const std::string& description, const std::string& unit, const std::string& limits);

// Sets up entries 0..59 from the rows, discarding any values loaded or edited
// before; later slots stay as they are. A table shorter than 60 entries is
// set up as far as it goes.
void InitDppParamTable(DppParamTable table);

// The index of the parameter with that key (0..59), -1 for any other text.
int FindDppParamIndex(const std::string& key);
