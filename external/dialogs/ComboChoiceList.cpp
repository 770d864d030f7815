/*
 * Forwards the choice-list calls to the wrapped combo box, converting text between the program's
 * code page and Qt strings. Indexes are the combo's own, and -1 means no selection.
 */
#include "external/dialogs/ComboChoiceList.h"

#include "platform/CodePage.h"

#include <QComboBox>

void CComboChoiceList::ResetContent()
{
    m_combo->clear();
}

int CComboChoiceList::AddString(const std::string& text)
{
    m_combo->addItem(platform::FromCodePage(text));
    return m_combo->count() - 1;
}

int CComboChoiceList::GetCount() const
{
    return m_combo->count();
}

std::string CComboChoiceList::GetLBText(int index) const
{
    return platform::ToCodePage(m_combo->itemText(index));
}

int CComboChoiceList::GetCurSel() const
{
    return m_combo->currentIndex();
}

void CComboChoiceList::SetCurSel(int index)
{
    // An index outside the list clears the selection instead of being passed on.
    m_combo->setCurrentIndex(index >= 0 && index < m_combo->count() ? index : -1);
}
