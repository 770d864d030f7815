#pragma once
// Stateless helpers that move a parameter's value between its table entry,
// its unit and its controls. Values read in lose their unit (StripUnits);
// the unit is put back when the value is composed for saving or sending.
// The hub holds one as `dppParamUtil`.
//
// The combo searches here work on a combo's item texts in order; the pages
// look the items up by control id and call them.
#include "dppconfig/DppParamInfo.h"

#include <string>
#include <vector>

class CDppParamUtil {
public:
    // Longest value text that still gets its unit appended.
    static constexpr std::size_t kMaxJoinedLength = 10;

    CDppParamUtil() = default;

    // The index when it lies in 0..59, else -1.
    int CheckIndex(int index) const;
    // The combo's exact-text search: from the second item on, wrapping to
    // the first, ignoring case; -1 when nothing matches.
    int FindComboStringExact(const std::vector<std::string>& items, const std::string& text) const;
    // The same order, for the first item that begins with text.
    int FindComboString(const std::vector<std::string>& items, const std::string& text) const;
    // Position of the first occurrence of part in text, -1 when absent.
    int FindSubstring(const std::string& text, const std::string& part) const;

    // Cuts the unit from the value, combo and edit texts where it occurs and
    // marks the entry.
    void StripUnits(CDppParamInfo& entry) const;
    // value + unit when that has at most 10 characters, else value.
    std::string JoinUnit(const std::string& value, const std::string& unit) const;
    // Puts a stripped unit back on strValue: always for an edit-only entry,
    // else only after a number.
    void AppendUnit(CDppParamInfo& entry) const;
    std::string GetEditTextWithUnit(const CDppParamInfo& entry) const;
    // strValue from the stored control texts, then AppendUnit.
    void UpdateValueFromControls(CDppParamInfo& entry) const;
    // strValue from the stored control texts only.
    void ComposeValue(CDppParamInfo& entry) const;
    // Every character is one of "+-.0123456789"; false for an empty text,
    // so that a unit only ever follows a number.
    bool IsNumeric(const std::string& text) const;
};
