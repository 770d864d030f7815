/*
 * Gives each CSList its own CSGenList host and sizes it in dialog base units. Row calls act on the
 * QListWidget the host lends through m_pListBox, and return -1 when none is attached.
 */
#include "ui/lists/SList.h"

#include "platform/Screen.h"
#include "ui/lists/SGenList.h"
#include "ui/layout/UiParts.h"

#include <QListWidget>

CSList::CSList() : m_host(std::make_unique<CSGenList>()) {}

CSList::~CSList() = default;

QSize CSList::BaseUnits()
{
    const QSize measured = ui::MeasuredBaseUnits();
    // Screen metrics are used when either measured dimension is not positive.
    if (measured.width() > 0 && measured.height() > 0)
        return measured;
    const platform::ScreenMetrics m = platform::QueryScreenMetrics();
    return QSize(m.dlgBaseUnitX, m.dlgBaseUnitY);
}

void CSList::GetWindowSize(QRect& rect) const
{
    const QSize units = BaseUnits();
    const int width = static_cast<int>(units.width() * m_dWidthChars);
    // Example: units 8 x 16, 30 characters, row factor 1.5 and 10 rows give 240 x 240, each
    // truncated to an int.
    const int height = static_cast<int>(units.height() * m_dRowFactor * rows);
    rect = QRect(0, 0, width, height);
}

int CSList::AddRow()
{
    if (!m_pListBox)
        return -1;
    // The row's text stays empty because the delegate draws it.
    m_pListBox->addItem(QString());
    return m_pListBox->count() - 1;
}

int CSList::GetCurSel() const
{
    return m_pListBox ? m_pListBox->currentRow() : -1;
}

void CSList::SetCurSel(int row)
{
    if (m_pListBox)
        m_pListBox->setCurrentRow(row);
}
