/*
 * Reads the selected entry's text through the list's virtual accessors.
 */
#include "external/ChoiceList.h"

CChoiceList::~CChoiceList() = default;

std::string CChoiceList::GetWindowText() const
{
    const int sel = GetCurSel();
    return sel >= 0 && sel < GetCount() ? GetLBText(sel) : std::string();
}
