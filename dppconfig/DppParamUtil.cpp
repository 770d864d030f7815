/*
 * Moves a parameter entry's value between its stored text, its unit and its combo and edit texts,
 * and keeps no state of its own. StripUnits cuts the unit from a value that was read in and sets
 * bUnitStripped. That flag, together with the control kind, later decides whether AppendUnit or
 * ValueWithUnit puts the unit back once ComposeValue has rebuilt the value from the control texts.
 * ChooseComboItem places an entry in a combo's item list using the exact search, then the prefix
 * search, then the placeholder item, and finally by appending the value; it stores the result
 * through StoreComboChoice.
 */
#include "dppconfig/DppParamUtil.h"

#include <cctype>
#include <string_view>

namespace {

// Compares only the first count characters, folding case through unsigned char so that bytes above
// 127 never reach tolower as negative values; both views must hold at least count characters.
bool EqualNoCase(std::string_view a, std::string_view b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Items in the order of the combo's searches from start index 0: the second
// item first, the first item last.
template <typename Match>
int SearchFromSecond(const std::vector<std::string>& items, Match match)
{
    const std::size_t n = items.size();
    for (std::size_t step = 1; step <= n; ++step) {
        // Because step runs from 1 to n, i visits 1, 2, ..., n-1 and then 0, so three items are
        // searched in the order 1, 2, 0. An empty list skips the loop, so the modulo never divides
        // by zero.
        const std::size_t i = step % n;
        if (match(items[i]))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

int CDppParamUtil::CheckIndex(int index) const
{
    // Any index outside the table, including a negative one, collapses to -1.
    return (index >= 0 && index < DPP_PARAM_COUNT) ? index : -1;
}

int CDppParamUtil::FindComboStringExact(const std::vector<std::string>& items, const std::string& text) const
{
    return SearchFromSecond(items, [&](const std::string& item) {
        // Equal lengths plus the case-blind compare make this a whole-text match: "kV" matches
        // "KV" but not "kVs".
        return item.size() == text.size() && EqualNoCase(item, text, text.size());
    });
}

int CDppParamUtil::FindComboString(const std::vector<std::string>& items, const std::string& text) const
{
    return SearchFromSecond(items, [&](const std::string& item) {
        // Only text's own length is compared, so this is a prefix match; an empty text matches
        // index 1, or index 0 in a one-item list.
        return item.size() >= text.size() && EqualNoCase(item, text, text.size());
    });
}

int CDppParamUtil::FindSubstring(const std::string& text, const std::string& part) const
{
    const std::size_t at = text.find(part);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

void CDppParamUtil::StripUnits(CDppParamInfo& e) const
{
    if (e.strUnit.empty())
        return;
    auto cut = [&](std::string& text) {
        // Erases from the unit's first occurrence to the end, so anything after the unit is lost
        // too: with unit "us", both "4.8us" and "4.8us x" become "4.8".
        const std::size_t at = text.find(e.strUnit);
        if (at == std::string::npos)
            return;
        // Set when any one of the texts held the unit; the unit then comes back for the whole
        // entry.
        e.bUnitStripped = 1;
        text.erase(at);
    };
    cut(e.strValue);
    // nControlKind is tested as bit flags, so a combo-plus-edit entry has both of its texts cut.
    if (e.nControlKind & PARAM_COMBO)
        cut(e.strComboText);
    if (e.nControlKind & PARAM_EDIT)
        cut(e.strEditText);
}

namespace {

// Whether JoinUnit leaves value as it is: it ends in the unit already (in
// any case), or the two together would be too long.
bool KeepsValue(const std::string& value, const std::string& unit)
{
    // Case-blind suffix test: "12US" with unit "us" stays as it is. An empty unit never counts as
    // already present.
    if (!unit.empty() && value.size() >= unit.size() &&
        EqualNoCase(std::string_view(value).substr(value.size() - unit.size()), unit, unit.size()))
        return true;
    // For example, "12345678" plus "us" is 10 characters and gets joined, while "123456789" plus
    // "us" is 11 and stays bare.
    return value.size() + unit.size() > CDppParamUtil::kMaxJoinedLength;
}

} // namespace

std::string CDppParamUtil::JoinUnit(const std::string& value, const std::string& unit) const
{
    return KeepsValue(value, unit) ? value : value + unit;
}

bool CDppParamUtil::UnitGoesBack(const CDppParamInfo& e) const
{
    // The edit-only case tests equality, so a combo-plus-edit entry gets its unit back only after
    // a numeric value, the same as a combo-only entry.
    return !e.strUnit.empty() && e.bUnitStripped && (e.nControlKind == PARAM_EDIT || IsNumeric(e.strValue));
}

// Uses the same KeepsValue test as JoinUnit, so the in-place result matches what ValueWithUnit
// returns.
void CDppParamUtil::AppendUnit(CDppParamInfo& e) const
{
    // In place: every entry of a configuration saved or sent comes here.
    if (UnitGoesBack(e) && !KeepsValue(e.strValue, e.strUnit))
        e.strValue.append(e.strUnit);
}

std::string CDppParamUtil::ValueWithUnit(const CDppParamInfo& e) const
{
    return UnitGoesBack(e) ? JoinUnit(e.strValue, e.strUnit) : e.strValue;
}

std::string CDppParamUtil::GetEditTextWithUnit(const CDppParamInfo& e) const
{
    // Unlike UnitGoesBack, PARAM_EDIT is tested as a bit and no number is required, so a
    // combo-plus-edit entry's edit text gets its unit back whatever it holds.
    if (!e.strUnit.empty() && e.bUnitStripped && (e.nControlKind & PARAM_EDIT))
        return JoinUnit(e.strEditText, e.strUnit);
    return e.strEditText;
}

void CDppParamUtil::UpdateValueFromControls(CDppParamInfo& e) const
{
    // Composing must come first: ComposeValue overwrites strValue, which would drop a unit
    // appended earlier.
    ComposeValue(e);
    AppendUnit(e);
}

void CDppParamUtil::ComposeValue(CDppParamInfo& e) const
{
    switch (e.nControlKind) {
    case PARAM_COMBO:
        e.strValue = e.strComboText;
        break;
    case PARAM_EDIT:
        e.strValue = e.strEditText;
        break;
    case PARAM_COMBO | PARAM_EDIT:
        // A combo text containing '#' is the placeholder, so the typed edit text becomes the
        // value; any other item's own text is the value.
        e.strValue = e.strComboText.find('#') != std::string::npos ? e.strEditText : e.strComboText;
        break;
    // Any other control kind leaves strValue untouched.
    default:
        break;
    }
}

bool CDppParamUtil::IsNumeric(const std::string& text) const
{
    if (text.empty())
        return false;
    // Only the character set is checked, so "+-." and "1.2.3" also pass.
    return text.find_first_not_of("+-.0123456789") == std::string::npos;
}

int CDppParamUtil::FindPlaceholder(const std::vector<std::string>& items) const
{
    // The lead characters are tried in priority order over the whole list, so a '#' item anywhere
    // wins over an earlier '+' item.
    for (char lead : {'#', '+', '-'}) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!items[i].empty() && items[i][0] == lead)
                return static_cast<int>(i);
        }
    }
    return -1;
}

void CDppParamUtil::StoreComboChoice(const std::vector<std::string>& items, int index, CDppParamInfo& e) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= items.size())
        return;
    e.nComboIndex = index;
    e.strComboText = items[static_cast<std::size_t>(index)];
}

