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

// How an entry was shown in its combo.
struct ComboChoice {
    int nIndex = -1;       // the chosen item, -1 for an empty list
    bool bAdded = false;   // the value was appended as an extra item
    bool bPlaceholder = false; // the placeholder: the edit holds the value
};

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
    // value + unit when that has at most 10 characters, else value. A value
    // that already ends with the unit (in any case) keeps it once.
    std::string JoinUnit(const std::string& value, const std::string& unit) const;
    // Puts a stripped unit back on strValue: always for an edit-only entry,
    // else only after a number.
    void AppendUnit(CDppParamInfo& entry) const;
    // strValue as AppendUnit would leave it, the entry left as it is.
    std::string ValueWithUnit(const CDppParamInfo& entry) const;
    std::string GetEditTextWithUnit(const CDppParamInfo& entry) const;
    // strValue from the stored control texts, then AppendUnit.
    void UpdateValueFromControls(CDppParamInfo& entry) const;
    // strValue from the stored control texts only.
    void ComposeValue(CDppParamInfo& entry) const;
    // Every character is one of "+-.0123456789"; false for an empty text,
    // so that a unit only ever follows a number.
    bool IsNumeric(const std::string& text) const;

    // Shows an entry in a combo of these items and stores the choice, as a
    // page does when it loads the entry: the item matching strValue exactly,
    // else by prefix; for a combo-plus-edit entry else the placeholder (the
    // first item beginning with '#', '+' or '-') with strValue put into the
    // edit text. A value that none of these finds is never replaced by
    // another choice: it is appended to items as an extra entry and chosen,
    // so that it goes back to the device as it came. An empty value chooses
    // item 0. strComboText and nComboIndex take the choice; an empty list
    // chooses nothing and changes nothing.
    ComboChoice ChooseComboItem(std::vector<std::string>& items, CDppParamInfo& entry) const;
    // Stores item index of items as the entry's combo choice (text and
    // index); -1 or an index outside the list changes nothing.
    void StoreComboChoice(const std::vector<std::string>& items, int index, CDppParamInfo& entry) const;
    // The placeholder item of a combo-plus-edit list, -1 when it has none.
    int FindPlaceholder(const std::vector<std::string>& items) const;

private:
    // AppendUnit's rule: a stripped unit goes back on an edit-only value or
    // after a number.
    bool UnitGoesBack(const CDppParamInfo& entry) const;
};
