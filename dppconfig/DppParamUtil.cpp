#include "dppconfig/DppParamUtil.h"

#include <cctype>

namespace {

bool EqualNoCase(const std::string& a, const std::string& b, std::size_t count)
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
        const std::size_t i = step % n;
        if (match(items[i]))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

int CDppParamUtil::CheckIndex(int index) const
{
    return (index >= 0 && index < DPP_PARAM_COUNT) ? index : -1;
}

int CDppParamUtil::FindComboStringExact(const std::vector<std::string>& items, const std::string& text) const
{
    return SearchFromSecond(items, [&](const std::string& item) {
        return item.size() == text.size() && EqualNoCase(item, text, text.size());
    });
}

int CDppParamUtil::FindComboString(const std::vector<std::string>& items, const std::string& text) const
{
    return SearchFromSecond(items, [&](const std::string& item) {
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
        const std::size_t at = text.find(e.strUnit);
        if (at == std::string::npos)
            return;
        e.bUnitStripped = 1;
        text.erase(at);
    };
    cut(e.strValue);
    if (e.nControlKind & PARAM_COMBO)
        cut(e.strComboText);
    if (e.nControlKind & PARAM_EDIT)
        cut(e.strEditText);
}

std::string CDppParamUtil::JoinUnit(const std::string& value, const std::string& unit) const
{
    const std::string joined = value + unit;
    return joined.size() <= kMaxJoinedLength ? joined : value;
}

void CDppParamUtil::AppendUnit(CDppParamInfo& e) const
{
    if (e.strUnit.empty() || !e.bUnitStripped)
        return;
    if (e.nControlKind == PARAM_EDIT || IsNumeric(e.strValue))
        e.strValue = JoinUnit(e.strValue, e.strUnit);
}

std::string CDppParamUtil::GetEditTextWithUnit(const CDppParamInfo& e) const
{
    if (!e.strUnit.empty() && e.bUnitStripped && (e.nControlKind & PARAM_EDIT))
        return JoinUnit(e.strEditText, e.strUnit);
    return e.strEditText;
}

void CDppParamUtil::UpdateValueFromControls(CDppParamInfo& e) const
{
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
        e.strValue = e.strComboText.find('#') != std::string::npos ? e.strEditText : e.strComboText;
        break;
    default:
        break;
    }
}

bool CDppParamUtil::IsNumeric(const std::string& text) const
{
    if (text.empty())
        return false;
    return text.find_first_not_of("+-.0123456789") == std::string::npos;
}