ComboChoice CDppParamUtil::ChooseComboItem(std::vector<std::string>& items, CDppParamInfo& e) const
{
    ComboChoice choice;
    if (items.empty())
        return choice;
    const std::string& value = e.strValue;
    if (value.empty()) {
        choice.nIndex = 0;
    } else {
        // With items {"#Custom","1.0","2.0"} and value "3.5" on a combo-plus-edit entry: the exact
        // and prefix searches fail, the placeholder is index 0, the edit text becomes "3.5", and
        // the combo text becomes "#Custom".
        choice.nIndex = FindComboStringExact(items, value);
        if (choice.nIndex < 0)
            choice.nIndex = FindComboString(items, value);
        if (choice.nIndex < 0 && (e.nControlKind & PARAM_EDIT)) {
            choice.nIndex = FindPlaceholder(items);
            if (choice.nIndex >= 0) {
                choice.bPlaceholder = true;
                // The value moves into the edit text while the combo text becomes the placeholder,
                // so ComposeValue later takes the edit text back.
                e.strEditText = value;
            }
        }
        if (choice.nIndex < 0) {
            // This grows the caller's list itself, so the appended value is there for the caller
            // to show.
            items.push_back(value);
            choice.nIndex = static_cast<int>(items.size()) - 1;
            choice.bAdded = true;
        }
    }
    // This also flags a '#' item reached through the searches or through an empty value.
    if (!choice.bPlaceholder && items[static_cast<std::size_t>(choice.nIndex)].find('#') != std::string::npos)
        choice.bPlaceholder = true;
    StoreComboChoice(items, choice.nIndex, e);
    return choice;
}
