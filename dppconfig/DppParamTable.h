#pragma once
// The descriptive rows of the 60 DPP configuration parameters, in command
// index order, and the operations that set a table of entries up from them.
// The hub's `dppParams` is one such table; tests and tools hold their own.
#include "dppconfig/DppParamInfo.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

// The numbers an edit of a parameter holds: low to high, with at most
// `decimals` digits after the point. An empty range (high <= low) belongs
// to a parameter without an edit.
struct DppNumberRange {
    double low = 0;
    double high = 0;
    int decimals = 0;

    bool IsEmpty() const { return high <= low; }
};

struct DppParamRow {
    const char* key;
    int comboId;
    int editId;
    int controlKind;
    int page;
    const char* description;
    const char* unit;
    const char* limits;
    DppNumberRange range{};
};

extern const std::array<DppParamRow, 60> kDppParamRows;

// A table of parameter entries: the hub's 100 slots, or any array holding at
// least the 60 parameters.
using DppParamTable = std::span<CDppParamInfo>;

// Writes the descriptive fields of one entry and clears its editing state:
// empty value, control texts and comments, combo index -1, unit not stripped.
void SetDppParamEntry(CDppParamInfo& entry, std::string_view key, int comboId, int editId, int controlKind, int page,
                      std::string_view description, std::string_view unit, std::string_view limits);

// Sets up entries 0..59 from the rows, discarding any values loaded or edited
// before; later slots stay as they are. A table shorter than 60 entries is
// set up as far as it goes.
void InitDppParamTable(DppParamTable table);

// The index of the parameter with that key (0..59), -1 for any other text.
int FindDppParamIndex(std::string_view key);
// The same for a key spelt in any case.
int FindDppParamIndexAnyCase(std::string_view key);

// The range of the parameter at index (0..59); empty for any other index.
DppNumberRange DppParamRange(int index);

// How far a text typed into a number edit is from a number of the range:
// Invalid when no further typing can make it one (a letter, a second point,
// a sign the range has no room for, too many decimals, a value already past
// the end typing moves it towards); Intermediate while it may still become
// one (empty, a lone sign or point, a value short of the low end);
// Acceptable for a number of the range.
enum class NumberTextState { Invalid, Intermediate, Acceptable };
NumberTextState CheckNumberText(const std::string& text, const DppNumberRange& range);

// What an unfinished text becomes when the operator leaves it: a number
// outside the range moves to its nearer end, a sign or point without digits
// goes; anything else stays.
std::string FixupNumberText(const std::string& text, const DppNumberRange& range);

// "a number from <low> to <high>" for messages.
std::string NumberRangeText(const DppNumberRange& range);
